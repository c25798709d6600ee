#include "overlay/overlay_state.hpp"

namespace quorvane {

std::shared_ptr<OverlayState> new_overlay_state(std::filesystem::path media_dir, std::uint16_t port) {
  return std::make_shared<OverlayState>(OverlayState{std::move(media_dir), BroadcastSender{}, port});
}

}  // namespace quorvane
