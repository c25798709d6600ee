/*
 * Checks what receivers of a broadcast channel get, and when. The first three tests send before
 * anything reads, then destroy the sender and run receive_all as a task that turns the stream into
 * a list of strings. The sender sits in an optional because destroying it is what closes the
 * channel, and receive_all returns only once it sees that end. The last test starts the receiver
 * first and sends from another thread.
 */
#include "runtime/broadcast.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/runtime.hpp"
#include "runtime/task_harness.hpp"

namespace quorvane {
namespace {

using boost::asio::awaitable;

// Everything one receiver gets until the channel closes, written as "text", "lagged N" and finally "closed".
awaitable<std::vector<std::string>> receive_all(BroadcastReceiver receiver,
                                                std::shared_ptr<std::promise<void>> waiting = nullptr) {
  std::vector<std::string> seen;
  // Fulfilled before the first receive, so it tells the test that the task has begun, not that it
  // is already suspended.
  if (waiting) waiting->set_value();
  for (;;) {
    BroadcastItem item = co_await receiver.receive();
    switch (item.kind) {
      case BroadcastItem::Kind::text:
        seen.push_back(item.text);
        break;
      case BroadcastItem::Kind::lagged:
        seen.push_back("lagged " + std::to_string(item.missed));
        break;
      case BroadcastItem::Kind::closed:
        seen.push_back("closed");
        co_return seen;
    }
  }
}

using Seen = std::vector<std::string>;

TEST(Broadcast, EverySubscriberGetsWhatIsSentAfterItSubscribedThenTheEnd) {
  Runtime runtime;
  std::optional<BroadcastSender> sender{std::in_place};
  BroadcastReceiver first = sender->subscribe();
  BroadcastReceiver second = sender->subscribe();
  // A successful send returns how many receivers are subscribed at that moment: two here, three
  // once `late` has joined.
  EXPECT_EQ(sender->send("a").value(), 2u);
  BroadcastReceiver late = sender->subscribe();
  EXPECT_EQ(sender->send("b").value(), 3u);
  sender.reset();  // held texts are still delivered before the end

  EXPECT_EQ(testing::run(runtime, receive_all(std::move(first))), (Seen{"a", "b", "closed"}));
  EXPECT_EQ(testing::run(runtime, receive_all(std::move(second))), (Seen{"a", "b", "closed"}));
  EXPECT_EQ(testing::run(runtime, receive_all(std::move(late))), (Seen{"b", "closed"}));
}

TEST(Broadcast, SendWithNobodySubscribedIsDroppedAndNeverReachesALaterSubscriber) {
  Runtime runtime;
  std::optional<BroadcastSender> sender{std::in_place};
  Result<std::size_t> unheard = sender->send("nobody");
  ASSERT_FALSE(unheard.ok());
  EXPECT_EQ(unheard.error(), "no receivers");

  { BroadcastReceiver gone = sender->subscribe(); }
  EXPECT_FALSE(sender->send("after the last receiver went").ok());

  BroadcastReceiver receiver = sender->subscribe();
  ASSERT_TRUE(sender->send("heard").ok());
  sender.reset();
  EXPECT_EQ(testing::run(runtime, receive_all(std::move(receiver))), (Seen{"heard", "closed"}));
}

TEST(Broadcast, ReceiverMoreThanCapacityBehindIsToldHowManyItMissed) {
  struct Case {
    int sent;
    Seen expected_start;  // what the receive loop yields first
  };
  // With 70 sent and room for 64, the oldest 70 - 64 = 6 texts (t0 to t5) are gone, so reading
  // resumes at t6.
  const Case cases[] = {
      {64, {"t0", "t1"}},              // exactly the capacity unread: nothing lost
      {65, {"lagged 1", "t1", "t2"}},  // one too many: the oldest is gone
      {70, {"lagged 6", "t6", "t7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    Runtime runtime;
    std::optional<BroadcastSender> sender{std::in_place};
    BroadcastReceiver receiver = sender->subscribe();
    for (int i = 0; i < c.sent; ++i) ASSERT_TRUE(sender->send("t" + std::to_string(i)).ok());
    sender.reset();

    Seen seen = testing::run(runtime, receive_all(std::move(receiver)));
    // The lag notice takes one extra place in the list: 70 sent gives 1 + 64 + 1 = 66 entries, 64
    // sent gives 0 + 64 + 1 = 65.
    const std::size_t lagged = c.expected_start.front().starts_with("lagged") ? 1 : 0;
    ASSERT_EQ(seen.size(), lagged + kBroadcastCapacity + 1);  // then every held text, then the end
    EXPECT_EQ(Seen(seen.begin(), seen.begin() + c.expected_start.size()), c.expected_start);
    EXPECT_EQ(seen[seen.size() - 2], "t" + std::to_string(c.sent - 1));
    EXPECT_EQ(seen.back(), "closed");
  }
}

TEST(Broadcast, WaitingReceiverIsWokenBySendsFromAnotherThreadAndByTheSenderGoing) {
  Runtime runtime;
  std::optional<BroadcastSender> sender{std::in_place};
  auto waiting = std::make_shared<std::promise<void>>();
  std::future<void> waiting_now = waiting->get_future();
  // The subscription is made here, on the test's thread, so "alert" is kept for this receiver even
  // if it is sent before the task suspends.
  auto result = testing::start(runtime, receive_all(sender->subscribe(), waiting));
  ASSERT_EQ(waiting_now.wait_for(testing::kDeadline), std::future_status::ready);

  std::thread pusher([&sender] {
    ASSERT_TRUE(sender->send("alert").ok());
    sender.reset();
  });
  // The thread uses `sender` by reference, so it has to end before this scope does.
  pusher.join();

  EXPECT_EQ(testing::finish(result), (Seen{"alert", "closed"}));
}

}  // namespace
}  // namespace quorvane
