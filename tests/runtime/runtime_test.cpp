/*
 * Checks how a runtime runs work on its shared pool and on a task's own thread, how it reports
 * failures, and what a stop does to tasks that still wait. Work is started from the test's thread
 * and answers through promises, flags or a shared record. The scheduling tests read the kernel's
 * view of a thread from inside that thread, because policy, nice value and slice belong to single
 * threads. They skip when the kernel does not apply the requested slice.
 */
#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/stop_flag.hpp"
#include "runtime/task_harness.hpp"
#include "runtime/thread_slice.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::kDeadline;

// The sleep makes the exception come after the coroutine was suspended and resumed, not during its
// first run. `message` is taken by value so that it lives in the coroutine's frame across that
// wait.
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
      {"task on its own thread",
       [](Runtime& rt) { rt.spawn_on_own_thread(fail_after_a_sleep("own task broke")); }, "own task broke"},
      {"posted", [](Runtime& rt) { rt.post([] { throw std::runtime_error("callable broke"); }); },
       "callable broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failure is handled away from the test's code, so its text travels through a promise. A
    // promise accepts one value, so each case gets a new one along with its own runtime.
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
  // Waiting on the condition releases the mutex, which lets the other callable in to raise
  // `arrived` to 2. On a single thread the first callable would block the second until the
  // deadline and report false.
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

// Where the task was at each step, and whether it ever went on after the wait that is never answered.
struct Steps {
  // Guards both fields below, which the task writes from its own thread while the test reads them
  // from another.
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  bool resumed_after_stop = false;
};

boost::asio::awaitable<void> step_around(std::shared_ptr<Steps> steps, StopWatcher woken, StopWatcher never,
                                         std::shared_ptr<std::promise<void>> parked) {
  auto note = [&] {
    std::lock_guard lock(steps->mutex);
    steps->threads.push_back(std::this_thread::get_id());
  };
  note();
  co_await sleep_for(1ms);
  note();
  co_await woken.wait_raised();  // raised from the test's thread
  note();
  // Fulfilled after the third note, so `threads` holds three entries by the time the test looks at
  // it.
  parked->set_value();
  co_await never.wait_raised();
  std::lock_guard lock(steps->mutex);
  steps->resumed_after_stop = true;
}

TEST(Runtime, ATaskOnItsOwnThreadStaysThereAndAStopAbandonsIt) {
  Runtime runtime;
  auto steps = std::make_shared<Steps>();
  StopFlag woken, never;
  auto parked = std::make_shared<std::promise<void>>();
  std::future<void> is_parked = parked->get_future();
  runtime.spawn_on_own_thread(step_around(steps, woken.watch(), never.watch(), parked));
  // This may come before or after the task reaches its wait. Both work, because a raised flag
  // stays raised.
  woken.raise();
  ASSERT_EQ(is_parked.wait_for(kDeadline), std::future_status::ready);

  std::promise<std::thread::id> pool_thread;
  runtime.post([&] { pool_thread.set_value(std::this_thread::get_id()); });
  const std::thread::id pool = pool_thread.get_future().get();
  {
    std::lock_guard lock(steps->mutex);
    ASSERT_EQ(steps->threads.size(), 3u);
    EXPECT_NE(steps->threads[0], pool);
    EXPECT_NE(steps->threads[0], std::this_thread::get_id());
    EXPECT_EQ(steps->threads[1], steps->threads[0]);
    EXPECT_EQ(steps->threads[2], steps->threads[0]);
  }

  runtime.stop();  // returns although the task still waits: its thread is joined
  // Raised only after the stop, so a task that had survived would now go on and set
  // resumed_after_stop. The short sleep gives it time to do so.
  never.raise();
  std::this_thread::sleep_for(20ms);
  std::lock_guard lock(steps->mutex);
  EXPECT_FALSE(steps->resumed_after_stop);
}

TEST(Runtime, OwnThreadsEndWithTheirTasksAndNoneStartsAfterAStop) {
  Runtime runtime;
  for (int i = 0; i < 3; ++i) {
    std::promise<void> ran;
    // The promise is passed as a parameter and not captured. Captures live in the lambda object,
    // which is gone at the end of this statement, while the coroutine's frame keeps its own copy
    // of the reference.
    runtime.spawn_on_own_thread([](std::promise<void>& ran) -> boost::asio::awaitable<void> {
      co_await sleep_for(1ms);
      ran.set_value();
    }(ran));
    // Waiting in each round keeps `ran` alive until the task has used it.
    ASSERT_EQ(ran.get_future().wait_for(kDeadline), std::future_status::ready);
  }
  runtime.stop();
  bool started = false;
  // The coroutine would set `started` as its very first step, so a false value shows that its body
  // was never entered.
  runtime.spawn_on_own_thread([](bool& started) -> boost::asio::awaitable<void> {
    started = true;
    co_return;
  }(started));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(started);
}

// The calling thread's scheduler slice in nanoseconds, where the kernel shows it (EEVDF, Linux 6.6 on).
std::optional<long long> own_slice_ns() {
  std::ifstream sched("/proc/thread-self/sched");
  // A line such as "se.slice : 300000" gives 300000: the text after the colon is parsed, and stoll
  // skips the blanks. If the file cannot be opened, the loop does not run and the result is empty.
  for (std::string line; std::getline(sched, line);)
    if (line.starts_with("se.slice")) return std::stoll(line.substr(line.find(':') + 1));
  return std::nullopt;
}

// What a thread's scheduling looks like from the inside.
struct Scheduling {
  int policy;
  int nice;
  std::optional<long long> slice_ns;
};

// Zero means the calling thread for sched_getscheduler. getpriority gets the thread id because
// Linux keeps a nice value for each thread.
Scheduling own_scheduling() {
  return {sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), own_slice_ns()};
}

