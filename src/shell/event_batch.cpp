#include "shell/event_batch.hpp"

#include <algorithm>

#include "util/json_write.hpp"

namespace quorvane::shell {

namespace {

constexpr std::string_view kChatMessage = "chat-message";

// A JSON string: the writer turns bad UTF-8 into U+FFFD, so the batch is always valid text for the page.
void append_string(std::string& out, std::string_view text) {
  out += json::write_compact(json::Value(std::string(text)));
}

}  // namespace

EventBatcher::EventBatcher() : EventBatcher(Limits{}) {}

EventBatcher::EventBatcher(Limits limits) : limits_(limits) {}

bool EventBatcher::push(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  queue_.push_back({std::string(event), std::move(payload_json)});
  if (event == kChatMessage) {
    chats_.push_back(std::prev(queue_.end()));
    // The oldest waiting line would be pushed out of the peek before anyone saw it.
    if (chats_.size() > limits_.chat_backlog) {
      queue_.erase(chats_.front());
      chats_.pop_front();
    }
  }
  if (state_ != State::idle || queue_.empty()) return false;
  state_ = State::scheduled;
  return true;
}

EventBatcher::Clock::time_point EventBatcher::due(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  if (!last_start_) return now;
  return std::max(now, *last_start_ + limits_.min_interval);
}

std::optional<EventBatcher::Batch> EventBatcher::start(Clock::time_point now) {
  std::list<Entry> taken;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::delivering) return std::nullopt;
    if (queue_.empty()) {
      state_ = State::idle;  // nothing to deliver: the next push asks again
      return std::nullopt;
    }
    state_ = State::delivering;
    last_start_ = now;
    taken.swap(queue_);
    chats_.clear();
  }
  // Written outside the lock: the core's threads keep pushing meanwhile.
  Batch batch;
  batch.count = taken.size();
  std::size_t size = 2;
  for (const Entry& e : taken) size += e.event.size() + e.payload.size() + 16;
  batch.json.reserve(size + size / 8);
  batch.json += '[';
  for (const Entry& e : taken) {
    if (batch.json.size() > 1) batch.json += ',';
    batch.json += '[';
    append_string(batch.json, e.event);
    batch.json += ',';
    append_string(batch.json, e.payload);
    batch.json += ']';
  }
  batch.json += ']';
  return batch;
}

std::optional<EventBatcher::Clock::time_point> EventBatcher::finish(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) {
    state_ = State::idle;
    return std::nullopt;
  }
  state_ = State::scheduled;
  return std::max(now, last_start_.value_or(now) + limits_.min_interval);
}

std::size_t EventBatcher::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::size_t EventBatcher::queued_chat() const {
  std::lock_guard lock(mutex_);
  return chats_.size();
}

}  // namespace quorvane::shell
