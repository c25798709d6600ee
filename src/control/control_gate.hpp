#pragma once
// The token gate every control route runs first, and the two reply bodies all control routes share.

#include <optional>
#include <string>
#include <string_view>

#include "control/control_state.hpp"
#include "net/http_message.hpp"

namespace quorvane {

inline constexpr std::string_view kControlTokenHeader = "x-quorvane-token";

// Why the gate refused a request: the HTTP status and the message of its ControlError.
struct ControlRefusal {
  int status = 0;
  std::string message;
  bool operator==(const ControlRefusal&) const = default;
};

// None when the request may go on. In this order: 503 while the API is disabled, 503 while no token is
// configured, 401 unless the first `x-quorvane-token` header (name in any case; a value with a byte outside
// visible ASCII and tab counts as empty) equals the token byte for byte. The comparison takes the same time
// wherever the texts differ. Any thread; takes only the token lock, for one copy.
std::optional<ControlRefusal> control_check_token(const net::Request& request, const ControlState& state);

// {"error": message}, compact.
std::string control_error_json(std::string_view message);
// {"ok":true}
inline constexpr std::string_view kControlOkJson = R"({"ok":true})";

}  // namespace quorvane
