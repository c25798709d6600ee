/*
 * Opens a WebSocket connection in stages (resolve, connect, TLS where the address asks for it,
 * upgrade) and then turns incoming frames into queued events. The Link holds the socket and the
 * queue: its read_loop fills the queue, and the Front handed to the caller drains it. Two timers
 * that never expire serve as signals between them: cancelling one wakes whoever waits on it, and
 * the waiter then checks the queue again. There is no lock, so the queue and flags rely on
 * everything running on the one strand.
 */
#include "eventsub/ws_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>

#include "eventsub/ws_url.hpp"

namespace quorvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Errors come back as values instead of exceptions. The signal timers need this, because their
// normal wake-up is a cancelled wait, which would otherwise throw out of the waiting loops.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// Frames queued while the session is busy elsewhere (it reads nothing while it subscribes); past this the
// reader waits, so a flooding peer costs at most this many capped messages.
constexpr std::size_t kQueueCap = 16;

bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// Endings reported as `ended` rather than `failed`. A truncated TLS stream is among them: the peer
// dropped the connection without the TLS closing message.
bool is_stream_end(const boost::system::error_code& ec) {
  return ec == asio::error::eof || ec == beast::http::error::end_of_stream ||
         ec == ssl::error::stream_truncated || ec == asio::error::connection_aborted;
}

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<ssl::stream<beast::tcp_stream>>;

// The connection itself, owned jointly by its front (below) and by its reader while a read is pending.
template <class Ws>
class Link : public std::enable_shared_from_this<Link<Ws>> {
 public:
  // Plain.
  explicit Link(const asio::any_io_executor& ex) requires std::is_same_v<Ws, PlainWs>
      : ws(ex),
        ready(ex, asio::steady_timer::time_point::max()),
        space(ex, asio::steady_timer::time_point::max()) {}
  // TLS: the context is made first and outlives the stream.
  Link(const asio::any_io_executor& ex,
       std::unique_ptr<ssl::context> context) requires std::is_same_v<Ws, TlsWs>
      : tls(std::move(context)),
        ws(ex, *tls),
        ready(ex, asio::steady_timer::time_point::max()),
        space(ex, asio::steady_timer::time_point::max()) {}

  // Must stay declared before `ws`: members are built in this order and destroyed in reverse, and
  // the stream refers to the context. Null on a plain link.
  std::unique_ptr<ssl::context> tls;
  Ws ws;
  std::deque<WsEvent> queue;
  bool finished = false;  // the reader queued its last event
  // Set by close() and shutdown(). It turns a repeated close() into a no-op and keeps the reader
  // from waiting for queue space.
  bool closing = false;
  asio::steady_timer ready;  // cancelled when an event is queued
  asio::steady_timer space;  // cancelled when an event is taken

  // Cancelling wakes only waits already pending. No wake-up is lost, since wait_event looks at the
  // queue before it waits.
  void push(WsEvent event) {
    queue.push_back(std::move(event));
    ready.cancel();
  }

