#pragma once
// WebSocket addresses: "ws://host[:port]/path?query" and "wss://...".

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvane {

struct WsUrl {
  bool secure = false;  // wss
  std::string host;     // without brackets for an IPv6 literal
  std::uint16_t port = 0;
  std::string target;  // path and query, "/" when the address has none
};

// Refuses other schemes, user info, an empty host and a bad port.
Result<WsUrl> parse_ws_url(std::string_view url);

// The address Twitch sent for a reconnect keeps the scheme and host of the endpoint the session started on
// (letter case of the host ignored), so an answer cannot send the session, and the token it carries on to
// the Helix calls, anywhere else.
bool same_ws_origin(const WsUrl& endpoint, const WsUrl& other);

}  // namespace quorvane
