/*
 * Drives CurlHttpClient against fake servers on the loopback address and checks both ends: the
 * Result that the caller gets and the request that the server recorded. A test usually registers a
 * reply, sends, asserts that the Result has the expected outcome before reading it, and then looks
 * at the recorded requests by index from 0. Across the tests, an HTTP status of any class counts
 * as a reply, while connection, certificate and timeout failures become error texts. The last
 * tests cover the form encoder and the status texts without a server.
 */
#include "net/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_http_server.hpp"

namespace quorvane {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(HttpClientTest, GetSendsHeadersAndReturnsTheReply) {
  FakeHttpServer server;
  // The route is registered without a query and still answers the request that carries ?t=…; the
  // recorded target keeps the query.
  server.on("GET", "/Quorvane/version.json",
            FakeReply::json(200, R"({"version":"0.2.0"})").with_header("X-Extra", "yes"));
  CurlHttpClient client;

  auto result = client.send(HttpRequest::get(server.url("/Quorvane/version.json?t=1700000000000"))
                                .header("Cache-Control", "no-cache")
                                .header("Pragma", "no-cache"));

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, R"({"version":"0.2.0"})");
  EXPECT_EQ(result->header("content-type"), "application/json");
  EXPECT_EQ(result->header("X-Extra"), "yes");
  auto req = server.wait_for_request(0);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "GET");
  EXPECT_EQ(req->target, "/Quorvane/version.json?t=1700000000000");
  EXPECT_EQ(req->query_value("t"), "1700000000000");
  EXPECT_EQ(req->header("Cache-Control"), "no-cache");
  EXPECT_EQ(req->header("Pragma"), "no-cache");
  // A GET has no body, so the client must not add a content type.
  EXPECT_EQ(req->header("Content-Type"), std::nullopt);
  EXPECT_EQ(req->body, "");
}

TEST(HttpClientTest, PostFormEncodesFieldsInOrder) {
  FakeHttpServer server;
  server.on("POST", "/oauth2/device", FakeReply::json(200, "{}"));
  // Pairs in a vector keep their order, which the expected body depends on; a map would sort them
  // by key.
  std::vector<std::pair<std::string, std::string>> fields = {
      {"client_id", "abc 123"}, {"scopes", "chat:read chat:edit"}, {"odd", "a&b=c+d%e/é"}, {"empty", ""}};

  auto result = CurlHttpClient().send(HttpRequest::post_form(server.url("/oauth2/device"), fields));

  ASSERT_TRUE(result.ok()) << result.error();
  auto req = server.wait_for_request(0);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "POST");
  EXPECT_EQ(req->header("Content-Type"), "application/x-www-form-urlencoded");
  // A space becomes "+", so a real plus has to become %2B; "é" is encoded as its two UTF-8 bytes,
  // %C3%A9, and a field without a value keeps its "=".
  EXPECT_EQ(req->body,
            "client_id=abc+123&scopes=chat%3Aread+chat%3Aedit&odd=a%26b%3Dc%2Bd%25e%2F%C3%A9&empty=");
  // The fake's decoded form must equal the input, which shows that the encoding loses nothing.
  EXPECT_EQ(req->form, fields);
}

TEST(HttpClientTest, PostJsonSendsTheTextAsIs) {
  FakeHttpServer server;
  server.on("POST", "/gql", FakeReply::json(200, R"({"data":{"user":null}})"));
  // The escaped quotes inside the query would show up as a difference if the client parsed and
  // rewrote the JSON.
  std::string body = R"({"query":"query { user(login: \"demo_bot\") { id login displayName } }"})";

  auto result = CurlHttpClient().send(
      HttpRequest::post_json(server.url("/gql"), body).header("Client-ID", "q8wd2tzrp0fy6hm3bvn5cxa7le9sju"));

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->body, R"({"data":{"user":null}})");
  auto req = server.wait_for_request(0);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->header("Client-ID"), "q8wd2tzrp0fy6hm3bvn5cxa7le9sju");
  EXPECT_EQ(req->header("Content-Type"), "application/json");
  EXPECT_EQ(req->body, body);
}

