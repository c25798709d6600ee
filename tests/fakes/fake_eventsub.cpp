/*
 * Runs a WebSocket server on its own thread while the test drives it from another. accept_loop
 * starts one serve coroutine per socket, which does the handshakes, gives the connection the next
 * index, sends the scripted first texts and starts the read loop. Sends from the test are posted
 * to the server's thread and queued on the connection. What the client does comes back through
 * Record under the mutex, with changed waking the waiting calls. The static functions only build
 * message texts and need no running server.
 */
#include "fakes/fake_eventsub.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fakes/fake_http_server.hpp"
#include "util/json_write.hpp"

namespace quorvane::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Makes an await return its error code as the first tuple element instead of throwing, so a client
// that disconnects ends a coroutine by a plain return.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

enum class OutKind { text, binary, ping, pong, close, drop };

struct Out {
  OutKind kind;
  std::string data;
};

// What the test may see of one connection; guarded by the server's mutex.
struct Record {
  std::string target;
  bool ended = false;
  bool client_close = false;
  std::vector<std::string> pongs;
};

class ConnBase {
 public:
  virtual ~ConnBase() = default;
  virtual void push(Out out) = 0;  // on the server's thread
};

}  // namespace

struct FakeEventSub::Impl {
  explicit Impl(Options o) : options(o), acceptor(io), tls_context(ssl::context::tls_server) {}

  Options options;
  asio::io_context io;
  tcp::acceptor acceptor;
  ssl::context tls_context;
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  OnConnect on_connect;                          // guarded by mutex
  std::vector<Record> records;                   // guarded by mutex
  std::vector<std::shared_ptr<ConnBase>> conns;  // server thread only

  // Wakes the waiters after the lock is released, so they can take it at once. The record must
  // exist already, since at() throws on an unknown index.
  void note(std::size_t index, const std::function<void(Record&)>& change) {
    {
      std::lock_guard lock(mutex);
      change(records.at(index));
    }
    changed.notify_all();
  }
};

namespace {

// Runs on the server's thread, so the queue and flags need no lock. Pending operations hold a
// shared_ptr to the object, which keeps it alive until they finish.
template <class Ws>
class Conn final : public ConnBase, public std::enable_shared_from_this<Conn<Ws>> {
 public:
  template <class... Args>
  Conn(FakeEventSub::Impl& server, Args&&... args) : server_(server), ws_(std::forward<Args>(args)...) {}

  Ws& ws() { return ws_; }
  void set_index(std::size_t index) { index_ = index; }

  // Starts a write only when none is running, because Beast allows one outstanding write per
  // stream. Of three texts pushed in a row, the first goes out at once and each completion starts
  // the next.
  void push(Out out) override {
    queue_.push_back(std::move(out));
    if (!writing_) write_next();
  }

