#pragma once
// A WebSocket client connection for the EventSub session, over plain TCP (ws://) or TLS (wss://, the peer's
// certificate and host name always verified). Beast stays inside ws_client.cpp.
//
// One reader runs per connection from the moment it is open, on the executor (strand) that opened it; it
// answers pings itself and queues what arrives. Every member must be called on that same strand. Waiting for
// an event takes nothing from the queue, so a wait may lose a race (the losing side of `||`) without losing a
// frame.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace quorvane {

// A single message is capped: a longer one ends the connection with a read error ("message too big").
inline constexpr std::size_t kWsMessageCap = 1024 * 1024;

struct WsEvent {
  enum class Kind {
    text,
    binary,
    ping,
    pong,
    closed_by_peer,  // a close frame came (and was answered)
    ended,           // the stream ended without a close frame
    failed,          // a read error; `data` is its text
  };
  Kind kind = Kind::ended;
  std::string data;
};

class WsConnection {
 public:
  virtual ~WsConnection() = default;

  // Completes once an event is queued (at once when one is). Cancellable without losing anything.
  virtual boost::asio::awaitable<void> wait_event() = 0;
  virtual bool has_event() const = 0;
  // The oldest queued event; call only when has_event(). After ended, closed_by_peer or failed nothing more
  // comes.
  virtual WsEvent take_event() = 0;

  // Sends a close frame and waits for it to go out (at most `deadline`), then shuts the connection. Errors
  // are ignored. The connection is of no further use afterwards.
  virtual boost::asio::awaitable<void> close(std::chrono::milliseconds deadline) = 0;
};

struct WsConnectOptions {
  std::optional<std::string> ca_file;  // wss: trust these certificates instead of the system's
  std::chrono::milliseconds deadline{std::chrono::seconds(15)};  // resolve, connect and every handshake
};

// Opens a connection to a ws:// or wss:// address. Fails with the error's own text.
boost::asio::awaitable<Result<std::shared_ptr<WsConnection>>> open_ws_connection(std::string url,
                                                                                 WsConnectOptions options);

}  // namespace quorvane
