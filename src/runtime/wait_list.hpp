#pragma once
// Private to src/runtime: the wake-up machinery under the chat queue, the broadcast channel and the stop
// flag. Each of them keeps its state under the mutex of a WaitList, so testing "is there something for me?"
// and registering as a waiter happen in one step and no wake-up falls between them.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvane::runtime_detail {

class WaitList : public std::enable_shared_from_this<WaitList> {
 public:
  WaitList();
  ~WaitList();
  WaitList(const WaitList&) = delete;
  WaitList& operator=(const WaitList&) = delete;

  // Guards the owning primitive's state as well as the waiters. Held only briefly, never across a wait.
  std::mutex mutex;

  // Suspends the calling coroutine until `ready` holds; `ready` is evaluated with `mutex` held. The coroutine
  // resumes on its own executor, never on the thread that woke it. Cancelling the wait (the losing side of
  // `||`, for one) ends it with operation_aborted. The object must be owned by a shared_ptr.
  boost::asio::awaitable<void> wait_until(std::function<bool()> ready);

  // Any thread, without `mutex` held: wakes every waiter so that it tests its condition again. Never runs a
  // waiter inline.
  void notify_all();

 private:
  struct Waiters;
  friend struct CancelWait;

  template <class Handler>
  void start_wait(Handler handler, const std::function<bool()>& ready);
  void cancel(std::uint64_t id);

  std::unique_ptr<Waiters> waiters_;  // guarded by mutex
};

}  // namespace quorvane::runtime_detail
