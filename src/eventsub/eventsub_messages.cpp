/*
 * Turns the JSON text of a frame into envelopes, session data and ad-break events. Two styles of
 * reading live side by side. The envelope and session readers are strict: a missing, repeated or
 * wrongly typed key raises an error inside json::catch_read, which hands it back as a failed
 * result. The ad-break readers are lenient and fall back to defaults, so an odd notification can
 * still start a break. The payload is kept as a raw node in between, because its shape depends on
 * the message type.
 */
#include "eventsub/eventsub_messages.hpp"

#include <cmath>
#include <limits>

#include "util/json_read.hpp"
#include "util/json_write.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

// A frame is at most 1 MiB, so this bounds the parsed tree far below what memory would allow.
const json::ParseLimits kFrameLimits{.max_depth = 64, .max_values = 200000};

// Keeps searching after a match so that a repeated key is an error: {"id":"a","id":"b"} is refused
// at the second "id".
const json::Member* find_member(const json::Node& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const json::Member* found = nullptr;
  for (const json::Member& m : object.members) {
    if (m.key != key) continue;
    if (found) json::detail::duplicate_field(key, m.key_end);
    found = &m;
  }
  return found;
}

// Relies on missing_field not returning, since `m` is dereferenced right after. Callers check for
// an object first; otherwise a value of the wrong kind would be reported as a missing field.
const json::Node& required(const json::Node& object, std::string_view key) {
  const json::Member* m = find_member(object, key);
  if (!m) json::detail::missing_field(key, object.end);
  return m->value;
}

std::optional<std::string> optional_text(const json::Node& object, std::string_view key) {
  const json::Member* m = find_member(object, key);
  if (!m) return std::nullopt;
  return json::read_optional_string(m->value);
}

void require_object(const json::Node& n, std::string_view name) {
  if (!n.is_object()) json::invalid_type(n, "struct " + std::string(name));
}

// Members that must be texts to count; anything else reads as absent.
std::optional<std::string> text_member(const json::Node& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  for (const json::Member& m : object.members) {
    // A match of another kind is passed over and the search goes on, so {"type":1,"type":"x"}
    // gives "x"; any_member would stop at the 1.
    if (m.key == key && m.value.kind == json::Kind::String) return m.value.text;
  }
  return std::nullopt;
}

const json::Node* any_member(const json::Node& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (const json::Member& m : object.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

std::optional<std::uint64_t> digits_as_u64(std::string_view text) {
  // One plus sign is dropped: "+90" reads as 90, while "+" alone and "++90" give none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned overflow would wrap silently. At 1844674407370955161
    // a further 5 passes and gives exactly the maximum; a further 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

Result<WsEnvelope> read_ws_envelope(std::string_view text) {
  return json::catch_read([&] {
    json::Node root = json::parse(text, kFrameLimits);
    require_object(root, "WsEnvelope");
    // The order of the reads decides which error is reported: with both keys missing, the text
    // names `metadata`.
    const json::Node& metadata = required(root, "metadata");
    require_object(metadata, "WsMetadata");
    WsEnvelope envelope;
    envelope.metadata.message_type = json::read_string(required(metadata, "message_type"));
    envelope.metadata.subscription_type = optional_text(metadata, "subscription_type");
    // Copied out of `root`, which is destroyed when the lambda returns.
    envelope.payload = required(root, "payload");
    return envelope;
  });
}

Result<SessionInfo> read_session_payload(const json::Node& payload) {
  return json::catch_read([&] {
    require_object(payload, "SessionPayload");
    const json::Node& session = required(payload, "session");
    require_object(session, "SessionInfo");
    SessionInfo info;
    info.id = json::read_string(required(session, "id"));
    info.reconnect_url = optional_text(session, "reconnect_url");
    // Null is sorted out here so that read_u64 sees only a value that is meant to be a number.
    if (const json::Member* m = find_member(session, "keepalive_timeout_seconds");
        m && m->value.kind != json::Kind::Null)
      info.keepalive_timeout_seconds = json::read_u64(m->value);
    return info;
  });
}

bool is_ad_break_notification(const WsEnvelope& envelope) {
  constexpr std::string_view kType = "channel.ad_break.begin";
  // An empty optional never equals the text, so an absent metadata type falls through to the
  // payload's own subscription.
  if (envelope.metadata.subscription_type == kType) return true;
  const json::Node* subscription = any_member(envelope.payload, "subscription");
  return subscription && text_member(*subscription, "type") == kType;
}

std::optional<AdBreakEvent> read_ad_break_event(const json::Node& payload) {
  const json::Node* event = any_member(payload, "event");
  // The payload stands in only if the `event` key is absent. {"event":null,"duration_seconds":90}
  // keeps the null event and so ends with the default 60, while {"duration_seconds":90} gives 90.
  if (!event && any_member(payload, "duration_seconds")) event = &payload;
  if (!event) return std::nullopt;

  AdBreakEvent out;
  if (const json::Node* duration = any_member(*event, "duration_seconds")) {
    // The text "90" gives 90; -5 reads as 0 and so becomes 1.
    if (auto secs = json_value_as_u64(*duration)) out.duration_secs = *secs == 0 ? 1 : *secs;
  }
  for (std::string_view key : {"broadcaster_user_name", "broadcaster_user_login"}) {
    auto text = text_member(*event, key);
    // An empty display name counts as absent, so the login name gets its turn.
    if (text && !text->empty()) {
      out.user_text = std::move(text);
      break;
    }
  }
  return out;
}

std::optional<std::uint64_t> json_value_as_u64(const json::Node& value) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  switch (value.kind) {
    case json::Kind::PosInt:
      return value.uint_value;
    case json::Kind::NegInt:
      return 0;
    case json::Kind::Float: {
      const double d = value.float_value;
      // Converting NaN or an out-of-range double to an integer is undefined behaviour, so both
      // ends are handled before the cast.
      if (std::isnan(d) || d <= 0) return 0;
      // 2^64 is exactly representable; everything at or above it saturates.
      if (d >= 18446744073709551616.0) return kMax;
      return static_cast<std::uint64_t>(d);
    }
    case json::Kind::String:
      return digits_as_u64(trim_unicode(value.text));
    default:
      return std::nullopt;
  }
}

std::string node_to_compact_json(const json::Node& value) {
  return json::write_compact(json::node_to_value(value));
}

}  // namespace quorvane
