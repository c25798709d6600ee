#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "runtime/task_harness.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::kDeadline;

boost::asio::awaitable<void> fail_after_a_sleep(std::string message) {
  co_await sleep_for(1ms);
  throw std::runtime_error(message);
}

TEST(Runtime, FailureOfATaskOrPostedCallableReachesTheHandler) {
  struct Case {
    const char* name;
    void (*start)(Runtime&);
    const char* expected;
  };
  const Case cases[] = {
      {"task", [](Runtime& rt) { rt.spawn(fail_after_a_sleep("task broke")); }, "task broke"},
      {"posted", [](Runtime& rt) { rt.post([] { throw std::runtime_error("callable broke"); }); },
       "callable broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto seen = std::make_shared<std::promise<std::string>>();
    Runtime runtime([seen](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        seen->set_value(e.what());
      }
    });
    c.start(runtime);
    std::future<std::string> message = seen->get_future();
    ASSERT_EQ(message.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(message.get(), c.expected);
  }
}

TEST(Runtime, RunsWorkOnAtLeastTwoThreadsAtOnce) {
  Runtime runtime;
  EXPECT_GE(runtime.thread_count(), 2u);

  // Each callable waits until both have started; that only succeeds when two threads run them together.
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  std::promise<bool> first, second;
  auto meet = [&](std::promise<bool>& done) {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    done.set_value(changed.wait_for(lock, kDeadline, [&] { return arrived == 2; }));
  };
  runtime.post([&] { meet(first); });
  runtime.post([&] { meet(second); });
  EXPECT_TRUE(first.get_future().get());
  EXPECT_TRUE(second.get_future().get());

  runtime.stop();
  runtime.stop();  // a second stop is harmless
}

}  // namespace
}  // namespace quorvane
