/*
 * Serves the overlay page, its media files and a WebSocket that pushes alerts, on top of the
 * shared HTTP layer. start_overlay_server binds, sets the listening flag and spawns the serving
 * task, which clears the flag when serving ends. Requests go through handle_overlay_request, which
 * either writes an ordinary answer or gives the stream away to overlay_socket. Each socket
 * subscribes to the channel in the shared OverlayState, which is how a pushed text reaches the
 * pages. The AfterRequest a handler returns tells the session loop whether the connection may
 * carry another request.
 */
#include "overlay/overlay_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <iostream>
#include <optional>

#include "media/byte_range.hpp"
#include "media/media_serving.hpp"
#include "net/http_stream.hpp"
#include "overlay/overlay_page.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace asio::experimental::awaitable_operators;
using boost::system::error_code;
using net::AfterRequest;
using net::HttpRequestMessage;
using net::HttpResponseMessage;

namespace {

// Errors come back as part of the awaited tuple instead of being thrown, so a page that
// disconnects is an ordinary branch.
constexpr auto use_nothrow = asio::as_tuple(asio::use_awaitable);
using WebSocket = websocket::stream<beast::tcp_stream>;

// ---- "/ws": one reading and one forwarding loop per page
// ---------------------------------------------------

// Reads and drops whatever the page sends; the WebSocket layer answers pings and a close itself. Ends when
// the connection ends.
asio::awaitable<void> overlay_read_loop(WebSocket& ws) {
  beast::flat_buffer buffer;
  for (;;) {
    // A read has to stay pending although its data is unwanted: Beast handles incoming control
    // frames only while reading.
    auto [ec, n] = co_await ws.async_read(buffer, use_nothrow);
    (void)n;
    if (ec) co_return;
    // async_read appends to the buffer, so without this the dropped messages would pile up.
    buffer.clear();
  }
}

// Forwards every pushed text as one text message. Ends when the channel closes, when the page has fallen more
// than the channel's capacity behind, or when a write fails; the caller then closes the connection, so the
// page reconnects instead of staying silent.
asio::awaitable<void> overlay_send_loop(WebSocket& ws, BroadcastReceiver& feed) {
  for (;;) {
    BroadcastItem item = co_await feed.receive();
    if (item.kind != BroadcastItem::Kind::text) {
      // Only a page that lagged is sent a close frame with a reason; a closed channel just ends
      // the loop.
      if (item.kind == BroadcastItem::Kind::lagged) {
        co_await ws.async_close(websocket::close_reason(websocket::close_code::try_again_later), use_nothrow);
      }
      co_return;
    }
    ws.text(true);
    // The buffer only refers to item.text, so item must live until the write completes.
    auto [ec, n] = co_await ws.async_write(asio::buffer(item.text), use_nothrow);
    (void)n;
    if (ec) co_return;
  }
}

// Owns the stream and request by value; `overlay` and `options` are borrowed, so the caller must
// await this to its end.
asio::awaitable<void> overlay_socket(beast::tcp_stream stream, HttpRequestMessage req,
                                     const OverlayState& overlay, const OverlayServerOptions& options) {
  WebSocket ws(std::move(stream));
  // These timeouts replace the stream's own deadline, which the session loop switched off before
  // calling the handler. With keep-alive pings, a page that sends nothing stays connected as long
  // as it answers them, and one that vanished is dropped after the idle timeout.
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = options.request_timeout;
  timeouts.idle_timeout = options.socket_idle_timeout;
  timeouts.keep_alive_pings = true;
  ws.set_option(timeouts);
  // A longer message from the page fails the read, which ends the socket.
  ws.read_message_max(64 * 1024);
  // Subscribed before the handshake answer goes out: a page that has seen the upgrade receives every alert
  // pushed after it.
  BroadcastReceiver feed = overlay.sender.subscribe();
  auto [ec] = co_await ws.async_accept(req, use_nothrow);
  // `ws` owns the connection by now, so returning destroys it and closes the socket.
  if (ec) co_return;
  // Whichever loop ends first cancels the other.
  co_await (overlay_read_loop(ws) || overlay_send_loop(ws, feed));
  // Both loops have finished here, since `||` also waits for the one it cancelled; nothing else is
  // using `ws` or `feed`.
  error_code ignored;
  beast::get_lowest_layer(ws).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws).close();
}

// ---- "/media/{id}"
// ---------------------------------------------------------------------------------------------

void add_media_headers(HttpResponseMessage& res, std::string_view content_type) {
  res.set(http::field::content_type, content_type);
  res.set(http::field::accept_ranges, "bytes");
  // The browser may store the file but has to check with the server before reusing it.
  res.set(http::field::cache_control, "no-cache");
}

