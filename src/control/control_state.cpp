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

}  // namespace quorvane
