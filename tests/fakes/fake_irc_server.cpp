/*
 * Plays the server side of a Twitch chat login over TLS and lets a test thread steer it. One
 * thread runs the io_context: accept_loop starts a connection coroutine per client, which splits
 * the input into lines, records them and answers through the outbox that write_loop drains. Calls
 * from the test reach a connection by being posted to that thread, so outbox and close state need
 * no lock. Recorded lines and flags are shared with the waiting test thread under one mutex, with
 * a condition variable signalled after each change.
 */
#include "fakes/fake_irc_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quorvane::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Makes co_await return the error code as the first tuple element instead of throwing, so a client
// that drops off ends its loop in the ordinary way.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

enum class CloseMode { none, notify, bare, reset };

}  // namespace

struct FakeIrcServer::Impl : std::enable_shared_from_this<Impl> {
  // One client connection; touched only on the server's thread, except the recorded lines.
  struct Conn {
    explicit Conn(tcp::socket socket, asio::ssl::context& ssl) : stream(std::move(socket), ssl) {}
    asio::ssl::stream<tcp::socket> stream;
    std::deque<std::string> outbox;
    // True from the first queued piece until write_loop has drained the outbox; keeps a second
    // writer from starting, since a stream takes one async_write at a time.
    bool writing = false;
    CloseMode close = CloseMode::none;
    bool login_ok = false;
    // Recorded; guarded by the Impl's mutex.
    std::vector<std::string> lines;
    bool gone = false;
    bool stalled = false;
  };

