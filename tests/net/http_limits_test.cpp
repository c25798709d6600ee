// The client against peers that misbehave: bodies over the cap, failure statuses with large bodies, bodies
// that end early, trickle or stop, and many stalled peers at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "fakes/fake_http_server.hpp"
#include "net/http_async.hpp"
#include "net/http_client.hpp"

namespace quorvane {
namespace {

namespace asio = boost::asio;
using testing::FakeHttpServer;
using testing::FakeMisbehaviour;
using testing::FakeReply;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

// Spelled out as 1048576 in the client's error text, which the table below has to match.
constexpr std::uint64_t kMiB = 1 << 20;

// The steady clock is not moved by changes to the system time, so the upper bounds checked with
// this cannot fail because of one. Fractions of a millisecond are cut off.
std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Nothing is sent here; the values are read from a fresh request and fresh options. Later tests
// lean on them wherever they leave a cap or the deadline unset.
TEST(HttpLimitsTest, DefaultsAreOneMebibyteAndThirtySeconds) {
  HttpRequest request = HttpRequest::get("https://example.invalid/");
  EXPECT_EQ(request.max_body_bytes, kMiB);
  EXPECT_EQ(request.max_failure_body_bytes, 64u * 1024);
  EXPECT_EQ(request.deadline, std::chrono::seconds(30));
  // Without a limit in the options, the deadline of the request itself stands.
  EXPECT_FALSE(CurlHttpClient::Options{}.deadline_limit);
}

// Whatever way the body comes, the client stops taking it at the cap and says so; the status is kept.
TEST(HttpLimitsTest, BodiesOverTheCapAreAbandoned) {
  // When body_error is empty, the expected body length is taken from how.sent, so such a case must
  // set sent to the full length.
  struct Case {
    const char* name;
    int status;
    FakeMisbehaviour how;
    std::size_t max_body;
    std::string body_error;  // empty: the whole body is read
  };
  const std::string over_mib = "response body larger than 1048576 bytes";
  // The pairs around the boundary matter most: 1048576 bytes pass under a cap of 1048576, with or
  // without an announced length. The caller's cap of 1000 is met exactly by ten pieces of 100, and
  // the last single byte of the 1001 goes over it.
  const Case cases[] = {
      {"announced length over the cap", 200, {.announced = 2 * kMiB, .sent = 2 * kMiB}, kMiB, over_mib},
      {"unannounced, chunked", 200, {.announced = std::nullopt, .sent = 2 * kMiB}, kMiB, over_mib},
      {"endless chunks", 200, {.announced = std::nullopt, .endless = true}, kMiB, over_mib},
      {"exactly the cap, announced", 200, {.announced = kMiB, .sent = kMiB}, kMiB, ""},
      {"exactly the cap, chunked", 200, {.announced = std::nullopt, .sent = kMiB}, kMiB, ""},
      {"one byte over a cap of the caller's",
       200,
       {.announced = std::nullopt, .sent = 1001, .piece = 100},
       1000,
       "response body larger than 1000 bytes"},
  };
  // A server per case keeps the count of bytes sent from adding up across cases.
  for (const Case& c : cases) {
    FakeHttpServer server;
    server.on("GET", "/big", FakeReply::misbehaving(c.status, c.how));
    HttpRequest request = HttpRequest::get(server.url("/big"));
    request.max_body_bytes = c.max_body;
    auto start = Clock::now();

    auto result = CurlHttpClient().send(request);

    // Going over the cap is no transport failure: the result is ok and the complaint sits in
    // body_error. The assertion also guards the dereferences that follow.
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result->status, c.status) << c.name;
    if (c.body_error.empty()) {
      EXPECT_EQ(result->body_error, std::nullopt) << c.name;
      EXPECT_EQ(result->body.size(), c.how.sent) << c.name;
    } else {
      EXPECT_EQ(result->body_error, c.body_error) << c.name;
      // What was read before the cap is dropped, so a caller never sees a cut-off body as if it
      // were a short one.
      EXPECT_EQ(result->body, "") << c.name;
    }
    // Five seconds is far below the default deadline of 30, so an endless body that was ended by
    // the deadline instead of the cap would fail here.
    EXPECT_LT(since(start), std::chrono::seconds(5)) << c.name;
    // Socket buffers take a few megabytes at most; an endless body was not read on.
    EXPECT_LT(server.misbehaving_bytes_sent(), 64 * kMiB) << c.name;
  }
}

// The status is looked at before the body: a failure status never has a large body buffered, and a caller
// that does not want such a body reads none of it.
TEST(HttpLimitsTest, FailureStatusesReadLittleOrNothingOfTheirBody) {
  // A null body_error beside an empty body means the body was skipped on purpose, which is not
  // reported as an error. A body over the cap has the error text instead.
  struct Case {
    const char* name;
    FakeReply reply;
    std::size_t max_failure_body;
    std::optional<std::string> body_error;
    std::string body;
  };
  // A cap of 0 means the body is not wanted. The rows at 599 and 600 mark the upper edge of the
  // failure range: with the same cap of 0, the first loses its body and the second keeps it. The
  // last row sends 102400 bytes with status 200, more than the 65536 used elsewhere, and still
  // gets them all because the failure cap does not apply to it.
  const Case cases[] = {
      {"1 GiB announced", FakeReply::misbehaving(503, {.announced = 1024 * kMiB, .sent = 1024 * kMiB}),
       64 * 1024, "response body larger than 65536 bytes", ""},
      {"endless chunks", FakeReply::misbehaving(500, {.announced = std::nullopt, .endless = true}), 64 * 1024,
       "response body larger than 65536 bytes", ""},
      {"endless chunks, body not wanted",
       FakeReply::misbehaving(503, {.announced = std::nullopt, .endless = true}), 0, std::nullopt, ""},
      {"small body, not wanted", FakeReply::text(404, "missing"), 0, std::nullopt, ""},
      {"599 is a failure", FakeReply::text(599, "body"), 0, std::nullopt, ""},
      {"600 is none", FakeReply::text(600, "body"), 0, std::nullopt, "body"},
      {"small body within the cap", FakeReply::text(400, "authorization_pending"), 64 * 1024, std::nullopt,
       "authorization_pending"},
      {"success status keeps the full cap",
       FakeReply::misbehaving(200, {.announced = std::nullopt, .sent = 100 * 1024}), 0, std::nullopt,
       std::string(100 * 1024, 'x')},
  };
  for (const Case& c : cases) {
    FakeHttpServer server;
    server.on("GET", "/status", c.reply);
    HttpRequest request = HttpRequest::get(server.url("/status"));
    // The general cap stays at its default of 1 MiB, so a limit of 65536 in the error text can
    // have come from this field alone.
    request.max_failure_body_bytes = c.max_failure_body;
    auto start = Clock::now();

    auto result = CurlHttpClient().send(request);

    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result->status, c.reply.status) << c.name;
    EXPECT_EQ(result->body_error, c.body_error) << c.name;
    EXPECT_EQ(result->body, c.body) << c.name;
    EXPECT_LT(since(start), std::chrono::seconds(5)) << c.name;
    // For the announced 1 GiB this allows a sixteenth of the body, enough for socket buffers but
    // not for reading to the end.
    EXPECT_LT(server.misbehaving_bytes_sent(), 64 * kMiB) << c.name;
  }
}

