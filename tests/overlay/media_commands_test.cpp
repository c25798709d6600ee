// import_media, test_media and delete_media through the dispatcher, with the overlay server of the app.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>

#include "fakes/test_app.hpp"
#include "overlay/overlay_client.hpp"
#include "overlay/overlay_media.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::InvokeReply;
using testing::TestApp;
using json = nlohmann::json;

// The file goes in a folder beside the data directory, so it is not counted among the imported
// copies. The temporary stream is closed at the end of its statement, so the bytes are on disk
// before the path is returned.
fs::path picked_file(TestApp& t, const std::string& name, const std::string& bytes = "bytes") {
  const fs::path dir = t.data_dir().parent_path() / "picked";
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
  return dir / name;
}

// A missing name is sent as JSON null, which keeps it distinct from an empty string.
InvokeReply import(TestApp& t, const fs::path& path, std::optional<std::string> name = std::nullopt) {
  json args = {{"path", path.string()}, {"name", name ? json(*name) : json(nullptr)}};
  return t.invoke("import_media", args.dump());
}

// Counts the direct entries, folders included, and throws if the directory does not exist.
std::size_t files_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(MediaCommands, ImportCopiesUnderAFreshUuidWithTheDefaults) {
  TestApp t;
  const InvokeReply r = import(t, picked_file(t, "Clip.MP3", "ID3 sound"));
  ASSERT_TRUE(r.ok) << r.payload;
  const json clip = json::parse(r.payload);
  const std::string id = clip["id"];
  // The fixed 4 and the digit from 8, 9, a or b are the version and variant marks of a random
  // UUID.
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(clip["name"], "Clip");
  EXPECT_EQ(clip["mediaType"], "sound");
  // The extension is stored in lower case although the picked file ended in .MP3.
  EXPECT_EQ(clip["fileName"], id + ".mp3");
  EXPECT_EQ(clip["durationMs"], 8000);
  EXPECT_EQ(clip["volume"], 80);
  EXPECT_EQ(json::array({clip["overlayX"], clip["overlayY"], clip["overlayW"], clip["overlayH"]}),
            json::array({4, 2, 8, 5}));
  EXPECT_EQ(clip["alwaysShow"], false);
  EXPECT_EQ(clip["chromaKey"], "");
  EXPECT_EQ(clip["chromaTolerance"], 64);
  // Read back in binary, so the copy is compared byte for byte.
  std::ifstream copy(t.media_dir() / (id + ".mp3"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "ID3 sound");
  EXPECT_EQ(json::parse(t.invoke("list_media").payload).size(), 1u);

  // The durations by type, and the names.
  const std::tuple<const char*, std::optional<std::string>, const char*, int, const char*> cases[] = {
      {"a.gif", std::nullopt, "gif", 6000, "a"},
      {"b.webm", "  ", "video", 15000, "b"},
      {"c.jpeg", " Logo ", "image", 5000, "Logo"},
      {"d.svg", "", "image", 5000, "d"},
  };
  // A name of nothing but spaces, or an empty one, gives way to the file's stem, and " Logo " is
  // trimmed. The duration follows the media type, not the extension: jpeg and svg both get 5000.
  for (const auto& [file, name, type, duration, stored_name] : cases) {
    const InvokeReply got = import(t, picked_file(t, file), name);
    ASSERT_TRUE(got.ok) << file << ": " << got.payload;
    const json c = json::parse(got.payload);
    EXPECT_EQ(c["mediaType"], type) << file;
    EXPECT_EQ(c["durationMs"], duration) << file;
    EXPECT_EQ(c["name"], stored_name) << file;
  }
}

TEST(MediaCommands, ImportFailuresLeaveNoFileBehind) {
  TestApp t;
  const std::string use =
      ". Use sound (mp3/wav/ogg/m4a), image (png/jpg/webp), gif, or video (mp4/webm/mov).";
  // The message quotes the extension with its dot, so a file without one is reported as a lone
  // dot.
  EXPECT_EQ(import(t, picked_file(t, "notes.txt")), (InvokeReply{false, "Unsupported file type .txt" + use}));
  EXPECT_EQ(import(t, picked_file(t, "README")), (InvokeReply{false, "Unsupported file type ." + use}));
  EXPECT_EQ(import(t, t.data_dir() / "missing.mp3"), (InvokeReply{false, "File not found"}));
  // The directory exists but is not a file, and it gets the same answer as a missing path.
  EXPECT_EQ(import(t, t.media_dir()), (InvokeReply{false, "File not found"}));
  // The name falls back to " " (the file's stem), which the store refuses: the copy is removed again.
  EXPECT_EQ(import(t, picked_file(t, " .png")), (InvokeReply{false, "Media name is required"}));
  EXPECT_EQ(files_in(t.media_dir()), 0u);
  // The list is checked as well as the folder, so a failed import leaves neither a file nor an
  // entry.
  EXPECT_EQ(t.invoke("list_media"), (InvokeReply{true, "[]"}));
}

TEST(MediaCommands, TestPlaysOnEveryConnectedPageAndDeleteRemovesTheFile) {
  TestApp t;
  const std::uint16_t port = t.state().overlay_state->port;
  const json clip = json::parse(import(t, picked_file(t, "Horn.wav")).payload);
  const std::string id = clip["id"];

  // Both pages connect before the command is sent, since both are expected to receive its message.
  testing::WsClient first(port);
  testing::WsClient second(port);
  EXPECT_EQ(t.invoke("test_media", json({{"id", id}}).dump()), (InvokeReply{true, "null"}));
  // Built by hand with the values an import gives a .wav file. They must follow the import
  // defaults, because the message is compared as exact text and one differing field would fail
  // both reads.
  MediaClip stored;
  stored.id = id;
  stored.name = "Horn";
  stored.mediaType = "sound";
  stored.fileName = id + ".wav";
  stored.durationMs = 8000;
  stored.volume = 80;
  stored.overlayX = 4, stored.overlayY = 2, stored.overlayW = 8, stored.overlayH = 5;
  stored.chromaTolerance = 64;
  const std::string payload = overlay_media_json(overlay_media_for(stored));
  EXPECT_EQ(first.read(), payload);
  EXPECT_EQ(second.read(), payload);

  const auto activity = t.app().events_named("activity-log");
  // The import above adds no entry of its own, so the single one belongs to the test playback.
  ASSERT_EQ(activity.size(), 1u);
  const json entry = json::parse(activity[0].payload);
  EXPECT_EQ(entry["kind"], "media");
  EXPECT_EQ(entry["title"], "Horn");
  EXPECT_EQ(entry["detail"], "Test played sound on overlay");
  EXPECT_EQ(entry["path"], "/media");
  EXPECT_EQ(entry["entityId"], id);

  // The page fetches the clip from the same server.
  auto file = testing::http_request(port, "GET", payload.substr(payload.find("/media/"), 7 + 40));
  // The path cut from the message is 47 characters long: 7 for "/media/" and 40 for the file name,
  // made of a 36-character UUID and ".wav".
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->header("content-type"), "audio/wav");

  EXPECT_EQ(t.invoke("test_media", R"({"id":"no-such-clip"})"), (InvokeReply{false, "Media clip not found"}));
  EXPECT_EQ(t.invoke("delete_media", json({{"id", id}}).dump()), (InvokeReply{true, "null"}));
  EXPECT_EQ(files_in(t.media_dir()), 0u);
}

TEST(MediaCommands, OverlayInfoSaysNotRunningWhenThePortIsTaken) {
  // A first app holds the port; a second one configured with it cannot listen.
  TestApp holder;
  const std::string port = std::to_string(holder.state().overlay_state->port);
  ::testing::internal::CaptureStderr();
  // Declared outside the block so that the reply outlives the second app, which is gone before the
  // captured output is read.
  std::optional<InvokeReply> info;
  {
    // One TestApp at a time owns XDG_CONFIG_HOME; the second's set-up only needs its own database.
    TestApp::Options options;
    options.settings = {{"overlay_port", port}};
    TestApp second(options);
    // The command still succeeds when the server could not listen; it reports the configured
    // address, with running set to false.
    info = second.invoke("get_overlay_info");
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(*info, (InvokeReply{true, R"({"url":"http://127.0.0.1:)" + port + R"(/","port":)" + port +
                                          R"(,"running":false})"}));
  // The system's own reason follows the last colon and can vary, so the search stops there.
  EXPECT_NE(err.find("overlay server: Overlay server bind failed on 127.0.0.1:" + port + ": "),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace quorvane
