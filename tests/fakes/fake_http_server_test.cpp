/*
 * Runs FakeHttpServer against a real CurlHttpClient over plain HTTP, checking the order of
 * scripted replies, the recording of requests and a shutdown while a reply is still owed.
 */
#include "fakes/fake_http_server.hpp"

#include <gtest/gtest.h>

#include <future>

#include "net/http_client.hpp"

namespace quorvane::testing {
namespace {

TEST(FakeHttpServerTest, QueuedRepliesComeBeforeTheStandingOneAndUnscriptedPathsGet404) {
  FakeHttpServer server;
  server.on("POST", "/oauth2/token", FakeReply::json(200, "token"));
  server.once("POST", "/oauth2/token", FakeReply::json(400, "pending"));
  server.once("POST", "/oauth2/token", FakeReply::json(400, "slow_down"));
  server.on("GET", "/echo", [](const RecordedRequest& r) { return FakeReply::text(200, r.query); });
  CurlHttpClient client;
  auto send = [&](HttpRequest request) {
    auto result = client.send(request);
    return result.ok() ? std::to_string(result->status) + " " + result->body : result.error();
  };

  EXPECT_EQ(send(HttpRequest::post_form(server.url("/oauth2/token"), {})), "400 pending");
  EXPECT_EQ(send(HttpRequest::post_form(server.url("/oauth2/token"), {})), "400 slow_down");
  EXPECT_EQ(send(HttpRequest::post_form(server.url("/oauth2/token"), {})), "200 token");
  EXPECT_EQ(send(HttpRequest::post_form(server.url("/oauth2/token"), {})), "200 token");
  EXPECT_EQ(send(HttpRequest::get(server.url("/echo?a=1&b=x+y"))), "200 a=1&b=x+y");
  // Routes match on method and path together, so a GET on the POST route is unscripted; only the
  // status prefix is compared.
  EXPECT_EQ(send(HttpRequest::get(server.url("/oauth2/token"))).substr(0, 4), "404 ");
  EXPECT_EQ(server.request_count(), 6u);
  // Index 4 is the fifth request, the echo: the raw query keeps "x+y", the decoded field turns the
  // plus into a space.
  EXPECT_EQ(server.requests()[4].query_value("b"), "x y");
  EXPECT_FALSE(server.wait_for_request(6, std::chrono::milliseconds(1)));
}

TEST(FakeHttpServerTest, StopsWhileAClientWaitsOnASilentRoute) {
  // Declared outside the block so that the server is destroyed while the client is still waiting,
  // before get() collects the failure.
  std::future<Result<HttpResponse>> pending;
  {
    FakeHttpServer server;
    server.on("GET", "/hang", FakeReply::never_answer());
    pending = std::async(std::launch::async, [url = server.url("/hang")] {
      return CurlHttpClient().send(HttpRequest::get(url));
    });
    ASSERT_TRUE(server.wait_for_request(0));
  }
  auto result = pending.get();
  EXPECT_FALSE(result.ok());
}

}  // namespace
}  // namespace quorvane::testing
