#include "runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/thread_slice.hpp"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane {

namespace asio = boost::asio;

namespace {

// A task on a thread of its own wakes for each piece of input and handles it well within this. With the
// scheduler's usual slice (about 3 ms) a wake-up that lands on a core where a thread of the window is
// drawing a frame or collecting the page's garbage waits up to that long for it.
constexpr std::chrono::microseconds kOwnThreadSlice{200};

void write_to_stderr(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::cerr << "task failed: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "task failed: unknown exception" << std::endl;
  }
}

}  // namespace

// A task's own thread and the one-thread context it runs. The thread returns once the task has ended and
// nothing is posted to the context any more (a parked wait holds it open, see WaitList).
struct OwnThread {
  asio::io_context io{1};
  std::thread thread;
  std::atomic<bool> finished{false};
};

struct Runtime::Impl {
  explicit Impl(ErrorHandler handler) : on_error(std::move(handler)), work(asio::make_work_guard(io)) {}

  // Runs a context until it has no more work; an exception escaping a handler is reported and the run
  // goes on.
  void run(asio::io_context& context) const {
    for (;;) {
      try {
        context.run();
        return;
      } catch (...) {
        report(std::current_exception());
      }
    }
  }

  // With own_threads_mutex held: joins and drops the own threads whose tasks have ended.
  void reap_own_threads() {
    std::erase_if(own_threads, [](const std::unique_ptr<OwnThread>& own) {
      if (!own->finished.load()) return false;
      own->thread.join();
      return true;
    });
  }

  // Runs on a runtime thread, never with a lock of ours held.
  void report(std::exception_ptr error) const {
    if (!error) return;
    if (!on_error) return write_to_stderr(error);
    try {
      on_error(error);
    } catch (...) {
      write_to_stderr(std::current_exception());
    }
  }

  const ErrorHandler on_error;
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  std::mutex stop_mutex;  // serialises stop() callers
  std::mutex own_threads_mutex;
  std::vector<std::unique_ptr<OwnThread>> own_threads;  // guarded by own_threads_mutex
  bool stopped = false;                                 // guarded by own_threads_mutex
};

Runtime::Runtime(ErrorHandler on_error) : impl_(std::make_unique<Impl>(std::move(on_error))) {
  const std::size_t count = std::max(2u, std::thread::hardware_concurrency());
  impl_->threads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A posted callable's exception is caught where it runs; anything reaching here is the runtime's own
    // failure and must not end the process through std::terminate.
    impl_->threads.emplace_back([impl = impl_.get()] { impl->run(impl->io); });
  }
}

Runtime::~Runtime() {
  stop();
}

void Runtime::spawn(asio::awaitable<void> task) {
  Impl* impl = impl_.get();
  asio::co_spawn(asio::make_strand(impl->io), std::move(task),
                 [impl](std::exception_ptr error) { impl->report(error); });
}

void Runtime::spawn_on_own_thread(asio::awaitable<void> task) {
  Impl* impl = impl_.get();
  std::lock_guard lock(impl->own_threads_mutex);
  if (impl->stopped) return;  // as on the stopped pool: the task never starts
  impl->reap_own_threads();
  auto own = std::make_unique<OwnThread>();
  asio::co_spawn(own->io, std::move(task), [impl](std::exception_ptr error) { impl->report(error); });
  own->thread = std::thread([impl, own = own.get()] {
    request_short_slices(kOwnThreadSlice);
    impl->run(own->io);
    own->finished.store(true);
  });
  impl->own_threads.push_back(std::move(own));
}

void Runtime::post(std::function<void()> fn) {
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl, fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      impl->report(std::current_exception());
    }
  });
}

asio::any_io_executor Runtime::executor() const {
  return impl_->io.get_executor();
}

std::size_t Runtime::thread_count() const {
  return impl_->threads.size();
}

void Runtime::stop() {
  std::lock_guard lock(impl_->stop_mutex);
  impl_->work.reset();
  impl_->io.stop();
  for (auto& thread : impl_->threads) {
    if (thread.joinable()) thread.join();
  }
  // Their contexts stay, as the pool's does, until the runtime is destroyed: an abandoned task's parked
  // wait still refers to its context.
  std::lock_guard own_lock(impl_->own_threads_mutex);
  impl_->stopped = true;
  for (auto& own : impl_->own_threads) {
    own->io.stop();
    if (own->thread.joinable()) own->thread.join();
  }
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace quorvane
