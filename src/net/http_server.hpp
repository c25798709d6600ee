#pragma once
// A small HTTP/1.1 server for the application's loopback servers: binding, an accept loop that caps the
// number of open connections, a keep-alive session with deadlines, and helpers for writing answers (whole
// texts, or a file streamed in chunks). Beast-heavy: include it only from the translation units that serve.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvane::net {

using HttpRequestMessage = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponseMessage = boost::beast::http::response<boost::beast::http::string_body>;

struct HttpServerLimits {
  // Connections open at once, WebSockets included; a connection beyond the cap is closed at once.
  std::size_t max_connections = 128;
  // Reading one request, and waiting for the next one on a kept-alive connection.
  std::chrono::milliseconds request_timeout{std::chrono::seconds(15)};
  // Each write of an answer (a file goes out in chunks of kFileChunk bytes, each with its own deadline), so a
  // peer that stops reading is dropped.
  std::chrono::milliseconds write_timeout{std::chrono::seconds(30)};
  std::uint32_t header_limit = 8 * 1024;
  std::uint64_t body_limit = 64 * 1024;
};

inline constexpr std::size_t kFileChunk = 256 * 1024;

// What the handler left of the connection.
enum class AfterRequest {
  keep_alive,  // the answer is written; read the next request if the peer keeps the connection
  close,       // close the connection
  taken,       // the handler moved the stream away (a WebSocket) and has finished with it
};

// Runs on the connection's strand, one request at a time. It writes its own answer (helpers below); it may
// move the stream away, and must then answer `taken`.
using HttpHandler = std::function<boost::asio::awaitable<AfterRequest>(boost::beast::tcp_stream& stream,
                                                                       HttpRequestMessage& req)>;

// A listening socket on 127.0.0.1:{port} (0: a free port), or the operating system's error text.
Result<boost::asio::ip::tcp::acceptor> bind_loopback(const boost::asio::any_io_executor& executor,
                                                     std::uint16_t port);

// Accepts connections until the acceptor is closed (answers an empty text) or accepting fails for good
// (answers the error text). Each connection runs as a task on a strand of its own; running out of file
// descriptors pauses accepting briefly instead of ending it. `open_count`, when given, follows the number of
// open connections (for tests and benchmarks).
boost::asio::awaitable<std::string> serve_http(
    boost::asio::ip::tcp::acceptor& acceptor, HttpServerLimits limits, HttpHandler handler,
    std::shared_ptr<std::atomic<std::size_t>> open_count = nullptr);

// ---- Answers
// -------------------------------------------------------------------------------------------------

// An answer to `req` (its version and keep-alive) with a plain-text body, or an empty one.
HttpResponseMessage text_response(const HttpRequestMessage& req, unsigned status, std::string_view body,
                                  std::string_view content_type = "text/plain; charset=utf-8");
HttpResponseMessage empty_response(const HttpRequestMessage& req, unsigned status);

// Writes `res` with the write deadline; for a HEAD request the body is left out (its length still stated).
// False when the write failed.
boost::asio::awaitable<bool> write_response(boost::beast::tcp_stream& stream, const HttpRequestMessage& req,
                                            HttpResponseMessage res, const HttpServerLimits& limits);

// Reads up to `length` bytes at `offset`; answers the count, 0 at the end, or an error.
using ReadAt = std::function<Result<std::size_t>(std::uint64_t offset, char* out, std::size_t length)>;

// Writes the header of `res` with Content-Length `length`, then `length` bytes from `read` starting at
// `offset`, kFileChunk bytes at a time (nothing after the header for HEAD). A read that fails or ends early
// after the header is out cannot be answered any more: the answer is cut and false returned, so the caller
// closes the connection. The body of `res` is ignored.
boost::asio::awaitable<bool> write_streamed(boost::beast::tcp_stream& stream, const HttpRequestMessage& req,
                                            HttpResponseMessage res, const ReadAt& read, std::uint64_t offset,
                                            std::uint64_t length, const HttpServerLimits& limits);

// ---- Cross-origin: any origin, any method, any header, no credentials ------------------------------------

// An OPTIONS request naming Access-Control-Request-Method.
bool is_cors_preflight(const HttpRequestMessage& req);
// 200 with the three wildcard allowances.
HttpResponseMessage cors_preflight_response(const HttpRequestMessage& req);
// Adds "Access-Control-Allow-Origin: *".
void allow_any_origin(HttpResponseMessage& res);

// "/a/b?x=1" → "/a/b". Pure.
std::string_view target_path(std::string_view target);
// Percent-decodes a path segment; none when an escape is malformed. Pure.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace quorvane::net
