#include "chat/irc_transport.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <variant>

namespace quorvane {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// What a wait ended by the stop signal answers. The chat task leaves the status alone once its stop is
// raised, so nobody is shown this.
constexpr const char* kStopped = "the bot session was stopped";

// The end of the stream: a TLS close, or a TCP close without one. An IRC line is only handled once its line
// end has arrived, so a cut-off stream can lose nothing but an unfinished line.
bool is_end_of_stream(const error_code& ec) {
  return ec == asio::error::eof || ec == ssl::error::stream_truncated;
}

class TlsIrcStream final : public IrcStream {
 public:
  // The parts a read in flight touches live in Shared, which its completion keeps alive: a stream destroyed
  // while reading leaves the read to finish (cancelled) on its own.
  struct Shared {
    Shared(asio::any_io_executor ex, ssl::context context)
        : context(std::move(context)), stream(ex, this->context), wake(ex) {
      wake.expires_at(asio::steady_timer::time_point::max());
    }
    ssl::context context;
    ssl::stream<tcp::socket> stream;
    asio::steady_timer wake;  // cancelled when a read finishes
    IrcLineBuffer lines;
    bool reading = false;
    std::optional<ReadOutcome> outcome;
  };

  TlsIrcStream(std::shared_ptr<Shared> shared, StopWatcher stop)
      : shared_(std::move(shared)), stop_(std::move(stop)) {}

  ~TlsIrcStream() override {
    error_code ignored;
    shared_->stream.lowest_layer().close(ignored);
    shared_->wake.cancel();
  }

  IrcLineBuffer& lines() override { return shared_->lines; }

  void start_read() override {
    Shared& s = *shared_;
    if (s.reading || s.outcome) return;
    auto space = s.lines.free_space();
    if (!space) {
      s.outcome = ReadOutcome{ReadOutcome::Kind::error, space.error()};
      return;
    }
    s.reading = true;
    s.stream.async_read_some(asio::buffer(space->data(), space->size()),
                             [shared = shared_](const error_code& ec, std::size_t n) {
                               shared->reading = false;
                               if (ec == asio::error::operation_aborted) return;
                               if (!ec) {
                                 shared->lines.commit(n);
                                 shared->outcome = ReadOutcome{};
                               } else if (is_end_of_stream(ec)) {
                                 shared->outcome = ReadOutcome{ReadOutcome::Kind::end, {}};
                               } else {
                                 shared->outcome = ReadOutcome{ReadOutcome::Kind::error, ec.message()};
                               }
                               shared->wake.cancel();
                             });
  }

  std::optional<ReadOutcome> take_read() override {
    std::optional<ReadOutcome> out;
    out.swap(shared_->outcome);
    return out;
  }

  // One wait: it ends when the read finishes, or when the wait itself is cancelled (it lost a race); the
  // caller tests again either way.
  asio::awaitable<void> read_finished() override {
    std::shared_ptr<Shared> s = shared_;
    if (s->outcome || !s->reading) co_return;
    s->wake.expires_at(asio::steady_timer::time_point::max());
    (void)co_await s->wake.async_wait(kAwait);
  }

  // No deadline of its own (an established session has none), but the stop signal cancels it: the write
  // gives up its part of the stream, which is then only fit to be closed.
  asio::awaitable<Status> write(std::string bytes) override {
    std::shared_ptr<Shared> s = shared_;
    auto done = co_await (asio::async_write(s->stream, asio::buffer(bytes), kAwait) || stop_.wait_raised());
    if (done.index() == 1) co_return fail(kStopped);
    auto [ec, n] = std::get<0>(done);
    if (ec) co_return fail(ec.message());
    if (n != bytes.size()) co_return fail("failed to write whole buffer");
    co_return Status{};
  }

 private:
  std::shared_ptr<Shared> shared_;
  StopWatcher stop_;
};

bool is_ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

}  // namespace

asio::awaitable<Result<std::unique_ptr<IrcStream>>> open_irc_stream(const IrcEndpoint& endpoint,
                                                                    const StopWatcher& stop) {
  if (stop.is_raised()) co_return fail(kStopped);
  auto ex = co_await asio::this_coro::executor;

  tcp::resolver resolver(ex);
  auto [resolve_ec, addresses] =
      co_await resolver.async_resolve(endpoint.host, std::to_string(endpoint.port), kAwait);
  if (resolve_ec) co_return fail("IRC connect failed: " + resolve_ec.message());
  if (addresses.empty()) co_return fail("IRC connect failed: could not resolve to any address");

  ssl::context context(ssl::context::tls_client);
  {
    error_code ec;
    if (endpoint.ca_file)
      context.load_verify_file(*endpoint.ca_file, ec);
    else
      context.set_default_verify_paths(ec);
    if (!ec) context.set_verify_mode(ssl::verify_peer, ec);
    if (ec) co_return fail("TLS init failed: " + ec.message());
  }

  auto shared = std::make_shared<TlsIrcStream::Shared>(ex, std::move(context));
  ssl::stream<tcp::socket>& stream = shared->stream;

  // The stop signal ends a connect that no address answers (no time limit here but the system's).
  auto tcp_done =
      co_await (asio::async_connect(stream.lowest_layer(), addresses, kAwait) || stop.wait_raised());
  if (tcp_done.index() == 1) co_return fail(kStopped);
  auto [connect_ec, connected] = std::get<0>(tcp_done);
  (void)connected;
  if (connect_ec) co_return fail("IRC connect failed: " + connect_ec.message());
  {
    error_code ignored;
    stream.lowest_layer().set_option(tcp::no_delay(true), ignored);
  }

  {
    error_code ec;
    // SNI names a host, never an address.
    if (!is_ip_literal(endpoint.host) &&
        !SSL_set_tlsext_host_name(stream.native_handle(), endpoint.host.c_str()))
      ec = error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
    if (!ec) stream.set_verify_callback(ssl::host_name_verification(endpoint.host), ec);
    if (ec) co_return fail("TLS init failed: " + ec.message());
  }

  // A server that takes the connection but never answers the handshake meets the deadline; the stop signal
  // ends the wait sooner.
  asio::steady_timer deadline(ex);
  deadline.expires_after(endpoint.tls_handshake_deadline);
  auto shaken = co_await (stream.async_handshake(ssl::stream_base::client, kAwait) || stop.wait_raised() ||
                          deadline.async_wait(kAwait));
  if (shaken.index() == 1) co_return fail(kStopped);
  if (shaken.index() == 2)
    co_return fail("TLS handshake failed: " + asio::error::make_error_code(asio::error::timed_out).message());
  auto [handshake_ec] = std::get<0>(shaken);
  if (handshake_ec) co_return fail("TLS handshake failed: " + handshake_ec.message());

  co_return std::unique_ptr<IrcStream>(std::make_unique<TlsIrcStream>(std::move(shared), stop));
}

}  // namespace quorvane
