#include "runtime/broadcast.hpp"

#include <deque>
#include <utility>

#include "runtime/wait_list.hpp"

namespace quorvane {

namespace runtime_detail {

// Texts are numbered from 0 in sending order; `held` keeps the newest ones, numbered first_held onwards. All
// fields are guarded by the WaitList's mutex.
struct BroadcastState : WaitList {
  std::deque<std::string> held;
  std::uint64_t first_held = 0;
  std::uint64_t next_number = 0;
  std::size_t receivers = 0;
  bool closed = false;
};

}  // namespace runtime_detail

using runtime_detail::BroadcastState;

// Shared by every copy of a sender; its end, on whichever thread drops the last copy, closes the channel.
struct BroadcastSender::Link {
  Link() : state(std::make_shared<BroadcastState>()) {}
  ~Link() {
    {
      std::lock_guard lock(state->mutex);
      state->closed = true;
    }
    state->notify_all();
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  const std::shared_ptr<BroadcastState> state;
};

BroadcastSender::BroadcastSender() : link_(std::make_shared<Link>()) {}

Result<std::size_t> BroadcastSender::send(std::string text) const {
  if (!link_) return fail("no receivers");
  BroadcastState& state = *link_->state;
  std::size_t receivers = 0;
  std::string evicted;  // freed after the lock is released
  {
    std::lock_guard lock(state.mutex);
    receivers = state.receivers;
    if (receivers == 0) return fail("no receivers");
    state.held.push_back(std::move(text));
    ++state.next_number;
    if (state.held.size() > kBroadcastCapacity) {
      evicted = std::move(state.held.front());
      state.held.pop_front();
      ++state.first_held;
    }
  }
  state.notify_all();
  return receivers;
}

BroadcastReceiver BroadcastSender::subscribe() const {
  std::shared_ptr<BroadcastState> state = link_->state;
  std::lock_guard lock(state->mutex);
  ++state->receivers;
  return BroadcastReceiver(state, state->next_number);
}

BroadcastReceiver::BroadcastReceiver(std::shared_ptr<BroadcastState> state, std::uint64_t next)
    : state_(std::move(state)), next_(next) {}

BroadcastReceiver::BroadcastReceiver(BroadcastReceiver&&) noexcept = default;

BroadcastReceiver& BroadcastReceiver::operator=(BroadcastReceiver&& other) noexcept {
  if (this != &other) {
    BroadcastReceiver gone(std::move(*this));
    state_ = std::move(other.state_);
    next_ = other.next_;
  }
  return *this;
}

BroadcastReceiver::~BroadcastReceiver() {
  if (!state_) return;
  std::deque<std::string> released;  // freed after the lock is released
  std::lock_guard lock(state_->mutex);
  if (--state_->receivers == 0) {
    // Nobody can read the held texts any more: a later subscriber starts after them.
    released.swap(state_->held);
    state_->first_held = state_->next_number;
  }
}

boost::asio::awaitable<BroadcastItem> BroadcastReceiver::receive() {
  if (!state_) co_return BroadcastItem{};
  BroadcastState* state = state_.get();
  const std::uint64_t* next = &next_;
  co_await state->wait_until([state, next] { return *next < state->next_number || state->closed; });
  co_return take();
}

BroadcastItem BroadcastReceiver::take() {
  std::lock_guard lock(state_->mutex);
  if (next_ < state_->first_held) {
    const std::uint64_t missed = state_->first_held - next_;
    next_ = state_->first_held;
    return BroadcastItem{BroadcastItem::Kind::lagged, {}, missed};
  }
  if (next_ < state_->next_number) {
    std::string text = state_->held[next_ - state_->first_held];
    ++next_;
    return BroadcastItem{BroadcastItem::Kind::text, std::move(text), 0};
  }
  return BroadcastItem{};
}

}  // namespace quorvane
