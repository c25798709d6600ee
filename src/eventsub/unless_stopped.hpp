#pragma once
// Awaiting an operation, the stop signal or a deadline, whichever comes first.
//
//   Raced<Result<X>> r = co_await unless_stopped(call_twitch(shared_state, ...), stop, clock.span(20));
//   if (r.cut == Cut::stopped) ...
//
// The operation runs as a task of its own on the caller's executor (its strand), so an operation that cannot
// be cancelled (an HTTP request on a blocking thread) does not hold the caller: when the stop or the deadline
// wins, the caller goes on at once and the operation finishes later on its own, its result dropped. It must
// therefore own everything it uses (take its arguments by value, shared state by shared_ptr).

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "runtime/stop_flag.hpp"

namespace quorvane {

enum class Cut { none, stopped, timed_out };

template <class T>
struct Raced {
  std::optional<T> value;  // set when the operation finished first
  Cut cut = Cut::none;
};

namespace eventsub_detail {

// A steady timer's expiry `after` from now, kept far from the clock's end.
inline std::chrono::steady_clock::time_point expiry_after(std::chrono::milliseconds after) {
  constexpr auto kFar = std::chrono::hours(24 * 365);
  return std::chrono::steady_clock::now() + (after > kFar ? kFar : after);
}

template <class T>
struct RaceBox {
  explicit RaceBox(const boost::asio::any_io_executor& ex)
      : ready(ex, std::chrono::steady_clock::time_point::max()) {}
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
  boost::asio::steady_timer ready;  // cancelled when the operation is done: the waiter's wake-up
};

template <class T>
boost::asio::awaitable<void> run_into(boost::asio::awaitable<T> op, std::shared_ptr<RaceBox<T>> box) {
  try {
    box->value.emplace(co_await std::move(op));
  } catch (...) {
    box->error = std::current_exception();
  }
  box->done = true;
  box->ready.cancel();
}

}  // namespace eventsub_detail

template <class T>
boost::asio::awaitable<Raced<T>> unless_stopped(boost::asio::awaitable<T> op, StopWatcher stop,
                                                std::chrono::milliseconds deadline) {
  namespace asio = boost::asio;
  using namespace asio::experimental::awaitable_operators;
  using Box = eventsub_detail::RaceBox<T>;

  Raced<T> out;
  if (stop.is_raised()) {
    out.cut = Cut::stopped;
    co_return out;
  }
  asio::any_io_executor ex = co_await asio::this_coro::executor;
  auto box = std::make_shared<Box>(ex);
  // Same strand as this coroutine: the box is only ever touched from it.
  asio::co_spawn(ex, eventsub_detail::run_into(std::move(op), box), asio::detached);

  asio::steady_timer timer(ex, eventsub_detail::expiry_after(deadline));
  const auto tuple = asio::as_tuple(asio::use_awaitable);
  while (!box->done) {
    auto woke = co_await (box->ready.async_wait(tuple) || stop.wait_raised() || timer.async_wait(tuple));
    if (box->done) break;
    if (woke.index() == 1 || stop.is_raised()) {
      out.cut = Cut::stopped;
      co_return out;
    }
    if (woke.index() == 2 && !std::get<0>(std::get<2>(woke))) {
      out.cut = Cut::timed_out;
      co_return out;
    }
  }
  if (box->error) std::rethrow_exception(box->error);
  out.value = std::move(box->value);
  co_return out;
}

}  // namespace quorvane
