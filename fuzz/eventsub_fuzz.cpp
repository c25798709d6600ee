// EventSub WebSocket frames as they come off the wire: the envelope, the session payload of a welcome or
// reconnect, the ad-break check and the notification reader with its lenient numbers. Never a crash, and
// never more than the frame's own bounded parse.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "eventsub/eventsub_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto envelope = quorvane::read_ws_envelope(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!envelope.ok()) return 0;
  (void)quorvane::read_session_payload(envelope->payload);
  (void)quorvane::is_ad_break_notification(*envelope);
  if (auto event = quorvane::read_ad_break_event(envelope->payload)) (void)event->duration_secs;
  (void)quorvane::node_to_compact_json(envelope->payload);
  return 0;
}
