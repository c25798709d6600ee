#include "runtime/wait_list.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <list>
#include <utility>

namespace quorvane::runtime_detail {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

struct Waiter {
  std::uint64_t id = 0;
  asio::any_completion_handler<void(error_code)> handler;
  // The waiter's own executor; it keeps the execution context from running out of work while the coroutine
  // is parked here.
  asio::any_io_executor work;
};

template <class Handler>
Waiter make_waiter(std::uint64_t id, Handler handler) {
  asio::any_io_executor executor = asio::get_associated_executor(handler, asio::system_executor());
  auto work = asio::prefer(executor, asio::execution::outstanding_work.tracked);
  return Waiter{id, asio::any_completion_handler<void(error_code)>(std::move(handler)), std::move(work)};
}

// Always posted, so the waker's thread never runs the waiter's code and the coroutine resumes on its own
// executor (the strand of its task).
void complete(Waiter waiter, error_code ec) {
  auto work = std::move(waiter.work);
  asio::post(work, [handler = std::move(waiter.handler), ec]() mutable { std::move(handler)(ec); });
}

}  // namespace

// A list, not a vector: erasing from a vector move-assigns the waiters behind the erased one, and Boost
// 1.81's any_completion_handler move assignment wraps the handler in itself without end (stack overflow).
// Waiters are only ever move-constructed.
struct WaitList::Waiters {
  std::uint64_t next_id = 1;
  std::list<Waiter> list;
};

// Installed in the waiting operation's cancellation slot; runs on the thread that cancels. Holds the list
// weakly and names the waiter by id, so a late cancellation after the wake-up finds nothing and does nothing.
struct CancelWait {
  std::weak_ptr<WaitList> list;
  std::uint64_t id;

  void operator()(asio::cancellation_type type) {
    const auto wanted =
        asio::cancellation_type::terminal | asio::cancellation_type::partial | asio::cancellation_type::total;
    if ((type & wanted) == asio::cancellation_type::none) return;
    if (auto owner = list.lock()) owner->cancel(id);
  }
};

WaitList::WaitList() : waiters_(std::make_unique<Waiters>()) {}
WaitList::~WaitList() = default;

template <class Handler>
void WaitList::start_wait(Handler handler, const std::function<bool()>& ready) {
  std::unique_lock lock(mutex);
  const std::uint64_t id = waiters_->next_id++;
  Waiter waiter = make_waiter(id, std::move(handler));
  if (ready()) {
    lock.unlock();
    complete(std::move(waiter), error_code());
    return;
  }
  // The slot must be taken from the type-erased handler: erasing installs a slot of its own in front of the
  // original one, which would drop a handler emplaced there earlier.
  auto slot = asio::get_associated_cancellation_slot(waiter.handler);
  if (slot.is_connected()) slot.template emplace<CancelWait>(CancelWait{weak_from_this(), id});
  waiters_->list.push_back(std::move(waiter));
}

void WaitList::cancel(std::uint64_t id) {
  std::unique_lock lock(mutex);
  auto& list = waiters_->list;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id != id) continue;
    Waiter waiter = std::move(*it);
    list.erase(it);
    lock.unlock();
    complete(std::move(waiter), asio::error::operation_aborted);
    return;
  }
}

void WaitList::notify_all() {
  std::list<Waiter> woken;
  {
    std::lock_guard lock(mutex);
    woken.swap(waiters_->list);
  }
  for (auto& waiter : woken) complete(std::move(waiter), error_code());
}

asio::awaitable<void> WaitList::wait_until(std::function<bool()> ready) {
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (ready()) co_return;
    }
    // Wakes are broadcasts, so after one the condition is tested again before returning.
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(error_code)>(
        [this, &ready](auto handler) { start_wait(std::move(handler), ready); }, asio::use_awaitable);
  }
}

}  // namespace quorvane::runtime_detail