  void start_reading() {
    // Pongs do not come out of async_read as messages; Beast hands them to this callback while a
    // read is in progress. Capturing plain this is enough, because the read loop holds the object.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong)
        server_.note(index_, [&](Record& r) { r.pongs.emplace_back(payload); });
    });
    asio::co_spawn(ws_.get_executor(), read_loop(this->shared_from_this()), asio::detached);
  }

 private:
  // Throws the client's messages away, but a read has to stay pending all the time: Beast handles
  // incoming pings, pongs and close frames only from within it.
  static asio::awaitable<void> read_loop(std::shared_ptr<Conn> self) {
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await self->ws_.async_read(buffer, kTuple);
      (void)n;
      buffer.consume(buffer.size());
      if (ec) {
        // A close frame from the client gives error::closed and sets both flags; a lost TCP
        // connection gives another error and sets ended alone.
        const bool closed = ec == websocket::error::closed;
        self->server_.note(self->index_, [&](Record& r) {
          r.client_close = r.client_close || closed;
          r.ended = true;
        });
        co_return;
      }
    }
  }

  // Except after a drop, the completion handler calls back here, even on an error, so the queue
  // drains on a dead connection too. An empty queue clears writing_, which lets the next push
  // start again.
  void write_next() {
    if (queue_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    // The buffer given to async_write does not own its bytes, so the item has to stay in a member
    // until the write completes.
    current_ = std::move(queue_.front());
    queue_.pop_front();
    auto self = this->shared_from_this();
    auto done = [self](boost::system::error_code, std::size_t = 0) { self->write_next(); };
    auto done0 = [self](boost::system::error_code) { self->write_next(); };
    switch (current_.kind) {
      case OutKind::text:
      case OutKind::binary:
        ws_.text(current_.kind == OutKind::text);
        ws_.async_write(asio::buffer(current_.data), done);
        break;
      case OutKind::ping:
        ws_.async_ping(websocket::ping_data(current_.data.c_str()), done0);
        break;
      case OutKind::pong:
        ws_.async_pong(websocket::ping_data(current_.data.c_str()), done0);
        break;
      case OutKind::close:
        ws_.async_close(websocket::close_code::normal, done0);
        break;
      // Closing makes the pending read fail, so the read loop marks the connection ended without
      // setting client_close. No completion handler follows, so writing_ is cleared here.
      case OutKind::drop: {
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
        writing_ = false;
        break;
      }
    }
  }

  FakeEventSub::Impl& server_;
  Ws ws_;
  std::size_t index_ = 0;
  std::deque<Out> queue_;
  Out current_{OutKind::text, {}};
  bool writing_ = false;
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<ssl::stream<beast::tcp_stream>>;

// A client that fails in the TLS handshake, the upgrade request or the WebSocket handshake gets no
// index and no record, so it does not count as a connection.
template <class Ws>
asio::awaitable<void> serve(FakeEventSub::Impl& server, std::shared_ptr<Conn<Ws>> conn) {
  if constexpr (std::is_same_v<Ws, TlsWs>) {
    auto [ec] = co_await conn->ws().next_layer().async_handshake(ssl::stream_base::server, kTuple);
    if (ec) co_return;
  }
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  auto [read_ec, n] = co_await http::async_read(conn->ws().next_layer(), buffer, request, kTuple);
  (void)n;
  if (read_ec || !websocket::is_upgrade(request)) co_return;
  auto [accept_ec] = co_await conn->ws().async_accept(request, kTuple);
  if (accept_ec) co_return;

  const std::string target(request.target());
  std::size_t index = 0;
  FakeEventSub::OnConnect on_connect;
  {
    // No co_await stands between taking the index and the push to conns, so on this single thread
    // no other connection can slip in, and an index means the same connection in records and
    // conns.
    std::lock_guard lock(server.mutex);
    index = server.records.size();
    server.records.emplace_back();
    server.records.back().target = target;
    on_connect = server.on_connect;
  }
  conn->set_index(index);
  server.conns.push_back(conn);
  // Called on a copy and without the lock, so the handler may use locking methods such as
  // connection_count without a deadlock.
  if (on_connect) {
    for (std::string& text : on_connect(index, target)) conn->push({OutKind::text, std::move(text)});
  }
  // Comes after set_index, since the read loop and the pong callback report under index_.
  conn->start_reading();
  server.changed.notify_all();
}

// Each connection gets its own coroutine, so a client slow in its handshake does not hold up the
// next accept.
asio::awaitable<void> accept_loop(FakeEventSub::Impl& server) {
  for (;;) {
    auto [ec, socket] = co_await server.acceptor.async_accept(kTuple);
    if (ec) co_return;
    if (server.options.tls) {
      auto conn = std::make_shared<Conn<TlsWs>>(server, std::move(socket), server.tls_context);
      asio::co_spawn(server.io, serve<TlsWs>(server, std::move(conn)), asio::detached);
    } else {
      auto conn = std::make_shared<Conn<PlainWs>>(server, std::move(socket));
      asio::co_spawn(server.io, serve<PlainWs>(server, std::move(conn)), asio::detached);
    }
  }
}

std::string envelope(std::string_view type, std::optional<std::string_view> subscription_type,
                     json::Value payload) {
  json::Value metadata = json::Value::object();
  metadata["message_id"] = "m";
  metadata["message_type"] = std::string(type);
  metadata["message_timestamp"] = "2026-01-01T00:00:00Z";
  if (subscription_type) metadata["subscription_type"] = std::string(*subscription_type);
  json::Value out = json::Value::object();
  out["metadata"] = std::move(metadata);
  out["payload"] = std::move(payload);
  return json::write_compact(out);
}

// A given reconnect_url is what turns the status to reconnecting. Missing values are written as
// null, so the keys are present either way: reconnect() yields a null keepalive, welcome() a null
// URL.
json::Value session_payload(std::string_view id, std::optional<std::uint64_t> keepalive,
                            std::optional<std::string_view> reconnect_url) {
  json::Value session = json::Value::object();
  session["id"] = std::string(id);
  session["status"] = reconnect_url ? "reconnecting" : "connected";
  session["keepalive_timeout_seconds"] = keepalive ? json::Value(*keepalive) : json::Value(nullptr);
  session["reconnect_url"] = reconnect_url ? json::Value(std::string(*reconnect_url)) : json::Value(nullptr);
  json::Value payload = json::Value::object();
  payload["session"] = std::move(session);
  return payload;
}

}  // namespace

