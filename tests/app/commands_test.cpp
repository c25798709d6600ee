// The record and application commands as the page reaches them, through the dispatcher.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/test_app.hpp"

namespace quorvane {
namespace {

using testing::FakeReply;
using testing::InvokeReply;
using testing::TestApp;

// Records a failed reply with its error text and returns null for it, so that text is not handed
// to the JSON parser, which would throw.
nlohmann::json parsed(const InvokeReply& r) {
  EXPECT_TRUE(r.ok) << r.payload;
  return r.ok ? nlohmann::json::parse(r.payload) : nlohmann::json();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so the
// file is complete on disk when this returns.
void touch(const std::filesystem::path& file) {
  std::ofstream(file) << "data";
}

// Every kind's list, upsert and delete rows, each with a record whose id is left for the query to fill.
TEST(RecordCommands, EachKindRoundTripsThroughItsRows) {
  // The command names are built from these parts: list_ takes the plural, upsert_ and delete_ the
  // singular, and key is the argument name that wraps the record. The first row thus gives
  // list_commands, upsert_command with {"cmd":{...}} and delete_command.
  struct Case {
    const char* plural;
    const char* singular;
    const char* key;
    const char* record;
  };
  const Case cases[] = {
      {"commands", "command", "cmd",
       R"({"id":"","name":"hi","aliases":"","response":"Hello","enabled":true,"permission":"everyone",
           "globalCooldown":0,"userCooldown":0,"mediaId":null})"},
      {"timers", "timer", "timer",
       R"({"id":"","name":"t","message":"m","intervalMins":5,"minChatLines":0,"enabled":true,
           "liveOnly":false})"},
      {"giveaways", "giveaway", "gw",
       R"({"id":"","title":"G","prize":"P","entryCommand":"!enter","drawCommand":"!draw","durationMins":null,
           "winnerCount":1,"eligibility":"everyone","excludeMods":false,"confirmEntry":false,
           "announceTemplate":"","enabled":true})"},
      {"automations", "automation", "auto",
       R"({"id":"","name":"A","triggerType":"raid","actionType":"chat","actionPayload":"hi","enabled":true,
           "cooldownSecs":0})"},
      {"variables", "variable", "var", R"({"id":"","name":"v","value":"1"})"},
      {"media", "media", "clip",
       R"({"id":"","name":"c","mediaType":"sound","fileName":"c.mp3","durationMs":0,"volume":80})"},
  };
  // One app serves all the kinds. Each round starts by expecting an empty list and ends with one,
  // so a record of one kind showing up in another kind's list would be noticed.
  TestApp t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plural);
    const std::string list = std::string("list_") + c.plural;
    const std::string remove = std::string("delete_") + c.singular;
    EXPECT_EQ(t.invoke(list), (InvokeReply{true, "[]"}));

    nlohmann::json stored = parsed(
        t.invoke(std::string("upsert_") + c.singular, std::string("{\"") + c.key + "\":" + c.record + "}"));
    const std::string id = stored.value("id", "");
    // The record was sent with an empty id, so a length of 36 (32 digits and 4 hyphens) shows that
    // a new one was filled in.
    EXPECT_EQ(id.size(), 36u) << stored.dump();
    // The upsert's reply has to equal the listed record field by field, since the page may go on
    // with the reply without listing again.
    EXPECT_EQ(parsed(t.invoke(list)), nlohmann::json::array({stored}));

    // Deleting an id that does not exist succeeds and touches nothing, so the row is still there
    // on the next line.
    EXPECT_EQ(t.invoke(remove, R"({"id":"no-such-id"})"), (InvokeReply{true, "null"}));
    EXPECT_EQ(parsed(t.invoke(list)).size(), 1u);
    EXPECT_EQ(t.invoke(remove, nlohmann::json{{"id", id}}.dump()), (InvokeReply{true, "null"}));
    EXPECT_EQ(t.invoke(list), (InvokeReply{true, "[]"}));
  }
}

