#pragma once
// The HTTP client every Twitch call and the update check go through: one request in, one reply out.
// A failure status (4xx, 5xx) is a reply like any other; only a failure to send the request or to receive the
// reply's head is an error, and its text is the transport's own, passed on unchanged. A body that cannot be
// read in full after the head arrived is reported with the reply (HttpResponse::body_error), so that callers
// can tell an unreadable body from an unreachable server.
//
// Every request is bounded: its reply body is read up to a cap of its own (1 MiB unless the caller chooses
// another), the body of a failure status only up to a smaller cap, and the whole request, connecting
// included, ends after its deadline (30 s unless the caller chooses another).

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/result.hpp"

namespace quorvane {

enum class HttpMethod { get, post, del };

// The longest a request may take unless it says otherwise, and the largest reply bodies read.
inline constexpr std::chrono::milliseconds kDefaultHttpDeadline = std::chrono::seconds(30);
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{1} << 20;          // 1 MiB
inline constexpr std::size_t kDefaultMaxFailureBodyBytes = std::size_t{64} << 10;  // 64 KiB

struct HttpHeader {
  std::string name;
  std::string value;
};

// A form body: its fields are sent in this order as application/x-www-form-urlencoded.
struct FormBody {
  std::vector<std::pair<std::string, std::string>> fields;
};

// A JSON body: the text is sent as it is, as application/json.
struct JsonBody {
  std::string text;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::get;
  std::string url;
  // Sent in this order. A Content-Type given here replaces the one the body implies.
  std::vector<HttpHeader> headers;
  std::variant<std::monostate, FormBody, JsonBody> body;
  // The whole request, connecting and every redirect included, ends after this time. A reply whose head
  // arrived in time but whose body did not is reported with body_error.
  std::chrono::milliseconds deadline = kDefaultHttpDeadline;
  // The most bytes of reply body read. A longer body (announced or as it arrives) is abandoned at once and
  // reported with body_error.
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  // The most bytes read of the body of a failure status (400 to 599); the smaller of this and
  // max_body_bytes applies. 0: such a body is not read at all (the reply has an empty body and no
  // body_error).
  std::size_t max_failure_body_bytes = kDefaultMaxFailureBodyBytes;

  static HttpRequest get(std::string url);
  static HttpRequest post_form(std::string url, std::vector<std::pair<std::string, std::string>> fields);
  static HttpRequest post_json(std::string url, std::string json_text);
  static HttpRequest del(std::string url);

  HttpRequest& header(std::string name, std::string value) &;
  HttpRequest&& header(std::string name, std::string value) &&;
};

struct HttpResponse {
  int status = 0;
  // The header fields of the final reply, in the order received.
  std::vector<HttpHeader> headers;
  std::string body;
  // Set when the head arrived but the body could not be read in full (it ended early, broke off, outlasted
  // the deadline or passed its cap): the reason, and the body is then empty.
  std::optional<std::string> body_error = std::nullopt;

  bool success() const { return status >= 200 && status <= 299; }
  // The first field of that name (compared without regard to ASCII case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// Receives the outcome of a started request exactly once, on a thread of the client's choosing; it must not
// block for long.
using HttpDone = std::function<void(Result<HttpResponse>)>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Blocks the calling thread until the reply has been read completely or the transfer failed.
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
  // Starts the request and returns at once; `done` gets the outcome. The client need not outlive the
  // request. This default runs send() on a small pool of threads kept for clients that can only block
  // (wrappers in tests); CurlHttpClient overrides it and needs no thread per request.
  virtual void start(HttpRequest request, HttpDone done);
};

// libcurl, with a new connection for every request. TLS peers are always verified, certificate and host name;
// up to ten redirects are followed (never from https to plain http). All transfers of the process, blocking
// or started, run on one thread of libcurl's multi interface, so however many peers stall, none holds a
// thread of its own and every other request still goes out at once.
class CurlHttpClient final : public HttpClient {
 public:
  struct Options {
    // When set, TLS peers are verified against the certificates in this PEM file instead of the system's.
    std::optional<std::string> ca_file;
    // Connecting, TLS handshake included, must finish within this time.
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
    // A transfer during which no byte moves for this long is abandoned, so that a peer that stopped answering
    // cannot hold a task forever. Whole seconds, at least one; libcurl averages the rate over its last few
    // seconds, so the abort comes up to about five seconds later than this.
    std::chrono::seconds idle_timeout{60};
    // When set, no request of this client lasts longer than this, whatever its own deadline (for tests,
    // which cannot wait 30 seconds for each stalled peer).
    std::optional<std::chrono::milliseconds> deadline_limit;
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);

  Result<HttpResponse> send(const HttpRequest& request) override;
  void start(HttpRequest request, HttpDone done) override;

 private:
  Options options_;
};

// The body of a form as application/x-www-form-urlencoded: ASCII letters, digits and "*-._" stay, a space
// becomes "+", every other byte becomes %XX (upper-case hex); fields joined with "&", name and value with
// "=".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);

// The usual reason phrase of a 4xx or 5xx status ("Not Found"); empty for any other.
std::string_view http_reason_phrase(int status);

// The HTTP client's own description of a failure status, for the messages that pass it on, e.g.
// "HTTP status client error (404 Not Found) for url (https://example.com/x)".
std::string describe_failure_status(int status, std::string_view url);

}  // namespace quorvane
