/*
 * Checks that a stop flag wakes its watchers, and that they read as raised, whether its owner
 * raises it or destroys it. Waiting tasks hold their own StopWatcher, so they do not depend on the
 * StopFlag object staying alive. The session_loop task races such a watcher against a chat queue
 * and owns the queue's receiver, so its return also closes the queue to the sender.
 */
#include "runtime/stop_flag.hpp"

#include <gtest/gtest.h>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/chat_queue.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task_harness.hpp"

namespace quorvane {
namespace {

using boost::asio::awaitable;
using namespace boost::asio::experimental::awaitable_operators;

// The wait itself yields no value, so the state is read after it. The promise is fulfilled just
// before the wait, which means that the raise may still arrive first.
awaitable<bool> wait_then_read(StopWatcher watcher, std::shared_ptr<std::promise<void>> waiting) {
  waiting->set_value();
  co_await watcher.wait_raised();
  co_return watcher.is_raised();
}

TEST(StopFlag, RaisingOrDroppingWakesEveryWatcher) {
  const bool drop_cases[] = {false, true};
  for (const bool drop : drop_cases) {
    SCOPED_TRACE(drop ? "dropped without raising" : "raised");
    Runtime runtime;
    std::optional<StopFlag> flag{std::in_place};
    std::vector<std::future<bool>> watchers;
    for (int i = 0; i < 3; ++i) {
      auto waiting = std::make_shared<std::promise<void>>();
      std::future<void> waiting_now = waiting->get_future();
      watchers.push_back(testing::start(runtime, wait_then_read(flag->watch(), waiting)));
      ASSERT_EQ(waiting_now.wait_for(testing::kDeadline), std::future_status::ready);
    }
    // This watcher never waits. It shows that the state can be polled, and in the dropped case
    // that it can still be read after the flag is gone.
    StopWatcher outside = flag->watch();
    EXPECT_FALSE(outside.is_raised());

    std::thread owner([&] { drop ? flag.reset() : flag->raise(); });
    owner.join();

    for (auto& watcher : watchers) EXPECT_TRUE(testing::finish(watcher));
    EXPECT_TRUE(outside.is_raised());
    // In the dropped case the optional is empty here, so there is no flag left to make a watcher
    // from.
    if (!drop) {
      EXPECT_TRUE(flag->watch().is_raised());  // a watcher made afterwards sees it at once
    }
  }
}

struct Served {
  std::vector<std::string> texts;
  // Stays false when the loop ends because every sender is gone, which tells the two ways out
  // apart.
  bool stopped = false;
};

// The shape of a session loop: serve queued texts until the stop flag is raised. `served_two` is fulfilled
// once two texts were handled.
awaitable<Served> session_loop(ChatReceiver queue, StopWatcher stop,
                               std::shared_ptr<std::promise<void>> served_two) {
  Served served;
  for (;;) {
    // Index 0 is the queue and 1 the stop flag. The losing wait is cancelled, and since ready
    // takes no text, nothing is lost with it.
    auto woke = co_await (queue.ready() || stop.wait_raised());
    if (woke.index() == 1) {
      served.stopped = true;
      co_return served;
    }
    std::optional<std::string> text = queue.try_receive();
    if (!text) co_return served;  // every sender gone
    served.texts.push_back(std::move(*text));
    // Tests for exactly two because a promise can be fulfilled only once: a third text would make
    // a second set_value throw.
    if (served.texts.size() == 2) served_two->set_value();
  }
}

TEST(StopFlag, SessionLoopServesItsQueueUntilStopped) {
  Runtime runtime;
  StopFlag flag;
  auto [sender, receiver] = ChatQueue::make();
  auto served_two = std::make_shared<std::promise<void>>();
  std::future<void> two_served = served_two->get_future();
  auto result = testing::start(runtime, session_loop(std::move(receiver), flag.watch(), served_two));

  ASSERT_TRUE(sender.send("one").ok());
  ASSERT_TRUE(sender.send("two").ok());
  // Both texts must be handled before the flag goes up. Otherwise the stop could win the race
  // while a text was still queued, and the list below would be short.
  ASSERT_EQ(two_served.wait_for(testing::kDeadline), std::future_status::ready);
  flag.raise();  // the sender stays alive: only the flag can end the loop

  Served served = testing::finish(result);
  EXPECT_TRUE(served.stopped);
  EXPECT_EQ(served.texts, (std::vector<std::string>{"one", "two"}));
  Status after = sender.send("too late");  // the loop's end dropped the receiver
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "channel closed");
}

}  // namespace
}  // namespace quorvane
