// The loopback HTTP server's own limits: idle connections, header and body caps, a failing handler.

#include "control/http_server.hpp"

#include <gtest/gtest.h>

#include <future>

#include "control/raw_http.hpp"
#include "fakes/recording_app_handle.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {
namespace {

using testing::raw_http;

// The limits and handler are taken by value, so the coroutine owns them for as long as it serves.
// The promise is only referenced and must live until the port callback has run.
boost::asio::awaitable<void> serve_into(Runtime& runtime, httpd::Limits limits, httpd::Handler handler,
                                        std::promise<std::uint16_t>& bound) {
  (void)co_await httpd::serve(runtime, "127.0.0.1", 0, limits, std::move(handler),
                              [&bound](std::uint16_t port) { bound.set_value(port); });
}

class HttpServer : public ::testing::Test {
 protected:
  // Starts a server with limits small enough to reach in a test. Port 0 lets the system pick a
  // free port, and waiting on the future keeps a test from connecting before the server listens.
  void SetUp() override {
    httpd::Limits limits;
    limits.header_bytes = 1024;
    limits.body_bytes = 16;
    limits.idle = std::chrono::milliseconds(200);
    auto handler = [](const httpd::Request& r) -> boost::asio::awaitable<httpd::Reply> {
      // The co_return below makes this lambda a coroutine, so the exception surfaces where the
      // reply is awaited, not where the handler is called.
      if (r.target == "/throw") throw std::runtime_error("boom");
      co_return httpd::Reply::text(200, r.method + " " + r.target + " " + r.body);
    };
    std::promise<std::uint16_t> bound;
    app.runtime().spawn(serve_into(app.runtime(), limits, handler, bound));
    port = bound.get_future().get();
  }

  // Connects, sends `text`, and answers how long the server took to close the connection.
  std::chrono::milliseconds closed_after(std::string_view text) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The five-second receive timeout is longer than the three seconds the tests allow, so a
    // server that never closes fails the comparison instead of hanging the run.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const auto start = std::chrono::steady_clock::now();
    if (!text.empty()) ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    char buf[256];
    // Drains whatever the server sends before it closes. The loop ends on 0 for an orderly close
    // and on a negative result for a timeout or reset.
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  testing::RecordingAppHandle app;
  std::uint16_t port = 0;
};

TEST_F(HttpServer, IdleAndStalledConnectionsAreClosed) {
  EXPECT_LT(closed_after(""), std::chrono::seconds(3));
  EXPECT_LT(closed_after("GET / HTTP/1.1\r\nHost: x\r\n"), std::chrono::seconds(3));  // headers never finish
  // The request promises ten body bytes and sends three, so the server stalls in the body, not in
  // the headers.
  EXPECT_LT(closed_after("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"),
            std::chrono::seconds(3));
}

TEST_F(HttpServer, LimitsAndFailures) {
  // Sixteen bytes is exactly the body limit, so this request must pass; the next one announces 17
  // and is refused though it sends no body at all.
  auto ok =
      raw_http(port, "POST /a?b HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\nConnection: close\r\n\r\n" +
                         std::string(16, 'x'));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "POST /a?b " + std::string(16, 'x'));
  EXPECT_EQ(raw_http(port, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n").status, 413);
  // A chunked request announces no total length, so the limit has to apply to the bytes as they
  // arrive. The chunk size is hexadecimal: 11 means 17 bytes, one over the limit.
  EXPECT_EQ(raw_http(port, "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n11\r\n" +
                               std::string(17, 'x') + "\r\n0\r\n\r\n")
                .status,
            413);
  EXPECT_EQ(
      raw_http(port, "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(2000, 'a') + "\r\n\r\n").status,
      431);
  EXPECT_EQ(raw_http(port, "GET /throw HTTP/1.1\r\nHost: x\r\n\r\n").status, 500);
  EXPECT_EQ(raw_http(port, "GET / HTTP/1.1\r\nBad Header\r\n\r\n").status, 400);
}

}  // namespace
}  // namespace quorvane
