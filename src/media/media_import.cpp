/*
 * Brings a picked file into the media folder and its clip into the database, and plays stored
 * clips for a test. The copy comes first and needs no lock; the database mutex is taken only for
 * the store or the lookup. The copy and the row must stand or fall together, so each failing step
 * removes the file made before it.
 */
#include "media/media_import.hpp"

#include <unistd.h>

#include <mutex>
#include <system_error>

#include "app/activity.hpp"
#include "app/app_state.hpp"
#include "db/queries.hpp"
#include "media/media_serving.hpp"
#include "overlay/overlay_media.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// Starting lengths in milliseconds by media type; the last one serves images.
std::int64_t default_duration_ms(std::string_view media_type) {
  if (media_type == "gif") return 6000;
  if (media_type == "sound") return 8000;
  if (media_type == "video") return 15000;
  return 5000;
}

// The error_code form makes an unreadable path count as no file instead of throwing. A symbolic
// link to a regular file passes.
bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

Result<CopiedMedia> copy_media_file(const fs::path& picked, const std::optional<std::string>& name,
                                    const fs::path& media_folder) {
  if (!is_file(picked)) return fail("File not found");

  // extension() keeps the dot, so "Clip.MP4" goes from ".MP4" to "mp4", the form the type lookup
  // expects.
  std::string ext = picked.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  ext = ascii_lower(ext);
  const auto media_type = media_type_for_extension(ext);
  if (!media_type) {
    return fail("Unsupported file type ." + ext +
                ". Use sound (mp3/wav/ogg/m4a), image (png/jpg/webp), gif, or video (mp4/webm/mov).");
  }

  // The same UUID is the clip's id and the file's stem, which lets find_media_file get from the id
  // to the file without knowing its extension.
  const std::string id = new_uuid_v4();
  const std::string file_name = id + "." + ext;
  const fs::path copy = media_folder / file_name;
  std::error_code ec;
  fs::copy_file(picked, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    ::unlink(copy.c_str());  // a partly written copy
    return fail("Copy failed: " + ec.message());
  }

  MediaClip clip;
  clip.id = id;
  // A name of white space alone counts as none, and "intro.mp4" is then called "intro".
  if (name && !trim_unicode(*name).empty()) {
    clip.name = *name;  // the store trims it
  } else {
    clip.name = picked.stem().string();
    if (clip.name.empty()) clip.name = "Media";
  }
  clip.mediaType = std::string(*media_type);
  clip.fileName = file_name;
  clip.durationMs = default_duration_ms(*media_type);
  clip.volume = 80;
  clip.overlayX = 4;
  clip.overlayY = 2;
  clip.overlayW = 8;
  clip.overlayH = 5;
  clip.alwaysShow = false;
  clip.chromaKey = "";
  clip.chromaTolerance = 64;
  return CopiedMedia{std::move(clip), copy};
}

Result<MediaClip> import_media(AppState& state, const fs::path& picked,
                               const std::optional<std::string>& name) {
  auto copied = copy_media_file(picked, name, state.overlay_state->media_dir);
  if (!copied) return std::move(copied).take_error();
  // The lambda bounds the lock, so the clean-up below runs after it is released.
  Result<MediaClip> stored = [&] {
    std::lock_guard lock(state.db.mutex);
    return db_upsert_media(state.db.conn, copied->clip);
  }();
  if (!stored) ::unlink(copied->copy.c_str());  // no row refers to it: it would never be removed
  return stored;
}

Status test_media(AppState& state, AppHandle& app, std::string_view id) {
  std::optional<MediaClip> clip;
  {
    std::lock_guard lock(state.db.mutex);
    auto found = db_get_media(state.db.conn, id);
    if (!found) return std::move(found).take_error();
    // Moved into a local so that the overlay push and the activity entry work without the mutex.
    clip = std::move(*found);
  }
  if (!clip) return fail("Media clip not found");
  push_media_to_overlay(*state.overlay_state, *clip);
  log_activity(app, "media", clip->name, "Test played " + clip->mediaType + " on overlay", "/media",
               clip->id);
  return {};
}

}  // namespace quorvane
