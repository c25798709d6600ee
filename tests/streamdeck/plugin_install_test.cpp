// Installing the Stream Deck plugin, its status and the control switch, through the page's commands.

#include "streamdeck/plugin_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <thread>

#include "app/app_state.hpp"
#include "fakes/test_app.hpp"
#include "streamdeck/connection_file.hpp"
#include "streamdeck/plugin_paths.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestApp;

// Waits about 5 s (500 tries, 10 ms apart) for the server to publish its port. Zero means it is
// not listening yet. A timeout throws instead of returning 0, so a test can't go on with a useless
// port.
std::uint16_t listening_port(AppState& state) {
  for (int i = 0; i < 500; ++i) {
    if (auto port = state.control_state->listening_port.load()) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the control server did not start listening");
}

// A packaged resources folder holding a small plugin.
struct PackagedPlugin {
  testing::ScratchDir dir;
  fs::path plugin() const { return dir.path() / "streamdeck" / kStreamDeckPluginFolderName; }
  PackagedPlugin() {
    fs::create_directories(plugin() / "bin");
    std::ofstream(plugin() / kStreamDeckManifestFile) << R"({"Name":"Quorvane"})";
    std::ofstream(plugin() / "bin" / "plugin.js") << "// plugin";
  }
};

class StreamDeckInstall : public ::testing::Test {
 protected:
  TestApp app{{.settings = {{"stream_deck_control_port", "0"}}}};
  PackagedPlugin packaged;
  // Members are initialised in declaration order, and the port is read from the running app, so it
  // must stay below it. With the setting at 0 the system picks the port, so no fixed port has to
  // be free.
  std::uint16_t port = listening_port(app.state());

  void SetUp() override { app.app().set_resource_dir(packaged.dir.path()); }
  fs::path installed() { return app.roaming().plugin_folder(); }
  // Builds the exact text, key order included, so whole payloads can be compared. The path goes in
  // unescaped, and the port is the stored setting, which stays 0 while the server listens on
  // another number.
  std::string status_json(bool installed, bool enabled, bool running, bool token, const std::string& message,
                          const std::string& port_setting = "0") {
    return std::string(R"({"installed":)") + (installed ? "true" : "false") + R"(,"installPath":")" +
           installed_path() + R"(","controlEnabled":)" + (enabled ? "true" : "false") + R"(,"controlPort":)" +
           port_setting + R"(,"controlRunning":)" + (running ? "true" : "false") + R"(,"hasToken":)" +
           (token ? "true" : "false") + R"(,"supported":true,"message":")" + message + R"("})";
  }
  std::string installed_path() { return installed().string(); }
};

// The plugin's absence decides the message first: control that is on without a plugin still gives
// the not-installed text.
const std::string kInstalledEnabled =
    "Installed. Restart Stream Deck if actions don\u2019t appear, then find Quorvane in the action list.";
const std::string kNotInstalled =
    "Plugin not installed. Click Install to add Quorvane actions to Stream Deck.";
const std::string kInstalledDisabled =
    "Plugin installed. Enable the control API so Stream Deck can reach Quorvane.";

