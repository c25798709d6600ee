#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "db/queries.hpp"
#include "db/record_cache.hpp"
#include "engine/automations.hpp"
#include "overlay/overlay_media.hpp"

namespace quorvane {

std::optional<std::string> play_media_clip(AppHandle& app, std::string_view key) {
  auto state = app.state();
  if (!state) return std::nullopt;
  // The clips as kept between plays; the lookup is db_get_media's, then db_find_media's. A failed read counts
  // as not found.
  Snapshot<std::vector<MediaClip>> clips;
  {
    std::lock_guard lock(state->db.mutex);
    auto kept = cached_media_in_table_order(state->db);
    if (!kept.ok()) return std::nullopt;
    clips = std::move(kept).value();
  }
  const MediaClip* clip = find_media_clip(*clips, key);
  if (!clip) return std::nullopt;
  push_media_to_overlay(*state->overlay_state, *clip);
  return clip->name;
}

}  // namespace quorvane
