/*
 * Covers what the page is told about the bot, both when it asks and when a change is published,
 * and how disconnecting ends a session. The status has two sources: the record held in the app
 * state and the settings table. get_status overlays the settings on a copy of the held record,
 * while publish_status sends the held record as it is. The tests fill the two with different
 * values so that each output shows where it came from.
 */
#include "app/app_state.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fakes/test_app.hpp"
#include "runtime/task_harness.hpp"

namespace quorvane {
namespace {

using testing::InvokeReply;
using testing::TestApp;

constexpr const char* kIdle =
    R"({"connected":false,"connecting":false,"botLogin":null,"channel":null,"live":false,"lastError":null,"chatLines":0,"setupComplete":false,"adsListening":false,"adsError":null})";

// Sets the fields a running session would set, under the mutex that guards the record.
// setupComplete stays false, so a true in a reply can only come from the settings.
void hold_session_status(AppState& state) {
  std::lock_guard lock(state.status_mutex);
  BotStatus& s = state.bot_status;
  s.connected = true;
  s.connecting = true;
  s.botLogin = "sessionbot";
  s.channel = "sessionchan";
  s.live = true;
  s.chatLines = 7;
}

TEST(GetStatus, AFreshDatabaseGivesTheIdleStatus) {
  TestApp t;
  EXPECT_EQ(t.invoke("get_status"), (InvokeReply{true, kIdle}));
}

TEST(GetStatus, SetupChannelAndBotLoginComeFromTheSettings) {
  TestApp t;
  struct Case {
    const char* setup_complete;
    bool want;
  };
  // Only the exact text "1" counts as complete; a leading zero, a trailing space or an empty value
  // all read as false.
  const Case cases[] = {{"1", true}, {"true", false}, {"01", false}, {"1 ", false}, {"", false}};
  t.store_setting("channel", "MyChan");
  // A stored empty text is reported as "", unlike a missing row, which is reported as null.
  t.store_setting("bot_login", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup_complete);
    t.store_setting("setup_complete", c.setup_complete);
    EXPECT_EQ(
        t.invoke("get_status"),
        (InvokeReply{
            true,
            std::string(
                R"({"connected":false,"connecting":false,"botLogin":"","channel":"MyChan","live":false,"lastError":null,"chatLines":0,"setupComplete":)") +
                (c.want ? "true" : "false") + R"(,"adsListening":false,"adsError":null})"}));
  }
}

TEST(GetStatus, ShowsTheSettingsWhilePublishingShowsTheHeldSession) {
  TestApp t;
  hold_session_status(t.state());
  t.store_setting("setup_complete", "1");
  t.store_setting("channel", "newchan");

  // No bot_login is stored, so the reply has null there even though the held record says
  // "sessionbot". The flags and the 7 chat lines are not settings and come from the held record.
  EXPECT_EQ(
      t.invoke("get_status").payload,
      R"({"connected":true,"connecting":true,"botLogin":null,"channel":"newchan","live":true,"lastError":null,"chatLines":7,"setupComplete":true,"adsListening":false,"adsError":null})");

  publish_status(t.state(), t.app());
  auto events = t.app().events_named("status-changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(
      events[0].payload,
      R"({"connected":true,"connecting":true,"botLogin":"sessionbot","channel":"sessionchan","live":true,"lastError":null,"chatLines":7,"setupComplete":false,"adsListening":false,"adsError":null})");
  // The held record was not touched by get_status.
  std::lock_guard lock(t.state().status_mutex);
  EXPECT_FALSE(t.state().bot_status.setupComplete);
  EXPECT_EQ(t.state().bot_status.channel, "sessionchan");
}

TEST(DisconnectBot, WithoutASessionClearsTheFlagsAndPublishesOnce) {
  TestApp t;
  hold_session_status(t.state());
  EXPECT_EQ(t.invoke("disconnect_bot"), (InvokeReply{true, "null"}));
  // Takes every event, not just those of one name, so an extra event of another kind would fail
  // the count too.
  auto events = t.app().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "status-changed");
  // The session's channel and bot login stay; only a reset forgets them.
  EXPECT_EQ(
      events[0].payload,
      R"({"connected":false,"connecting":false,"botLogin":"sessionbot","channel":"sessionchan","live":true,"lastError":null,"chatLines":7,"setupComplete":false,"adsListening":false,"adsError":null})");
}

TEST(DisconnectBot, StopsTheRunningSessionAndDropsItsChatSender) {
  TestApp t;
  AppState& state = t.state();
  // The sender and the stop flag are moved into the app state, as a running session would leave
  // them. The test keeps the receiver and a watcher, through which it sees the session being ended
  // from the outside.
  ChatQueue queue = ChatQueue::make();
  StopFlag stop;
  StopWatcher watcher = stop.watch();
  {
    // The lock lasts only for this block, so the command invoked below is free to take the same
    // mutex.
    std::lock_guard lock(state.chat_tx_mutex);
    state.chat_tx.emplace(std::move(queue.sender));
  }
  {
    std::lock_guard lock(state.bot_stop_mutex);
    state.bot_stop.emplace(std::move(stop));
  }

  EXPECT_EQ(t.invoke("disconnect_bot"), (InvokeReply{true, "null"}));
  EXPECT_TRUE(watcher.is_raised());
  {
    std::lock_guard lock(state.bot_stop_mutex);
    EXPECT_FALSE(state.bot_stop.has_value());
  }
  {
    std::lock_guard lock(state.chat_tx_mutex);
    EXPECT_FALSE(state.chat_tx.has_value());
  }
  // With its only sender gone the queue has ended for the chat task.
  EXPECT_EQ(testing::run(t.app().runtime(), queue.receiver.receive()), std::nullopt);
  EXPECT_EQ(t.app().events_named("status-changed").size(), 1u);
}

}  // namespace
}  // namespace quorvane
