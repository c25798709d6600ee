// send_chat: trimming, the three refusals, and what reaches the session's queue.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "chat/send_chat.hpp"
#include "fakes/test_app.hpp"

namespace quorvane {
namespace {

using testing::TestApp;

TEST(SendChat, RefusalsComeInOrderAndLeaveNoTrace) {
  TestApp app;
  AppState& state = app.state();
  // U+3000, the ideographic space, is trimmed like the ASCII blanks, so nothing is left to send.
  EXPECT_EQ(send_chat(state, app.app(), " \t\n\u3000").error(),
            "Message is empty");  // before the session test
  EXPECT_EQ(send_chat(state, app.app(), "hi").error(), "Bot is not connected.");

  ChatQueue queue = ChatQueue::make();
  // The state keeps a sender whose receiver dies in the block below, so send_chat gets past the
  // session check and fails at the send itself.
  state.chat_tx = queue.sender;
  { ChatReceiver gone = std::move(queue.receiver); }  // the session's chat task has ended
  EXPECT_EQ(send_chat(state, app.app(), "hi").error(), "channel closed");
  // None of the three refusals may log, since an entry stands for a message that was queued.
  EXPECT_TRUE(app.app().events_named("activity-log").empty());
}

TEST(SendChat, QueuesTheTrimmedTextAndLogsIt) {
  TestApp app;
  AppState& state = app.state();
  ChatQueue queue = ChatQueue::make();
  state.chat_tx = queue.sender;
  // Both texts must come out in the order sent, and the 600 characters in one piece: send_chat
  // neither cuts nor splits them.
  const std::string long_text(600, 'x');
  ASSERT_TRUE(send_chat(state, app.app(), "\r\n  hello there \t").ok());
  ASSERT_TRUE(send_chat(state, app.app(), long_text).ok());
  EXPECT_EQ(queue.receiver.try_receive(), "hello there");
  EXPECT_EQ(queue.receiver.try_receive(), long_text);
  auto logged = app.app().events_named("activity-log");
  ASSERT_EQ(logged.size(), 2u);
  auto entry = nlohmann::json::parse(logged[0].payload);
  EXPECT_EQ(entry["kind"], "chat");
  EXPECT_EQ(entry["title"], "Bot message");
  EXPECT_EQ(entry["detail"], "hello there");
  EXPECT_EQ(entry["path"], "/");
  EXPECT_TRUE(entry["entityId"].is_null());
}

}  // namespace
}  // namespace quorvane
