#pragma once
// The one asynchronous runtime of the process: a pool of threads (one per hardware thread, at least two)
// running every background task. Tasks are C++20 coroutines (boost::asio::awaitable<void>); sleeps and
// intervals are steady timers inside them (see sleep_for).
//
// Every spawned task runs on a strand of its own: its steps never run in parallel with each other, while
// different tasks do run in parallel. That makes `||` from asio::experimental::awaitable_operators safe
// inside a task.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace quorvane {

class Runtime {
 public:
  // Receives the exception that ended a task or a posted callable. Runs on a runtime thread; it must not
  // block for long. An exception thrown by the handler itself is written to standard error.
  using ErrorHandler = std::function<void(std::exception_ptr)>;

  // Starts the threads at once. Without a handler, a task's exception is written to standard error.
  explicit Runtime(ErrorHandler on_error = nullptr);
  // Same as stop(). A task abandoned while waiting on a chat queue, broadcast or stop flag must not be woken
  // after this: the wake-up would go to a context that no longer exists.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Any thread. Starts `task` detached on a strand of its own; it is not awaited and cannot be cancelled from
  // outside. If it ends with an exception, that goes to the error handler.
  void spawn(boost::asio::awaitable<void> task);

  // Any thread. As spawn(), but the task runs on a thread of its own, which ends with it. For a task that
  // handles a stream of outside input at full speed (the chat session): on the pool, every step it awaits
  // (a read, a timer, a wake-up) is handed to whichever pool thread is idle, and waking that thread costs
  // more than the step; on its own thread a step that follows another runs where the last one ran. The
  // thread runs in short scheduler slices (see thread_slice.hpp), so that a step waits for no busy thread
  // of the window on the core it wakes on.
  void spawn_on_own_thread(boost::asio::awaitable<void> task);

  // Any thread. Runs `fn` once on a runtime thread; an exception from it goes to the error handler.
  void post(std::function<void()> fn);

  // The pool's executor, for I/O objects and timers. Start coroutines with spawn(), not on this executor
  // directly, so that each gets its strand.
  boost::asio::any_io_executor executor() const;

  std::size_t thread_count() const;

  // Any thread except a runtime thread. Abandons the tasks that have not finished (they never resume) and
  // joins the threads, the tasks' own threads included. Calling it again does nothing.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Inside a task: resumes after `duration`, on the task's own executor.
boost::asio::awaitable<void> sleep_for(std::chrono::milliseconds duration);

}  // namespace quorvane
