#pragma once
// Plain blocking clients for the overlay server's tests: one HTTP request per connection, and a WebSocket
// page. Each call has a deadline, so a server that never answers fails the test instead of hanging it.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

struct ClientResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string("<none>") : it->second;
  }
};

// Sends one request to 127.0.0.1:{port}; none when the connection failed or closed before an answer.
std::optional<ClientResponse> http_request(
    std::uint16_t port, const std::string& method, const std::string& target,
    const std::vector<std::pair<std::string, std::string>>& headers = {});

// A page's WebSocket to "/ws".
class WsClient {
 public:
  // Throws when the upgrade fails.
  explicit WsClient(std::uint16_t port);
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // The next text message, or none when the connection closed, failed or nothing came within `deadline`.
  std::optional<std::string> read(std::chrono::milliseconds deadline = std::chrono::seconds(5));
  void send(const std::string& text);
  // The close code the server sent, when the last read ended on a close frame.
  std::optional<int> close_code() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A connection that says nothing; tells whether the server has closed it within `deadline`.
bool idle_connection_closed(std::uint16_t port, std::chrono::milliseconds deadline);

// Peak of this process's resident memory so far, in bytes (VmHWM).
std::uint64_t peak_rss_bytes();

}  // namespace quorvane::testing
