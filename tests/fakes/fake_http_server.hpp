#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS with the test certificates in certs/.
// It runs on its own thread from construction to destruction. Replies are scripted per method and path (the
// target without its query); every request is recorded and can be awaited.
//
//   FakeHttpServer server({.tls = true, .certificate = FakeCertificate::localhost});
//   server.on("POST", "/oauth2/token", FakeReply::json(200, R"({"access_token":"a"})"));
//   server.once("POST", "/oauth2/token", FakeReply::json(400, R"({"message":"authorization_pending"})"));
//   CurlHttpClient::Options options;
//   options.ca_file = fake_test_ca_file();
//   CurlHttpClient client(options);
//   ... client.send(HttpRequest::post_form(server.url("/oauth2/token"), {...})) ...
//   auto req = server.wait_for_request(0);   // the first request, or none after the deadline
//   EXPECT_EQ(req->form_value("grant_type"), "refresh_token");

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::testing {

using FakeFields = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as sent: path and query
  std::string path;    // the target up to "?"
  std::string query;   // after "?", without it; empty when there is none
  FakeFields headers;  // in the order received
  std::string body;
  FakeFields query_fields;  // the query decoded as a form
  FakeFields form;          // the body decoded, when the Content-Type is application/x-www-form-urlencoded

  // First value of that header (name compared without regard to ASCII case) / form field / query field.
  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> form_value(std::string_view name) const;
  std::optional<std::string> query_value(std::string_view name) const;
};

// How a reply misbehaves after its head, to try the client's limits. The head carries the reply's status and
// headers and either "Content-Length: {announced}" or, without it, "Transfer-Encoding: chunked". Then `sent`
// bytes of body ("x"s) go out in pieces of `piece` bytes with `pause` after each (without end when
// `endless`); then the connection is held open without a further word when `hold`, else closed (a chunked
// body that is not endless is ended properly first).
struct FakeMisbehaviour {
  std::optional<std::uint64_t> announced;
  std::uint64_t sent = 0;
  bool endless = false;
  std::size_t piece = 64 * 1024;
  std::chrono::milliseconds pause{0};
  bool hold = false;
};

struct FakeReply {
  int status = 200;
  FakeFields headers;
  std::string body;
  // The request is read and recorded, then nothing is ever sent back; the connection stays open until the
  // client gives up or the server is destroyed.
  bool silent = false;
  // When set, the body above is ignored and this goes out instead.
  std::optional<FakeMisbehaviour> misbehaviour = std::nullopt;

  static FakeReply misbehaving(int status, FakeMisbehaviour how);
  static FakeReply json(int status, std::string body);
  static FakeReply text(int status, std::string body);
  static FakeReply empty(int status);
  static FakeReply never_answer();
  FakeReply&& with_header(std::string name, std::string value) &&;
};

// Runs on the server's thread; must not block for long.
using FakeHandler = std::function<FakeReply(const RecordedRequest&)>;

enum class FakeCertificate {
  localhost,   // valid for DNS:localhost and IP:127.0.0.1
  other_name,  // valid only for DNS:other-name.invalid
};

// The PEM file of the test certificate authority that signed both server certificates.
std::string fake_test_ca_file();

class FakeHttpServer {
 public:
  struct Options {
    bool tls = false;
    FakeCertificate certificate = FakeCertificate::localhost;
  };

  FakeHttpServer();
  explicit FakeHttpServer(Options options);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", followed by path_and_query.
  std::string url(std::string_view path_and_query = "") const;

  // The standing reply for a method and path, replacing an earlier one. Unscripted requests get 404.
  void on(std::string method, std::string path, FakeReply reply);
  void on(std::string method, std::string path, FakeHandler handler);
  // A reply used once, before the standing one; several are used in the order queued.
  void once(std::string method, std::string path, FakeReply reply);

  std::vector<RecordedRequest> requests() const;
  // Body bytes written so far by misbehaving replies, all connections together.
  std::uint64_t misbehaving_bytes_sent() const;
  std::size_t request_count() const;
  // The request with this index (0 = the first), waiting for it until the deadline; none when it did not
  // come.
  std::optional<RecordedRequest> wait_for_request(
      std::size_t index, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::testing
