#pragma once
// The stop signal of a bot session: a watched flag that starts lowered. Its owner raises it (or just drops
// it; a dropped flag counts as raised) and every watcher sees it: session loops wait on it beside their other
// work, for instance
//
//   auto woke = co_await (queue.ready() || stop.wait_raised());
//
// with `||` from boost/asio/experimental/awaitable_operators.hpp. Waiting on the flag takes nothing from
// anyone, so it may lose such a race freely.

#include <boost/asio/awaitable.hpp>

#include <memory>

namespace quorvane {

namespace runtime_detail {
struct StopState;
}

class StopWatcher {
 public:
  // Any thread. True once the flag was raised or dropped; a moved-from watcher answers true as well.
  bool is_raised() const;

  // Completes once the flag is raised or dropped (at once if it already is), on the waiting task's executor.
  boost::asio::awaitable<void> wait_raised() const;

 private:
  friend class StopFlag;
  explicit StopWatcher(std::shared_ptr<runtime_detail::StopState> state);
  std::shared_ptr<runtime_detail::StopState> state_;
};

// The owner's side; one owner, moved around but not copied.
class StopFlag {
 public:
  StopFlag();  // lowered
  StopFlag(StopFlag&&) noexcept;
  StopFlag& operator=(StopFlag&&) noexcept;  // the flag replaced counts as dropped
  ~StopFlag();                               // counts as raised for every watcher

  // Any thread; never waits. Raising it again changes nothing.
  void raise();

  // Any thread. Watchers may be made at any time, also after the flag was raised.
  StopWatcher watch() const;

 private:
  std::shared_ptr<runtime_detail::StopState> state_;
};

}  // namespace quorvane
