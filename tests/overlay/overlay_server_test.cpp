/*
 * Exercises the overlay server over real sockets, with the server and its clients in one process.
 * The fixture creates a scratch media folder, binds to a port chosen by the system and runs
 * serve() on the Runtime, while the test thread makes blocking requests through http_request and
 * WsClient. Pushes take another way in: they go straight to the shared OverlayState, and the
 * server forwards them to connected pages. A page must therefore have finished its handshake
 * before a push that it is meant to see. The last test does without the fixture and looks at bind
 * failures.
 */
#include "overlay/overlay_server.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "overlay/overlay_client.hpp"
#include "overlay/overlay_media.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::http_request;
using testing::WsClient;

// The real server on a free port of 127.0.0.1, serving a scratch media folder.
class OverlayServerTest : public ::testing::Test {
 protected:
  // Separate from SetUp so that a derived fixture can pass its own options, which have to be known
  // when the server is bound.
  void start(OverlayServerOptions options = {}) {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/quorvane-overlay-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    overlay_ = new_overlay_state(dir_, 0);
    auto bound = OverlayServer::bind(runtime_.executor(), overlay_, 0, options);
    ASSERT_TRUE(bound.ok()) << bound.error();
    server_ = *bound;
    // The server is passed as a parameter because a coroutine copies its parameters into its own
    // frame. A capture would live in the temporary lambda, which is gone before the coroutine
    // finishes.
    runtime_.spawn([](std::shared_ptr<OverlayServer> s) -> boost::asio::awaitable<void> {
      co_await s->serve();
    }(server_));
  }
  void SetUp() override { start(); }
  // The server is closed and the runtime stopped before the folder is removed, so that no request
  // is still reading from it.
  void TearDown() override {
    server_->close();
    runtime_.stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::optional<testing::ClientResponse> get(const std::string& target,
                                             std::vector<std::pair<std::string, std::string>> headers = {}) {
    return http_request(server_->port(), "GET", target, headers);
  }

  // Builds the same clip as payload(), so a page that receives push(id) should read exactly
  // payload(id). A change to one has to be made in the other.
  void push(const std::string& id) {
    MediaClip clip;
    clip.id = id;
    clip.name = "Clip " + id;
    clip.mediaType = "image";
    clip.fileName = id + ".png";
    push_media_to_overlay(*overlay_, clip);
  }
  static std::string payload(const std::string& id) {
    MediaClip clip;
    clip.id = id;
    clip.name = "Clip " + id;
    clip.mediaType = "image";
    clip.fileName = id + ".png";
    return overlay_media_json(overlay_media_for(clip));
  }

  Runtime runtime_;
  fs::path dir_;
  std::shared_ptr<OverlayState> overlay_;
  std::shared_ptr<OverlayServer> server_;
};

TEST_F(OverlayServerTest, RoutesMethodsAndCrossOrigin) {
  auto page = get("/", {{"Origin", "http://elsewhere.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->header("access-control-allow-origin"), "*");
  EXPECT_EQ(page->body, overlay_page_html());
  EXPECT_NE(page->body.find("<title>Quorvane Overlay</title>"), std::string::npos);
  // The query string plays no part in choosing the route.
  EXPECT_EQ(get("/?x=1")->status, 200);

  struct Case {
    const char* method;
    const char* target;
    int status;
    // The default equals what ClientResponse::header returns for an absent field, so rows without
    // a fourth value also check that no Allow header is sent.
    const char* allow = "<none>";  // a 405 names only the methods that path accepts
  };
  // An unknown path gives 404 whatever follows it, and a known path with the wrong method gives
  // 405. A plain GET on "/ws" has the right method but asks for no upgrade, hence 400.
  const Case cases[] = {
      {"GET", "/nope", 404},
      {"GET", "/media", 404},
      {"GET", "/media/", 404},
      {"GET", "/media/a/b", 404},
      {"GET", "/ws/", 404},
      {"POST", "/", 405, "GET,HEAD"},
      {"DELETE", "/media/x", 405, "GET,HEAD"},
      {"PUT", "/ws", 405, "GET"},
      {"HEAD", "/ws", 405, "GET"},
      {"GET", "/ws", 400},
  };
  for (const Case& c : cases) {
    auto res = http_request(server_->port(), c.method, c.target);
    ASSERT_TRUE(res) << c.method << " " << c.target;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(res->header("allow"), c.allow) << c.method << " " << c.target;
    // These requests carry no Origin header, so the cross-origin header has to be present
    // regardless.
    EXPECT_EQ(res->header("access-control-allow-origin"), "*");
    // The 400 comes with a body whose text is not fixed here; the other answers must be empty.
    if (c.status != 400) {
      EXPECT_EQ(res->body, "") << c.target;
    }
  }

  // The preflight is answered with 200 even though it asks about DELETE, which the table above
  // shows refused with 405 on the same path.
  auto preflight = http_request(server_->port(), "OPTIONS", "/media/x",
                                {{"Origin", "http://elsewhere.example"},
                                 {"Access-Control-Request-Method", "DELETE"},
                                 {"Access-Control-Request-Headers", "x-anything"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 200);
  EXPECT_EQ(preflight->header("access-control-allow-origin"), "*");
  EXPECT_EQ(preflight->header("access-control-allow-methods"), "*");
  EXPECT_EQ(preflight->header("access-control-allow-headers"), "*");
  EXPECT_EQ(preflight->header("access-control-allow-credentials"), "<none>");
}

// The overlay answers nothing to a request it cannot read (unlike the control API's plain refusals): the
// connection is closed.
TEST_F(OverlayServerTest, AnUnreadableRequestIsClosedWithoutAnAnswer) {
  // A single header of 9000 bytes is more than the server accepts. http_request reports a
  // connection closed before an answer as none.
  EXPECT_EQ(get("/", {{"X-Big", std::string(9000, 'a')}}), std::nullopt);
  // The length is merely declared: the client sends no body, so the server has to decide on the
  // header alone.
  EXPECT_EQ(http_request(server_->port(), "POST", "/", {{"Content-Length", "70000"}}), std::nullopt);
  // The server must still answer others after dropping those two connections.
  EXPECT_EQ(get("/")->status, 200);
}

TEST_F(OverlayServerTest, RangesOverAThousandByteAndAnEmptyFile) {
  std::string bytes;
  // The values repeat after 251 bytes, not after a round number, so a slice taken from the wrong
  // offset shows up: byte 0 is 0, byte 500 is 3500 % 251 = 237 and byte 900 is 6300 % 251 = 25.
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
  write_file("clip.mp4", bytes);
  write_file("empty.png", "");

  struct Case {
    const char* file;
    std::optional<std::string> range;
    int status;
    std::string content_range;  // "<none>" when absent
    std::string body;
  };
  const std::string none = "<none>";
  // With 1000 bytes the last index is 999. "-100" means the final 100 bytes, so it starts at 1000
  // - 100 = 900, and "-2000" is cut to the whole file. An end past the file is cut to 999, but a
  // start at 1000 cannot be met and gives 416. Of several ranges the first is served, and a unit
  // other than bytes is ignored. In an empty file no byte range can be met, so both forms give
  // 416.
  const Case cases[] = {
      {"clip.mp4", std::nullopt, 200, none, bytes},
      {"clip.mp4", "bytes=0-", 206, "bytes 0-999/1000", bytes},
      {"clip.mp4", "bytes=-100", 206, "bytes 900-999/1000", bytes.substr(900)},
      {"clip.mp4", "bytes=-2000", 206, "bytes 0-999/1000", bytes},
      {"clip.mp4", "bytes=500-9999", 206, "bytes 500-999/1000", bytes.substr(500)},
      {"clip.mp4", "bytes=0-1, 5-6", 206, "bytes 0-1/1000", bytes.substr(0, 2)},
      {"clip.mp4", "bytes=1000-", 416, "bytes */1000", ""},
      {"clip.mp4", "bytes=5-3", 416, "bytes */1000", ""},
      {"clip.mp4", "bytes=abc", 416, "bytes */1000", ""},
      {"clip.mp4", "items=0-5", 200, none, bytes},
      {"empty.png", "bytes=-1", 416, "bytes */0", ""},
      {"empty.png", "bytes=0-", 416, "bytes */0", ""},
      {"empty.png", std::nullopt, 200, none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.range.value_or("<no range>"));
    std::vector<std::pair<std::string, std::string>> headers;
    // A row without a range sends no Range header at all, which differs from sending an empty one.
    if (c.range) headers.emplace_back("Range", *c.range);
    auto res = get(std::string("/media/") + c.file, headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->header("content-range"), c.content_range);
    EXPECT_EQ(res->body, c.body);
    // Holds for the 416 rows too, where the body is empty and the length must be "0".
    EXPECT_EQ(res->header("content-length"), std::to_string(c.body.size()));
    EXPECT_EQ(res->header("content-type"), std::string(c.file) == "clip.mp4" ? "video/mp4" : "image/png");
    EXPECT_EQ(res->header("accept-ranges"), "bytes");
    EXPECT_EQ(res->header("cache-control"), "no-cache");
    EXPECT_EQ(res->header("access-control-allow-origin"), "*");
  }
  // HEAD states the length and sends nothing.
  auto head = http_request(server_->port(), "HEAD", "/media/clip.mp4");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("content-length"), "1000");
}

TEST_F(OverlayServerTest, IdsNeverLeaveTheMediaFolder) {
  const std::string uuid = "0b7c6f1e-5d2a-4c3b-9a8e-7f6d5c4b3a21";
  write_file(uuid + ".png", "PNG");
  // A secret beside the folder, and links inside it pointing out.
  std::ofstream(dir_.parent_path() / (dir_.filename().string() + "-secret.txt")) << "secret";
  const fs::path secret = dir_.parent_path() / (dir_.filename().string() + "-secret.txt");
  // "link.png" can be asked for by its full name or by its stem, while "linked" has no extension,
  // so the links are tried through both ways of finding a file.
  fs::create_symlink(secret, dir_ / "link.png");
  fs::create_symlink(secret, dir_ / "linked");
  fs::create_directory(dir_ / "sub.png");

  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  // Ids that are malformed once decoded give 400: a leading dot pair, a slash, a backslash, a zero
  // byte, a blank or a broken escape such as "%zz" or "%2". Well-formed ids that lead to no
  // regular file inside the folder give 404, and links and directories count among these. An
  // encoded slash reaches the id check and gives 400, whereas a plain one, as in "/media/a/b",
  // already misses the route with 404.
  const Case cases[] = {
      {"/media/" + uuid + ".png", 200, "PNG"},
      {"/media/" + uuid, 200, "PNG"},
      {"/media/%30b7c6f1e-5d2a-4c3b-9a8e-7f6d5c4b3a21", 200, "PNG"},  // "%30" is "0"
      {"/media/%20x", 400, "invalid id"},
      {"/media/..abc", 400, "invalid id"},
      {"/media/..", 400, "invalid id"},
      {"/media/%2e%2e", 400, "invalid id"},
      {"/media/%2e%2e%2f" + dir_.filename().string() + "-secret.txt", 400, "invalid id"},
      {"/media/..%2f..%2fetc%2fpasswd", 400, "invalid id"},
      {"/media/a%00b", 400, "invalid id"},
      {"/media/a%5cb", 400, "invalid id"},
      {"/media/%zz", 400, "invalid id"},
      {"/media/%2", 400, "invalid id"},
      {"/media/link.png", 404, "media not found"},
      {"/media/link", 404, "media not found"},
      {"/media/linked", 404, "media not found"},
      {"/media/sub.png", 404, "media not found"},
      {"/media/missing", 404, "media not found"},
  };
  for (const Case& c : cases) {
    auto res = get(c.target);
    ASSERT_TRUE(res) << c.target;
    EXPECT_EQ(res->status, c.status) << c.target;
    EXPECT_EQ(res->body, c.body) << c.target;
  }
}

TEST_F(OverlayServerTest, AHugeFileIsStreamedNotLoaded) {
  // A sparse 1 GiB file: reading it whole would raise this process's peak memory by a gigabyte.
  { std::ofstream(dir_ / "huge.mp4"); }
  // Growing the file by size alone writes no data, so it takes up hardly any disk space on a file
  // system with sparse files.
  fs::resize_file(dir_ / "huge.mp4", std::uint64_t{1} << 30);
  // The server runs in this same process, so its buffers count towards the figure. It is a peak
  // that does not fall again, which makes the later subtraction valid.
  const std::uint64_t before = testing::peak_rss_bytes();
  auto ranged = get("/media/huge.mp4", {{"Range", "bytes=1073741000-"}});
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 206);
  // The file has 1073741824 bytes, and 1073741824 - 1073741000 = 824.
  EXPECT_EQ(ranged->body.size(), 824u);

  // "bytes=0-" on the whole gigabyte: read the head of the answer, then hang up.
  boost::asio::io_context io;
  // A raw socket is used because http_request would collect the whole gigabyte in this process and
  // spoil the measurement.
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), server_->port()});
  const std::string req = "GET /media/huge.mp4 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(req));
  std::string head(4096, '\0');
  const std::size_t n = socket.read_some(boost::asio::buffer(head));
  head.resize(n);
  EXPECT_NE(head.find("HTTP/1.1 206"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Range: bytes 0-1073741823/1073741824"), std::string::npos) << head;
  // Gives the server time to go on sending to a client that has stopped reading; one that read
  // ahead without limit would raise the peak here.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  socket.close();
  // The limit is 64 MiB, far below the 1024 MiB of the file but with room for ordinary buffers.
  EXPECT_LT(testing::peak_rss_bytes() - before, std::uint64_t{64} << 20);
}

TEST_F(OverlayServerTest, TwoPagesGetEveryLaterPushAndALateJoinerNothingEarlier) {
  WsClient first(server_->port());
  WsClient second(server_->port());
  // The pushes below must still arrive in order after the page has sent something.
  first.send("whatever the page says is ignored");
  push("a");
  EXPECT_EQ(first.read(), payload("a"));
  EXPECT_EQ(second.read(), payload("a"));

  // Joins after "a" was pushed, so its first message has to be "b".
  WsClient late(server_->port());
  push("b");
  EXPECT_EQ(late.read(), payload("b"));
  EXPECT_EQ(first.read(), payload("b"));
  EXPECT_EQ(second.read(), payload("b"));
  // Nothing more may be waiting. The timed-out read makes this client unusable, so it comes last.
  EXPECT_EQ(late.read(std::chrono::milliseconds(200)), std::nullopt);
}

TEST_F(OverlayServerTest, APageThatFallsBehindIsClosedSoItReconnects) {
  // This client reads nothing while the pushes run, so its messages pile up on the server's side.
  WsClient slow(server_->port());
  // Far more than the channel holds, faster than one page's forwarding can take them.
  for (int i = 0; i < 5000; ++i) push("p" + std::to_string(i));
  int received = 0;
  while (slow.read(std::chrono::seconds(5))) ++received;
  // Messages already on their way still arrive before the close, so the count may be above zero
  // but must fall short of 5000.
  EXPECT_LT(received, 5000);
  EXPECT_EQ(slow.close_code(), 1013);  // try again later
  // The server goes on serving new pages.
  WsClient again(server_->port());
  push("after");
  EXPECT_EQ(again.read(), payload("after"));
}

TEST_F(OverlayServerTest, AClosedPageEndsItsConnection) {
  {
    // Leaving the block destroys the client, which drops the socket without a WebSocket close
    // handshake.
    WsClient page(server_->port());
    push("x");
    EXPECT_EQ(page.read(), payload("x"));
  }
  // The server notices the dropped socket in its own time, so the count is polled for about two
  // seconds (100 * 20 ms) before it is checked.
  for (int i = 0; i < 100 && server_->open_connections() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(server_->open_connections(), 0u);
}

class OverlayServerLimitsTest : public OverlayServerTest {
 protected:
  // Replaces the base SetUp instead of extending it, since calling both would start two servers.
  void SetUp() override {
    OverlayServerOptions options;
    options.max_connections = 2;
    options.request_timeout = std::chrono::milliseconds(300);
    start(options);
  }
};

TEST_F(OverlayServerLimitsTest, CapsConnectionsAndDropsIdleOnes) {
  // The server should hang up after 300 ms; three seconds leave room for a slow machine.
  EXPECT_TRUE(testing::idle_connection_closed(server_->port(), std::chrono::seconds(3)));

  // Held by pointer so that its slot can be given up in mid-test while b keeps the other.
  auto a = std::make_unique<WsClient>(server_->port());
  WsClient b(server_->port());
  // Both slots are taken: a third connection is closed without an answer.
  EXPECT_EQ(get("/"), std::nullopt);
  a.reset();
  std::optional<testing::ClientResponse> page;
  // The slot becomes free once the server has seen the disconnect, so early attempts may still be
  // refused.
  for (int i = 0; i < 100 && !page; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    page = get("/");
  }
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST(OverlayServerBind, ATakenPortIsReportedWithTheSystemsText) {
  Runtime runtime;
  auto overlay = new_overlay_state("/nonexistent", 0);
  // Port 0 lets the system choose, and the chosen port is then used again to force the clash.
  auto first = OverlayServer::bind(runtime.executor(), overlay, 0);
  ASSERT_TRUE(first.ok());
  const std::uint16_t port = (*first)->port();
  auto second = OverlayServer::bind(runtime.executor(), overlay, port);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            "Overlay server bind failed on 127.0.0.1:" + std::to_string(port) + ": Address already in use");

  auto taken = new_overlay_state("/nonexistent", port);
  ::testing::internal::CaptureStderr();
  // Unlike bind, this returns no error: the failure goes to stderr as one line, and listening
  // stays false.
  start_overlay_server(runtime, taken);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "overlay server: " + second.error() + "\n");
  EXPECT_FALSE(taken->listening.load());

  (*first)->close();
  auto free = new_overlay_state("/nonexistent", 0);
  // The same call on a free port sets listening before it returns, so no waiting is needed.
  start_overlay_server(runtime, free);
  EXPECT_TRUE(free->listening.load());
  runtime.stop();
}

}  // namespace
}  // namespace quorvane