// A body that ends early or stops coming fails with the transport's text, but the head arrived, so the reply
// is kept; a peer that never sends its head is a transport failure. The deadline ends every slow peer.
TEST(HttpLimitsTest, SlowAndBrokenBodiesEndWithTheReply) {
  // Just the start of the error is compared, because the timeout text goes on with figures that
  // differ from run to run.
  struct Case {
    const char* name;
    FakeReply reply;
    std::string error_start;
    bool head_arrives;
  };
  // In the first row 100 bytes are announced and 50 sent, which leaves the 50 named in the error.
  // The trickle would need about 250 seconds for its 1000 bytes at 4 a second, so progress alone
  // must not keep a request alive.
  const Case cases[] = {
      {"ends early", FakeReply::misbehaving(200, {.announced = 100, .sent = 50}),
       "transfer closed with 50 bytes remaining to read", true},
      {"trickle of 4 bytes a second",
       FakeReply::misbehaving(
           200, {.announced = 1000, .sent = 1000, .piece = 4, .pause = std::chrono::seconds(1)}),
       "Operation timed out after", true},
      {"silence after the head", FakeReply::misbehaving(200, {.announced = 100, .hold = true}),
       "Operation timed out after", true},
      {"silence after the head of a failure", FakeReply::misbehaving(503, {.announced = 100, .hold = true}),
       "Operation timed out after", true},
      {"no head at all", FakeReply::never_answer(), "Operation timed out after", false},
  };
  for (const Case& c : cases) {
    FakeHttpServer server;
    server.on("GET", "/slow", c.reply);
    HttpRequest request = HttpRequest::get(server.url("/slow"));
    // Longer than the trickle's pause of one second, so bytes can still be arriving when the
    // deadline strikes.
    request.deadline = std::chrono::milliseconds(1500);
    auto start = Clock::now();

    auto result = CurlHttpClient().send(request);

    EXPECT_LT(since(start), std::chrono::seconds(4)) << c.name;
    // Without a head there is no status to keep, so the error is in the result itself and there is
    // no response to look at.
    if (!c.head_arrives) {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_THAT(result.error(), StartsWith(c.error_start)) << c.name;
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result->status, c.reply.status) << c.name;
    ASSERT_TRUE(result->body_error) << c.name;
    EXPECT_THAT(*result->body_error, StartsWith(c.error_start)) << c.name;
    // The 50 bytes that did arrive in the first case are not handed over either.
    EXPECT_EQ(result->body, "") << c.name;
  }
}

