#pragma once
// A small HTTP/1.1 server for the loopback interface: one listener, one task per connection, keep-alive, and
// limits applied before anything of a request is read past them. The handler runs on the connection's task;
// it may block briefly (a database query) and awaits anything slower.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "control/http_message.hpp"
#include "util/result.hpp"

namespace quorvane {
class Runtime;
}

namespace quorvane::httpd {

struct Limits {
  // The request line and header fields together; more is answered 431 and the connection closed.
  std::size_t header_bytes = 8 * 1024;
  // A body announced or sent larger than this is answered 413 before it is read.
  std::size_t body_bytes = 64 * 1024;
  // A connection that sends nothing (or takes longer to read one request or write one reply) for this long
  // is closed.
  std::chrono::milliseconds idle{std::chrono::seconds(30)};
};

using Handler = std::function<boost::asio::awaitable<Reply>(const Request&)>;

// Binds `address`:`port` (port 0: one the system picks), calls `on_listening` with the port really bound,
// then accepts connections until the process ends, each served as a task of `runtime`. Returns only on
// failure: "bind {address}:{port}: {system text}" or "serve: {system text}".
boost::asio::awaitable<Status> serve(Runtime& runtime, std::string address, std::uint16_t port, Limits limits,
                                     Handler handler, std::function<void(std::uint16_t)> on_listening);

}  // namespace quorvane::httpd
