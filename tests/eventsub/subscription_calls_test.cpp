/*
 * Checks the calls that create the ad break subscription and clear away the ones in its way. The
 * fake Twitch answers from prepared replies and records each request, so the tests compare both
 * the final status and what was sent, including its order. A create call that meets a conflict
 * leads to deletions and one more create. The sending function is tied to a time limit and a stop
 * flag, so a call without an answer still ends.
 */
#include "eventsub/subscription_calls.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "eventsub/bounded_calls.hpp"
#include "eventsub/eventsub_fixture.hpp"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using testing::FakeReply;
using testing::TwitchPath;

class SubscriptionCallsTest : public testing::EventSubFixture {
 protected:
  // GoogleTest builds a new fixture object for each test, so a raised flag does not reach the next
  // one.
  StopFlag stop;
  // Runs the whole exchange to its end before returning, so a test that has to act during a call
  // must start it another way.
  Status subscribe() {
    HelixCaller caller{eventsub_subscriptions_url(state()), "cid", "stok",
                       bounded_helix_send(shared_state(), stop.watch())};
    return run(subscribe_ad_breaks(caller, "42", "sess"));
  }
  std::vector<std::string> log() { return twitch().request_log(); }
  // Returns the raw query strings in the order of arrival, so the encoding of the ids is checked
  // as well.
  std::vector<std::string> deleted() {
    std::vector<std::string> ids;
    for (const auto& r : twitch().requests(TwitchPath::subscriptions_delete)) ids.push_back(r.query);
    return ids;
  }
};

TEST_F(SubscriptionCallsTest, CreateSendsTheBodyAndHeaders) {
  twitch().on(TwitchPath::subscriptions_create, FakeReply::json(202, R"({"data":[{"id":"new"}]})"));
  ASSERT_TRUE(subscribe().ok());
  auto requests = twitch().requests(TwitchPath::subscriptions_create);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, ad_break_subscription_body("42", "sess"));
  EXPECT_EQ(requests[0].header("Client-Id"), "cid");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer stok");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

TEST_F(SubscriptionCallsTest, RefusalsAndTheAuthorizationHint) {
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const std::string hint =
      " Needs channel:read:ads from the broadcaster account \u2014 reconnect Twitch (or Authorize streamer "
      "for "
      "ads) in Settings.";
  // The hint appears for the 403 with an empty object as its body, and for the 400 because its
  // body speaks of authorization. The 401 with "bad token" goes without it. Status and body end
  // every text in brackets.
  const Case cases[] = {
      {403, "{}", "Could not subscribe to ad breaks." + hint + " (403 Forbidden: {})"},
      {400, "missing authorization",
       "Could not subscribe to ad breaks." + hint + " (400 Bad Request: missing authorization)"},
      {401, "bad token", "Could not subscribe to ad breaks. (401 Unauthorized: bad token)"},
  };
  for (const Case& c : cases) {
    twitch().once(TwitchPath::subscriptions_create, FakeReply::text(c.status, c.body));
    Status s = subscribe();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.expected);
  }
}

TEST_F(SubscriptionCallsTest, ConflictDeletesStaleSubscriptionsAndRetriesOnce) {
  // This reply serves the first create alone, and the 202 set below answers the retry. The blank
  // and the "&" in the id would break the query if they were sent as they are.
  twitch().once(TwitchPath::subscriptions_create, FakeReply::json(409, R"({"id":"c 1&x"})"));
  twitch().on(TwitchPath::subscriptions_create, FakeReply::json(202, "{}"));
  // Only the first entry is deleted: it belongs to broadcaster 42 but to another session. The
  // others stay because they use the current session, belong to another broadcaster, have no
  // condition to compare, or have no id to delete by.
  twitch().on(TwitchPath::subscriptions_list, FakeReply::json(200, R"({"data":[
      {"id":"other-session","type":"channel.follow","condition":{"broadcaster_user_id":"42"},"transport":{"session_id":"old"}},
      {"id":"this-session","condition":{"broadcaster_user_id":"42"},"transport":{"session_id":"sess"}},
      {"id":"other-broadcaster","condition":{"broadcaster_user_id":"7"},"transport":{"session_id":"old"}},
      {"id":"no-condition","transport":{"session_id":"old"}},
      {"condition":{"broadcaster_user_id":"42"},"transport":{"session_id":"old"}}]})"));
  twitch().on(TwitchPath::subscriptions_delete, FakeReply::empty(204));
  ASSERT_TRUE(subscribe().ok());
  EXPECT_THAT(deleted(), ElementsAre("id=c%201%26x", "id=other-session"));
  // The subscription named by the conflict goes first, then the listed leftovers, and the second
  // create comes only after all deletions.
  EXPECT_THAT(log(), ElementsAre("POST /helix/eventsub/subscriptions", "DELETE /helix/eventsub/subscriptions",
                                 "GET /helix/eventsub/subscriptions", "DELETE /helix/eventsub/subscriptions",
                                 "POST /helix/eventsub/subscriptions"));
}

TEST_F(SubscriptionCallsTest, ConflictWithoutIdAndASecondConflict) {
  twitch().once(TwitchPath::subscriptions_create, FakeReply::json(409, R"({"message":"exists"})"));
  // The id of a conflict can also stand inside "data", and here it ends up in the final text.
  twitch().on(TwitchPath::subscriptions_create, FakeReply::json(409, R"({"data":[{"id":"again"}]})"));
  twitch().on(TwitchPath::subscriptions_list, FakeReply::json(500, "{}"));
  Status s = subscribe();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Could not subscribe to ad breaks after clearing conflict: conflict id=again");
  // The first conflict names no id and the list call fails, so there is nothing to delete. The
  // create is still tried a second time, and a conflict there is final, which keeps the exchange
  // from looping.
  EXPECT_TRUE(deleted().empty());
  EXPECT_EQ(twitch().requests(TwitchPath::subscriptions_list).size(), 1u);
  EXPECT_EQ(twitch().requests(TwitchPath::subscriptions_create).size(), 2u);
}

TEST_F(SubscriptionCallsTest, AHangingCallMeetsItsDeadlineOrTheStop) {
  twitch().on(TwitchPath::subscriptions_create, FakeReply::never_answer());
  Status late = subscribe();
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "Could not subscribe to ad breaks. (Twitch did not answer within 20 seconds.)");

  HelixCaller caller{eventsub_subscriptions_url(state()), "cid", "stok",
                     bounded_helix_send(shared_state(), stop.watch())};
  // Started in the background because the test has to raise the flag while the call is still
  // waiting.
  auto pending = testing::start(app().runtime(), subscribe_ad_breaks(caller, "42", "sess"));
  ASSERT_TRUE(twitch().server().wait_for_request(1));
  const auto raised_at = std::chrono::steady_clock::now();
  stop.raise();
  Status stopped = testing::finish(pending);
  EXPECT_FALSE(stopped.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - raised_at, std::chrono::seconds(2));
}

}  // namespace
}  // namespace quorvane
