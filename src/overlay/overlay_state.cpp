/*
 * Fills a default-built state with the folder and port; `listening` stays false until changed
 * elsewhere.
 */
#include "overlay/overlay_state.hpp"

namespace quorvane {

std::shared_ptr<OverlayState> new_overlay_state(std::filesystem::path media_dir, std::uint16_t port) {
  auto state = std::make_shared<OverlayState>();
  state->media_dir = std::move(media_dir);
  state->port = port;
  return state;
}

}  // namespace quorvane
