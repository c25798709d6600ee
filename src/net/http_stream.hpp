#pragma once
// The server layer for handlers that work on the connection itself (a WebSocket upgrade, a file streamed in
// chunks), and helpers for writing their answers. Beast-heavy: include it only from the translation units
// that need the stream; plain handlers use net/http_server.hpp.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/http_server.hpp"
#include "util/result.hpp"

namespace quorvane::net {

using HttpRequestMessage = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponseMessage = boost::beast::http::response<boost::beast::http::string_body>;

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

// HttpServer::serve for a handler that works on the stream.
boost::asio::awaitable<std::string> serve_streams(HttpServer& server, HttpHandler handler);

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

}  // namespace quorvane::net
