/*
 * Runs Boost.Beast's asynchronous calls as if they were blocking, against 127.0.0.1. After a
 * synchronous connect, an operation is started with a handler that stores its error code and sets
 * a local flag, and run_until then turns the io_context on the calling thread until the flag is
 * set or time runs out. http_request and idle_connection_closed build a fresh context and
 * connection per call, while WsClient keeps one context and stream in its Impl. A read that fails
 * or times out marks the client broken, and later reads then return none at once.
 */
#include "overlay/overlay_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <fstream>
#include <stdexcept>

namespace quorvane::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

tcp::endpoint local(std::uint16_t port) {
  return {asio::ip::make_address_v4("127.0.0.1"), port};
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

namespace {

// Runs `io` until `done` or the deadline; answers whether `done` was reached. Stops pending work when not.
template <class Stream>
bool run_until(asio::io_context& io, Stream& stream, const bool& done, std::chrono::milliseconds deadline) {
  // A context that ran out of work stays stopped, so without this the next operation on the same
  // context would not run.
  io.restart();
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done && std::chrono::steady_clock::now() < end) {
    // Zero means the time is up or no work is left, so another turn could not set the flag.
    if (io.run_one_until(end) == 0) break;
  }
  if (!done) {
    // The handler refers to the caller's locals, so it should run before the caller returns. It
    // normally arrives here with an aborted error and sets the flag too, so a timed-out call can
    // still yield true; callers therefore check ec as well.
    beast::get_lowest_layer(stream).cancel();
    io.restart();
    io.run_for(std::chrono::seconds(1));
  }
  return done;
}

// Applies per step: http_request may spend ten seconds on the write and another ten on the read.
constexpr auto kDeadline = std::chrono::seconds(10);

}  // namespace

std::optional<ClientResponse> http_request(std::uint16_t port, const std::string& method,
                                           const std::string& target,
                                           const std::vector<std::pair<std::string, std::string>>& headers) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  boost::system::error_code ec;
  stream.connect(local(port), ec);
  if (ec) return std::nullopt;
  http::request<http::empty_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, "127.0.0.1");
  // set replaces a field of the same name, so a caller can override Host. A Content-Length given
  // here is sent as it stands, although the body is empty.
  for (const auto& [name, value] : headers) req.set(name, value);
  bool done = false;
  http::async_write(stream, req, [&](boost::system::error_code e, std::size_t) { ec = e, done = true; });
  if (!run_until(io, stream, done, kDeadline) || ec) return std::nullopt;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Beast's default body limit would turn a large answer into an error.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // An answer to HEAD may state a Content-Length with no body after it; without skip the parser
  // would wait for those bytes.
  if (method == "HEAD") parser.skip(true);
  done = false;
  http::async_read(stream, buffer, parser,
                   [&](boost::system::error_code e, std::size_t) { ec = e, done = true; });
  if (!run_until(io, stream, done, kDeadline) || ec) return std::nullopt;
  auto res = parser.release();
  ClientResponse out;
  out.status = static_cast<int>(res.result_int());
  // A field that occurs more than once keeps its last value.
  for (const auto& field : res)
    out.headers[lower(std::string(field.name_string()))] = std::string(field.value());
  out.body = std::move(res.body());
  return out;
}

struct WsClient::Impl {
  // Declared before ws, which is built on it and has to be destroyed first.
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  std::optional<int> close_code;
  bool broken = false;
};

WsClient::WsClient(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  beast::get_lowest_layer(impl_->ws).connect(local(port));
  boost::system::error_code ec;
  bool done = false;
  impl_->ws.async_handshake("127.0.0.1:" + std::to_string(port), "/ws",
                            [&](boost::system::error_code e) { ec = e, done = true; });
  if (!run_until(impl_->io, impl_->ws, done, kDeadline) || ec)
    throw std::runtime_error("WebSocket upgrade failed: " + ec.message());
}

// Defined where Impl is complete, because unique_ptr needs the full type to delete it.
WsClient::~WsClient() = default;

std::optional<std::string> WsClient::read(std::chrono::milliseconds deadline) {
  if (impl_->broken) return std::nullopt;
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  bool done = false;
  impl_->ws.async_read(buffer, [&](boost::system::error_code e, std::size_t) { ec = e, done = true; });
  if (!run_until(impl_->io, impl_->ws, done, deadline)) {
    impl_->broken = true;  // a cancelled WebSocket read leaves the stream unusable
    return std::nullopt;
  }
  if (ec == websocket::error::closed) impl_->close_code = static_cast<int>(impl_->ws.reason().code);
  if (ec) {
    impl_->broken = true;
    return std::nullopt;
  }
  return beast::buffers_to_string(buffer.data());
}

void WsClient::send(const std::string& text) {
  impl_->ws.text(true);
  boost::system::error_code ec;
  bool done = false;
  impl_->ws.async_write(asio::buffer(text),
                        [&](boost::system::error_code e, std::size_t) { ec = e, done = true; });
  if (!run_until(impl_->io, impl_->ws, done, kDeadline) || ec)
    throw std::runtime_error("WebSocket send failed");
}

std::optional<int> WsClient::close_code() const {
  return impl_->close_code;
}

bool idle_connection_closed(std::uint16_t port, std::chrono::milliseconds deadline) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(local(port));
  char byte = 0;
  boost::system::error_code ec;
  bool done = false;
  stream.async_read_some(asio::buffer(&byte, 1),
                         [&](boost::system::error_code e, std::size_t) { ec = e, done = true; });
  // A byte from the server ends the read without an error and counts as not closed, as does a
  // timeout.
  return run_until(io, stream, done, deadline) &&
         (ec == asio::error::eof || ec == asio::error::connection_reset);
}

std::uint64_t peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel states the figure in kB: "VmHWM:  2048 kB" gives 2048, as stoull skips the blanks
    // and stops at the unit, and 2048 * 1024 = 2097152 bytes.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace quorvane::testing
