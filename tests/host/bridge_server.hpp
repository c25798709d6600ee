#pragma once
// The browser test host's HTTP server on 127.0.0.1: one network thread (the io_context that the host runs),
// every request guarded by the test's token, and the page's event stream.
//
// Guard: a request passes only with the token, either in the header "X-Quorvane-Test-Token" (the test's own
// calls) or in the cookie "quorvane_test_token" (the browser, whose context the test gives that cookie), and,
// when it carries an Origin header, only with the host's own origin "http://127.0.0.1:{port}". Anything else
// gets 403.
//
// GET /__bridge/events is a server-sent event stream, batched as in the desktop window (shell/event_batch.hpp):
// the events emitted since the stream's last message go to it as one message whose data is the batch text
// the page's bridge reads, one message at a time and at most five a second. Events emitted while no page
// listens are dropped, as in the desktop window. Every other request goes to the handler.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::testing {

struct HostRequest {
  std::string method;  // "GET", "POST", …
  std::string path;    // the target up to "?", percent-escapes left as they came
  std::string query;   // after "?"
  std::string body;
};

struct HostResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class BridgeServer {
 public:
  // Runs on the network thread; may wait (a command that runs as a task) without blocking it.
  using Handler = std::function<boost::asio::awaitable<HostResponse>(HostRequest)>;

  // Listens on 127.0.0.1 at a free port at once; serves once `io` runs.
  BridgeServer(boost::asio::io_context& io, std::string token, Handler handler);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  std::uint16_t port() const;

  // Any thread; never blocks. `payload_json` is the event's payload as JSON text.
  void publish(std::string_view event, std::string payload_json);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quorvane::testing