TEST(RecordCommands, ListsComeInTheQueryOrderAndUpsertReplacesById) {
  TestApp t;
  // Only the id and name vary, as the order depends on the name and the replacement on the id.
  auto upsert = [&](const char* id, const char* name) {
    return t.invoke("upsert_automation", nlohmann::json{{"auto",
                                                         {{"id", id},
                                                          {"name", name},
                                                          {"triggerType", "raid"},
                                                          {"actionType", "chat"},
                                                          {"actionPayload", ""},
                                                          {"enabled", true},
                                                          {"cooldownSecs", 0}}}}
                                             .dump());
  };
  ASSERT_TRUE(upsert("a1", "beta").ok);
  ASSERT_TRUE(upsert("a2", "Alpha").ok);
  ASSERT_TRUE(upsert("a3", "gamma").ok);
  // Same id as the line before, so this renames a3 instead of adding a fourth record.
  ASSERT_TRUE(upsert("a3", "aardvark").ok);
  std::string names;
  for (const auto& a : parsed(t.invoke("list_automations")))
    names += a["id"].get<std::string>() + ":" + a["name"].get<std::string>() + " ";
  // Sorting ignores letter case: aardvark comes before Alpha. A plain byte comparison would put
  // the capital A first. The order is also not that of insertion, which was beta, Alpha, gamma.
  // Joining id and name into one string checks order, count and pairing in a single comparison.
  EXPECT_EQ(names, "a3:aardvark a2:Alpha a1:beta ");
}

TEST(RecordCommands, DeleteMediaRemovesTheClipsFileOnly) {
  TestApp t;
  ASSERT_TRUE(t.invoke("upsert_media", R"({"clip":{"id":"m1","name":"c","mediaType":"sound",
                                            "fileName":"clip.mp3","durationMs":0,"volume":80}})")
                  .ok);
  touch(t.media_dir() / "clip.mp3");
  touch(t.media_dir() / "other.mp3");

  // With an unknown id there is no file name to look up, so the call succeeds and both files stay.
  EXPECT_EQ(t.invoke("delete_media", R"({"id":"unknown"})"), (InvokeReply{true, "null"}));
  EXPECT_TRUE(std::filesystem::exists(t.media_dir() / "clip.mp3"));
  EXPECT_TRUE(std::filesystem::exists(t.media_dir() / "other.mp3"));

  EXPECT_EQ(t.invoke("delete_media", R"({"id":"m1"})"), (InvokeReply{true, "null"}));
  EXPECT_FALSE(std::filesystem::exists(t.media_dir() / "clip.mp3"));
  EXPECT_TRUE(std::filesystem::exists(t.media_dir() / "other.mp3"));
  EXPECT_EQ(t.invoke("list_media"), (InvokeReply{true, "[]"}));
}

// The stored name climbs out of the media folder with "..". The delete must still succeed and drop
// the row, so the record does not get stuck in the list, but the file outside has to remain.
TEST(RecordCommands, DeleteMediaNeverReachesOutsideTheMediaFolder) {
  TestApp t;
  touch(t.data_dir() / "outside.txt");
  ASSERT_TRUE(t.invoke("upsert_media", R"({"clip":{"id":"m1","name":"c","mediaType":"sound",
                                            "fileName":"../outside.txt","durationMs":0,"volume":80}})")
                  .ok);
  EXPECT_EQ(t.invoke("delete_media", R"({"id":"m1"})"), (InvokeReply{true, "null"}));
  EXPECT_TRUE(std::filesystem::exists(t.data_dir() / "outside.txt"));
  EXPECT_EQ(t.invoke("list_media"), (InvokeReply{true, "[]"}));
}