  Options options;
  asio::io_context io;
  asio::ssl::context ssl{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::vector<tcp::socket> accept_queue;  // Stall::accept: the server's own connections that fill it
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::shared_ptr<Conn>> conns;        // guarded by mutex
  std::function<void(std::string_view)> observer;  // guarded by mutex

  std::shared_ptr<Conn> latest() {
    std::lock_guard lock(mutex);
    return conns.empty() ? nullptr : conns.back();
  }

  // Server thread only. A running write_loop picks up the new bytes itself, so they go out in the
  // order queued.
  void queue(const std::shared_ptr<Conn>& c, std::string bytes) {
    c->outbox.push_back(std::move(bytes));
    if (!c->writing) {
      c->writing = true;
      asio::co_spawn(io, write_loop(c), asio::detached);
    }
  }

  // The first close asked for wins; later ones are ignored. The mode is stored even while a write
  // is going, and write_loop acts on it at its end.
  void request_close(const std::shared_ptr<Conn>& c, CloseMode mode) {
    if (c->close != CloseMode::none) return;
    c->close = mode;
    // The reader notices the cancelled read and carries out the close; a write still going finishes first.
    if (!c->writing) {
      error_code ignored;
      c->stream.lowest_layer().cancel(ignored);
    }
  }

  asio::awaitable<void> write_loop(std::shared_ptr<Conn> c) {
    while (!c->outbox.empty()) {
      std::string bytes = std::move(c->outbox.front());
      c->outbox.pop_front();
      auto [ec, n] = co_await asio::async_write(c->stream, asio::buffer(bytes), kAwait);
      (void)n;
      if (ec) break;
    }
    c->outbox.clear();
    c->writing = false;
    if (c->close != CloseMode::none) {
      error_code ignored;
      c->stream.lowest_layer().cancel(ignored);
    }
  }

  void record_line(const std::shared_ptr<Conn>& c, std::string line) {
    // Answers are queued before the line becomes visible, so a test that waits for the JOIN line
    // and then sends something finds its bytes behind the JOIN echo.
    react(c, line);
    {
      std::lock_guard lock(mutex);
      if (observer) observer(line);
      c->lines.push_back(std::move(line));
    }
    changed.notify_all();
  }

  // What Twitch answers to the login lines. A refused login is answered once the JOIN line is in, the last
  // line the client writes without waiting, so that the client's writes never race the close.
  void react(const std::shared_ptr<Conn>& c, std::string_view line) {
    // All three prefixes are five characters long, hence substr(5): "NICK bot" gives "001 bot".
    // login_ok starts false, so PASS must come before NICK for the welcome and before JOIN for the
    // echo.
    if (line.starts_with("PASS ")) {
      c->login_ok = !options.accepted_token || line == "PASS oauth:" + *options.accepted_token;
    } else if (line.starts_with("NICK ") && c->login_ok) {
      queue(c, ":tmi.twitch.tv 001 " + std::string(line.substr(5)) + " :Welcome, GLHF!\r\n");
    } else if (line.starts_with("JOIN ")) {
      if (!c->login_ok) {
        queue(c, ":tmi.twitch.tv NOTICE * :Login authentication failed\r\n");
        // The notice is already queued and writing is set, so this only stores the mode; the
        // notice goes out before the TLS close.
        request_close(c, CloseMode::notify);
        return;
      }
      queue(c, ":bot!bot@bot.tmi.twitch.tv JOIN " + std::string(line.substr(5)) + "\r\n");
    }
  }

  asio::awaitable<void> finish_close(std::shared_ptr<Conn> c) {
    error_code ignored;
    switch (c->close) {
      case CloseMode::notify:
        // Sends close_notify and waits for the client to close its side.
        co_await c->stream.async_shutdown(kAwait);
        break;
      case CloseMode::reset:
        // A linger time of zero makes the close below send a TCP reset and discard unsent data.
        c->stream.lowest_layer().set_option(asio::socket_base::linger(true, 0), ignored);
        break;
      default:
        break;
    }
    c->stream.lowest_layer().close(ignored);
  }

  // The connection stays open and unread from here on (the Conn is kept in `conns`).
  void stall(const std::shared_ptr<Conn>& c) {
    {
      std::lock_guard lock(mutex);
      c->stalled = true;
    }
    changed.notify_all();
  }

  asio::awaitable<void> connection(tcp::socket socket) {
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);  // lines go out as they are sent, like Twitch's
    auto c = std::make_shared<Conn>(std::move(socket), ssl);
    {
      std::lock_guard lock(mutex);
      // Listed before the handshake, so index and count follow the order of acceptance and a
      // failed handshake is still counted.
      conns.push_back(c);
    }
    changed.notify_all();
    if (options.stall == Stall::handshake) {
      stall(c);
      co_return;
    }
    auto [hs] = co_await c->stream.async_handshake(asio::ssl::stream_base::server, kAwait);
    if (!hs) {
      // Holds the unfinished line between reads: "NICK bot\r\nJO" records "NICK bot" and keeps
      // "JO" for the next read to complete.
      std::string pending;
      char buffer[16 * 1024];
      bool joined = false;  // the client's JOIN line is in
      bool written_after_join = false;
      for (;;) {
        // A close asked for while no write is going is carried out here; otherwise the writer cancels this
        // read once it is done.
        if (c->close != CloseMode::none && !c->writing) {
          co_await finish_close(c);
          break;
        }
        auto [ec, n] = co_await c->stream.async_read_some(asio::buffer(buffer), kAwait);
        if (ec) {
          if (c->close != CloseMode::none) co_await finish_close(c);
          break;
        }
        pending.append(buffer, n);
        std::size_t start = 0;
        for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
          std::size_t end = lf;
          if (end > start && pending[end - 1] == '\r') --end;
          // Taken before joined is updated, so the JOIN line does not count as written after
          // itself; the next line does.
          written_after_join = written_after_join || joined;
          joined = joined || std::string_view(pending).substr(start).starts_with("JOIN ");
          record_line(c, pending.substr(start, end - start));
        }
        pending.erase(0, start);
        // Checked after the whole read is handled, so complete lines in it are still recorded. A
        // leftover in pending counts too: part of a long line after JOIN is enough to stall,
        // without waiting for its end.
        if (options.stall == Stall::reading && joined && (written_after_join || !pending.empty())) {
          stall(c);
          co_return;
        }
      }
    }
    {
      std::lock_guard lock(mutex);
      c->gone = true;
    }
    changed.notify_all();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kAwait);
      if (ec) co_return;
      asio::co_spawn(io, connection(std::move(socket)), asio::detached);
    }
  }

  // Runs f on the server thread with the connection that is newest at that moment, not at the time
  // of the call; without one, f is dropped. self keeps the Impl alive until the posted call has
  // run.
  template <class F>
  void on_latest(F f) {
    asio::post(io, [self = shared_from_this(), f = std::move(f)]() mutable {
      if (auto c = self->latest()) f(*self, c);
    });
  }
};

FakeIrcServer::FakeIrcServer() : FakeIrcServer(Options{}) {}

