/*
 * Exercises the device-code login from the start command to its final event. The command fetches a
 * device code and replies at once; a background task then polls for tokens, stores them, looks up
 * the account and emits either auth-success or auth-error. Since poll waits take no time here, the
 * token replies have to be queued before the command is sent, and a test has to wait for the
 * closing event before it inspects settings, tokens or requests.
 */
#include "auth/device_login.hpp"

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "auth/auth_fixture.hpp"
#include "auth/token_upkeep.hpp"
#include "db/settings_store.hpp"

namespace quorvane {
namespace {

using testing::AuthReply;
using testing::FakeReply;
using testing::FakeTwitch;
using testing::FakeTwitchAccount;
using testing::json_text;
using testing::TwitchPath;
namespace entry = credential_entry;

constexpr const char* kScopesArg =
    R"({"scopes":["chat:read","chat:edit","user:read:chat","channel:read:subscriptions","channel:read:ads",)"
    R"("moderator:read:followers"]})";
const FakeTwitchAccount kBot{.user_id = "555", .login = "mybot", .display_name = "MyB\xC3\xB6t"};

class DeviceLoginTest : public testing::AuthFixture {
 protected:
  void SetUp() override {
    set_setting(settings_key::client_id, "cid");
    twitch().on(TwitchPath::device, FakeTwitch::device_start("dev-1", "ABCD-EFGH", 5, 1800));
    twitch().accept_token("acc", kBot);
  }

  // Starts a login whose poll gets `replies` and answers the one event it ended with.
  testing::EmittedEvent login_with(std::vector<FakeReply> replies) {
    // Drops the events of earlier logins, which would otherwise satisfy the wait below at once.
    app().clear();
    // Queued before the start, because the poll may ask for tokens before invoke has even
    // returned.
    for (FakeReply& r : replies) twitch().once(TwitchPath::token, std::move(r));
    AuthReply started = invoke("start_device_login", kScopesArg);
    EXPECT_TRUE(started.ok) << started.payload;
    return wait_any({"auth-success", "auth-error"});
  }
};

TEST_F(DeviceLoginTest, StartAnswersTheCodeAndPollsOneIntervalLater) {
  // Queued ahead of the tokens that login_with adds, so the first poll is told to go on and the
  // second one succeeds.
  twitch().once(TwitchPath::token, FakeTwitch::pending());
  auto event = login_with({FakeTwitch::tokens("acc", "ref")});
  EXPECT_EQ(event.name, "auth-success");
  auto device = twitch().requests(TwitchPath::device).at(0);
  EXPECT_EQ(device.form_value("client_id"), "cid");
  EXPECT_EQ(device.form_value("scopes"),
            "chat:read chat:edit user:read:chat channel:read:subscriptions channel:read:ads "
            "moderator:read:followers");
  // The poll waits before it asks: five seconds with no token request made, then five more after
  // the pending answer to the first. A poll that asked right away would show 1 in the first entry.
  EXPECT_EQ(waits(),
            (std::vector<testing::PollWait>{{std::chrono::seconds(5), 0}, {std::chrono::seconds(5), 1}}));
  EXPECT_EQ(twitch().requests(TwitchPath::token).at(0).form_value("device_code"), "dev-1");
}

TEST_F(DeviceLoginTest, ReplyIsTheDeviceCodeInfoWithTheIntervalAtLeastOne) {
  twitch().on(TwitchPath::token, FakeReply::json(400, R"({"message":"expired_token"})"));
  // The device code itself is not part of the reply; the user needs just the code to type and the
  // address to open.
  EXPECT_EQ(invoke("start_device_login", kScopesArg),
            (AuthReply{true, R"({"userCode":"ABCD-EFGH","verificationUri":"https://www.twitch.tv/activate",)"
                             R"("interval":5,"expiresIn":1800})"}));
  // Lets the first poll end before the device reply is replaced and a second login starts.
  wait_event("auth-error");

  // An interval of 0 is raised to 1, both in the reply and in the wait the poll really makes.
  twitch().on(TwitchPath::device, FakeTwitch::device_start("dev-2", "WXYZ", 0, 600));
  EXPECT_EQ(invoke("start_device_login", R"({"scopes":[]})"),
            (AuthReply{true, R"({"userCode":"WXYZ","verificationUri":"https://www.twitch.tv/activate",)"
                             R"("interval":1,"expiresIn":600})"}));
  // The first login's error is still recorded, so the second one is event number 2.
  wait_event("auth-error", 2);
  EXPECT_EQ(waits().back().duration, std::chrono::seconds(1));
  EXPECT_EQ(twitch().requests(TwitchPath::device).back().form_value("scopes"), "");
}

// The command's failures: nothing is started and no event follows.
TEST_F(DeviceLoginTest, CommandErrors) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string args;
    std::string expected;
  };
  const std::string missing = "Add your Twitch Client ID in Settings first (from dev.twitch.tv).";
  const Case cases[] = {
      {"client id missing", [&] { exec_sql("DELETE FROM settings WHERE key = 'client_id'"); }, kScopesArg,
       missing},
      {"client id empty", [&] { set_setting(settings_key::client_id, ""); }, kScopesArg, missing},
      {"refused, client id sent as typed",
       [&] {
         // A single space is not empty, so it gets past the check for a missing ID and is sent
         // untrimmed. The reply's body then appears unchanged in the error.
         set_setting(settings_key::client_id, " ");
         twitch().once(TwitchPath::device,
                       FakeReply::json(400, R"({"status":400,"message":"invalid client"})"));
       },
       kScopesArg, R"(Device code request failed: {"status":400,"message":"invalid client"})"},
      {"transport failure", [&] { fail_transport("/oauth2/device", "Could not resolve host: fake"); },
       kScopesArg, "Could not resolve host: fake"},
      {"unreadable device reply",
       [&] {
         twitch().once(TwitchPath::device, FakeReply::json(200, R"({"device_code":"d","interval":5})"));
       },
       kScopesArg, "error decoding response body"},
      {"no scopes", [] {}, "{}",
       "invalid args `scopes` for command `start_device_login`: command start_device_login missing required "
       "key "
       "scopes"},
  };
  for (const Case& c : cases) {
    // Undoes what the previous case arranged, such as the deleted row or the failing URL.
    set_setting(settings_key::client_id, "cid");
    clear_transport_failures();
    c.arrange();
    EXPECT_EQ(invoke("start_device_login", c.args), (AuthReply{false, c.expected})) << c.name;
  }
  // The two cases without a client ID stop before any request, so the first one logged comes from
  // the case with the space.
  EXPECT_EQ(twitch().requests(TwitchPath::device).at(0).form_value("client_id"), " ");
  EXPECT_TRUE(twitch().requests(TwitchPath::token).empty());
  EXPECT_TRUE(app().events().empty());
}

