#pragma once
// A broadcast channel of texts (the overlay's media feed): every text sent goes to every receiver subscribed
// at that moment. The channel holds the last 64 texts; a receiver that falls further behind loses the oldest
// ones and is told how many on its next receive. The sender keeps no receiver of its own, so with nobody
// subscribed a send is dropped.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/result.hpp"

namespace quorvane {

namespace runtime_detail {
struct BroadcastState;
}

inline constexpr std::size_t kBroadcastCapacity = 64;

// What one receive yields.
struct BroadcastItem {
  enum class Kind {
    text,    // the next text, in `text`
    lagged,  // `missed` texts were lost; the next receive yields the oldest text still held
    closed,  // every sender is gone and everything held has been received
  };
  Kind kind = Kind::closed;
  std::string text;
  std::uint64_t missed = 0;
};

class BroadcastReceiver {
 public:
  BroadcastReceiver(BroadcastReceiver&&) noexcept;
  BroadcastReceiver& operator=(BroadcastReceiver&&) noexcept;
  ~BroadcastReceiver();

  // Only the task that owns the receiver, one call at a time. Waits for the next text. The text is taken when
  // the wait ends, so cancelling a receive may lose one text (fine for a connection that is going away).
  boost::asio::awaitable<BroadcastItem> receive();

 private:
  friend class BroadcastSender;
  BroadcastReceiver(std::shared_ptr<runtime_detail::BroadcastState> state, std::uint64_t next);
  BroadcastItem take();  // after the wait: what is due to this receiver now
  std::shared_ptr<runtime_detail::BroadcastState> state_;
  std::uint64_t next_;  // number of the next text this receiver wants
};

// Copies share one channel; it closes for the receivers when the last copy is gone.
class BroadcastSender {
 public:
  BroadcastSender();  // a new channel with no receiver

  // Any thread; never waits for a receiver. Answers how many receivers the text was handed to, or fails with
  // "no receivers" when nobody is subscribed; the text is then dropped, never kept for a later subscriber.
  Result<std::size_t> send(std::string text) const;

  // Any thread. A receiver that gets the texts sent after this call, and none from before.
  BroadcastReceiver subscribe() const;

 private:
  struct Link;
  std::shared_ptr<Link> link_;
};

}  // namespace quorvane
