#include "control/control_gate.hpp"

#include "util/json_write.hpp"

namespace quorvane {

namespace {

bool visible_ascii_or_tab(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

// Equal length and equal bytes, looking at every byte of the expected token whatever the offered text holds,
// so the time taken does not tell how much of a guess was right.
bool same_token(std::string_view offered, std::string_view expected) {
  unsigned char diff = offered.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char o = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0;
    diff |= static_cast<unsigned char>(o ^ static_cast<unsigned char>(expected[i]));
  }
  // Keeps the compiler from ending the loop at the first difference.
  volatile unsigned char result = diff;
  return result == 0;
}

}  // namespace

std::optional<ControlRefusal> control_check_token(const net::Request& request, const ControlState& state) {
  if (!state.enabled.load()) return ControlRefusal{503, "Stream Deck control API is disabled"};
  const std::string token = control_token(state);
  if (token.empty()) return ControlRefusal{503, "Stream Deck control token not configured"};
  std::string_view offered;
  if (auto value = request.header(kControlTokenHeader); value && visible_ascii_or_tab(*value))
    offered = *value;
  if (!same_token(offered, token)) return ControlRefusal{401, "Invalid or missing token"};
  return std::nullopt;
}

std::string control_error_json(std::string_view message) {
  return json::write_compact(json::Value{{"error", std::string(message)}});
}

}  // namespace quorvane