TEST_F(DeviceLoginTest, AnUnreadableClientIdAnswersTheReadsError) {
  // A blob in place of text makes the read itself fail, which must not be mistaken for a missing
  // client ID.
  exec_sql("UPDATE settings SET value = X'00' WHERE key = 'client_id'");
  // The lock ends with this lambda, so it is not held while invoke waits for the command. The
  // error is read here rather than spelled out, so the test holds whatever its wording.
  auto read = [&] {
    std::lock_guard lock(state().db.mutex);
    return get_setting(state().db.conn, settings_key::client_id);
  }();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(invoke("start_device_login", kScopesArg), (AuthReply{false, read.error()}));
  EXPECT_TRUE(twitch().request_log().empty());
}

// What the polling task ends with, and what it leaves stored.
TEST_F(DeviceLoginTest, TaskOutcomes) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::function<void()> arrange;
    std::string event;
    std::string payload;
    std::optional<std::string> access_after;
    std::optional<std::string> bot_login_after;
  };
  // The two bytes of the accented letter stand in an ordinary literal because raw strings do not
  // process escapes.
  const std::string user_json = R"({"id":"555","login":"mybot","displayName":"MyB)"
                                "\xC3\xB6"
                                R"(t"})";
  // Tokens are stored before the account is looked up, so a failed lookup still ends in
  // auth-success, with a bare ok payload, the new token kept and the old bot login untouched. The
  // other failures leave no token behind. Column 23 in the unreadable case is the closing brace of
  // its 23-character body.
  const Case cases[] = {
      {"signed in", {FakeTwitch::tokens("acc", "ref")}, [] {}, "auth-success", user_json, "acc", "mybot"},
      {"poll transport failure",
       {},
       [&] { fail_transport("/oauth2/token", "Operation timed out"); },
       "auth-error",
       json_text("Operation timed out"),
       std::nullopt,
       "old"},
      {"tokens unreadable",
       {FakeReply::json(200, R"({"token_type":"bearer"})")},
       [] {},
       "auth-error",
       json_text("missing field `access_token` at line 1 column 23"),
       std::nullopt,
       "old"},
      {"denied",
       {FakeReply::json(400, R"({"status":400,"message":"access_denied"})")},
       [] {},
       "auth-error",
       json_text(R"(Authorization failed: {"status":400,"message":"access_denied"})"),
       std::nullopt,
       "old"},
      {"account lookup fails",
       {FakeTwitch::tokens("unknown-to-helix", "ref")},
       [] {},
       "auth-success",
       R"({"ok":true})",
       "unknown-to-helix",
       "old"},
      // Last: the store stays broken.
      {"store refuses",
       {FakeTwitch::tokens("acc", "ref")},
       [&] { store().fail_with("Keyring is locked"); },
       "auth-error",
       json_text("Keyring is locked"),
       std::nullopt,
       "old"},
  };
  for (const Case& c : cases) {
    MemoryCredentialStore& s = store();
    clear_stored_tokens(s);
    // A known old value tells a login that left the setting alone from one that cleared it.
    set_setting(settings_key::bot_login, "old");
    c.arrange();
    auto event = login_with(c.replies);
    EXPECT_EQ(event.name, c.event) << c.name;
    EXPECT_EQ(event.payload, c.payload) << c.name;
    // stored() throws when the store cannot be read, so the case that breaks the store is left
    // out.
    if (std::string(c.name) != "store refuses") {
      EXPECT_EQ(stored(entry::twitch_access_token), c.access_after) << c.name;
    }
    EXPECT_EQ(setting(settings_key::bot_login), c.bot_login_after) << c.name;
    // A login must end in exactly one event, never a success followed by an error.
    EXPECT_EQ(app().events().size(), 1u) << c.name;
    clear_transport_failures();
  }
}

