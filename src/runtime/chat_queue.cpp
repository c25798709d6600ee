/*
 * Carries texts from any number of senders to one receiver through a deque that both ends share. A
 * send appends under the lock, then wakes the receiver, which tests the state again and takes the
 * front text. Each end marks its departure with a flag under that lock: queued texts outlive the
 * senders, but sends fail once the receiver is gone.
 */
#include "runtime/chat_queue.hpp"

#include <deque>
#include <utility>

#include "runtime/wait_list.hpp"

namespace quorvane {

namespace runtime_detail {

// All fields are guarded by the WaitList's mutex.
struct ChatQueueState : WaitList {
  std::deque<std::string> texts;
  bool senders_gone = false;
  bool receiver_gone = false;

  // Ready for the receiver: a text to take, or the certainty that none will come.
  bool ready() const { return !texts.empty() || senders_gone || receiver_gone; }
};

}  // namespace runtime_detail

using runtime_detail::ChatQueueState;

// One per queue, shared by every copy of its sender; destroyed with the last copy, on whichever thread that
// is.
struct ChatSender::Link {
  explicit Link(std::shared_ptr<ChatQueueState> state) : state(std::move(state)) {}
  ~Link() {
    {
      std::lock_guard lock(state->mutex);
      state->senders_gone = true;
    }
    // Outside the lock, because notify_all takes the same non-recursive mutex.
    state->notify_all();
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  const std::shared_ptr<ChatQueueState> state;
};

ChatSender::ChatSender(std::shared_ptr<Link> link) : link_(std::move(link)) {}

Status ChatSender::send(std::string text) const {
  if (!link_) return fail("channel closed");
  ChatQueueState& state = *link_->state;
  {
    std::lock_guard lock(state.mutex);
    // Tested under the same lock as the push, so no text enters after the receiver has gone.
    if (state.receiver_gone) return fail("channel closed");
    state.texts.push_back(std::move(text));
  }
  state.notify_all();
  return {};
}

ChatReceiver::ChatReceiver(std::shared_ptr<ChatQueueState> state) : state_(std::move(state)) {}
ChatReceiver::ChatReceiver(ChatReceiver&&) noexcept = default;

ChatReceiver& ChatReceiver::operator=(ChatReceiver&& other) noexcept {
  if (this != &other) {
    // Its destructor, at the end of this block, marks the old queue as receiverless and drops its
    // texts.
    ChatReceiver gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

ChatReceiver::~ChatReceiver() {
  if (!state_) return;
  // Declared before the lock, so the texts are freed after the unlock and do not hold up senders.
  std::deque<std::string> discarded;
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  discarded.swap(state_->texts);
}

boost::asio::awaitable<std::optional<std::string>> ChatReceiver::receive() {
  co_await ready();
  co_return try_receive();
}

namespace {

// Owning the state by value keeps the predicate's raw pointer valid even if the receiver is moved
// or destroyed during the wait.
boost::asio::awaitable<void> wait_ready(std::shared_ptr<ChatQueueState> state) {
  if (!state) co_return;
  co_await state->wait_until([raw = state.get()] { return raw->ready(); });
}

}  // namespace

boost::asio::awaitable<void> ChatReceiver::ready() {
  return wait_ready(state_);
}

std::optional<std::string> ChatReceiver::try_receive() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mutex);
  if (state_->texts.empty()) return std::nullopt;
  std::string text = std::move(state_->texts.front());
  state_->texts.pop_front();
  return text;
}

// Unlike the destructor, leaves the texts in place: receive() yields them first, then nothing.
void ChatReceiver::close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
  }
  state_->notify_all();
}

ChatQueue ChatQueue::make() {
  auto state = std::make_shared<ChatQueueState>();
  return ChatQueue{ChatSender(std::make_shared<ChatSender::Link>(state)), ChatReceiver(state)};
}

}  // namespace quorvane
