/*
 * Splits a WebSocket address into scheme, host, port and target by cutting views off the text from
 * left to right, and compares two parsed addresses. The scheme prefix must be in lower case.
 */
#include "eventsub/ws_url.hpp"

#include "util/text.hpp"

namespace quorvane {

Result<WsUrl> parse_ws_url(std::string_view url) {
  WsUrl out;
  std::string_view rest;
  if (url.starts_with("wss://")) {
    out.secure = true;
    rest = url.substr(6);
  } else if (url.starts_with("ws://")) {
    rest = url.substr(5);
  } else {
    return fail("unsupported WebSocket address");
  }
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (const std::size_t hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  if (authority.find('@') != std::string_view::npos) return fail("WebSocket address with user info");

  std::string_view port_text;
  // Brackets are handled first because an IPv6 host has colons of its own: "[::1]:8080" gives host
  // "::1" and port text "8080".
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("bad WebSocket address host");
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("bad WebSocket address host");
      port_text = after.substr(1);
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  if (out.host.empty()) return fail("WebSocket address without host");

  out.port = out.secure ? 443 : 80;
  if (!port_text.empty()) {
    unsigned value = 0;
    for (char c : port_text) {
      if (c < '0' || c > '9') return fail("bad WebSocket address port");
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checked after each digit, so `value` never exceeds 655359 and cannot overflow however long
      // the text is.
      if (value > 65535) return fail("bad WebSocket address port");
    }
    if (value == 0) return fail("bad WebSocket address port");
    out.port = static_cast<std::uint16_t>(value);
  }
  out.target = tail.empty() ? "/" : std::string(tail);
  // A request target must begin with a slash: "?a=1" becomes "/?a=1".
  if (out.target.front() == '?') out.target = "/" + out.target;
  return out;
}

bool same_ws_origin(const WsUrl& endpoint, const WsUrl& other) {
  return endpoint.secure == other.secure && eq_ignore_ascii_case(endpoint.host, other.host);
}

}  // namespace quorvane
