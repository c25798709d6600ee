/*
 * Checks which Twitch token is picked for the ads calls and which text the user sees when none
 * will do. A stored streamer token is judged first, and the bot's token answers when there is none
 * or when an expired one cannot be renewed. The state lives in the credential store and in the
 * fake's list of accepted tokens, so the steps inside a test build on each other and their order
 * matters.
 */
#include "eventsub/streamer_ads_token.hpp"

#include <gtest/gtest.h>

#include "eventsub/eventsub_fixture.hpp"
#include "platform/credential_store.hpp"

namespace quorvane {
namespace {

using testing::FakeTwitch;
using testing::TwitchPath;
namespace entry = credential_entry;

class StreamerAdsTokenTest : public testing::EventSubFixture {
 protected:
  // Flattens the result into "token id" or "error: text" for comparison. The default channel has a
  // capital letter, so logins such as "CHAN" and "chan" also show that case is ignored.
  std::string answer(std::string channel = "Chan") {
    auto r = run(get_streamer_ads_token(shared_state(), "cid", std::move(channel)));
    return r.ok() ? r->access_token + " " + r->broadcaster_user_id : "error: " + r.error();
  }
  void put(std::string_view e, std::string_view token) { ASSERT_TRUE(store().write(e, token).ok()); }
  std::optional<std::string> stored(std::string_view e) { return store().read(e).value(); }
  void bot_is(std::string login, std::vector<std::string> scopes = {"chat:read", "channel:read:ads"}) {
    // Registers the same token again with new details, so a later step changes who the bot is
    // without changing what is stored.
    twitch().accept_token("btok", {.user_id = "9", .login = std::move(login), .scopes = std::move(scopes)});
    put(entry::twitch_access_token, "btok");
  }
};

TEST_F(StreamerAdsTokenTest, BotTokenPath) {
  EXPECT_EQ(answer(), "error: Not logged in. Connect your Twitch account first.");
  bot_is("CHAN");
  EXPECT_EQ(answer(), "btok 9");
  bot_is("botaccount");
  EXPECT_EQ(answer(),
            "error: Ad triggers need the streamer\u2019s Twitch login. Chat is connected as "
            "\u201Cbotaccount\u201D. "
            "In Settings, use \u201CAuthorize streamer for ads\u201D while logged into Twitch as Chan.");
  bot_is("chan", {"chat:read"});
  EXPECT_EQ(
      answer(),
      "error: Missing channel:read:ads. Reconnect Twitch in Settings so the ads permission is granted.");
}

TEST_F(StreamerAdsTokenTest, StreamerTokenPath) {
  bot_is("chan");  // would qualify, but a streamer token that is present decides
  twitch().accept_token("stok", {.user_id = "42", .login = "someoneelse", .scopes = {"channel:read:ads"}});
  put(entry::twitch_ads_access_token, "stok");
  EXPECT_EQ(answer(),
            "error: Ads authorization is for \u201Csomeoneelse\u201D, but the channel is \u201CChan\u201D. "
            "Authorize while logged in as the streamer.");
  twitch().accept_token("stok", {.user_id = "42", .login = "chan", .scopes = {}});
  EXPECT_EQ(
      answer(),
      "error: Streamer ads login is missing channel:read:ads. Authorize the streamer again in Settings.");
  twitch().accept_token("stok", {.user_id = "42", .login = "chan", .scopes = {"channel:read:ads"}});
  EXPECT_EQ(answer(), "stok 42");
}

TEST_F(StreamerAdsTokenTest, ExpiredStreamerTokenIsRenewedOrFallsBackToTheBot) {
  // The fake was never told to accept this token, which is what makes it count as expired.
  put(entry::twitch_ads_access_token, "expired");
  put(entry::twitch_ads_refresh_token, "sref");
  twitch().accept_token("fresh", {.user_id = "42", .login = "chan", .scopes = {"channel:read:ads"}});
  twitch().once(TwitchPath::token, FakeTwitch::tokens("fresh", "sref2"));
  EXPECT_EQ(answer(), "fresh 42");
  EXPECT_EQ(stored(entry::twitch_ads_access_token), "fresh");
  // The renewal hands out a new refresh token too, and both have to be saved for the next renewal
  // to use the new pair.
  EXPECT_EQ(stored(entry::twitch_ads_refresh_token), "sref2");

  // Expired without a refresh token: the bot's path answers.
  twitch().forget_token("fresh");
  ASSERT_TRUE(store().remove(entry::twitch_ads_refresh_token).ok());
  bot_is("botaccount");
  // Searching backwards from position 0 can match only at the start, so this compares the prefix.
  EXPECT_EQ(answer().rfind("error: Ad triggers need the streamer\u2019s Twitch login.", 0), 0u);
}

}  // namespace
}  // namespace quorvane
