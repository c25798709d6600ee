#include "runtime/stop_flag.hpp"

#include <utility>

#include "runtime/wait_list.hpp"

namespace quorvane {

namespace runtime_detail {

// `raised` is guarded by the WaitList's mutex. Dropping the owner sets it too: watchers cannot tell the two
// apart, and need not.
struct StopState : WaitList {
  bool raised = false;
};

}  // namespace runtime_detail

using runtime_detail::StopState;

namespace {

void raise_state(StopState& state) {
  {
    std::lock_guard lock(state.mutex);
    if (state.raised) return;
    state.raised = true;
  }
  state.notify_all();
}

// Takes the state by value so that the wait does not depend on the watcher it was started from, which may be
// a temporary.
boost::asio::awaitable<void> wait_raised_on(std::shared_ptr<StopState> state) {
  if (!state) co_return;
  co_await state->wait_until([raw = state.get()] { return raw->raised; });
}

}  // namespace

StopWatcher::StopWatcher(std::shared_ptr<StopState> state) : state_(std::move(state)) {}

bool StopWatcher::is_raised() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->raised;
}

boost::asio::awaitable<void> StopWatcher::wait_raised() const {
  return wait_raised_on(state_);
}

StopFlag::StopFlag() : state_(std::make_shared<StopState>()) {}

StopFlag::StopFlag(StopFlag&&) noexcept = default;

StopFlag& StopFlag::operator=(StopFlag&& other) noexcept {
  if (this != &other) {
    StopFlag gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

StopFlag::~StopFlag() {
  if (state_) raise_state(*state_);
}

void StopFlag::raise() {
  if (state_) raise_state(*state_);
}

StopWatcher StopFlag::watch() const {
  return StopWatcher(state_);
}

}  // namespace quorvane