TEST_F(StreamDeckInstall, FirstInstallThenReinstall) {
  EXPECT_EQ(app.invoke("get_streamdeck_status").payload,
            status_json(false, false, false, false, kNotInstalled));

  auto r = app.invoke("install_streamdeck_plugin");
  ASSERT_TRUE(r.ok) << r.payload;
  // One install also switches the control API on and makes the token.
  EXPECT_EQ(r.payload, status_json(true, true, true, true, kInstalledEnabled));
  EXPECT_EQ(read_file(installed() / "bin" / "plugin.js"), "// plugin");
  const std::string token = app.setting("stream_deck_token").value_or("");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
  EXPECT_EQ(app.setting("stream_deck_control_enabled"), "1");
  EXPECT_EQ(control_token(*app.state().control_state), token);
  // The file names the port the server really listens on, and only its owner may read it.
  EXPECT_EQ(read_file(installed() / kStreamDeckConnectionFile), connection_file_text(port, token));
  struct stat st {};
  ASSERT_EQ(::stat((installed() / kStreamDeckConnectionFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Again: the old folder goes whole, the token stays.
  std::ofstream(installed() / "mine.txt") << "user file";
  ASSERT_TRUE(app.invoke("install_streamdeck_plugin").ok);
  // A copy merged over the old folder would leave this file.
  EXPECT_FALSE(fs::exists(installed() / "mine.txt"));
  EXPECT_TRUE(fs::exists(installed() / "bin" / "plugin.js"));
  EXPECT_EQ(app.setting("stream_deck_token"), token);
}

TEST_F(StreamDeckInstall, SwitchingTheControlApi) {
  // Before any install: a token is made, no connection file, the page says to install.
  auto on = app.invoke("set_streamdeck_control", R"({"enabled":true})");
  ASSERT_TRUE(on.ok) << on.payload;
  EXPECT_EQ(on.payload, status_json(false, true, true, true, kNotInstalled));
  EXPECT_FALSE(fs::exists(installed()));

  ASSERT_TRUE(app.invoke("install_streamdeck_plugin").ok);
  const std::string file = read_file(installed() / kStreamDeckConnectionFile);
  auto off = app.invoke("set_streamdeck_control", R"({"enabled":false})");
  // Switching off ends controlRunning but keeps the token, so hasToken stays true.
  EXPECT_EQ(off.payload, status_json(true, false, false, true, kInstalledDisabled));
  EXPECT_EQ(read_file(installed() / kStreamDeckConnectionFile), file);  // the file stays
  EXPECT_FALSE(app.state().control_state->enabled.load());

  // Switched on again with the plugin installed: the file is rewritten with the same token.
  fs::remove(installed() / kStreamDeckConnectionFile);
  // The file was removed so that only a real rewrite can bring it back; equal content then proves
  // both port and token unchanged.
  ASSERT_TRUE(app.invoke("set_streamdeck_control", R"({"enabled":true})").ok);
  EXPECT_EQ(read_file(installed() / kStreamDeckConnectionFile), file);
  EXPECT_FALSE(app.invoke("set_streamdeck_control", "{}").ok);  // "enabled" is required
}

TEST_F(StreamDeckInstall, NoPackagedPlugin) {
  testing::ScratchDir empty;
  // Replaces the packaged folder that SetUp had set.
  app.app().set_resource_dir(empty.path());
  // Nor in the development places next to the working folder.
  const fs::path cwd = fs::current_path();
  // The search also covers a folder beside the working folder, so "work" sits one level down to
  // keep that place inside the empty scratch folder too.
  fs::create_directories(empty.path() / "work");
  fs::current_path(empty.path() / "work");
  auto r = app.invoke("install_streamdeck_plugin");
  // The working folder belongs to the whole process; it is put back before the checks and before
  // the scratch folder is deleted.
  fs::current_path(cwd);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.payload,
            "Bundled Stream Deck plugin not found. Rebuild the app after building the streamdeck package.");
  EXPECT_TRUE(fs::is_directory(installed().parent_path()));  // the plugins folder was made first
  // A failed install must stop before the settings are touched, so it leaves no token.
  EXPECT_FALSE(app.setting("stream_deck_token"));
}

TEST_F(StreamDeckInstall, EnsureControlSettings) {
  // A stored token is kept and nothing else changes.
  app.store_setting("stream_deck_token", "mine");
  app.store_setting("stream_deck_control_enabled", "0");
  auto kept = ensure_control_settings(app.state());
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, "mine");
  EXPECT_EQ(app.setting("stream_deck_control_enabled"), "0");
  EXPECT_FALSE(app.state().control_state->enabled.load());
  EXPECT_EQ(control_token(*app.state().control_state), "mine");

  // Without one: a new token, the API on, an empty port setting filled, any other port left alone.
  for (const auto& [stored, after] :
       std::vector<std::pair<std::string, std::string>>{{"", "1920"}, {"abc", "abc"}}) {
    // An empty token counts as none, so each round makes a new one. The port is filled only when
    // empty: "abc" is no number, yet it is kept.
    app.store_setting("stream_deck_token", "");
    app.store_setting("stream_deck_control_port", stored);
    auto made = ensure_control_settings(app.state());
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made->size(), 32u);
    EXPECT_EQ(app.setting("stream_deck_token"), *made);
    EXPECT_EQ(app.setting("stream_deck_control_enabled"), "1");
    EXPECT_EQ(app.setting("stream_deck_control_port"), after);
    EXPECT_TRUE(app.state().control_state->enabled.load());
  }
  // The last round left "abc" as the port setting; the status falls back to 1920 for it.
  EXPECT_EQ(app.invoke("get_streamdeck_status").payload.find(R"("controlPort":1920)") != std::string::npos,
            true);

  // Makes the settings unreadable to force the error path. It has to come last, since later
  // settings calls would fail as well.
  app.exec("DROP TABLE settings");
  EXPECT_FALSE(ensure_control_settings(app.state()).ok());
}

TEST(CopyDirRecursive, CopiesTreesAndNamesTheFailingFile) {
  testing::ScratchDir dir;
  const fs::path src = dir.path() / "src", dst = dir.path() / "deep" / "dst";
  fs::create_directories(src / "a" / "b");
  std::ofstream(src / "top.txt") << "top";
  std::ofstream(src / "a" / "b" / "leaf.txt") << "leaf";
  fs::create_directories(dst);
  // Longer than the new text, so a copy that did not truncate would leave a tail after "top".
  std::ofstream(dst / "top.txt") << "old content that is longer";
  ASSERT_TRUE(copy_dir_recursive(src, dst).ok());
  EXPECT_EQ(read_file(dst / "top.txt"), "top");
  EXPECT_EQ(read_file(dst / "a" / "b" / "leaf.txt"), "leaf");

  // Links are followed when copying, so the missing target is the error, and the message names the
  // source path.
  fs::create_symlink(src / "gone", src / "broken");
  auto failed = copy_dir_recursive(src, dir.path() / "other");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "copy " + (src / "broken").string() + ": No such file or directory");

  // A missing source is an error, not an empty tree.
  EXPECT_FALSE(copy_dir_recursive(dir.path() / "missing", dir.path() / "x").ok());
}

TEST(BundledPlugin, LooksInTheResourcesFolderFirst) {
  // After the resources folder come three places derived from the working folder: its own
  // resources, those of a quorvane folder inside it, and those of a quorvane folder beside it.
  const auto found = bundled_plugin_candidates(fs::path("/opt/q/resources"), "/home/u/work");
  const std::vector<fs::path> expected = {
      "/opt/q/resources/streamdeck/com.quorvane.streamdeck.sdPlugin",
      "/home/u/work/resources/streamdeck/com.quorvane.streamdeck.sdPlugin",
      "/home/u/work/quorvane/resources/streamdeck/com.quorvane.streamdeck.sdPlugin",
      "/home/u/quorvane/resources/streamdeck/com.quorvane.streamdeck.sdPlugin",
  };
  EXPECT_EQ(found, expected);
  // Without a resources folder only the three working-folder places remain.
  EXPECT_EQ(bundled_plugin_candidates(std::nullopt, "/w").size(), 3u);
}

}  // namespace
}  // namespace quorvane
