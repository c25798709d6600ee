/*
 * Creates the shared control state and reads or changes it, with the token behind a mutex and the
 * flag and port as atomics.
 */
#include "control/control_state.hpp"

#include <utility>

namespace quorvane {

std::shared_ptr<ControlState> new_control_state(std::uint16_t port, bool enabled, std::string token) {
  return std::make_shared<ControlState>(port, enabled, std::move(token));
}

std::string control_token(const ControlState& state) {
  std::lock_guard lock(state.token_mutex_);
  return state.token_;
}

void set_control_token(ControlState& state, std::string token) {
  std::lock_guard lock(state.token_mutex_);
  state.token_ = std::move(token);
}

std::uint16_t control_connection_port(const ControlState& state) {
  // Loaded once: a second load could see 0 after the server task ended, and 0 would then be
  // returned as the port.
  const std::uint16_t listening = state.listening_port.load();
  return listening != 0 ? listening : state.port;
}

bool control_running(const ControlState& state) {
  return state.enabled.load() && state.listening_port.load() != 0;
}

}  // namespace quorvane
