/*
 * Checks a text queue with copyable senders and one receiver that a coroutine reads. The drain
 * task takes texts with receive until an empty optional marks the end, which comes once the last
 * sender is gone or the receiver was closed, and the queued texts are used up. The select_both
 * task instead waits with ready and takes with try_receive, so that a cancelled wait cannot carry
 * a text away. Senders are moved into inner scopes or threads to fix the moment when the last one
 * dies.
 */
#include "runtime/chat_queue.hpp"

#include <gtest/gtest.h>
#include <boost/asio/experimental/awaitable_operators.hpp>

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
using namespace boost::asio::experimental::awaitable_operators;

// What drain brings back. If the queue ends without a text, resumed_on keeps its default value,
// which is the id of no thread.
struct Drained {
  std::vector<std::string> texts;
  std::thread::id resumed_on;  // the thread the first text arrived on
};

// Takes texts until the queue ends. `waiting` is fulfilled just before the first wait.
awaitable<Drained> drain(ChatReceiver receiver, std::shared_ptr<std::promise<void>> waiting = nullptr) {
  Drained drained;
  if (waiting) waiting->set_value();
  while (std::optional<std::string> text = co_await receiver.receive()) {
    if (drained.texts.empty()) drained.resumed_on = std::this_thread::get_id();
    drained.texts.push_back(std::move(*text));
  }
  co_return drained;
}

TEST(ChatQueue, DeliversInSendingOrderAndEndsWhenEverySenderIsGone) {
  Runtime runtime;
  auto [sender, receiver] = ChatQueue::make();
  // Both senders feed the same queue, so texts come out in the order of the send calls, whichever
  // sender made them.
  std::optional<ChatSender> copy = sender;
  ASSERT_TRUE(sender.send("first").ok());
  ASSERT_TRUE(copy->send("second").ok());
  ASSERT_TRUE(sender.send("third").ok());
  { ChatSender gone = std::move(sender); }
  ASSERT_TRUE(copy->send("fourth").ok());  // the queue stays open while one copy remains
  copy.reset();

  EXPECT_EQ(testing::run(runtime, drain(std::move(receiver))).texts,
            (std::vector<std::string>{"first", "second", "third", "fourth"}));
}

TEST(ChatQueue, SendFailsWithChannelClosedOnceTheReceiverIsGone) {
  {
    auto [sender, receiver] = ChatQueue::make();
    { ChatReceiver gone = std::move(receiver); }
    Status sent = sender.send("hello");
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "channel closed");
  }
  {
    // A closed receiver refuses new texts but still hands out those queued before.
    Runtime runtime;
    auto [sender, receiver] = ChatQueue::make();
    ASSERT_TRUE(sender.send("queued").ok());
    // The sender is still alive when drain runs below, so it is this close that lets the queue end
    // after "queued".
    receiver.close();
    Status sent = sender.send("late");
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "channel closed");
    EXPECT_EQ(testing::run(runtime, drain(std::move(receiver))).texts, std::vector<std::string>{"queued"});
  }
}

TEST(ChatQueue, WaitingReceiverIsWokenBySendsFromOtherThreadsAndByTheLastSenderGoing) {
  Runtime runtime;
  auto [sender, receiver] = ChatQueue::make();
  auto waiting = std::make_shared<std::promise<void>>();
  std::future<void> waiting_now = waiting->get_future();
  std::future<Drained> result = testing::start(runtime, drain(std::move(receiver), waiting));
  ASSERT_EQ(waiting_now.wait_for(testing::kDeadline), std::future_status::ready);

  // Moving the sender into the thread leaves none behind in the test. `last` then dies as the
  // lambda returns, and that ends drain.
  std::thread ui_thread([sender = std::move(sender)]() mutable {
    ASSERT_TRUE(sender.send("from the UI").ok());
    ChatSender last = std::move(sender);
  });
  // Read before the join: a joined thread reports the default id, and the comparison below would
  // then prove nothing.
  const std::thread::id ui_thread_id = ui_thread.get_id();
  ui_thread.join();

  Drained drained = testing::finish(result);
  EXPECT_EQ(drained.texts, std::vector<std::string>{"from the UI"});
  EXPECT_NE(drained.resumed_on, ui_thread_id);  // woken on its own executor, not run by the sender
}

// A select loop over two queues: a waiting text must never be taken by the branch that loses the race.
awaitable<std::pair<std::vector<std::string>, std::vector<std::string>>> select_both(ChatReceiver a,
                                                                                     ChatReceiver b) {
  std::vector<std::string> from_a, from_b;
  bool a_open = true, b_open = true;
  while (a_open || b_open) {
    // Once one queue has ended, only the other is waited on. ready also completes for an ended
    // queue, so racing both again would let the ended one win over and over.
    ChatReceiver* woke = a_open ? &a : &b;
    if (a_open && b_open) {
      // The index names the branch that finished first: 0 is a, already set above, and 1 is b. The
      // losing wait is cancelled, and its text stays queued for a later round.
      if ((co_await (a.ready() || b.ready())).index() == 1) woke = &b;
    } else {
      co_await woke->ready();
    }
    // ready takes nothing out of the queue, so the text is fetched here. An empty result right
    // after ready means that this queue has ended.
    std::optional<std::string> text = woke->try_receive();
    if (text) {
      (woke == &a ? from_a : from_b).push_back(std::move(*text));
    } else {
      (woke == &a ? a_open : b_open) = false;
    }
  }
  co_return std::pair{std::move(from_a), std::move(from_b)};
}

TEST(ChatQueue, ReadyLosesNoTextWhenItLosesASelectRace) {
  constexpr int kCount = 3000;
  Runtime runtime;
  auto [sender_a, receiver_a] = ChatQueue::make();
  auto [sender_b, receiver_b] = ChatQueue::make();
  auto result = testing::start(runtime, select_both(std::move(receiver_a), std::move(receiver_b)));

  auto feed = [](ChatSender sender, std::string prefix) {
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(sender.send(prefix + std::to_string(i)).ok());
  };
  // Each feeder owns its sender as a parameter, so the queue closes when the feeder returns.
  // select_both finishes only after both have done so.
  std::thread feed_a(feed, std::move(sender_a), "a");
  std::thread feed_b(feed, std::move(sender_b), "b");
  feed_a.join();
  feed_b.join();

  auto [from_a, from_b] = testing::finish(result);
  ASSERT_EQ(from_a.size(), std::size_t{kCount});
  ASSERT_EQ(from_b.size(), std::size_t{kCount});
  // With the sizes already checked, matching every index rules out lost, repeated and reordered
  // texts within each queue. The order between the two queues is left open.
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(from_a[i], "a" + std::to_string(i));
    ASSERT_EQ(from_b[i], "b" + std::to_string(i));
  }
}

}  // namespace
}  // namespace quorvane
