/*
 * Exercises the login by which the streamer's own Twitch account authorizes ads access, against a
 * fake Twitch. The start command replies at once with a device code, and the outcome follows later
 * as an ads-auth-success or ads-auth-error event. authorize() therefore queues the token replies
 * first, starts the login and then waits for either event. The tests go on to read the credential
 * store, where the ads tokens have entries of their own beside the bot's.
 */
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "auth/auth_fixture.hpp"
#include "auth/device_login.hpp"
#include "auth/token_upkeep.hpp"
#include "db/settings_store.hpp"

namespace quorvane {
namespace {

using testing::AuthReply;
using testing::FakeReply;
using testing::FakeTwitch;
using testing::json_text;
using testing::TwitchPath;
namespace entry = credential_entry;

class AdsLoginTest : public testing::AuthFixture {
 protected:
  void SetUp() override {
    set_setting(settings_key::client_id, "cid");
    set_setting(settings_key::channel, "mychannel");
    // The fake announces a polling interval of 0 seconds, but the started login reports 1: the
    // interval is raised to at least one second.
    twitch().on(TwitchPath::device, FakeTwitch::device_start("ads-dev", "ADS1", 0, 900));
    // Bot tokens are present from the start, so an ads login that wrote to the wrong entries would
    // be noticed.
    store_token(entry::twitch_access_token, "bot-acc");
    store_token(entry::twitch_refresh_token, "bot-ref");
  }

  // Runs one whole login and returns the event that ends it. The replies are those of the token
  // endpoint in polling order, and a successful one must carry "ads-acc", the only token that is
  // tied to the given account here.
  testing::EmittedEvent authorize(std::string_view account_login, std::vector<FakeReply> replies) {
    app().clear();
    twitch().accept_token("ads-acc",
                          {.user_id = "77", .login = std::string(account_login), .display_name = "Str"});
    for (FakeReply& r : replies) twitch().once(TwitchPath::token, std::move(r));
    AuthReply started = invoke("start_streamer_ads_login");
    EXPECT_EQ(started,
              (AuthReply{true, R"({"userCode":"ADS1","verificationUri":"https://www.twitch.tv/activate",)"
                               R"("interval":1,"expiresIn":900})"}));
    // Waiting for both names lets an unexpected outcome fail a comparison instead of running into
    // the end of the wait.
    return wait_any({"ads-auth-success", "ads-auth-error"});
  }