FakeEventSub::FakeEventSub() : FakeEventSub(Options{}) {}

// Binds to port 0, which lets the system choose a free port, and listens before the thread starts,
// so url() is valid and clients can connect as soon as the constructor returns.
FakeEventSub::FakeEventSub(Options options) : impl_(std::make_shared<Impl>(options)) {
  if (options.tls) {
    const std::filesystem::path certs = std::filesystem::path(fake_test_ca_file()).parent_path();
    impl_->tls_context.use_certificate_chain_file((certs / "localhost.pem").string());
    impl_->tls_context.use_private_key_file((certs / "localhost-key.pem").string(), ssl::context::pem);
  }
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, accept_loop(*impl_), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// The join has to come before conns is touched, since until then the server's thread may still use
// it.
FakeEventSub::~FakeEventSub() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->conns.clear();
}

std::uint16_t FakeEventSub::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string FakeEventSub::url(std::string_view path_and_query) const {
  return std::string(impl_->options.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port()) +
         std::string(path_and_query);
}

void FakeEventSub::on_connect(OnConnect handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->on_connect = std::move(handler);
}

std::size_t FakeEventSub::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records.size();
}

bool FakeEventSub::wait_for_connection(std::size_t index, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, deadline, [&] { return impl_->records.size() > index; });
}

// Throws std::out_of_range for an index not yet recorded, so wait_for_connection should come
// first.
std::string FakeEventSub::target(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records.at(index).target;
}

namespace {
// Moves the work to the server's thread, the one that may touch conns and the streams, and returns
// before anything is sent. An index with no connection is silently ignored. An item posted as soon
// as wait_for_connection returns still finds its connection, because serve fills conns before it
// gives up the thread.
void post_out(FakeEventSub::Impl& impl, std::size_t index, Out out) {
  asio::post(impl.io, [&impl, index, out = std::move(out)]() mutable {
    if (index < impl.conns.size()) impl.conns[index]->push(std::move(out));
  });
}
}  // namespace

void FakeEventSub::send_text(std::size_t index, std::string text) {
  post_out(*impl_, index, {OutKind::text, std::move(text)});
}
void FakeEventSub::send_binary(std::size_t index, std::string data) {
  post_out(*impl_, index, {OutKind::binary, std::move(data)});
}
void FakeEventSub::send_ping(std::size_t index, std::string data) {
  post_out(*impl_, index, {OutKind::ping, std::move(data)});
}
void FakeEventSub::send_pong(std::size_t index, std::string data) {
  post_out(*impl_, index, {OutKind::pong, std::move(data)});
}
void FakeEventSub::send_close(std::size_t index) {
  post_out(*impl_, index, {OutKind::close, {}});
}
void FakeEventSub::drop(std::size_t index) {
  post_out(*impl_, index, {OutKind::drop, {}});
}

// An index not yet recorded counts as not ended, so this can be called before the client connects.
bool FakeEventSub::wait_ended(std::size_t index, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(
      lock, deadline, [&] { return impl_->records.size() > index && impl_->records[index].ended; });
}

bool FakeEventSub::ended(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return index < impl_->records.size() && impl_->records[index].ended;
}

bool FakeEventSub::client_sent_close(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return index < impl_->records.size() && impl_->records[index].client_close;
}

std::vector<std::string> FakeEventSub::pongs(std::size_t index) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records.at(index).pongs;
}

std::string FakeEventSub::welcome(std::string_view session_id, std::optional<std::uint64_t> keepalive_secs) {
  return envelope("session_welcome", std::nullopt, session_payload(session_id, keepalive_secs, std::nullopt));
}

std::string FakeEventSub::keepalive() {
  return envelope("session_keepalive", std::nullopt, json::Value::object());
}

// Parses the payload first so that it lands in the message as nested JSON, not as a quoted string.
std::string FakeEventSub::notification(std::string_view payload_json, std::string_view subscription_type) {
  return envelope("notification", subscription_type, json::Value::parse(payload_json));
}

std::string FakeEventSub::reconnect(std::string_view session_id, std::string_view reconnect_url) {
  return envelope("session_reconnect", std::nullopt,
                  session_payload(session_id, std::nullopt, reconnect_url));
}

std::string FakeEventSub::revocation() {
  json::Value subscription = json::Value::object();
  subscription["id"] = "sub-1";
  subscription["status"] = "authorization_revoked";
  subscription["type"] = "channel.ad_break.begin";
  json::Value payload = json::Value::object();
  payload["subscription"] = std::move(subscription);
  return envelope("revocation", "channel.ad_break.begin", std::move(payload));
}

}  // namespace quorvane::testing
