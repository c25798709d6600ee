#pragma once
// A local EventSub WebSocket service for tests: a Beast WebSocket server on 127.0.0.1, plain (ws://) or over
// TLS (wss://, with the localhost certificate signed by the test certificate authority). It runs on its own
// thread from construction to destruction. Each accepted connection gets an index (0 = the first); the test
// sends frames on it, or drops it, and sees what the client sent.
//
//   FakeEventSub eventsub;
//   services.eventsub.url = eventsub.url();
//   eventsub.on_connect([](std::size_t i, const std::string& target) {
//     return std::vector<std::string>{FakeEventSub::welcome("s1", 10)};   // sent as soon as it is accepted
//   });
//   ASSERT_TRUE(eventsub.wait_for_connection(0));
//   eventsub.send_text(0, FakeEventSub::notification(R"({"event":{"duration_seconds":90}})"));

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

class FakeEventSub {
 public:
  struct Options {
    bool tls = false;
  };
  // Texts to send on a new connection right after its handshake, from its index and request target.
  using OnConnect = std::function<std::vector<std::string>(std::size_t index, const std::string& target)>;

  FakeEventSub();
  explicit FakeEventSub(Options options);
  ~FakeEventSub();
  FakeEventSub(const FakeEventSub&) = delete;
  FakeEventSub& operator=(const FakeEventSub&) = delete;

  std::uint16_t port() const;
  // "ws://127.0.0.1:PORT" (or wss://) followed by path_and_query.
  std::string url(std::string_view path_and_query = "/ws") const;
  void on_connect(OnConnect handler);

  std::size_t connection_count() const;
  // Waits until the connection with this index was accepted; false after the deadline.
  bool wait_for_connection(std::size_t index,
                           std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  std::string target(std::size_t index) const;

  void send_text(std::size_t index, std::string text);
  void send_binary(std::size_t index, std::string data);
  void send_ping(std::size_t index, std::string data);
  void send_pong(std::size_t index, std::string data);
  void send_close(std::size_t index);  // a close frame
  void drop(std::size_t index);        // the TCP connection shut without a close frame

  // Waits until the connection ended (the client closed or went away); false after the deadline.
  bool wait_ended(std::size_t index, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  bool ended(std::size_t index) const;
  // True when the client sent a close frame on it.
  bool client_sent_close(std::size_t index) const;
  // Pongs the client sent, their data in order.
  std::vector<std::string> pongs(std::size_t index) const;

  // Messages as Twitch sends them.
  static std::string welcome(std::string_view session_id, std::optional<std::uint64_t> keepalive_secs = 10);
  static std::string keepalive();
  static std::string notification(std::string_view payload_json,
                                  std::string_view subscription_type = "channel.ad_break.begin");
  static std::string reconnect(std::string_view session_id, std::string_view reconnect_url);
  static std::string revocation();

  struct Impl;  // the server's inside, private to fake_eventsub.cpp

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace quorvane::testing