FakeIrcServer::FakeIrcServer(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = options;
  const std::filesystem::path certs = std::filesystem::path(fake_test_ca_file()).parent_path();
  const std::string name = options.certificate == FakeCertificate::localhost ? "localhost" : "other-name";
  impl_->ssl.use_certificate_chain_file((certs / (name + ".pem")).string());
  impl_->ssl.use_private_key_file((certs / (name + "-key.pem")).string(), asio::ssl::context::pem);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  if (options.stall == Stall::accept) {
    // A backlog of 1 lets two connections wait to be accepted; with two in, the queue is full and the kernel
    // drops further connection requests (with or without SYN cookies). Nothing is ever accepted.
    impl_->acceptor.listen(1);
    for (int i = 0; i < 2; ++i) {
      impl_->accept_queue.emplace_back(impl_->io);
      impl_->accept_queue.back().connect(impl_->acceptor.local_endpoint());
    }
  } else {
    impl_->acceptor.listen();
    asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  }
  // Started last, since the setup above touches io and the acceptor from the calling thread. The
  // raw pointer is enough because the destructor joins the thread before impl_ is released. With
  // Stall::accept there is no work, and run() returns at once.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

FakeIrcServer::~FakeIrcServer() {
  // Drops whatever the coroutines were waiting for, so a stalled or silent client cannot hold up
  // the join.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t FakeIrcServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

IrcEndpoint FakeIrcServer::endpoint(std::string host) const {
  return IrcEndpoint{std::move(host), port(), fake_test_ca_file()};
}

std::size_t FakeIrcServer::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->conns.size();
}

bool FakeIrcServer::wait_for_connections(std::size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, deadline, [&] { return impl_->conns.size() >= count; });
}

std::vector<std::string> FakeIrcServer::lines(std::size_t connection) const {
  std::lock_guard lock(impl_->mutex);
  if (connection >= impl_->conns.size()) return {};
  return impl_->conns[connection]->lines;
}

// match runs under the lock and sees the lines from `from` on again at each wake-up, so it must
// not call this server and should give the same answer each time. The result stays empty when the
// deadline passes.
std::optional<std::string> FakeIrcServer::wait_for_line(std::function<bool(std::string_view)> match,
                                                        std::size_t connection, std::size_t from,
                                                        std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  std::optional<std::string> found;
  impl_->changed.wait_for(lock, deadline, [&] {
    if (connection >= impl_->conns.size()) return false;
    const auto& lines = impl_->conns[connection]->lines;
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (match(lines[i])) {
        found = lines[i];
        return true;
      }
    }
    return false;
  });
  return found;
}

bool FakeIrcServer::wait_for_lines(std::size_t count, std::size_t connection,
                                   std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, deadline, [&] {
    return connection < impl_->conns.size() && impl_->conns[connection]->lines.size() >= count;
  });
}

bool FakeIrcServer::wait_for_stall(std::size_t connection, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(
      lock, deadline, [&] { return connection < impl_->conns.size() && impl_->conns[connection]->stalled; });
}

bool FakeIrcServer::wait_for_disconnect(std::size_t connection, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(
      lock, deadline, [&] { return connection < impl_->conns.size() && impl_->conns[connection]->gone; });
}

void FakeIrcServer::send(std::string bytes) {
  impl_->on_latest([bytes = std::move(bytes)](Impl& impl, const std::shared_ptr<Impl::Conn>& c) mutable {
    impl.queue(c, std::move(bytes));
  });
}

void FakeIrcServer::send_line(std::string_view line) {
  send(std::string(line) + "\r\n");
}

void FakeIrcServer::close() {
  // Posted like send(), so bytes sent earlier from the same thread are queued first and go out
  // before the close.
  impl_->on_latest([](Impl& impl, const auto& c) { impl.request_close(c, CloseMode::notify); });
}

void FakeIrcServer::close_without_notify() {
  impl_->on_latest([](Impl& impl, const auto& c) { impl.request_close(c, CloseMode::bare); });
}

void FakeIrcServer::reset() {
  impl_->on_latest([](Impl& impl, const auto& c) { impl.request_close(c, CloseMode::reset); });
}

void FakeIrcServer::on_line(std::function<void(std::string_view)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->observer = std::move(observer);
}

std::string fake_privmsg(std::string_view login, std::string_view channel, std::string_view text,
                         std::string_view extra_tags) {
  std::string out = "@badge-info=;badges=;color=#1E90FF;display-name=";
  out.append(login);
  // The user-id is a hash of the login cut to at most eight digits: one login keeps its id for the
  // whole run of the program.
  out.append(
         ";emotes=;first-msg=0;flags=;id=885196de-cb67-427a-baa8-82f9b0fcd05f;mod=0;returning-chatter=0;"
         "room-id=12345;subscriber=0;tmi-sent-ts=1700000000000;turbo=0;user-id=")
      .append(std::to_string(std::hash<std::string_view>{}(login) % 100000000))
      .append(";user-type=");
  if (!extra_tags.empty()) out.append(";").append(extra_tags);
  out.append(" :").append(login).append("!").append(login).append("@").append(login);
  out.append(".tmi.twitch.tv PRIVMSG #").append(channel).append(" :").append(text);
  return out;
}

}  // namespace quorvane::testing
