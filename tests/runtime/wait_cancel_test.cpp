// Cancelling one of several parked waiters, as an overlay page's forwarding loop is cancelled when the page
// goes while other pages stay connected.

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <future>
#include <memory>
#include <string>

#include "runtime/broadcast.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task_harness.hpp"

namespace quorvane {
namespace {

using namespace boost::asio::experimental::awaitable_operators;
using boost::asio::awaitable;

awaitable<std::string> next_text(BroadcastReceiver& receiver, std::shared_ptr<std::promise<void>> waiting) {
  waiting->set_value();
  BroadcastItem item = co_await receiver.receive();
  co_return item.text;
}

awaitable<void> nap(std::chrono::milliseconds d) {
  co_await sleep_for(d);
}

// Parks one receive beside a short sleep: the sleep wins and cancels the receive.
awaitable<bool> receive_cancelled(BroadcastReceiver receiver, std::shared_ptr<std::promise<void>> waiting) {
  auto winner = co_await (next_text(receiver, waiting) || nap(std::chrono::milliseconds(100)));
  co_return winner.index() == 1;
}

awaitable<std::string> receive_one(BroadcastReceiver receiver, std::shared_ptr<std::promise<void>> waiting) {
  co_return co_await next_text(receiver, waiting);
}

TEST(WaitCancel, CancellingTheFirstOfSeveralWaitersLeavesTheOthersWaiting) {
  Runtime runtime;
  BroadcastSender sender;
  std::vector<std::future<void>> parked;
  auto park = [&parked] {
    auto p = std::make_shared<std::promise<void>>();
    parked.push_back(p->get_future());
    return p;
  };
  auto cancelled = testing::start(runtime, receive_cancelled(sender.subscribe(), park()));
  auto second = testing::start(runtime, receive_one(sender.subscribe(), park()));
  auto third = testing::start(runtime, receive_one(sender.subscribe(), park()));
  for (auto& f : parked) ASSERT_EQ(f.wait_for(testing::kDeadline), std::future_status::ready);

  EXPECT_TRUE(testing::finish(cancelled));
  ASSERT_TRUE(sender.send("alert").ok());
  EXPECT_EQ(testing::finish(second), "alert");
  EXPECT_EQ(testing::finish(third), "alert");
}

}  // namespace
}  // namespace quorvane
