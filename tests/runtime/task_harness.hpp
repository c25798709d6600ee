#pragma once
// Runs coroutines on a Runtime from a test's own thread and waits for their results on events, each wait
// bounded by a generous deadline so that a broken wake-up fails the test instead of hanging it.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"

namespace quorvane::testing {

inline constexpr std::chrono::seconds kDeadline{20};

template <class T>
boost::asio::awaitable<void> deliver_result(boost::asio::awaitable<T> task,
                                            std::shared_ptr<std::promise<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->set_value();
    } else {
      out->set_value(co_await std::move(task));
    }
  } catch (...) {
    out->set_exception(std::current_exception());
  }
}

// Spawns `task`; its result (or exception) arrives through the future.
template <class T>
std::future<T> start(Runtime& runtime, boost::asio::awaitable<T> task) {
  auto out = std::make_shared<std::promise<T>>();
  std::future<T> future = out->get_future();
  runtime.spawn(deliver_result(std::move(task), std::move(out)));
  return future;
}

// Waits for a future on the test thread; throws (failing the test) when the deadline passes first.
template <class T>
T finish(std::future<T>& future) {
  if (future.wait_for(kDeadline) != std::future_status::ready) {
    throw std::runtime_error("no result before the deadline");
  }
  return future.get();
}

template <class T>
T run(Runtime& runtime, boost::asio::awaitable<T> task) {
  std::future<T> future = start(runtime, std::move(task));
  return finish(future);
}

}  // namespace quorvane::testing
