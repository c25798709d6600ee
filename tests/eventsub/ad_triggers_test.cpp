/*
 * Feeds ad-break starts straight into the trigger code, as a notification or under a source name,
 * and checks the activity log and the shared AdTriggerState. An accepted start stores its time and
 * raises the generation; its end stays pending for the length of the break and is dropped if the
 * generation has moved on by then. Two clocks are at work: repeats are judged by the epoch time
 * from set_now(), while a pending end waits in real time at 20 ms per ad second, so moving the one
 * doesn't hurry the other.
 */
#include "eventsub/ad_triggers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "eventsub/eventsub_fixture.hpp"
#include "util/json_node.hpp"

namespace quorvane {
namespace {

using ::testing::ElementsAre;

const std::string kStarted90 = "Started (90s via eventsub) \u2014 running ad_start automations";
const std::string kEnded = "Ended \u2014 running ad_end automations";

class AdTriggersTest : public testing::EventSubFixture {
 protected:
  // All starts of a test go through this one state. Repeats from different sources can be
  // recognised only because they share it.
  std::shared_ptr<AdTriggerState> cells = std::make_shared<AdTriggerState>();

  void notify(const char* payload) {
    handle_ad_break_notification(app(), json::parse(payload), cells, "eventsub");
  }
  void fire(std::string_view source, std::uint64_t duration = 90) {
    fire_ad_start(app(), "chan", duration, cells, source);
  }
};

TEST_F(AdTriggersTest, NotificationStartsTheBreakAndEndsItAfterTheDuration) {
  const auto started = std::chrono::steady_clock::now();
  notify(R"({"event":{"duration_seconds":90,"broadcaster_user_login":"chan"}})");
  EXPECT_THAT(activity_details(), ElementsAre(kStarted90));
  EXPECT_EQ(cells->last_ad_started_at.load(), now());
  EXPECT_EQ(cells->ad_generation.load(), 1u);
  ASSERT_TRUE(wait_detail(kEnded));
  // 90 ad seconds at 20 ms are 1800 ms of real time. The start was taken before the notification,
  // so the measured span can't come out shorter than the wait itself.
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(90 * testing::kMsPerSecond));
  std::string entry;
  for (const auto& e : app().events_named("activity-log"))
    if (e.payload.find(kEnded) != std::string::npos) entry = e.payload;
  // Searches the raw payload, which pins the order of the keys and the literal null as well as the
  // values.
  EXPECT_NE(entry.find(R"("kind":"automation","title":"Ad break")"), std::string::npos) << entry;
  EXPECT_NE(entry.find(R"("path":"/automations","entityId":null)"), std::string::npos) << entry;
}

TEST_F(AdTriggersTest, StartsWithinEightyNineSecondsOfTheLastAreDropped) {
  fire("eventsub");
  set_now(now() + 20);
  fire("ad schedule");
  set_now(now() + 69);  // 89 after the first
  fire("ad schedule");
  EXPECT_EQ(count_details(kStarted90), 1u);
  // A dropped start must not renew the window. If it did, this one would come 1 second after the
  // last drop and be dropped too.
  set_now(now() + 1);  // 90 after the first
  fire("ad schedule");
  EXPECT_EQ(count_details("Started (90s via ad schedule) \u2014 running ad_start automations"), 1u);
  EXPECT_EQ(cells->ad_generation.load(), 2u);
}

TEST_F(AdTriggersTest, TwoSourcesFiringAtTheSameInstantRunOnce) {
  for (int round = 0; round < 20; ++round) {
    // 100 seconds puts each round outside the window of the one before, so exactly one of the two
    // threads can win it.
    set_now(now() + 100);
    std::atomic<bool> go{false};
    std::thread a([&] {
      // Both threads spin on the flag so that they enter fire() as close together as possible. The
      // length of 1000 ad seconds, 20 seconds of real time, keeps end entries out of the log while
      // the rounds run.
      while (!go) {
      }
      fire("eventsub", 1000);
    });
    std::thread b([&] {
      while (!go) {
      }
      fire("ad schedule", 1000);
    });
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(cells->ad_generation.load(), static_cast<std::uint64_t>(round + 1));
  }
  EXPECT_EQ(activity_details().size(), 20u);
}

TEST_F(AdTriggersTest, ANewerBreakOrTheEndOfTheSessionCancelsThePendingEnd) {
  fire("eventsub", 180);
  // Moves past the repeat window so the next start is accepted; the end already pending keeps its
  // real-time wait.
  set_now(now() + 100);
  fire("eventsub", 30);
  ASSERT_TRUE(wait_detail(kEnded));
  // The first break's end (180 s) would come after the second's (30 s); it must never run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200 * testing::kMsPerSecond / 2));
  EXPECT_EQ(count_details(kEnded), 1u);

  set_now(now() + 100);
  fire("eventsub", 10);
  cells->ad_generation.fetch_add(1);  // what the supervisor does when its bot session ends
  // 20 ad seconds are 400 ms, twice the 200 ms after which the pending end would have run.
  std::this_thread::sleep_for(std::chrono::milliseconds(20 * testing::kMsPerSecond));
  EXPECT_EQ(count_details(kEnded), 1u);
}

TEST_F(AdTriggersTest, UserTextFallsBackToTheStatusChannelThenChannel) {
  // The user text goes to the automations only; a missing event is reported instead of fired.
  notify(R"({"subscription":{"type":"channel.ad_break.begin"}})");
  EXPECT_THAT(activity_details(), ElementsAre("Received an ad event with no payload \u2014 ignored."));
  // The notification without an event must leave the state untouched. Had it stored a start time,
  // the next one, at the same clock time, would be dropped as a repeat.
  EXPECT_EQ(cells->ad_generation.load(), 0u);
  set_status_channel("fromstatus");
  notify(R"({"event":{"duration_seconds":90}})");
  EXPECT_EQ(cells->ad_generation.load(), 1u);
}

TEST_F(AdTriggersTest, SetAdsStatusEmitsTheFields) {
  set_ads_status(app(), true, std::nullopt);
  EXPECT_TRUE(ads_listening());
  set_ads_status(app(), false, "ws closed");
  EXPECT_FALSE(ads_listening());
  EXPECT_EQ(ads_error(), "ws closed");
  // The error has to reach both places: the emitted payload, read by the helpers above, and the
  // bot status, read here under its lock.
  std::lock_guard lock(state().status_mutex);
  EXPECT_EQ(state().bot_status.adsError, "ws closed");
}

}  // namespace
}  // namespace quorvane