// Writes an answer held whole in memory. A failed write means close, because a partly written
// answer leaves the connection unusable; after a good one the session loop still closes if the
// request did not ask for keep-alive.
asio::awaitable<AfterRequest> send(beast::tcp_stream& stream, const HttpRequestMessage& req,
                                   HttpResponseMessage res, const net::HttpServerLimits& limits) {
  net::allow_any_origin(res);
  const bool ok = co_await net::write_response(stream, req, std::move(res), limits);
  co_return ok ? AfterRequest::keep_alive : AfterRequest::close;
}

// Every refusal has to be decided before write_streamed sends the header, because the status
// cannot change after that.
asio::awaitable<AfterRequest> serve_media(beast::tcp_stream& stream, const HttpRequestMessage& req,
                                          const OverlayState& overlay, std::string_view raw_id,
                                          const net::HttpServerLimits& limits) {
  // A segment that does not decode skips the lookup and is answered like an invalid id.
  const std::optional<std::string> id = net::percent_decode(raw_id);
  MediaLookup found =
      id ? find_media_file(overlay.media_dir, *id) : MediaLookup{MediaLookup::Kind::invalid_id, {}};
  if (found.kind == MediaLookup::Kind::invalid_id)
    co_return co_await send(stream, req, net::text_response(req, 400, "invalid id"), limits);
  if (found.kind == MediaLookup::Kind::not_found)
    co_return co_await send(stream, req, net::text_response(req, 404, "media not found"), limits);

  // Opening can fail even though the lookup found the path, for instance when the file is deleted
  // in between.
  auto file = MediaFile::open(found.path);
  if (!file) co_return co_await send(stream, req, net::text_response(req, 404, "read failed"), limits);
  // Taken once from the opened file, so the range check, Content-Range and length all use the same
  // number.
  const std::uint64_t size = file->size();
  const std::string_view type = media_content_type(found.path);

  std::optional<std::string_view> range_header;
  if (auto it = req.find(http::field::range); it != req.end()) {
    range_header = std::string_view(it->value().data(), it->value().size());
  }
  const ByteRangeAnswer range = read_byte_range(range_header, size);

  HttpResponseMessage res = net::empty_response(req, 200);
  add_media_headers(res, type);
  // The streamed path does not pass through send, so the header is set here; for a 416 send sets
  // it again, which replaces it rather than adding a second.
  net::allow_any_origin(res);
  std::uint64_t first = 0;
  std::uint64_t length = size;
  switch (range.kind) {
    case ByteRangeAnswer::Kind::unsatisfiable:
      res.result(http::status::range_not_satisfiable);
      res.set(http::field::content_range, "bytes */" + std::to_string(size));
      co_return co_await send(stream, req, std::move(res), limits);
    case ByteRangeAnswer::Kind::range:
      res.result(http::status::partial_content);
      res.set(http::field::content_range, "bytes " + std::to_string(range.first) + "-" +
                                              std::to_string(range.last) + "/" + std::to_string(size));
      first = range.first;
      // `last` is inclusive: bytes 0 to 99 of 1000 give 99 - 0 + 1 = 100, stated as "bytes
      // 0-99/1000".
      length = range.last - range.first + 1;
      break;
    case ByteRangeAnswer::Kind::whole:
      break;
  }
  // The read callback borrows the file, which this coroutine's frame keeps open until the write
  // has ended.
  const MediaFile& reader = *file;
  const bool ok = co_await net::write_streamed(
      stream, req, std::move(res),
      [&reader](std::uint64_t offset, char* out, std::size_t n) { return reader.read_at(offset, out, n); },
      first, length, limits);
  // After a failure fewer bytes than announced may be out, and the peer would take a further
  // answer for the rest of the file.
  co_return ok ? AfterRequest::keep_alive : AfterRequest::close;
}

// ---- Routing
// -------------------------------------------------------------------------------------------------

bool is_get(const HttpRequestMessage& req) {
  // HEAD can share the GET routes because the write helpers leave out the body themselves.
  return req.method() == http::verb::get || req.method() == http::verb::head;
}

// `allowed`: the methods the path accepts ("/ws" takes no HEAD: an upgrade is a GET).
HttpResponseMessage method_not_allowed(const HttpRequestMessage& req, std::string_view allowed) {
  HttpResponseMessage res = net::empty_response(req, 405);
  res.set(http::field::allow, allowed);
  return res;
}