TEST_F(DeviceLoginTest, TheChannelIsTheAccountOnlyInStreamerMode) {
  struct Case {
    std::optional<std::string> mode;
    std::string channel_after;
  };
  // A missing mode counts as streamer, and the comparison is case-sensitive: Streamer with a
  // capital leaves the channel alone, just as bot does.
  const Case cases[] = {
      {"bot", "somechannel"}, {std::nullopt, "mybot"}, {"streamer", "mybot"}, {"Streamer", "somechannel"}};
  for (const Case& c : cases) {
    set_setting(settings_key::channel, "somechannel");
    if (c.mode) {
      set_setting(settings_key::account_mode, *c.mode);
    } else {
      exec_sql("DELETE FROM settings WHERE key = 'account_mode'");
    }
    // Removes the previous round's account, so the values checked below must come from this login.
    exec_sql("DELETE FROM settings WHERE key IN ('bot_login', 'bot_user_id')");
    auto event = login_with({FakeTwitch::tokens("acc", "ref")});
    const std::string mode = c.mode.value_or("(missing)");
    EXPECT_EQ(event.name, "auth-success") << mode;
    EXPECT_EQ(setting(settings_key::channel), c.channel_after) << mode;
    EXPECT_EQ(setting(settings_key::bot_login), "mybot") << mode;
    EXPECT_EQ(setting(settings_key::bot_user_id), "555") << mode;
  }
}

TEST_F(DeviceLoginTest, TokensArrivingAfterLogoutAreNotStored) {
  // Signs out during the poll's wait, after the login has started but before its tokens arrive.
  // The poll still receives them, yet must discard them and report the sign-out.
  on_wait([this] { logout(state()); });
  auto event = login_with({FakeTwitch::tokens("acc", "ref")});
  EXPECT_EQ(event.name, "auth-error");
  EXPECT_EQ(event.payload, json_text(kSignedOutDuringLogin));
  EXPECT_EQ(stored(entry::twitch_access_token), std::nullopt);
  EXPECT_EQ(stored(entry::twitch_refresh_token), std::nullopt);
  EXPECT_EQ(setting(settings_key::bot_login), std::nullopt);
  // With the tokens refused, the account lookup is skipped as well.
  EXPECT_TRUE(twitch().requests(TwitchPath::users).empty());
}

}  // namespace
}  // namespace quorvane
