// The one Beast translation unit of the loopback HTTP server.

#include "control/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <exception>
#include <memory>

#include "runtime/runtime.hpp"

namespace quorvane::httpd {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Makes an awaited operation return its error code as a value instead of throwing it, so the loops
// below can decide what each error means.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Copies method, target and headers into strings of their own, since the parsed message gives out
// views into itself. A repeated header name stays as separate entries.
Request to_request(http::request<http::string_body>&& in) {
  Request out;
  out.method = std::string(in.method_string());
  out.target = std::string(in.target());
  for (const auto& field : in) {
    out.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  out.body = std::move(in.body());
  return out;
}

http::response<http::string_body> to_response(Reply&& reply, unsigned version, bool keep_alive) {
  http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
  // `insert` keeps repeated names, where `set` would replace the earlier one.
  for (auto& field : reply.headers) res.insert(field.name, field.value);
  res.body() = std::move(reply.body);
  res.keep_alive(keep_alive);
  // Comes after the body is in place, because it derives the Content-Length from it.
  res.prepare_payload();
  return res;
}

// The server's own refusal of a request it could not read; the connection is closed after it.
std::optional<Reply> refusal_for(const beast::error_code& ec) {
  // Both limit errors belong to the category tested below, so they must be picked out first or
  // they would turn into a plain 400.
  if (ec == http::error::body_limit) return Reply::text(413, "Request body too large");
  if (ec == http::error::header_limit) return Reply::text(431, "Request header fields too large");
  const beast::error_code http_family = http::error::end_of_stream;
  if (ec.category() == http_family.category() && ec != http::error::end_of_stream &&
      ec != http::error::partial_message) {
    return Reply::text(400, "Bad request");
  }
  return std::nullopt;  // the peer went away or stayed silent: nothing to answer
}

// Socket, limits and handler are taken by value, because this task runs on its own after the
// accept loop has moved on.
asio::awaitable<void> serve_connection(tcp::socket socket, Limits limits,
                                       std::shared_ptr<const Handler> handler) {
  beast::tcp_stream stream(std::move(socket));
  // Lives across requests: bytes read beyond the end of one request are the start of the next.
  beast::flat_buffer buffer;
  for (;;) {
    // A parser reads a single message, so each round needs a new one with its limits set again.
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
    parser.body_limit(limits.body_bytes);
    stream.expires_after(limits.idle);
    auto [read_ec, read_n] = co_await http::async_read(stream, buffer, parser, kTuple);
    (void)read_n;
    Reply reply;
    // Used when no request could be read: the refusal goes out as HTTP/1.1 and the connection
    // closes after it.
    unsigned version = 11;
    bool keep_alive = false;
    if (read_ec) {
      auto refusal = refusal_for(read_ec);
      if (!refusal) break;
      reply = std::move(*refusal);
    } else {
      auto request = parser.release();
      version = request.version();
      keep_alive = request.keep_alive();
      try {
        // The converted request is a temporary that lives until the awaited task ends, so the
        // handler's task can refer to it until then.
        reply = co_await (*handler)(to_request(std::move(request)));
      } catch (const std::exception&) {
        // Only prepares the reply, since `co_await` is not allowed inside a catch block; the write
        // below sends it.
        reply = Reply::text(500, "Internal server error");
        keep_alive = false;
      }
    }
    // Set anew, or the time the handler took would count against the deadline that was set for the
    // read.
    stream.expires_after(limits.idle);
    auto response = to_response(std::move(reply), version, keep_alive);
    auto [write_ec, write_n] = co_await http::async_write(stream, response, kTuple);
    (void)write_n;
    if (write_ec || !keep_alive) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// Errors of one accept that leave the listener usable: the connection went away before it was taken, or the
// process ran out of descriptors or memory for a moment.
bool accept_error_passes(const beast::error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_reset || ec == asio::error::interrupted ||
         ec == asio::error::try_again;
}

}  // namespace

asio::awaitable<Status> serve(Runtime& runtime, std::string address, std::uint16_t port, Limits limits,
                              Handler handler, std::function<void(std::uint16_t)> on_listening) {
  const std::string where = address + ":" + std::to_string(port);
  beast::error_code ec;
  // Takes a numeric address only; a host name such as `localhost` fails here.
  const auto ip = asio::ip::make_address(address, ec);
  if (ec) co_return fail("bind " + where + ": " + ec.message());
  tcp::acceptor acceptor(co_await asio::this_coro::executor);
  const tcp::endpoint endpoint(ip, port);
  // Each step runs only if the one before left `ec` clear, so the first failure is the one
  // reported.
  if (acceptor.open(endpoint.protocol(), ec); !ec)
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) co_return fail("bind " + where + ": " + ec.message());
  // Asks the socket for its port, because with `port` 0 the system picks one.
  if (on_listening) on_listening(acceptor.local_endpoint().port());

  // Shared, so connections still open keep the handler alive after this function has returned with
  // an error.
  auto shared_handler = std::make_shared<const Handler>(std::move(handler));
  for (;;) {
    auto [accept_ec, socket] = co_await acceptor.async_accept(runtime.executor(), kTuple);
    if (accept_ec) {
      if (!accept_error_passes(accept_ec)) co_return fail("serve: " + accept_ec.message());
      // Without the pause, a lack of descriptors would make this loop spin, as the waiting
      // connection fails again at once.
      co_await sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    runtime.spawn(serve_connection(std::move(socket), limits, shared_handler));
  }
}

}  // namespace quorvane::httpd
