#pragma once
// The one small HTTP/1.1 server layer of the application's loopback servers (the overlay server and the
// control API): a listener on 127.0.0.1 that caps the connections open at once, keep-alive sessions with
// deadlines and size limits, and handlers that either answer a plain reply (here) or work on the connection
// itself (net/http_stream.hpp: WebSockets, streamed files). Beast and Asio stay in net/http_server.cpp.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/http_message.hpp"
#include "util/result.hpp"

namespace quorvane::net {

struct HttpServerLimits {
  // Connections open at once, WebSockets included; a connection beyond the cap is closed at once. When the
  // process runs out of descriptors, pending connections are closed at once as well.
  std::size_t max_connections = 128;
  // Reading one request, and waiting for the next one on a kept-alive connection.
  std::chrono::milliseconds request_timeout{std::chrono::seconds(15)};
  // Each write of an answer (a streamed file: each chunk), so a peer that stops reading is dropped.
  std::chrono::milliseconds write_timeout{std::chrono::seconds(30)};
  // The request line and header fields together.
  std::size_t header_limit = 8 * 1024;
  // A body announced or sent larger than this is not read.
  std::size_t body_limit = 64 * 1024;
  // A request that cannot be read is answered before the connection closes (413 body too large, 431 header
  // fields too large, 400 malformed; plain text); otherwise the connection is closed without an answer.
  bool answer_unreadable = false;
  // Header fields that the server's own answers carry (the refusals above, and the 500 of a handler that
  // threw), for a server whose handler adds them to every reply it gives: the control API's cross-origin
  // fields, without which a browser sees a refusal as a failed cross-origin request instead of its status.
  std::vector<Field> own_answer_fields;
};

// Descriptors the process keeps free for everything else it does while connections come (a keyring lookup's
// wake-up pipe, a Twitch request, the chat and EventSub connections, the database's journal, a media file
// being served): a connection that would leave fewer is closed at once, whatever the servers' caps allow.
inline constexpr std::size_t kDescriptorReserve = 32;

// Runs on the connection's task and may wait; a thrown std::exception is answered 500 and the connection
// closed.
using ReplyHandler = std::function<boost::asio::awaitable<Reply>(const Request&)>;

class HttpServer : public std::enable_shared_from_this<HttpServer> {
 public:
  // Listens on 127.0.0.1:{port} (0: a free port), or answers the operating system's error text.
  static Result<std::shared_ptr<HttpServer>> bind(const boost::asio::any_io_executor& executor,
                                                  std::uint16_t port, HttpServerLimits limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The port really bound.
  std::uint16_t port() const;
  const HttpServerLimits& limits() const;
  std::size_t open_connections() const;

  // Accepts connections until close() (answers an empty text) or until accepting fails for good (answers
  // the error text); each connection runs as a task of its own, one request at a time. Once.
  boost::asio::awaitable<std::string> serve(ReplyHandler handler);

  // Any thread: stops accepting; connections already open run on until they end.
  void close();

 private:
  friend struct HttpServerAccess;  // net/http_server.cpp: serving a stream handler
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::net
