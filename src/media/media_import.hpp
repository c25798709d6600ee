#pragma once
// Turning a picked file into a media clip, and playing a stored clip on the overlay for a test.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/records.hpp"
#include "util/result.hpp"

namespace quorvane {

struct AppState;
class AppHandle;

struct CopiedMedia {
  MediaClip clip;              // not stored yet; its id is the UUID that names the copy
  std::filesystem::path copy;  // the new file in the media folder
};

// Copies the picked file into `media_folder` as "{uuid}.{lower-case extension}" and builds the new clip with
// the import defaults. Fails with "File not found", the unsupported-type text or "Copy failed: {error}".
// Blocking file-system calls.
Result<CopiedMedia> copy_media_file(const std::filesystem::path& picked,
                                    const std::optional<std::string>& name,
                                    const std::filesystem::path& media_folder);

// The import_media command: copies, then stores the clip under the database lock (held for the store only).
// When the store fails, the copy is removed again, so a failed import leaves no file behind.
Result<MediaClip> import_media(AppState& state, const std::filesystem::path& picked,
                               const std::optional<std::string>& name);

// The test_media command: looks the clip up (database lock for that call only), pushes it to the overlay and
// logs "Test played {mediaType} on overlay". "Media clip not found" for an unknown id.
Status test_media(AppState& state, AppHandle& app, std::string_view id);

}  // namespace quorvane
