/*
 * Drives the storing, renewal and deletion of tokens against a fake Twitch and a credential store
 * that can be made to fail. A test first seeds the store and queues the fake's replies, then runs
 * get_bot_access_token, and finally compares the answer, the requests sent and the entries left
 * behind. The token function validates the stored access token first and turns to the refresh
 * token when that fails. Tests of races change the store from a before_send hook, which runs while
 * a renewal is already under way.
 */
#include "auth/token_upkeep.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "auth/auth_fixture.hpp"

namespace quorvane {
namespace {

using testing::FakeReply;
using testing::FakeTwitch;
using ::testing::StartsWith;
using testing::TwitchPath;
namespace entry = credential_entry;

class TokenUpkeepTest : public testing::AuthFixture {
 protected:
  Result<std::string> bot_token() { return run(get_bot_access_token(state(), "cid")); }
  // Folds success and failure into one string so that a single expected value covers both. The
  // prefix keeps an error text from passing for a token.
  std::string answer(const Result<std::string>& r) { return r.ok() ? r.value() : "error: " + r.error(); }
  std::optional<std::string> bot_access() { return stored(entry::twitch_access_token); }
  std::optional<std::string> bot_refresh() { return stored(entry::twitch_refresh_token); }
};

// A renewal reply may lack a refresh token. Overwriting the entry with nothing would then lose r1,
// and the next renewal would be impossible.
TEST_F(TokenUpkeepTest, StoringAPairKeepsTheOldRefreshTokenWhenTwitchSentNone) {
  struct Case {
    // A function pointer lets the same steps run for the bot pair and the ads pair, which live
    // under different entries.
    Status (*store_tokens)(CredentialStore&, const TokenResponse&);
    std::string_view access;
    std::string_view refresh;
  };
  const Case cases[] = {{store_bot_tokens, entry::twitch_access_token, entry::twitch_refresh_token},
                        {store_ads_tokens, entry::twitch_ads_access_token, entry::twitch_ads_refresh_token}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.store_tokens(store(), {"a1", "r1"}).ok());
    ASSERT_TRUE(c.store_tokens(store(), {"a2", std::nullopt}).ok());
    EXPECT_EQ(stored(c.access), "a2");
    EXPECT_EQ(stored(c.refresh), "r1");
  }
  // The failure is switched on after both rows have read their entries back. The store's own text
  // must reach the caller unchanged.
  store().fail_with("The keyring is locked.");
  Status refused = store_bot_tokens(store(), {"a3", "r3"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The keyring is locked.");
}

// Each path of get_bot_access_token: what was stored, what Twitch answers, the answer, the requests made
// and the bot's entries afterwards.
TEST_F(TokenUpkeepTest, BotAccessTokenPaths) {
  struct Case {
    const char* name;
    std::optional<std::string> access, refresh;
    // Without a value no token reply is queued, and those rows expect no token request either.
    std::optional<FakeReply> refresh_reply;
    std::string expected;
    std::vector<std::string> requests;
    std::optional<std::string> access_after, refresh_after;
  };
  const std::string validate = "GET /oauth2/validate";
  const std::string refresh = "POST /oauth2/token grant=refresh_token";
  // In "refresh refused", validation rejects "old", the refresh gets a 400, and both "old" and
  // "r1" stay, so a later call can try again. In "nothing stored", a lone refresh token is not
  // used: without an access token the answer comes before any request.
  const Case cases[] = {
      {"valid", "good", "r1", std::nullopt, "good", {validate}, "good", "r1"},
      {"renewed", "old", "r1", FakeTwitch::tokens("a2", "r2"), "a2", {validate, refresh}, "a2", "r2"},
      {"renewed without a new refresh token",
       "old",
       "r1",
       FakeTwitch::tokens("a2", std::nullopt),
       "a2",
       {validate, refresh},
       "a2",
       "r1"},
      {"refresh refused",
       "old",
       "r1",
       FakeReply::json(400, R"({"message":"Invalid refresh token"})"),
       "error: Could not refresh Twitch session. Please reconnect.",
       {validate, refresh},
       "old",
       "r1"},
      {"no refresh token",
       "old",
       std::nullopt,
       std::nullopt,
       "error: Session expired. Please connect Twitch again.",
       {validate},
       "old",
       std::nullopt},
      {"nothing stored",
       std::nullopt,
       "r1",
       std::nullopt,
       "error: Not logged in. Connect your Twitch account first.",
       {},
       std::nullopt,
       "r1"},
  };
  // Validation accepts "good" alone, which sends the rows holding "old" on to their refresh token.
  twitch().accept_token("good", {});
  for (const Case& c : cases) {
    // The rows share one store, so entries of the previous row must go first. A row that leaves
    // out a token relies on its absence.
    clear_stored_tokens(store());
    if (c.access) store_token(entry::twitch_access_token, *c.access);
    if (c.refresh) store_token(entry::twitch_refresh_token, *c.refresh);
    if (c.refresh_reply) twitch().once(TwitchPath::token, *c.refresh_reply);
    // The request log grows over the whole test. Remembering its length lets the row compare just
    // the requests it caused.
    const std::size_t before = twitch().request_log().size();

    EXPECT_EQ(answer(bot_token()), c.expected) << c.name;
    auto log = twitch().request_log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + before, log.end()), c.requests) << c.name;
    EXPECT_EQ(bot_access(), c.access_after) << c.name;
    EXPECT_EQ(bot_refresh(), c.refresh_after) << c.name;
  }
  // The "valid" row makes no token request, so the first one belongs to "renewed" and carries r1.
  auto refresh_form = twitch().requests(TwitchPath::token).front().form;
  EXPECT_EQ(
      refresh_form,
      (testing::FakeFields{{"client_id", "cid"}, {"grant_type", "refresh_token"}, {"refresh_token", "r1"}}));
}

// A store that cannot be read is answered like an empty one: the keyring's text stays out of the
// answer and Twitch is not asked.
TEST_F(TokenUpkeepTest, AnUnreadableStoreCountsAsNotLoggedIn) {
  store_token(entry::twitch_access_token, "good");
  store().fail_with("Cannot autolaunch D-Bus");
  EXPECT_EQ(answer(bot_token()), "error: Not logged in. Connect your Twitch account first.");
  EXPECT_TRUE(twitch().request_log().empty());
}

// A validation that fails in transport is treated like a refused token, so the refresh is still
// tried. Its transport error becomes the answer, in place of the reconnect message that a refused
// refresh gives.
TEST_F(TokenUpkeepTest, AnUnreachableTwitchLeadsToARefreshWhoseFailureIsAnswered) {
  store_token(entry::twitch_access_token, "a1");
  store_token(entry::twitch_refresh_token, "r1");
  std::vector<std::string> sent;
  // The hook sees requests that never arrive at the fake server, whose own log would stay empty
  // here.
  before_send([&](const HttpRequest& r) { sent.push_back(r.url); });
  use_endpoints({"https://127.0.0.1:1", "https://127.0.0.1:1/helix", "https://127.0.0.1:1/gql"});
  EXPECT_THAT(answer(bot_token()), StartsWith("error: Failed to connect to 127.0.0.1 port 1"));
  EXPECT_EQ(sent, (std::vector<std::string>{"https://127.0.0.1:1/oauth2/validate",
                                            "https://127.0.0.1:1/oauth2/token"}));
  EXPECT_EQ(bot_access(), "a1");
}

// Four callers find the same expired token at once. One renews it and the others must take over
// its result, as a second refresh with r1 could be refused.
TEST_F(TokenUpkeepTest, ConcurrentCallersShareOneRenewal) {
  store_token(entry::twitch_access_token, "old");
  store_token(entry::twitch_refresh_token, "r1");
  twitch().once(TwitchPath::token, FakeTwitch::tokens("a2", "r2"));
  // A trap for a second renewal: it would receive this 400, and its caller would answer with an
  // error instead of "a2".
  twitch().once(TwitchPath::token, FakeReply::json(400, R"({"message":"Invalid refresh token"})"));
  std::vector<std::future<Result<std::string>>> callers;
  // All four are started before the first is waited for, so that their calls can overlap.
  for (int i = 0; i < 4; ++i)
    callers.push_back(testing::start(app().runtime(), get_bot_access_token(state(), "cid")));
  for (auto& caller : callers) EXPECT_EQ(answer(testing::finish(caller)), "a2");
  EXPECT_EQ(twitch().requests(TwitchPath::token).size(), 1u);
  EXPECT_EQ(bot_access(), "a2");
  EXPECT_EQ(bot_refresh(), "r2");
}

TEST_F(TokenUpkeepTest, ARenewalFinishingAfterLogoutStoresNothing) {
  store_token(entry::twitch_access_token, "old");
  store_token(entry::twitch_refresh_token, "r1");
  twitch().once(TwitchPath::token, FakeTwitch::tokens("a2", "r2"));
  // The hook fires when the refresh is about to be sent, after "old" and "r1" were read. Logout
  // thus empties the store before a2 and r2 arrive, and storing them would sign the user in again.
  before_send([this](const HttpRequest& r) {
    if (r.url.ends_with("/oauth2/token")) logout(state());
  });
  EXPECT_EQ(answer(bot_token()), "error: Not logged in. Connect your Twitch account first.");
  EXPECT_EQ(bot_access(), std::nullopt);
  EXPECT_EQ(bot_refresh(), std::nullopt);
}

// The same race with a new login in place of a logout. The caller gets the newer "fresh", and the
// late a2 and r2 are dropped.
TEST_F(TokenUpkeepTest, ARenewalDoesNotOverwriteATokenThatANewLoginStored) {
  store_token(entry::twitch_access_token, "old");
  store_token(entry::twitch_refresh_token, "r1");
  twitch().once(TwitchPath::token, FakeTwitch::tokens("a2", "r2"));
  before_send([this](const HttpRequest& r) {
    if (r.url.ends_with("/oauth2/token")) {
      // ASSERT_TRUE needs a function returning void, which this lambda is. A failure leaves the
      // lambda and not the test.
      ASSERT_TRUE(store_bot_tokens(store(), {"fresh", "fresh-r"}).ok());
    }
  });
  EXPECT_EQ(answer(bot_token()), "fresh");
  EXPECT_EQ(bot_access(), "fresh");
  EXPECT_EQ(bot_refresh(), "fresh-r");
}

TEST_F(TokenUpkeepTest, LogoutDeletesEveryTokenClearsTheFlagsAndStopsTheSession) {
  for (std::string_view e : {entry::twitch_access_token, entry::twitch_refresh_token,
                             entry::twitch_ads_access_token, entry::twitch_ads_refresh_token})
    store_token(e, "t");
  StopFlag stop;
  // The watcher is taken before the flag moves into the state. It lets the test see the flag
  // raised even after logout has emptied bot_stop.
  StopWatcher session = stop.watch();
  {
    // The lock ends with its block, before logout is invoked, because logout changes the same
    // state.
    std::lock_guard lock(state().bot_stop_mutex);
    state().bot_stop.emplace(std::move(stop));
  }
  {
    std::lock_guard lock(state().status_mutex);
    state().bot_status.connected = state().bot_status.connecting = true;
    // A count other than zero shows that logout resets the connection flags and leaves the rest of
    // the status alone.
    state().bot_status.chatLines = 3;
  }

  EXPECT_EQ(invoke("logout"), (testing::AuthReply{true, "null"}));
  for (std::string_view e : {entry::twitch_access_token, entry::twitch_refresh_token,
                             entry::twitch_ads_access_token, entry::twitch_ads_refresh_token})
    EXPECT_EQ(stored(e), std::nullopt) << e;
  EXPECT_TRUE(session.is_raised());
  {
    std::lock_guard lock(state().bot_stop_mutex);
    EXPECT_FALSE(state().bot_stop.has_value());
  }
  {
    std::lock_guard lock(state().status_mutex);
    EXPECT_FALSE(state().bot_status.connected);
    EXPECT_FALSE(state().bot_status.connecting);
    EXPECT_EQ(state().bot_status.chatLines, 3u);
  }
  // Nothing left to delete or stop: still null.
  EXPECT_EQ(invoke("logout"), (testing::AuthReply{true, "null"}));
  // Neither logout reports through an event; the null reply is the whole answer.
  EXPECT_TRUE(app().events().empty());
}

}  // namespace
}  // namespace quorvane
