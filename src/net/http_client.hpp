#pragma once
// The HTTP client every Twitch call and the update check go through: one blocking request in, one reply out.
// A failure status (4xx, 5xx) is a reply like any other; only a failure to send the request or to receive the
// reply is an error, and its text is the transport's own, passed on unchanged.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/result.hpp"

namespace quorvane {

enum class HttpMethod { get, post, del };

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

  static HttpRequest get(std::string url);
  static HttpRequest post_form(std::string url, std::vector<std::pair<std::string, std::string>> fields);
  static HttpRequest post_json(std::string url, std::string json_text);
  static HttpRequest del(std::string url);  // DELETE without a body

  HttpRequest& header(std::string name, std::string value) &;
  HttpRequest&& header(std::string name, std::string value) &&;
};

struct HttpResponse {
  int status = 0;
  // The header fields of the final reply, in the order received.
  std::vector<HttpHeader> headers;
  std::string body;

  bool success() const { return status >= 200 && status <= 299; }
  // The first field of that name (compared without regard to ASCII case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Blocks the calling thread until the reply has been read completely or the transfer failed.
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
};

// libcurl, with a new connection for every request. TLS peers are always verified, certificate and host name;
// up to ten redirects are followed (never from https to plain http).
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
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);

  Result<HttpResponse> send(const HttpRequest& request) override;

 private:
  Options options_;
};

// The body of a form as application/x-www-form-urlencoded: ASCII letters, digits and "*-._" stay, a space
// becomes "+", every other byte becomes %XX (upper-case hex); fields joined with "&", name and value with
// "=".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);

// The HTTP client's own description of a failure status, for the messages that pass it on, e.g.
// "HTTP status client error (404 Not Found) for url (https://example.com/x)".
std::string describe_failure_status(int status, std::string_view url);

}  // namespace quorvane
