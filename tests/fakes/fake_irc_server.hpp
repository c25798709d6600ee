#pragma once
// A scripted Twitch IRC server on 127.0.0.1 over TLS with the test certificates, for tests, the test host and
// the chat benchmark. It runs on its own thread from construction to destruction, records every line each
// connection sends (without its CR LF) and lets a test send bytes, close the connection in three ways and
// wait for what arrives.
//
//   FakeIrcServer irc({.accepted_token = "tok"});
//   services.irc_endpoint = irc.endpoint();               // trusts the test certificate authority
//   ... connect the bot ...
//   irc.wait_for_line([](std::string_view l) { return l.starts_with("JOIN "); });
//   irc.send_line("@badges=;display-name=Ann;user-id=1 :ann!ann@ann.tmi.twitch.tv PRIVMSG #chan :!hello");
//   irc.wait_for_line([](std::string_view l) { return l == "PRIVMSG #chan :Hello Ann"; });
//   irc.close_without_notify();
//
// Login check: with an accepted token, a login whose PASS line carries another token is answered (once its
// JOIN line is in) with Twitch's "Login authentication failed" notice and the connection is closed (TLS close
// first); the right token gets the welcome line after NICK, and JOIN is echoed. Without one, every login is
// welcome.
//
// A stalled server, for the client's waits that only its stop signal (or a deadline) can end:
//   FakeIrcServer irc({.stall = FakeIrcServer::Stall::reading});
//   ... connect the bot, queue a text far larger than the socket buffers ...
//   irc.wait_for_stall();                                 // the client is now stuck in that write

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/irc_endpoint.hpp"
#include "fakes/fake_http_server.hpp"

namespace quorvane::testing {

class FakeIrcServer {
 public:
  enum class Stall {
    none,
    // Never accepts: connections of the server's own fill its accept queue, so the kernel drops a client's
    // connection requests and the client's TCP connect waits.
    accept,
    // Accepts the TCP connection and never answers the TLS handshake (the connection stays open).
    handshake,
    // Logs the client in and, once the client writes anything after its JOIN line, reads nothing more (the
    // connection stays open), so the client's writes back up.
    reading,
  };

  struct Options {
    FakeCertificate certificate = FakeCertificate::localhost;
    std::optional<std::string> accepted_token = std::nullopt;
    Stall stall = Stall::none;
  };

  FakeIrcServer();
  explicit FakeIrcServer(Options options);
  ~FakeIrcServer();
  FakeIrcServer(const FakeIrcServer&) = delete;
  FakeIrcServer& operator=(const FakeIrcServer&) = delete;

  std::uint16_t port() const;
  // This server under `host` (it listens on 127.0.0.1 only), trusting the test certificate authority.
  IrcEndpoint endpoint(std::string host = "localhost") const;

  // Connections accepted so far (a TLS handshake that failed counts too).
  std::size_t connection_count() const;
  bool wait_for_connections(std::size_t count,
                            std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

  // Every line the connection (0 = the first) sent so far, in order.
  std::vector<std::string> lines(std::size_t connection = 0) const;
  // The first line of the connection, from index `from` on, that `match` accepts; none after the deadline.
  std::optional<std::string> wait_for_line(
      std::function<bool(std::string_view)> match, std::size_t connection = 0, std::size_t from = 0,
      std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // Waits until the connection has sent at least `count` lines.
  bool wait_for_lines(std::size_t count, std::size_t connection = 0,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // Waits until the connection has stalled as the options say: accepted (`handshake`), or stopped reading
  // (`reading`).
  bool wait_for_stall(std::size_t connection = 0,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // Waits until the client closed the connection (or the server did).
  bool wait_for_disconnect(std::size_t connection = 0,
                           std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

  // Sends bytes as they are (one TLS write) on the latest connection; queued behind earlier sends.
  void send(std::string bytes);
  void send_line(std::string_view line);  // the line and CR LF

  // Ends the latest connection once what was sent before has gone out: with a TLS close first, by a bare TCP
  // close without one, or by a TCP reset.
  void close();
  void close_without_notify();
  void reset();

  // Runs on the server's thread for each line received, as it is recorded (under the server's lock: it must
  // not call this server and must not block for long).
  void on_line(std::function<void(std::string_view)> observer);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// A tagged chat line as Twitch sends it from the viewer `login` to `channel` (without "#").
std::string fake_privmsg(std::string_view login, std::string_view channel, std::string_view text,
                         std::string_view extra_tags = "");

}  // namespace quorvane::testing
