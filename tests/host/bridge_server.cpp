/*
 * Serves HTTP through coroutines on one io_context. An accept loop starts one coroutine per
 * connection; that coroutine reads requests in turn, checks each with refusal, and either answers
 * it or hands its socket over to an endless event stream. The coroutines share Impl and hold it by
 * shared pointer, so it lives until the last of them ends, even after the BridgeServer is gone.
 * publish posts its work to the same io_context, which is why the list of streams needs no lock
 * while a single thread runs it.
 */
#include "host/bridge_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <list>

#include "shell/event_batch.hpp"

namespace quorvane::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Errors arrive as the first tuple element instead of being thrown, so a closed connection or a
// cancelled timer is an ordinary result to test.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kTokenHeader = "X-Quorvane-Test-Token";
constexpr std::string_view kTokenCookie = "quorvane_test_token";
constexpr std::size_t kBodyLimit = 8 * 1024 * 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Finds the first cookie with this name: in "a=1; b=x=y", b gives "x=y", because a pair is split
// at its first "=" only. The result points into header, which must outlive it.
std::optional<std::string_view> cookie(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    std::string_view pair = trim(header.substr(0, semi));
    // Without the npos case the loop would never end: npos + 1 wraps to 0, and substr(0) is the
    // whole header again.
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

// One open event stream; only the network thread touches it.
struct Stream {
  explicit Stream(asio::any_io_executor ex) : wake(ex) {}
  shell::EventBatcher events;
  asio::steady_timer wake;
};

using Request = http::request<http::string_body>;

}  // namespace

// The coroutines call shared_from_this, so an Impl must already be owned by a shared_ptr when they
// start; that is why the outer constructor spawns the loop, not this one.
struct BridgeServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io, std::string token, Handler handler)
      : io(io), acceptor(io), token(std::move(token)), handler(std::move(handler)) {}

  asio::io_context& io;
  tcp::acceptor acceptor;
  const std::string token;
  std::string origin;
  const Handler handler;
  std::list<std::shared_ptr<Stream>> streams;

  // Why a request is refused, or nothing when it may pass.
  std::optional<std::string_view> refusal(const Request& req) const {
    auto sent_origin = req[http::field::origin];
    // Checked before the token, so a foreign origin is refused even with the right token. A
    // request without the header reads as empty and goes on.
    if (!sent_origin.empty() && sent_origin != origin) return "foreign origin";
    if (req[kTokenHeader] == token) return std::nullopt;
    // Comparing optionals keeps a missing cookie unequal to any token.
    if (cookie(req[http::field::cookie], kTokenCookie) == std::optional<std::string_view>(token))
      return std::nullopt;
    return "missing or wrong token";
  }

  asio::awaitable<void> accept_loop() {
    auto self = shared_from_this();
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kAwait);
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      // One failed accept does not end the loop; only closing the acceptor does.
      if (ec) continue;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    auto self = shared_from_this();
    // Lives as long as the connection, because a read may already take in bytes of the next
    // request.
    boost::beast::flat_buffer buffer;
    for (;;) {
      // A parser reads one message only, so each request needs a new one.
      http::request_parser<http::string_body> parser;
      parser.body_limit(kBodyLimit);
      auto [read_error, n] = co_await http::async_read(socket, buffer, parser, kAwait);
      // A closed connection, a malformed request and a body over the limit all end here, without
      // an answer.
      if (read_error) co_return;
      Request req = parser.release();

      HostResponse answer;
      if (auto why = refusal(req)) {
        answer = {403, "text/plain; charset=utf-8", std::string(*why)};
      } else {
        std::string target(req.target());
        // "/a?b=1" gives path "/a" and query "b=1"; only the first "?" splits.
        auto mark = target.find('?');
        HostRequest request{std::string(req.method_string()), target.substr(0, mark),
                            mark == std::string::npos ? std::string() : target.substr(mark + 1), req.body()};
        if (request.method == "GET" && request.path == "/__bridge/events") {
          // The socket moves away, so this connection cannot return to reading requests.
          co_await stream_events(std::move(socket), req.version());
          co_return;
        }
        try {
          answer = co_await handler(std::move(request));
        } catch (const std::exception& e) {
          answer = {500, "text/plain; charset=utf-8", e.what()};
        }
      }

      http::response<http::string_body> res{static_cast<http::status>(answer.status), req.version()};
      res.set(http::field::content_type, answer.content_type);
      res.set(http::field::cache_control, "no-store");
      res.keep_alive(req.keep_alive());
      res.body() = std::move(answer.body);
      // Sets the content length from the body, so it must follow the body's assignment.
      res.prepare_payload();
      auto [write_error, m] = co_await http::async_write(socket, res, kAwait);
      if (write_error || !res.keep_alive()) co_return;
    }
  }

  asio::awaitable<void> stream_events(tcp::socket socket, unsigned version) {
    http::response<http::empty_body> res{http::status::ok, version};
    res.set(http::field::content_type, "text/event-stream");
    res.set(http::field::cache_control, "no-store");
    res.chunked(true);
    // Only the header goes out through the serializer; the chunks are then written by hand as
    // batches come up.
    http::response_serializer<http::empty_body> head(res);
    if (auto [ec, n] = co_await http::async_write_header(socket, head, kAwait); ec) co_return;

    auto stream = std::make_shared<Stream>(io.get_executor());
    // Registered only once the header is sent; events published earlier do not reach this stream.
    streams.push_back(stream);
    for (;;) {
      using Clock = shell::EventBatcher::Clock;
      if (auto batch = stream->events.start(Clock::now())) {
        // The batch is JSON text without line breaks: one "data:" field.
        std::string message = "data: " + batch->json + "\n\n";
        auto [ec, n] = co_await asio::async_write(socket, http::make_chunk(asio::buffer(message)), kAwait);
        if (ec) {
          // Otherwise publish would go on filling a stream that nobody reads.
          streams.remove(stream);
          co_return;
        }
        if (auto next = stream->events.finish(Clock::now())) {
          // Events that arrive during this pause gather in the batcher and leave together on the
          // next round.
          stream->wake.expires_at(*next);
          (void)co_await stream->wake.async_wait(kAwait);
        }
        continue;
      }
      // The timer never runs out by itself. No wake-up is lost, because publish's posted work
      // cannot run between the empty start above and this wait: both belong to the same thread.
      stream->wake.expires_at(asio::steady_timer::time_point::max());
      (void)co_await stream->wake.async_wait(kAwait);  // cancelled by publish
    }
  }
};

BridgeServer::BridgeServer(asio::io_context& io, std::string token, Handler handler)
    : impl_(std::make_shared<Impl>(io, std::move(token), std::move(handler))) {
  tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(local.protocol());
  impl_->acceptor.bind(local);
  impl_->acceptor.listen();
  // Port 0 lets the system choose, so the origin is known only after bind.
  impl_->origin = "http://127.0.0.1:" + std::to_string(port());
  asio::co_spawn(io, impl_->accept_loop(), asio::detached);
}

BridgeServer::~BridgeServer() {
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
}

std::uint16_t BridgeServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

void BridgeServer::publish(std::string_view event, std::string payload_json) {
  // Copies the event name, since the caller's view may be gone when the posted work runs, and
  // holds impl for the same reason.
  asio::post(impl_->io, [impl = impl_, event = std::string(event), payload = std::move(payload_json)] {
    for (const auto& stream : impl->streams) {
      // Only the event that finds the stream idle wakes it; the rest wait for its next batch.
      if (stream->events.push(event, payload)) stream->wake.cancel();
    }
  });
}

}  // namespace quorvane::testing