TEST(AppCommands, VersionAndOverlayInfo) {
  TestApp t;
  // Payloads are JSON text, so a string result arrives with its quotes.
  EXPECT_EQ(t.invoke("get_app_version"), (InvokeReply{true, "\"0.1.8\""}));
  // The port is read from the running state because the test cannot know it beforehand; the reply
  // has to carry it both inside the URL and as a number.
  const std::string port = std::to_string(t.state().overlay_state->port);
  EXPECT_EQ(t.invoke("get_overlay_info"),
            (InvokeReply{true, R"({"url":"http://127.0.0.1:)" + port + R"(/","port":)" + port + R"(,"running":true})"}));
}

TEST(AppCommands, CompleteSetupStoresOne) {
  TestApp t;
  // Storing "0" first makes the command replace an existing row, not merely add a missing one.
  t.store_setting("setup_complete", "0");
  EXPECT_EQ(t.invoke("complete_setup"), (InvokeReply{true, "null"}));
  EXPECT_EQ(t.setting("setup_complete"), "1");
  EXPECT_TRUE(parsed(t.invoke("get_status"))["setupComplete"].get<bool>());
}

// The form says streamerAdsAuthorized is false, yet the settings read back say true. The flag is
// worked out from the ads token in the credential store, and the value the page sends does not
// count. Channel and bot login also come back in lower case.
TEST(AppCommands, SettingsRoundTripWithTheAdsTokenFromTheCredentialStore) {
  TestApp t;
  ASSERT_TRUE(t.credentials().write("twitch_ads_access_token", "ads").ok());
  const std::string form =
      R"({"clientId":"cid","channel":"Chan","botLogin":"Bot","accountMode":"bot","setupComplete":true,)"
      R"("confirmGiveawayEntry":false,"timersLiveOnly":true,"theme":"light","streamDeckControlEnabled":true,)"
      R"("streamDeckControlPort":2000,"streamDeckToken":"tok","streamerAdsAuthorized":false})";
  EXPECT_EQ(t.invoke("save_settings", R"({"settings":)" + form + "}"), (InvokeReply{true, "null"}));
  EXPECT_EQ(
      t.invoke("get_settings").payload,
      R"({"clientId":"cid","channel":"chan","botLogin":"bot","accountMode":"bot","setupComplete":true,)"
      R"("confirmGiveawayEntry":false,"timersLiveOnly":true,"theme":"light","streamDeckControlEnabled":true,)"
      R"("streamDeckControlPort":2000,"streamDeckToken":"tok","streamerAdsAuthorized":true})");
  // Saving also has to reach the control state already in use, without a restart.
  EXPECT_TRUE(t.state().control_state->enabled.load());
  EXPECT_EQ(control_token(*t.state().control_state), "tok");
}

// A credential store that holds every call until it is opened, like a keyring waiting on its unlock prompt.
class HeldCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(std::string_view entry) override {
    hold();
    return inner_.read(entry);
  }
  Status write(std::string_view entry, std::string_view text) override {
    hold();
    return inner_.write(entry, text);
  }
  Status remove(std::string_view entry) override {
    hold();
    return inner_.remove(entry);
  }

  // Waits until some command has reached the store. Call it once per store: a promise hands out
  // its future a single time and throws on a second request.
  bool wait_for_call() {
    return called_.get_future().wait_for(testing::kReplyDeadline) == std::future_status::ready;
  }
  // Releases the calls being held and lets later ones through at once. A second call would throw,
  // because a promise can be set only once.
  void open() { open_.set_value(); }

 private:
  // A command may use the store several times, but called_ may be set only once, hence the
  // call_once. The wait has a deadline so that a test which fails before open() cannot leave a
  // thread blocked for good.
  void hold() {
    std::call_once(first_, [this] { called_.set_value(); });
    gate_.wait_for(testing::kReplyDeadline);
  }

  MemoryCredentialStore inner_;
  std::once_flag first_;
  std::promise<void> called_;
  std::promise<void> open_;
  // Shared, so that several calls can wait on the same gate. It is initialised from open_ and must
  // stay declared after it, since members are built in declaration order.
  std::shared_future<void> gate_ = open_.get_future().share();
};

// The shell delivers the page's calls on the window's thread: a command that asks the credential store must
// hand it to the runtime, or the window freezes while the keyring waits on its unlock prompt.
TEST(CredentialCommands, RunOnTheRuntimeWhileTheStoreIsHeld) {
  for (const char* name : {"get_settings", "logout", "reset_app"}) {
    // A store can be opened only once, so each command gets its own, along with its own app.
    auto store = std::make_shared<HeldCredentialStore>();
    TestApp t({.credential_store = store});
    testing::PendingInvoke pending = t.start_invoke(name);
    // Without this wait, the missing reply checked next could simply mean that the command had not
    // started yet. Here the command is known to be inside the store, and start_invoke has
    // nevertheless returned. Run on the calling thread, it would have come back only after the
    // hold ended, with the reply already given.
    ASSERT_TRUE(store->wait_for_call()) << name;
    EXPECT_FALSE(pending.replied()) << name;
    store->open();
    EXPECT_TRUE(pending.wait().ok) << name;
  }
}

TEST(UpdateCommands, CheckForUpdateRepliesFromTheRuntimeAfterTheCallReturned) {
  TestApp t;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  t.server().on("GET", "/Quorvane/version.json", [released](const testing::RecordedRequest&) {
    // The server holds its answer until the test releases it, and the deadline lets it go on if
    // the test stops early on a failed assertion.
    released.wait_for(testing::kReplyDeadline);
    return FakeReply::json(200, R"({"version":"v0.2.0","notes":"New things"})");
  });

  testing::PendingInvoke pending = t.start_invoke("check_for_update");
  // Makes sure the request is on its way before the reply is checked, so the pending state is due
  // to the server and not to a slow start.
  ASSERT_TRUE(t.server().wait_for_request(0).has_value());
  EXPECT_FALSE(pending.replied());  // the request is held by the server, so the task is still waiting
  release.set_value();
  // The leading "v" is dropped from the published version before it is compared and reported:
  // "v0.2.0" becomes "0.2.0", which is newer than 0.1.8.
  EXPECT_EQ(
      pending.wait(),
      (InvokeReply{true, R"({"currentVersion":"0.1.8","latestVersion":"0.2.0","updateAvailable":true,)"
                         R"("dismissed":false,"downloadUrl":")" +
                             t.server().url("/Quorvane/downloads.html") + R"(","notes":"New things"})"}));
  auto request = t.server().requests().at(0);
  EXPECT_EQ(request.header("Cache-Control"), "no-cache");
  EXPECT_TRUE(request.query_value("t").has_value());
}

TEST(UpdateCommands, ADismissedVersionAndAFailedCheck) {
  TestApp t;
  t.server().on("GET", "/Quorvane/version.json", FakeReply::json(200, R"({"version":"0.2.0"})"));
  // Spaces and the leading "v" are removed before storing, so the text equals the published
  // "0.2.0" and the check reports it as dismissed.
  EXPECT_EQ(t.invoke("dismiss_update", R"({"version":" v0.2.0 "})"), (InvokeReply{true, "null"}));
  EXPECT_EQ(t.setting("update_dismissed_version"), "0.2.0");
  EXPECT_TRUE(parsed(t.invoke("check_for_update"))["dismissed"].get<bool>());

  // After the same trimming nothing is left of " v ", which is refused instead of being stored as
  // an empty version.
  EXPECT_EQ(t.invoke("dismiss_update", R"({"version":" v "})"),
            (InvokeReply{false, "Missing version to dismiss."}));

  // Registered for the same path as before, and this answer is the one the next check has to get.
  t.server().on("GET", "/Quorvane/version.json", FakeReply::text(503, "busy"));
  InvokeReply failed = t.invoke("check_for_update");
  EXPECT_FALSE(failed.ok);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // wording of the cause open.
  EXPECT_EQ(failed.payload.rfind("Update check failed: ", 0), 0u) << failed.payload;
}

TEST(UpdateCommands, CheckForUpdateOverTls) {
  TestApp t({.tls = true});
  t.server().on("GET", "/Quorvane/version.json", FakeReply::json(200, R"({"version":"0.1.8"})"));
  // The published version equals the running one, 0.1.8, and an equal version is no update.
  // Getting a parsed answer at all shows that the request went through over TLS.
  EXPECT_FALSE(parsed(t.invoke("check_for_update"))["updateAvailable"].get<bool>());
}

}  // namespace
}  // namespace quorvane
