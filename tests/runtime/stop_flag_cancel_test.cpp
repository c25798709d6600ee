#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <future>
#include <memory>
#include <vector>

#include "runtime/runtime.hpp"
#include "runtime/stop_flag.hpp"
#include "runtime/task_harness.hpp"

namespace quorvane {
namespace {

using namespace boost::asio::experimental::awaitable_operators;

boost::asio::awaitable<bool> wait_for_stop(StopWatcher watcher) {
  co_await watcher.wait_raised();
  co_return watcher.is_raised();
}

boost::asio::awaitable<int> stop_or_sleep(StopWatcher watcher, std::chrono::milliseconds sleep) {
  auto woke = co_await (watcher.wait_raised() || sleep_for(sleep));
  co_return static_cast<int>(woke.index());
}

// A waiter that gives up (the losing side of `||`) while others still wait behind it leaves them waiting, and
// they still wake when the flag is raised.
TEST(StopFlagCancel, AWaiterGivingUpAheadOfOthersLeavesThemWaiting) {
  Runtime runtime;
  StopFlag flag;
  auto quitter = testing::start(runtime, stop_or_sleep(flag.watch(), std::chrono::milliseconds(50)));
  std::vector<std::future<bool>> stayers;
  for (int i = 0; i < 3; ++i) stayers.push_back(testing::start(runtime, wait_for_stop(flag.watch())));
  EXPECT_EQ(testing::finish(quitter), 1);
  flag.raise();
  for (auto& stayer : stayers) EXPECT_TRUE(testing::finish(stayer));
}

}  // namespace
}  // namespace quorvane
