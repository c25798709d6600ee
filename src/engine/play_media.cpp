#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "db/queries.hpp"
#include "engine/automations.hpp"
#include "overlay/overlay_media.hpp"

namespace quorvane {

std::optional<std::string> play_media_clip(AppHandle& app, std::string_view key) {
  auto state = app.state();
  if (!state) return std::nullopt;
  std::optional<MediaClip> clip;
  {
    std::lock_guard lock(state->db.mutex);
    auto exact = db_get_media(state->db.conn, key);
    if (exact.ok() && *exact) {
      clip = std::move(**exact);
    } else {
      auto found = db_find_media(state->db.conn, key);
      if (found.ok() && *found) clip = std::move(**found);
    }
  }
  if (!clip) return std::nullopt;
  push_media_to_overlay(*state->overlay_state, *clip);
  return clip->name;
}

}  // namespace quorvane