  // Closes the socket; a pending read then ends and the reader lets go.
  void shutdown() {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).close();
    closing = true;
    // A reader parked on a full queue has no read for the closed socket to end. This wakes it; it
    // sees `closing`, tries to read, gets the error and finishes.
    space.cancel();
  }

  // Static, with the link passed by value, so the coroutine's own frame keeps the link alive until
  // the loop ends, even after the Front is gone.
  static asio::awaitable<void> read_loop(std::shared_ptr<Link> self) {
    // Beast answers pings itself; the session only learns that something arrived.
    self->ws.control_callback([raw = self.get()](websocket::frame_type kind, beast::string_view payload) {
      // This callback cannot wait for space, so pings and pongs are dropped once 32 events are
      // queued, twice the 16 at which the reader pauses. Close frames are skipped because the read
      // itself then fails with `closed`, which queues the event. The captured pointer is raw
      // because a shared_ptr stored inside `ws` would make the link own itself.
      if (kind == websocket::frame_type::close || raw->queue.size() >= 2 * kQueueCap) return;
      raw->push({kind == websocket::frame_type::ping ? WsEvent::Kind::ping : WsEvent::Kind::pong,
                 std::string(payload)});
    });
    beast::flat_buffer buffer;
    for (;;) {
      while (self->queue.size() >= kQueueCap && !self->closing) co_await self->space.async_wait(kTuple);
      auto [ec, size] = co_await self->ws.async_read(buffer, kTuple);
      (void)size;
      // Each way out of the loop queues exactly one final event, even when the queue is full. A
      // message over the cap lands in `failed`.
      if (ec) {
        if (ec == websocket::error::closed)
          self->push({WsEvent::Kind::closed_by_peer, {}});
        else if (is_stream_end(ec))
          self->push({WsEvent::Kind::ended, {}});
        else
          self->push({WsEvent::Kind::failed, ec.message()});
        break;
      }
      self->push({self->ws.got_text() ? WsEvent::Kind::text : WsEvent::Kind::binary,
                  beast::buffers_to_string(buffer.data())});
      // async_read appends to the buffer, so without this the next message would begin with the
      // text of this one.
      buffer.consume(buffer.size());
    }
    // Events still queued remain readable after this; the flag only stops wait_event from waiting
    // for more.
    self->finished = true;
    self->ready.cancel();
    self->ws.control_callback();
  }
};

// What the session holds. Dropping it shuts the socket down on the connection's strand, so a reader never
// keeps a connection nobody uses.
template <class Ws>
class Front final : public WsConnection {
 public:
  Front(asio::any_io_executor ex, std::shared_ptr<Link<Ws>> link)
      : ex_(std::move(ex)), link_(std::move(link)) {}
  // The last reference may be dropped on another thread, so the shutdown is dispatched to the
  // strand. The link moves into the handler and thus lives until the shutdown has run.
  ~Front() override {
    asio::dispatch(ex_, [link = std::move(link_)] { link->shutdown(); });
  }

  asio::awaitable<void> wait_event() override {
    // A copy of its own, so the link survives the wait even if the Front is destroyed meanwhile.
    std::shared_ptr<Link<Ws>> link = link_;
    while (link->queue.empty() && !link->finished) co_await link->ready.async_wait(kTuple);
  }
  bool has_event() const override { return !link_->queue.empty(); }
  WsEvent take_event() override {
    if (link_->queue.empty()) return {WsEvent::Kind::ended, {}};
    WsEvent event = std::move(link_->queue.front());
    link_->queue.pop_front();
    // Wakes a reader held back by a full queue: going from 16 events to 15 lets it read again.
    link_->space.cancel();
    return event;
  }

  asio::awaitable<void> close(std::chrono::milliseconds deadline) override {
    std::shared_ptr<Link<Ws>> link = link_;
    if (link->closing) co_return;
    // Set before the first suspension, so a second close() started meanwhile returns at once.
    link->closing = true;
    link->space.cancel();
    // Once the reader has finished, the stream has ended or failed, so no close frame is sent and
    // only the socket is shut.
    if (!link->finished) {
      beast::get_lowest_layer(link->ws).expires_after(deadline);
      auto [ec] = co_await link->ws.async_close(websocket::close_code::normal, kTuple);
      (void)ec;
    }
    link->shutdown();
  }

 private:
  asio::any_io_executor ex_;
  std::shared_ptr<Link<Ws>> link_;
};

// Reports failure through `ec`, which the caller must check before using the context. The verify
// mode is set only if the certificates loaded, so the first error is kept.
std::unique_ptr<ssl::context> client_tls_context(const WsConnectOptions& options,
                                                 boost::system::error_code& ec) {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  // Leaves TLS 1.2 and later.
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  if (options.ca_file)
    context->load_verify_file(*options.ca_file, ec);
  else
    context->set_default_verify_paths(ec);
  if (!ec) context->set_verify_mode(ssl::verify_peer, ec);
  return context;
}

