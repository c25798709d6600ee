/*
 * Tests the detection of an installed plugin and the file that holds the local address, port and
 * token for it. RoamingFolder redirects the configuration folder for the length of a test, so it
 * has to be constructed before any path is asked for. Writing needs the plugin folder to be there
 * first; after that the tests look at content, mode and what else lies in the folder.
 */
#include "streamdeck/connection_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "streamdeck/plugin_paths.hpp"
#include "streamdeck/roaming_fixture.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::RoamingFolder;

// Gives 0 when stat fails, so a missing file can't pass for one with mode 0600.
mode_t file_mode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(StreamDeckPlugin, InstalledOnlyWithARegularManifest) {
  RoamingFolder roaming;
  EXPECT_EQ(streamdeck_plugin_dir(), roaming.plugin_folder().parent_path());
  EXPECT_FALSE(streamdeck_plugin_installed());

  fs::create_directories(roaming.plugin_folder() / kStreamDeckManifestFile);  // a folder does not count
  EXPECT_FALSE(streamdeck_plugin_installed());
  fs::remove(roaming.plugin_folder() / kStreamDeckManifestFile);

  fs::create_symlink(roaming.plugin_folder() / "gone.json",
                     roaming.plugin_folder() / kStreamDeckManifestFile);
  EXPECT_FALSE(streamdeck_plugin_installed());  // nor does a broken link
  std::ofstream(roaming.plugin_folder() / "gone.json") << "{}";
  EXPECT_TRUE(streamdeck_plugin_installed());  // a link to a file does
}

TEST(ConnectionFile, TextIsPrettyWithKeysInOrder) {
  EXPECT_EQ(connection_file_text(1920, "abc"),
            "{\n  \"baseUrl\": \"http://127.0.0.1:1920\",\n  \"token\": \"abc\",\n  \"port\": 1920\n}");
  // A quote and a backslash in the token must come out escaped for JSON.
  EXPECT_EQ(connection_file_text(0, "q\"\\"),
            "{\n  \"baseUrl\": \"http://127.0.0.1:0\",\n  \"token\": \"q\\\"\\\\\",\n  \"port\": 0\n}");
}

TEST(ConnectionFile, NeedsThePluginFolder) {
  RoamingFolder roaming;
  auto written = write_connection_file(1920, "t");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Plugin is not installed yet.");
}

TEST(ConnectionFile, ReplacesAnEarlierFileOwnerOnly) {
  RoamingFolder roaming;
  roaming.install_plugin();
  // Starting from a file that others can read shows that the mode is narrowed too, which rewriting
  // in place would not do by itself.
  std::ofstream(roaming.connection_file()) << "old";
  ::chmod(roaming.connection_file().c_str(), 0644);

  auto written = write_connection_file(4242, "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, roaming.connection_file());
  EXPECT_EQ(read_file(roaming.connection_file()),
            connection_file_text(4242, "0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(file_mode(roaming.connection_file()), 0600);
  // Nothing is left behind beside the manifest and the file itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(roaming.plugin_folder()), fs::directory_iterator()), 2);
}

TEST(ConnectionFile, WriteFailureGivesTheSystemText) {
  RoamingFolder roaming;
  roaming.install_plugin();
  // A non-empty folder at the target path can be neither opened for writing nor replaced by
  // renaming a file over it, even as root.
  fs::create_directories(roaming.connection_file() / "in-the-way");
  auto written = write_connection_file(1920, "t");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Is a directory");
  // These are the manifest and the obstructing folder: no temporary file stays after a failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(roaming.plugin_folder()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace quorvane