TEST(Runtime, ShortSlicesKeepThePolicyAndNiceValueTheThreadHad) {
  // As if started under `chrt --other`, `chrt --batch` or `chrt --idle`, and niced: only the slice changes,
  // and a policy without one (idle) is left alone.
  struct Case {
    int policy;
    bool takes_slice;
  };
  bool kernel_takes_slices = true;
  for (const Case c : {Case{SCHED_OTHER, true}, Case{SCHED_BATCH, true}, Case{SCHED_IDLE, false}}) {
    // Each case gets a new thread, so the changed policy and nice value vanish with it and the
    // test's own thread keeps its settings.
    std::thread([&] {
      const sched_param none{};
      ASSERT_EQ(sched_setscheduler(0, c.policy, &none), 0);
      ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 3), 0);
      // The result tells whether the policy takes a slice, not whether the kernel applied it. Only
      // the slice read back below shows that.
      EXPECT_EQ(request_short_slices(std::chrono::microseconds(300)), c.takes_slice) << c.policy;
      const Scheduling after = own_scheduling();
      EXPECT_EQ(after.policy, c.policy);
      EXPECT_EQ(after.nice, 3) << c.policy;
      // Kernels before 6.12 accept the request and keep their own slices.
      if (c.takes_slice && after.slice_ns != 300'000) kernel_takes_slices = false;
      if (!c.takes_slice) EXPECT_NE(after.slice_ns, 300'000) << c.policy;
    }).join();
  }
  if (!kernel_takes_slices) GTEST_SKIP() << "this kernel keeps its own scheduler slices";
}

TEST(Runtime, AnOwnThreadRunsInShortSlicesUnderItsStartingPolicy) {
  bool taken = false;
  // A throwaway thread finds out whether this kernel applies slices at all, without changing the
  // test's thread.
  std::thread([&taken] {
    EXPECT_TRUE(request_short_slices(std::chrono::microseconds(300)));
    taken = own_slice_ns() == 300'000;
  }).join();
  if (!taken) GTEST_SKIP() << "this kernel keeps its own scheduler slices";

  // A program started as a batch job: its threads, the chat task's own included, stay batch threads.
  std::thread([] {
    const sched_param none{};
    ASSERT_EQ(sched_setscheduler(0, SCHED_BATCH, &none), 0);
    Runtime runtime;
    std::promise<Scheduling> own, pool;
    runtime.spawn_on_own_thread([](std::promise<Scheduling>& own) -> boost::asio::awaitable<void> {
      own.set_value(own_scheduling());
      co_return;
    }(own));
    runtime.post([&] { pool.set_value(own_scheduling()); });
    auto own_future = own.get_future();
    ASSERT_EQ(own_future.wait_for(kDeadline), std::future_status::ready);
    const Scheduling on_own = own_future.get();
    // The task's own thread shows a slice of 200'000 ns and the pool thread must not, so the
    // shortening stays off the pool. Both still show the inherited policy.
    EXPECT_EQ(on_own.slice_ns, 200'000);
    EXPECT_EQ(on_own.policy, SCHED_BATCH);
    const Scheduling on_pool = pool.get_future().get();
    EXPECT_NE(on_pool.slice_ns, 200'000);
    EXPECT_EQ(on_pool.policy, SCHED_BATCH);
  }).join();
}

}  // namespace
}  // namespace quorvane
