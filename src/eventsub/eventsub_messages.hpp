#pragma once
// Reading EventSub WebSocket messages: pure functions over the text of one frame, no socket involved.
//
//   {"metadata":{"message_type":"notification","subscription_type":"channel.ad_break.begin"},
//    "payload":{"subscription":{...},"event":{"duration_seconds":90,"broadcaster_user_login":"chan"}}}
//
// Keys not named here are skipped; a missing required key or a value of the wrong kind is an error whose text
// names it, e.g. "missing field `payload` at line 1 column 52".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_node.hpp"
#include "util/result.hpp"

namespace quorvane {

struct WsMetadata {
  std::string message_type;
  std::optional<std::string> subscription_type;  // null or absent: none
};

struct WsEnvelope {
  WsMetadata metadata;
  json::Node payload;  // any JSON value, read further by its message type
};

// The `session` object of a "session_welcome" or "session_reconnect" payload.
struct SessionInfo {
  std::string id;
  std::optional<std::string> reconnect_url;                // null or absent: none
  std::optional<std::uint64_t> keepalive_timeout_seconds;  // null or absent: none
};

// One text frame as an envelope.
Result<WsEnvelope> read_ws_envelope(std::string_view text);

// The `session` member of an envelope's payload.
Result<SessionInfo> read_session_payload(const json::Node& payload);

// The subscription type in the metadata is "channel.ad_break.begin", or else the payload's
// `subscription.type` is.
bool is_ad_break_notification(const WsEnvelope& envelope);

// What an ad-break notification tells: how long the break lasts and whose channel it is.
struct AdBreakEvent {
  std::uint64_t duration_secs = 60;      // missing or unreadable: 60; 0 becomes 1
  std::optional<std::string> user_text;  // broadcaster_user_name, else broadcaster_user_login (non-empty)
};

// The payload's `event`, or the payload itself when it has no `event` but a `duration_seconds`; none when it
// has neither (or is no object).
std::optional<AdBreakEvent> read_ad_break_event(const json::Node& payload);

// A lenient unsigned number: integers as they are (negative: 0); fractions cut toward zero (negative: 0,
// too large: the largest value); texts trimmed and read as decimal digits with an optional "+" (anything
// else, or too large: none); every other kind: none.
std::optional<std::uint64_t> json_value_as_u64(const json::Node& value);

// The value as compact JSON text, for messages.
std::string node_to_compact_json(const json::Node& value);

}  // namespace quorvane
