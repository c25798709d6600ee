/*
 * Pins the exact JSON text of the bot status and of activity-log events. The status is compared as
 * a whole string, so key order and nulls count; log entries carry a new id and time each run, so
 * they are matched by pattern or substring.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/activity.hpp"
#include "app/bot_status.hpp"
#include "fakes/recording_app_handle.hpp"

namespace quorvane {
namespace {

TEST(BotStatus, JsonHasTenKeysInOrderWithNulls) {
  EXPECT_EQ(
      status_to_json(BotStatus{}),
      R"({"connected":false,"connecting":false,"botLogin":null,"channel":null,"live":false,"lastError":null,"chatLines":0,"setupComplete":false,"adsListening":false,"adsError":null})");
  // The count is 2^64 - 1, which only comes out right if it is printed as an unsigned 64-bit
  // integer.
  BotStatus s{true, false, "bot", "chan", true, "boom", 18446744073709551615u, true, true, "no ads"};
  EXPECT_EQ(
      status_to_json(s),
      R"({"connected":true,"connecting":false,"botLogin":"bot","channel":"chan","live":true,"lastError":"boom","chatLines":18446744073709551615,"setupComplete":true,"adsListening":true,"adsError":"no ads"})");
}

TEST(ActivityLog, EmitsOneEntryPerCallWithFreshIds) {
  testing::RecordingAppHandle app;
  log_activity(app, "chat", "Bot message", "", "/");
  log_activity(app, "command", "!hi", "Triggered by Stream Deck · media x", "/commands", "c1");
  auto events = app.events_named("activity-log");
  ASSERT_EQ(events.size(), 2u);
  std::regex shape(
      R"re(\{"id":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}","at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00","kind":"chat","title":"Bot message","detail":"","path":"/","entityId":null\})re");
  EXPECT_TRUE(std::regex_match(events[0].payload, shape)) << events[0].payload;
  EXPECT_NE(events[1].payload.find(
                R"("detail":"Triggered by Stream Deck · media x","path":"/commands","entityId":"c1"})"),
            std::string::npos);
  // The prefix {"id":" is 7 characters long and the id is 36: 8+4+4+4+12 digits plus 4 hyphens.
  EXPECT_NE(events[0].payload.substr(7, 36), events[1].payload.substr(7, 36));
}

}  // namespace
}  // namespace quorvane
