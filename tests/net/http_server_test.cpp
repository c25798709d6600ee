// The loopback HTTP server layer with a plain handler: idle connections, header and body caps, a failing
// handler.

#include "net/http_server.hpp"

#include <gtest/gtest.h>

#include "control/raw_http.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {
namespace {

using testing::raw_http;

// Each test gets its own runtime and server on a free port. The limits are tiny so that a few
// bytes, or a fifth of a second, are enough to cross them.
class HttpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    net::HttpServerLimits limits;
    limits.header_limit = 1024;
    limits.body_limit = 16;
    limits.request_timeout = std::chrono::milliseconds(200);
    limits.write_timeout = std::chrono::milliseconds(200);
    limits.answer_unreadable = true;
    limits.own_answer_fields = {{"X-Own", "yes"}};
    // Port 0 lets the system pick a free port; the real one is read back below.
    auto bound = net::HttpServer::bind(runtime.executor(), 0, limits);
    ASSERT_TRUE(bound.ok()) << bound.error();
    server = *bound;
    port = server->port();
    auto handler = [](const net::Request& r) -> boost::asio::awaitable<net::Reply> {
      if (r.target == "/throw") throw std::runtime_error("boom");
      co_return net::Reply::text(200, r.method + " " + r.target + " " + r.body);
    };
    // The server and the handler are passed as parameters, which are copied into the coroutine's
    // frame. Captures would live in the temporary lambda and be gone once the coroutine had
    // suspended.
    runtime.spawn(
        [](std::shared_ptr<net::HttpServer> s, net::ReplyHandler h) -> boost::asio::awaitable<void> {
          (void)co_await s->serve(std::move(h));
        }(server, handler));
  }
  void TearDown() override {
    server->close();
    runtime.stop();
  }

  // Connects, sends `text`, and answers how long the server took to close the connection.
  std::chrono::milliseconds closed_after(std::string_view text) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // If the server never closes, recv gives up after 5 seconds. That is above the 3 seconds the
    // test allows, so it fails instead of hanging.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const auto start = std::chrono::steady_clock::now();
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test process.
    if (!text.empty()) ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    char buf[256];
    // Any answer is read and thrown away; the loop ends at the close, a reset or the timeout.
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  // Declared before the server so that it is destroyed after it.
  Runtime runtime;
  std::shared_ptr<net::HttpServer> server;
  std::uint16_t port = 0;
};

// The three stalls come at different stages: before any byte, inside the headers, and after 3 of
// 10 body bytes.
TEST_F(HttpServer, IdleAndStalledConnectionsAreClosed) {
  EXPECT_LT(closed_after(""), std::chrono::seconds(3));
  EXPECT_LT(closed_after("GET / HTTP/1.1\r\nHost: x\r\n"), std::chrono::seconds(3));  // headers never finish
  EXPECT_LT(closed_after("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"),
            std::chrono::seconds(3));
}

TEST_F(HttpServer, LimitsAndFailures) {
  // Sixteen bytes are exactly the body limit and must pass.
  auto ok =
      raw_http(port, "POST /a?b HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\nConnection: close\r\n\r\n" +
                         std::string(16, 'x'));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "POST /a?b " + std::string(16, 'x'));
  EXPECT_EQ(ok.header("x-own"), std::nullopt);  // the handler's replies are the handler's own

  // The server's own answers, each with the fields it was given for them.
  struct Case {
    std::string request;
    int status;
  };
  // The first request sends no body, so its announced 17 bytes are enough for the 413. The chunked
  // one announces no length; its chunk size 11 is hexadecimal, 17 bytes in all.
  const std::vector<Case> cases = {
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n11\r\n" + std::string(17, 'x') +
           "\r\n0\r\n\r\n",
       413},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(2000, 'a') + "\r\n\r\n", 431},
      {"GET /throw HTTP/1.1\r\nHost: x\r\n\r\n", 500},
      {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    auto reply = raw_http(port, c.request);
    // Cut to 40 characters because one request carries a header of 2000.
    EXPECT_EQ(reply.status, c.status) << c.request.substr(0, 40);
    EXPECT_EQ(reply.header("x-own"), "yes") << c.status;
  }
}

}  // namespace
}  // namespace quorvane