TEST(HttpClientTest, ExplicitContentTypeIsSentOnceAndHeaderOrderIsKept) {
  FakeHttpServer server;
  CurlHttpClient client;

  // No route is registered in this test; ok() only needs some reply, whatever its status.
  // post_json sets a content type by itself, so the explicit header must replace it, not add a
  // second one.
  auto json = client.send(HttpRequest::post_json(server.url("/gql"), "{}")
                              .header("Client-ID", "id")
                              .header("Content-Type", "application/json"));
  // Built from a GET to obtain a POST with neither body nor content type. libcurl adds a form
  // content type to a POST by default, so the client has to suppress it, yet still send a length
  // of 0.
  HttpRequest empty_post = HttpRequest::get(server.url("/empty"));
  empty_post.method = HttpMethod::post;
  auto bare = client.send(empty_post);
  auto users = client.send(HttpRequest::get(server.url("/helix/users"))
                               .header("Client-Id", "cid")
                               .header("Authorization", "Bearer tok"));
  ASSERT_TRUE(json.ok() && bare.ok() && users.ok());

  auto requests = server.requests();
  // Must hold before the indexing below, which would otherwise read past the end.
  ASSERT_EQ(requests.size(), 3u);
  auto count = [](const testing::RecordedRequest& r, std::string_view name) {
    return std::count_if(r.headers.begin(), r.headers.end(), [&](const auto& h) { return h.first == name; });
  };
  EXPECT_EQ(count(requests[0], "Content-Type"), 1);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].header("Content-Type"), std::nullopt);
  EXPECT_EQ(requests[1].header("Content-Length"), "0");
  std::vector<std::string> names;
  for (const auto& h : requests[2].headers) {
    // Only the two headers set by the test are collected, since libcurl sends some of its own.
    if (h.first == "Client-Id" || h.first == "Authorization") names.push_back(h.first);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Client-Id", "Authorization"}));
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer tok");
}

TEST(HttpClientTest, EveryStatusIsAReplyAndRedirectsAreFollowed) {
  // status and body are what the caller finally sees, so for the redirect they differ from reply:
  // the server sends 302 and the caller gets 200 with "followed".
  struct Case {
    FakeReply reply;
    int status;
    std::string body;
  };
  std::vector<Case> cases = {
      {FakeReply::json(200, R"({"ok":true})"), 200, R"({"ok":true})"},
      {FakeReply::empty(204), 204, ""},
      {FakeReply::text(404, "missing"), 404, "missing"},
      {FakeReply::text(503, "busy"), 503, "busy"},
      {FakeReply::empty(302).with_header("Location", "/elsewhere"), 200, "followed"},
  };
  FakeHttpServer server;
  server.on("GET", "/elsewhere", FakeReply::text(200, "followed"));
  for (size_t i = 0; i < cases.size(); ++i) {
    // A path of its own for each case keeps the replies apart on the one server.
    std::string path = "/case" + std::to_string(i);
    server.on("GET", path, cases[i].reply);

    auto result = CurlHttpClient().send(HttpRequest::get(server.url(path)));

    ASSERT_TRUE(result.ok()) << path << ": " << result.error();
    EXPECT_EQ(result->status, cases[i].status) << path;
    EXPECT_EQ(result->body, cases[i].body) << path;
    // Integer division picks out the class: 204 / 100 is 2 and counts as success, 404 / 100 is 4
    // and does not.
    EXPECT_EQ(result->success(), cases[i].status / 100 == 2) << path;
  }
  EXPECT_EQ(server.request_count(), cases.size() + 1);  // the redirect costs one more request
}

TEST(HttpClientTest, HttpsNeverRedirectsToPlainHttp) {
  FakeHttpServer plain;
  plain.on("GET", "/target", FakeReply::text(200, "downgraded"));
  FakeHttpServer secure({.tls = true, .certificate = testing::FakeCertificate::localhost});
  secure.on("GET", "/start", FakeReply::empty(302).with_header("Location", plain.url("/target")));
  CurlHttpClient::Options options;
  // Trusting the test CA lets the first request through. Without it the certificate check would
  // fail first, and the test would pass without reaching the redirect.
  options.ca_file = testing::fake_test_ca_file();

  auto result = CurlHttpClient(options).send(HttpRequest::get(secure.url("/start")));

  EXPECT_FALSE(result.ok());
  // The plain server saw nothing, so the redirect was refused before a request went out, not after
  // its reply.
  EXPECT_EQ(plain.request_count(), 0u);
}

TEST(HttpClientTest, RefusedConnectionGivesCurlsOwnText) {
  std::string url;
  {
    FakeHttpServer closed;
    url = closed.url("/x");
  }

  auto result = CurlHttpClient().send(HttpRequest::get(url));

  ASSERT_FALSE(result.ok());
  // Only the start and the end are compared, because the port and the elapsed milliseconds between
  // them change from run to run.
  EXPECT_THAT(result.error(), StartsWith("Failed to connect to 127.0.0.1 port "));
  EXPECT_THAT(result.error(), ::testing::EndsWith("ms: Couldn't connect to server"));
}

