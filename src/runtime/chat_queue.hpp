#pragma once
// The outgoing-chat queue of one bot session: an unbounded first-in first-out queue of texts. Any number of
// senders (the UI command thread, request handlers, runtime tasks) put texts on it; one receiver, the
// session's chat task, takes them off. Sending never waits.
//
// The queue ends for the receiver once every sender is gone and every text has been taken. Once the receiver
// is gone (destroyed or closed), sending fails with "channel closed".

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace quorvane {

namespace runtime_detail {
struct ChatQueueState;
}

class ChatSender {
 public:
  // Any thread; never waits. Texts from one sender arrive in the order they were sent; texts from different
  // threads in the order their sends took the queue's lock.
  Status send(std::string text) const;

 private:
  friend struct ChatQueue;
  struct Link;
  explicit ChatSender(std::shared_ptr<Link> link);
  // Shared by all copies; the last copy to go tells the receiver.
  std::shared_ptr<Link> link_;
};

class ChatReceiver {
 public:
  ChatReceiver(ChatReceiver&&) noexcept;
  ChatReceiver& operator=(ChatReceiver&&) noexcept;
  ~ChatReceiver();  // discards texts not yet taken

  // The members below belong to the task that owns the receiver, one call at a time.

  // Takes the next text, waiting for one; nothing once the queue has ended. A text is taken when the wait
  // ends, so as the losing side of `||` it could be taken and thrown away: in a select, use ready() instead.
  boost::asio::awaitable<std::optional<std::string>> receive();

  // Waits until a text is waiting or the queue has ended, taking nothing, so it can lose a `||` race without
  // losing a text. A session loop serves "next text or stop" like this:
  //
  //   auto woke = co_await (queue.ready() || stop.wait_raised());
  //   if (woke.index() == 1) break;                      // stopped
  //   if (auto text = queue.try_receive()) send(*text);  // else the queue has ended
  boost::asio::awaitable<void> ready();

  // Takes the next waiting text without waiting; nothing when none is waiting (right after ready(), nothing
  // means the queue has ended).
  std::optional<std::string> try_receive();

  // Refuses further sends ("channel closed"); texts already queued can still be taken.
  void close();

 private:
  friend struct ChatQueue;
  explicit ChatReceiver(std::shared_ptr<runtime_detail::ChatQueueState> state);
  std::shared_ptr<runtime_detail::ChatQueueState> state_;
};

// A fresh queue with its first sender (copy it for more) and its receiver.
struct ChatQueue {
  static ChatQueue make();

  ChatSender sender;
  ChatReceiver receiver;
};

}  // namespace quorvane