  bool bot_entries_untouched() {
    return stored(entry::twitch_access_token) == "bot-acc" &&
           stored(entry::twitch_refresh_token) == "bot-ref";
  }
};

// These failures come back in the command's own reply and send no event. The client id is checked
// before the channel, so with both missing only the first message appears, and an empty value
// counts as missing.
TEST_F(AdsLoginTest, CommandErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> sql;
    std::string expected;
  };
  const std::string no_client = "Add your Twitch Client ID in Settings first (from dev.twitch.tv).";
  const std::string no_channel = "Set your channel (streamer username) first.";
  const Case cases[] = {
      {"both missing", {"DELETE FROM settings"}, no_client},
      {"client id empty", {"UPDATE settings SET value = '' WHERE key = 'client_id'"}, no_client},
      {"channel missing", {"DELETE FROM settings WHERE key = 'channel'"}, no_channel},
      {"channel empty", {"UPDATE settings SET value = '' WHERE key = 'channel'"}, no_channel},
  };
  for (const Case& c : cases) {
    // Both settings are restored for each case because the statements of the previous one deleted
    // or emptied them.
    set_setting(settings_key::client_id, "cid");
    set_setting(settings_key::channel, "mychannel");
    for (const std::string& sql : c.sql) exec_sql(sql);
    EXPECT_EQ(invoke("start_streamer_ads_login"), (AuthReply{false, c.expected})) << c.name;
  }
  set_setting(settings_key::channel, "mychannel");
  twitch().once(TwitchPath::device, FakeReply::json(400, "nope"));
  EXPECT_EQ(invoke("start_streamer_ads_login"), (AuthReply{false, "Device code request failed: nope"}));
  // The single request belongs to the refused device code, so the cases with missing settings
  // never contacted Twitch.
  EXPECT_EQ(twitch().request_log(), std::vector<std::string>{"POST /oauth2/device"});
  EXPECT_EQ(twitch().requests(TwitchPath::device).at(0).form_value("scopes"), "channel:read:ads");
  EXPECT_TRUE(app().events().empty());
}

// The approving account against the channel setting "mychannel" (or the one given).
TEST_F(AdsLoginTest, OnlyTheChannelsOwnAccountIsStored) {
  struct Case {
    const char* name;
    std::string login;
    std::string channel;
    std::vector<FakeReply> replies;
    std::string event;
    std::string payload;
    // Overrides the account lookup for a single request; without it the fake answers with the
    // account given to authorize().
    std::optional<FakeReply> users_reply = std::nullopt;
  };
  // The message quotes the channel setting exactly as stored, inside curly quotes, and json_text
  // makes it the JSON string that the event carries.
  auto mismatch = [](const std::string& login, const std::string& channel) {
    return json_text("Authorized as \u201C" + login + "\u201D, but channel is \u201C" + channel +
                     "\u201D. Log into Twitch as the streamer and try again.");
  };
  // Only ASCII letters are compared without regard to case: "MyChannel" matches "mychannel". A
  // leading "#" or space is not trimmed, and the two UTF-8 forms of the letter, C3 84 and C3 A4,
  // count as different. In the denied case the pending reply keeps the polling going and the next
  // reply ends it.
  const Case cases[] = {
      {"same login",
       "mychannel",
       "mychannel",
       {FakeTwitch::tokens("ads-acc", "ads-ref")},
       "ads-auth-success",
       R"({"id":"77","login":"mychannel","displayName":"Str"})"},
      {"other ASCII case",
       "mychannel",
       "MyChannel",
       {FakeTwitch::tokens("ads-acc", "ads-ref")},
       "ads-auth-success",
       R"({"id":"77","login":"mychannel","displayName":"Str"})"},
      {"leading #",
       "mychannel",
       "#mychannel",
       {FakeTwitch::tokens("ads-acc", "ads-ref")},
       "ads-auth-error",
       mismatch("mychannel", "#mychannel")},
      {"leading space",
       "mychannel",
       " mychannel",
       {FakeTwitch::tokens("ads-acc", "ads-ref")},
       "ads-auth-error",
       mismatch("mychannel", " mychannel")},
      {"non-ASCII case",
       "\xC3\xA4stream",
       "\xC3\x84stream",
       {FakeTwitch::tokens("ads-acc", "ads-ref")},
       "ads-auth-error",
       mismatch("\xC3\xA4stream", "\xC3\x84stream")},
      {"another account",
       "mybot",
       "mychannel",
       {FakeTwitch::tokens("ads-acc", "ads-ref")},
       "ads-auth-error",
       mismatch("mybot", "mychannel")},
      {"denied",
       "mychannel",
       "mychannel",
       {FakeTwitch::pending(), FakeReply::json(400, "access_denied")},
       "ads-auth-error",
       json_text("Authorization failed: access_denied")},
      {"account lookup refused",
       "mychannel",
       "mychannel",
       {FakeTwitch::tokens("ads-acc", "r")},
       "ads-auth-error",
       json_text("Failed to fetch Twitch user."),
       FakeReply::json(401, "{}")},
      {"no account returned",
       "mychannel",
       "mychannel",
       {FakeTwitch::tokens("ads-acc", "r")},
       "ads-auth-error",
       json_text("No Twitch user returned."),
       FakeReply::json(200, R"({"data":[]})")},
  };
  for (const Case& c : cases) {
    // Removes ads tokens that a successful case left behind, since they would hide a wrong result
    // in the next. The bot's entries are then written afresh.
    clear_stored_tokens(store());
    store_token(entry::twitch_access_token, "bot-acc");
    store_token(entry::twitch_refresh_token, "bot-ref");
    set_setting(settings_key::channel, c.channel);
    if (c.users_reply) twitch().once(TwitchPath::users, *c.users_reply);
    auto event = authorize(c.login, c.replies);
    EXPECT_EQ(event.name, c.event) << c.name;
    EXPECT_EQ(event.payload, c.payload) << c.name;
    const bool success = c.event == "ads-auth-success";
    // The mismatch and lookup cases did receive tokens, yet nothing is stored: the account has to
    // be confirmed before either entry is written.
    EXPECT_EQ(stored(entry::twitch_ads_access_token),
              success ? std::optional<std::string>("ads-acc") : std::nullopt)
        << c.name;
    EXPECT_EQ(stored(entry::twitch_ads_refresh_token),
              success ? std::optional<std::string>("ads-ref") : std::nullopt)
        << c.name;
    EXPECT_TRUE(bot_entries_untouched()) << c.name;
    // A login ends with one event, so a success must not be followed by an error or the reverse.
    EXPECT_EQ(app().events().size(), 1u) << c.name;
  }
}

TEST_F(AdsLoginTest, TheSettingsReportTheAuthorizationUntilLogout) {
  auto ads_authorized = [&] {
    AuthReply settings = invoke("get_settings");
    EXPECT_TRUE(settings.ok) << settings.payload;
    return settings.payload.find(R"("streamerAdsAuthorized":true)") != std::string::npos;
  };
  EXPECT_FALSE(ads_authorized());
  // Twitch sends no refresh token here. The login still succeeds, and the access token alone is
  // enough for the settings to report the authorization.
  EXPECT_EQ(authorize("mychannel", {FakeTwitch::tokens("ads-acc", std::nullopt)}).name, "ads-auth-success");
  EXPECT_EQ(stored(entry::twitch_ads_refresh_token), std::nullopt);
  EXPECT_TRUE(ads_authorized());
  EXPECT_EQ(invoke("logout"), (AuthReply{true, "null"}));
  EXPECT_FALSE(ads_authorized());
}

TEST_F(AdsLoginTest, TokensArrivingAfterLogoutAreNotStored) {
  // The logout runs while the login waits to poll, so the tokens arrive for a session that has
  // already been signed out and are discarded with an error.
  on_wait([this] { logout(state()); });
  auto event = authorize("mychannel", {FakeTwitch::tokens("ads-acc", "ads-ref")});
  EXPECT_EQ(event.name, "ads-auth-error");
  EXPECT_EQ(event.payload, json_text(kSignedOutDuringLogin));
  EXPECT_EQ(stored(entry::twitch_ads_access_token), std::nullopt);
}

TEST_F(AdsLoginTest, AStoreThatRefusesIsReported) {
  auto refuse_writes = [this] { store().fail_with("Keyring is locked"); };
  // The store starts refusing only when the account lookup is sent, so the login gets as far as
  // saving the tokens, and the store's message is what the event reports.
  before_send([&](const HttpRequest& r) {
    if (r.url.ends_with("/helix/users")) refuse_writes();
  });
  auto event = authorize("mychannel", {FakeTwitch::tokens("ads-acc", "ads-ref")});
  EXPECT_EQ(event.name, "ads-auth-error");
  EXPECT_EQ(event.payload, json_text("Keyring is locked"));
}

}  // namespace
}  // namespace quorvane
