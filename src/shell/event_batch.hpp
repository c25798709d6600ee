#pragma once
// Events on their way to a page, delivered in batches: everything emitted since the last delivery goes to
// the page in one call, one delivery at a time and at most five a second, however fast the core emits. The
// page applies a whole batch and draws once.
//
// Why five: a change of the dashboard costs WebKit a frame of the whole view, 10 to 20 ms of CPU in the web
// and UI processes on a desktop without GPU drawing, whatever changed. At 60 deliveries a second a steady
// chat keeps more than a core busy drawing a peek nobody can read at that pace; at five it costs a tenth of
// a core, and an event after a quiet moment (a click's result) still goes at once.
//
// Nothing here grows with the emit rate while the page is slow, hidden or not loaded yet: of the
// "chat-message" events waiting, only the newest few are kept, as many as the dashboard's chat peek shows
// (the page would push the older ones out unseen). Every other event is delivered, in order.
//
// The platform layer owns the timing: it schedules a delivery when push() asks for one, runs it no earlier
// than due(), hands the batch to its pages and calls finish() once they have taken it.
//
//   if (batcher.push("chat-message", payload)) schedule(batcher.due(now));   // any thread
//   ...
//   if (auto batch = batcher.start(now)) hand_to_pages(batch->json);          // the delivering thread
//   ...
//   if (auto next = batcher.finish(now)) schedule(*next);                     // when the pages have it

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::shell {

class EventBatcher {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    // The newest "chat-message" events kept while they wait: the dashboard shows a new line after the last
    // 40 earlier ones.
    std::size_t chat_backlog = 41;
    // Between the starts of two deliveries.
    Clock::duration min_interval = std::chrono::milliseconds(200);
  };

  // One delivery: the JSON text of an array of [event name, payload as JSON text] pairs, in emit order. The
  // payloads stay text, so that the page parses each one on its own and a bad one costs only itself.
  struct Batch {
    std::string json;
    std::size_t count = 0;
  };

  EventBatcher();
  explicit EventBatcher(Limits limits);
  EventBatcher(const EventBatcher&) = delete;
  EventBatcher& operator=(const EventBatcher&) = delete;

  // Any thread; never blocks for long. Queues the event. True when the caller must schedule a delivery:
  // none was scheduled or under way. Later pushes answer false until the queue has been emptied.
  bool push(std::string_view event, std::string payload_json);

  // When the scheduled delivery may start: `now`, or the end of the interval since the previous start.
  Clock::time_point due(Clock::time_point now) const;

  // Starts a delivery: takes everything queued as one batch. Nothing when the queue is empty. Until finish()
  // no other delivery starts; pushes meanwhile wait for the next one.
  std::optional<Batch> start(Clock::time_point now);

  // The pages have taken the batch. When more is queued, answers when the next delivery may start (and it
  // counts as scheduled); otherwise nothing, and the next push asks for a delivery again.
  std::optional<Clock::time_point> finish(Clock::time_point now);

  // What is waiting now (for tests and measurements).
  std::size_t queued() const;
  std::size_t queued_chat() const;

 private:
  struct Entry {
    std::string event;
    std::string payload;
  };
  enum class State { idle, scheduled, delivering };

  const Limits limits_;
  mutable std::mutex mutex_;
  std::list<Entry> queue_;                         // guarded by mutex_
  std::deque<std::list<Entry>::iterator> chats_;   // the "chat-message" entries of queue_, oldest first
  State state_ = State::idle;                      // guarded by mutex_
  std::optional<Clock::time_point> last_start_;    // guarded by mutex_
};

}  // namespace quorvane::shell
