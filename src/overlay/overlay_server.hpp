#pragma once
// The overlay server on 127.0.0.1: the overlay page at "/", the pages' WebSocket at "/ws" (one text message
// per pushed alert), and the media files at "/media/{id}" with single byte ranges. Every answer allows any
// origin.
//
// Caps: at most `max_connections` connections at once (pages' WebSockets included; more are closed at once);
// a request must arrive within `request_timeout` (also the idle limit of a kept-alive connection); each write
// must finish within `write_timeout`; a page's WebSocket is pinged after half of `socket_idle_timeout` of
// silence and closed when nothing came back by its end.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_server.hpp"
#include "overlay/overlay_state.hpp"
#include "util/result.hpp"

namespace quorvane {

class Runtime;

struct OverlayServerOptions {
  std::size_t max_connections = 128;
  std::chrono::milliseconds request_timeout{std::chrono::seconds(15)};
  std::chrono::milliseconds write_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds socket_idle_timeout{std::chrono::seconds(60)};
};

class OverlayServer : public std::enable_shared_from_this<OverlayServer> {
 public:
  // Listens on 127.0.0.1:{port} (0: a free port) for `overlay`. Fails with "Overlay server bind failed on
  // 127.0.0.1:{port}: {error}". Sets nothing in the overlay state.
  static Result<std::shared_ptr<OverlayServer>> bind(const boost::asio::any_io_executor& executor,
                                                     std::shared_ptr<OverlayState> overlay,
                                                     std::uint16_t port, OverlayServerOptions options = {});

  std::uint16_t port() const;
  std::size_t open_connections() const;

  // Serves until close() (answers an empty text) or until accepting fails for good (answers "Overlay server
  // error: {error}"). Once.
  boost::asio::awaitable<std::string> serve();

  // Any thread: stops accepting; connections already open run on until they end.
  void close();

 private:
  OverlayServer(std::shared_ptr<net::HttpServer> server, std::shared_ptr<OverlayState> overlay,
                OverlayServerOptions options);
  std::shared_ptr<net::HttpServer> server_;
  std::shared_ptr<OverlayState> overlay_;
  OverlayServerOptions options_;
};

// The overlay server of the running application. Binds the overlay state's port at once, so that
// `overlay->listening` is settled when this returns, and serves as a task on `runtime` for the rest of the
// process. A failure to bind, or serving that ends in an error, writes one line "overlay server: {text}" to
// standard error and leaves `listening` false; there is no retry.
void start_overlay_server(Runtime& runtime, std::shared_ptr<OverlayState> overlay);

// The page served at "/" (stored inside the program at build time).
std::string_view overlay_page_html();

}  // namespace quorvane
