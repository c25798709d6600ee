#include "net/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include <optional>
#include <vector>

namespace quorvane::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using boost::system::error_code;

constexpr auto use_nothrow = asio::as_tuple(asio::use_awaitable);

Result<tcp::acceptor> bind_loopback(const asio::any_io_executor& executor, std::uint16_t port) {
  tcp::acceptor acceptor(executor);
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec.message());
  return acceptor;
}

namespace {

// Counts one open connection for as long as it lives.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {}
  ~ConnectionSlot() { count_->fetch_sub(1); }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::shared_ptr<std::atomic<std::size_t>> count_;
};

asio::awaitable<void> run_session(tcp::socket socket, HttpServerLimits limits, HttpHandler handler,
                                  std::shared_ptr<std::atomic<std::size_t>> count) {
  ConnectionSlot slot(std::move(count));
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(limits.header_limit);
    parser.body_limit(limits.body_limit);
    stream.expires_after(limits.request_timeout);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_nothrow);
    (void)n;
    if (ec) break;  // the peer left, took too long, or sent what is not a request we take
    HttpRequestMessage req = parser.release();
    stream.expires_never();
    const AfterRequest after = co_await handler(stream, req);
    if (after == AfterRequest::taken) co_return;
    if (after == AfterRequest::close || !req.keep_alive()) break;
  }
  error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.close();
}

bool is_resource_shortage(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec == error_code(ENFILE, boost::system::system_category());
}

// A connection that went away before it was taken: nothing is wrong with the listener.
bool is_lost_connection(const error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
         ec == asio::error::try_again || ec == asio::error::interrupted;
}

}  // namespace

asio::awaitable<std::string> serve_http(tcp::acceptor& acceptor, HttpServerLimits limits, HttpHandler handler,
                                        std::shared_ptr<std::atomic<std::size_t>> open_count) {
  if (!open_count) open_count = std::make_shared<std::atomic<std::size_t>>(0);
  auto executor = co_await asio::this_coro::executor;
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(use_nothrow);
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return std::string();
    if (ec && is_lost_connection(ec)) continue;
    if (ec) {
      if (!is_resource_shortage(ec)) co_return ec.message();
      asio::steady_timer pause(executor, std::chrono::milliseconds(100));
      co_await pause.async_wait(use_nothrow);
      continue;
    }
    if (open_count->fetch_add(1) >= limits.max_connections) {
      open_count->fetch_sub(1);
      error_code ignored;
      socket.close(ignored);
      continue;
    }
    auto strand = asio::make_strand(acceptor.get_executor());
    asio::co_spawn(strand, run_session(std::move(socket), limits, handler, open_count), asio::detached);
  }
}

HttpResponseMessage text_response(const HttpRequestMessage& req, unsigned status, std::string_view body,
                                  std::string_view content_type) {
  HttpResponseMessage res(static_cast<http::status>(status), req.version());
  res.set(http::field::content_type, content_type);
  res.body() = std::string(body);
  res.keep_alive(req.keep_alive());
  return res;
}

HttpResponseMessage empty_response(const HttpRequestMessage& req, unsigned status) {
  HttpResponseMessage res(static_cast<http::status>(status), req.version());
  res.keep_alive(req.keep_alive());
  return res;
}

namespace {

// The header of `res` as an answer without a body, stating `length` as its Content-Length.
http::response<http::empty_body> header_only(const HttpResponseMessage& res, std::uint64_t length) {
  http::response<http::empty_body> head(res.base());
  head.content_length(length);
  return head;
}

}  // namespace

asio::awaitable<bool> write_response(beast::tcp_stream& stream, const HttpRequestMessage& req,
                                     HttpResponseMessage res, const HttpServerLimits& limits) {
  res.prepare_payload();
  stream.expires_after(limits.write_timeout);
  error_code ec;
  if (req.method() == http::verb::head) {
    auto head = header_only(res, res.body().size());
    http::response_serializer<http::empty_body> sr(head);
    std::tie(ec, std::ignore) = co_await http::async_write_header(stream, sr, use_nothrow);
  } else {
    std::tie(ec, std::ignore) = co_await http::async_write(stream, res, use_nothrow);
  }
  stream.expires_never();
  co_return !ec;
}

asio::awaitable<bool> write_streamed(beast::tcp_stream& stream, const HttpRequestMessage& req,
                                     HttpResponseMessage res, const ReadAt& read, std::uint64_t offset,
                                     std::uint64_t length, const HttpServerLimits& limits) {
  auto head = header_only(res, length);
  http::response_serializer<http::empty_body> sr(head);
  stream.expires_after(limits.write_timeout);
  auto [ec, n] = co_await http::async_write_header(stream, sr, use_nothrow);
  (void)n;
  if (ec) co_return false;
  if (req.method() == http::verb::head) {
    stream.expires_never();
    co_return true;
  }
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(length, kFileChunk)));
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk.size()));
    auto got = read(offset, chunk.data(), want);
    if (!got || *got == 0) co_return false;  // the file shrank or failed under us
    stream.expires_after(limits.write_timeout);
    auto [wec, written] = co_await asio::async_write(stream, asio::buffer(chunk.data(), *got), use_nothrow);
    (void)written;
    if (wec) co_return false;
    offset += *got;
    length -= *got;
  }
  stream.expires_never();
  co_return true;
}

bool is_cors_preflight(const HttpRequestMessage& req) {
  return req.method() == http::verb::options && req.find("Access-Control-Request-Method") != req.end();
}

HttpResponseMessage cors_preflight_response(const HttpRequestMessage& req) {
  HttpResponseMessage res = empty_response(req, 200);
  res.set(http::field::access_control_allow_origin, "*");
  res.set(http::field::access_control_allow_methods, "*");
  res.set(http::field::access_control_allow_headers, "*");
  res.set(http::field::vary, "origin, access-control-request-method, access-control-request-headers");
  return res;
}

void allow_any_origin(HttpResponseMessage& res) {
  res.set(http::field::access_control_allow_origin, "*");
}

std::string_view target_path(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::optional<std::string> percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex(text[i + 1]);
    const int lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace quorvane::net