TEST(HttpClientTest, TlsVerifiesPeerAndHostName) {
  struct Case {
    const char* name;
    testing::FakeCertificate certificate;
    bool trust_test_ca;
    std::string expected_error;  // empty: the request succeeds
  };
  // Each failing case breaks one condition: "unknown CA" has the right name but no trusted issuer,
  // "wrong host name" has a trusted issuer but another name. Both checks must therefore be active.
  std::vector<Case> cases = {
      {"trusted", testing::FakeCertificate::localhost, true, ""},
      {"unknown CA", testing::FakeCertificate::localhost, false, "SSL certificate problem"},
      {"wrong host name", testing::FakeCertificate::other_name, true,
       "no alternative certificate subject name matches target host name '127.0.0.1'"},
  };
  for (const auto& c : cases) {
    // A new server for each case starts its request count at 0.
    FakeHttpServer server({.tls = true, .certificate = c.certificate});
    server.on("GET", "/secure", FakeReply::text(200, "hello"));
    CurlHttpClient::Options options;
    if (c.trust_test_ca) options.ca_file = testing::fake_test_ca_file();

    auto result = CurlHttpClient(options).send(HttpRequest::get(server.url("/secure")));

    if (c.expected_error.empty()) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
      EXPECT_EQ(result->body, "hello");
      EXPECT_EQ(server.request_count(), 1u);
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_THAT(result.error(), HasSubstr(c.expected_error)) << c.name;
      // The handshake fails before any HTTP is sent, so no path, header or body reaches a peer
      // that was not verified.
      EXPECT_EQ(server.request_count(), 0u) << c.name;
    }
  }
}

TEST(HttpClientTest, SilentPeerIsAbandonedAfterTheIdleTime) {
  FakeHttpServer server;
  server.on("POST", "/oauth2/token", FakeReply::never_answer());
  CurlHttpClient::Options options;
  // Replaces the default of 60 seconds, which the test would otherwise have to sit out.
  options.idle_timeout = std::chrono::seconds(1);
  CurlHttpClient client(options);

  auto result = client.send(HttpRequest::post_form(server.url("/oauth2/token"), {{"a", "b"}}));

  ASSERT_FALSE(result.ok());
  // This is libcurl's text for a transfer below its minimum speed; the figures after it are left
  // out of the comparison.
  EXPECT_THAT(result.error(), StartsWith("Operation too slow."));
  // The request did arrive with its form intact, so the time ran out while waiting for the reply,
  // not while connecting.
  ASSERT_TRUE(server.wait_for_request(0));
  EXPECT_EQ(server.requests()[0].form_value("a"), "b");
}

TEST(HttpClientTest, DefaultTimeoutsAreTheProductionOnes) {
  // Left untouched, so a changed default shows up here; the other tests that set options override
  // single fields.
  CurlHttpClient::Options options;
  EXPECT_EQ(options.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(options.idle_timeout, std::chrono::seconds(60));
  EXPECT_FALSE(options.ca_file);
}

TEST(FormUrlencodeTest, EncodesLikeAnHtmlForm) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expected;
  };
  // The form rules differ from plain percent-encoding: "*" stays as it is while "~" becomes %7E,
  // and a space is "+" instead of %20. Keys are encoded like values, so "x y" gives "x+y".
  std::vector<Case> cases = {
      {{}, ""},
      {{{"a", ""}}, "a="},
      {{{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}},
       "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"},
      {{{"k", "AZaz09*-._~ !'()"}}, "k=AZaz09*-._%7E+%21%27%28%29"},
      {{{"x y", "1\n2"}, {"z", "ü"}}, "x+y=1%0A2&z=%C3%BC"},
  };
  for (const auto& c : cases) EXPECT_EQ(form_urlencode(c.fields), c.expected);
}

TEST(DescribeFailureStatusTest, NamesTheClassTheCodeAndTheUrl) {
  EXPECT_EQ(describe_failure_status(404, "https://h/Quorvane/version.json?t=1"),
            "HTTP status client error (404 Not Found) for url (https://h/Quorvane/version.json?t=1)");
  EXPECT_EQ(describe_failure_status(503, "https://h/x"),
            "HTTP status server error (503 Service Unavailable) for url (https://h/x)");
  // 499 has no reason phrase, so the parentheses hold the bare code without a trailing space; its
  // class still comes from the first digit.
  EXPECT_EQ(describe_failure_status(499, "u"), "HTTP status client error (499) for url (u)");
  EXPECT_EQ(http_reason_phrase(429), "Too Many Requests");
  EXPECT_EQ(http_reason_phrase(200), "");
}

}  // namespace
}  // namespace quorvane