// The request keeps its default deadline of 30 seconds and the client allows 500 milliseconds.
// Ending within 3 seconds shows that the shorter of the two was applied.
TEST(HttpLimitsTest, TheClientsDeadlineLimitShortensEveryRequest) {
  FakeHttpServer server;
  server.on("GET", "/silent", FakeReply::never_answer());
  CurlHttpClient::Options options;
  options.deadline_limit = std::chrono::milliseconds(500);
  auto start = Clock::now();

  auto result = CurlHttpClient(options).send(HttpRequest::get(server.url("/silent")));

  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error(), StartsWith("Operation timed out after"));
  EXPECT_LT(since(start), std::chrono::seconds(3));
}

// Sixteen peers that stall after their head or trickle hold no thread: a healthy request made while they
// all hang answers at once, and each stalled one ends at its deadline.
TEST(HttpLimitsTest, StalledPeersDoNotHoldUpOtherRequests) {
  constexpr int kStalled = 16;
  FakeHttpServer server;
  server.on("GET", "/stalled", FakeReply::misbehaving(200, {.announced = 100, .hold = true}));
  server.on("GET", "/trickle",
            FakeReply::misbehaving(
                200, {.announced = 1000, .sent = 1000, .piece = 4, .pause = std::chrono::seconds(1)}));
  server.on("GET", "/healthy", FakeReply::json(200, R"({"ok":true})"));
  CurlHttpClient client;
  asio::io_context io;
  // Sized up front, so the slots never move while coroutines write to them. Each coroutine has its
  // own slot, and the slots are read after the join, so no lock is needed.
  std::vector<std::optional<Result<HttpResponse>>> stalled(kStalled);
  std::optional<Result<HttpResponse>> healthy;
  std::chrono::milliseconds healthy_took{0};

  for (int i = 0; i < kStalled; ++i) {
    // The index is captured by value because the coroutines first run once io.run() starts, when
    // the loop is already over.
    asio::co_spawn(
        io,
        [&, i]() -> asio::awaitable<void> {
          // Even indexes stall and odd ones trickle, eight of each.
          HttpRequest request = HttpRequest::get(server.url(i % 2 == 0 ? "/stalled" : "/trickle"));
          request.deadline = std::chrono::seconds(4);
          stalled[i] = co_await async_send(client, std::move(request));
        },
        asio::detached);
  }
  // One thread drives all the coroutines, so a send that blocked it would delay the healthy
  // request too. It starts after the spawns, since run() returns at once when there is no work.
  std::thread runner([&io] { io.run(); });
  // Requests are counted from 0, so index 15 is the sixteenth.
  ASSERT_TRUE(server.wait_for_request(kStalled - 1)) << "the stalled requests did not all go out";
  // The requests still pending keep run() from returning, so work handed over from this thread is
  // picked up.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto start = Clock::now();
        healthy = co_await async_send(client, HttpRequest::get(server.url("/healthy")));
        healthy_took = since(start);
      },
      asio::detached);
  runner.join();  // every request has ended

  ASSERT_TRUE(healthy && healthy->ok()) << (healthy ? healthy->error() : "no result");
  EXPECT_EQ((*healthy)->body, R"({"ok":true})");
  // Well under the 4 seconds the stalled requests last, so waiting for even one of them would
  // show.
  EXPECT_LT(healthy_took, std::chrono::seconds(1));
  for (int i = 0; i < kStalled; ++i) {
    ASSERT_TRUE(stalled[i] && stalled[i]->ok()) << i;
    ASSERT_TRUE((*stalled[i])->body_error) << i;
    EXPECT_THAT(*(*stalled[i])->body_error, StartsWith("Operation timed out after")) << i;
  }
}

// The route is registered without the query, yet the request carrying id=1 reaches it, and the
// recorded request gives the id back.
TEST(HttpLimitsTest, DeleteIsSentAsDelete) {
  FakeHttpServer server;
  server.on("DELETE", "/helix/eventsub/subscriptions", FakeReply::empty(204));

  auto result = CurlHttpClient().send(HttpRequest::del(server.url("/helix/eventsub/subscriptions?id=1")));

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->status, 204);
  auto req = server.wait_for_request(0);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "DELETE");
  EXPECT_EQ(req->query_value("id"), "1");
  EXPECT_EQ(req->body, "");
}

}  // namespace
}  // namespace quorvane