asio::awaitable<AfterRequest> handle_overlay_request(beast::tcp_stream& stream, HttpRequestMessage& req,
                                                     const std::shared_ptr<OverlayState>& overlay,
                                                     const OverlayServerOptions& options,
                                                     const net::HttpServerLimits& limits) {
  // Checked before the routes, so a preflight gets 200 whatever its path, even one that would
  // otherwise answer 404 or 405.
  if (net::is_cors_preflight(req))
    co_return co_await send(stream, req, net::cors_preflight_response(req), limits);

  // These views point into `req` and must not be used once it is moved into overlay_socket.
  const std::string_view target(req.target().data(), req.target().size());
  const std::string_view path = net::target_path(target);
  constexpr std::string_view kMedia = "/media/";

  if (path == "/") {
    if (!is_get(req)) co_return co_await send(stream, req, method_not_allowed(req, "GET,HEAD"), limits);
    co_return co_await send(
        stream, req, net::text_response(req, 200, overlay_page_html(), "text/html; charset=utf-8"), limits);
  }
  if (path == "/ws") {
    if (req.method() != http::verb::get)
      co_return co_await send(stream, req, method_not_allowed(req, "GET"), limits);
    // Checked while the stream is still here, so a plain GET can be answered with a readable 400.
    if (!websocket::is_upgrade(req)) {
      co_return co_await send(stream, req,
                              net::text_response(req, 400, "Not a valid WebSocket upgrade request"), limits);
    }
    // The last use of `stream` and `req`: both are moved from, and `taken` keeps the session loop
    // from touching the stream again.
    co_await overlay_socket(std::move(stream), std::move(req), *overlay, options);
    co_return AfterRequest::taken;
  }
  // Exactly one non-empty segment: "/media/abc" passes on "abc", while "/media/" and "/media/a/b"
  // fall through to the 404.
  if (path.starts_with(kMedia) && path.size() > kMedia.size() &&
      path.find('/', kMedia.size()) == std::string_view::npos) {
    if (!is_get(req)) co_return co_await send(stream, req, method_not_allowed(req, "GET,HEAD"), limits);
    co_return co_await serve_media(stream, req, *overlay, path.substr(kMedia.size()), limits);
  }
  co_return co_await send(stream, req, net::empty_response(req, 404), limits);
}

// The rest keeps its defaults: 8 KiB of header, 64 KiB of body, and no answer to an unreadable
// request.
net::HttpServerLimits overlay_limits(const OverlayServerOptions& options) {
  net::HttpServerLimits limits;
  limits.max_connections = options.max_connections;
  limits.request_timeout = options.request_timeout;
  limits.write_timeout = options.write_timeout;
  return limits;
}

}  // namespace

OverlayServer::OverlayServer(std::shared_ptr<net::HttpServer> server, std::shared_ptr<OverlayState> overlay,
                             OverlayServerOptions options)
    : server_(std::move(server)), overlay_(std::move(overlay)), options_(options) {}

Result<std::shared_ptr<OverlayServer>> OverlayServer::bind(const asio::any_io_executor& executor,
                                                           std::shared_ptr<OverlayState> overlay,
                                                           std::uint16_t port, OverlayServerOptions options) {
  auto server = net::HttpServer::bind(executor, port, overlay_limits(options));
  if (!server) {
    return fail("Overlay server bind failed on 127.0.0.1:" + std::to_string(port) + ": " + server.error());
  }
  // Held by a shared_ptr from the start, because serve() calls shared_from_this().
  return std::shared_ptr<OverlayServer>(new OverlayServer(std::move(*server), std::move(overlay), options));
}

std::uint16_t OverlayServer::port() const {
  return server_->port();
}

std::size_t OverlayServer::open_connections() const {
  return server_->open_connections();
}

asio::awaitable<std::string> OverlayServer::serve() {
  // Keeps this object alive while serving, even if the caller drops its pointer.
  auto self = shared_from_this();
  const net::HttpServerLimits limits = server_->limits();
  // Captured by copy because open sessions can outlive serve() after a close;
  // handle_overlay_request then borrows these captures by reference.
  net::HttpHandler handler = [overlay = overlay_, options = options_, limits](beast::tcp_stream& stream,
                                                                              HttpRequestMessage& req) {
    return handle_overlay_request(stream, req, overlay, options, limits);
  };
  std::string error = co_await net::serve_streams(*server_, std::move(handler));
  // An empty text is the orderly end after close() and stays empty, so that it is not reported as
  // an error.
  co_return error.empty() ? std::string() : "Overlay server error: " + error;
}

void OverlayServer::close() {
  server_->close();
}

namespace {

void report(std::string_view text) {
  std::cerr << "overlay server: " << text << "\n";
}

// Both pointers are taken by value, since this task runs on after start_overlay_server has
// returned.
asio::awaitable<void> run_overlay_server(std::shared_ptr<OverlayState> overlay,
                                         std::shared_ptr<OverlayServer> server) {
  std::string error = co_await server->serve();
  overlay->listening = false;
  if (!error.empty()) report(error);
}

}  // namespace

// A failed bind is only reported: no task is spawned and the listening flag is left as it was.
void start_overlay_server(Runtime& runtime, std::shared_ptr<OverlayState> overlay) {
  auto server = OverlayServer::bind(runtime.executor(), overlay, overlay->port);
  if (!server) {
    report(server.error());
    return;
  }
  // Set before the spawn: set afterwards, it could overwrite the false of a task that had already
  // ended.
  overlay->listening = true;
  runtime.spawn(run_overlay_server(overlay, std::move(*server)));
}

}  // namespace quorvane