template <class Ws>
asio::awaitable<Result<std::shared_ptr<WsConnection>>> open_link(std::shared_ptr<Link<Ws>> link, WsUrl url,
                                                                 WsConnectOptions options) {
  asio::any_io_executor ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  auto [resolve_ec, endpoints] = co_await resolver.async_resolve(url.host, std::to_string(url.port), kTuple);
  if (resolve_ec) co_return fail(resolve_ec.message());

  auto& tcp_layer = beast::get_lowest_layer(link->ws);
  // Set once for both the TCP connect and the TLS handshake: of 15 seconds, a connect that takes
  // 10 leaves 5 for the handshake.
  tcp_layer.expires_after(options.deadline);
  auto [connect_ec, endpoint] = co_await tcp_layer.async_connect(endpoints, kTuple);
  (void)endpoint;
  if (connect_ec) co_return fail(connect_ec.message());

  if constexpr (std::is_same_v<Ws, TlsWs>) {
    auto& tls_stream = link->ws.next_layer();
    // SNI names hosts only; an address literal is still checked against the certificate's IP entries.
    if (!is_ip_literal(url.host) && !SSL_set_tlsext_host_name(tls_stream.native_handle(), url.host.c_str()))
      co_return fail("could not set the TLS server name");
    // Has to precede the handshake, during which the certificate is checked. Peer verification
    // alone covers the chain; this ties the certificate to the requested host.
    tls_stream.set_verify_callback(ssl::host_name_verification(url.host));
    auto [tls_ec] = co_await tls_stream.async_handshake(ssl::stream_base::client, kTuple);
    if (tls_ec) co_return fail(tls_ec.message());
  }

  // From here the WebSocket layer keeps its own time: the handshake within the deadline, then no idle limit
  // (the session watches the keepalive itself).
  tcp_layer.expires_never();
  websocket::stream_base::timeout timeouts =
      websocket::stream_base::timeout::suggested(beast::role_type::client);
  timeouts.handshake_timeout = options.deadline;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  link->ws.set_option(timeouts);
  link->ws.read_message_max(kWsMessageCap);
  // The Host header names the port only when it is not the scheme's default, and an IPv6 literal
  // gets its brackets back: host "::1" with port 8080 becomes "[::1]:8080".
  const bool default_port = url.port == (url.secure ? 443 : 80);
  std::string host_header = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  if (!default_port) host_header += ":" + std::to_string(url.port);
  auto [ws_ec] = co_await link->ws.async_handshake(host_header, url.target, kTuple);
  if (ws_ec) co_return fail(ws_ec.message());

  // Started only after the upgrade succeeded, so a failed open leaves no reader behind. The reader
  // takes its copy of the link before the next line moves the original into the Front.
  asio::co_spawn(ex, Link<Ws>::read_loop(link), asio::detached);
  co_return std::shared_ptr<WsConnection>(std::make_shared<Front<Ws>>(ex, std::move(link)));
}

}  // namespace

asio::awaitable<Result<std::shared_ptr<WsConnection>>> open_ws_connection(std::string url_text,
                                                                          WsConnectOptions options) {
  auto url = parse_ws_url(url_text);
  if (!url.ok()) co_return std::move(url).take_error();
  asio::any_io_executor ex = co_await asio::this_coro::executor;
  if (!url->secure)
    co_return co_await open_link(std::make_shared<Link<PlainWs>>(ex), std::move(*url), options);

  boost::system::error_code ec;
  // Checked before a stream is built on the context, so a bad certificate file fails the open
  // before any network traffic.
  auto context = client_tls_context(options, ec);
  if (ec) co_return fail(ec.message());
  co_return co_await open_link(std::make_shared<Link<TlsWs>>(ex, std::move(context)), std::move(*url),
                               options);
}

}  // namespace quorvane
