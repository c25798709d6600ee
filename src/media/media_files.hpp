#pragma once
// The media folder beside the database, where imported clips' files live.

#include <filesystem>
#include <string_view>

namespace quorvane {

// The application data folder's "media" folder, made with its missing parents (a failure is ignored).
std::filesystem::path media_dir();

// Removes the clip file `file_name` from the media folder. Names that are empty or hold "..", "/" or "\" are
// ignored, so a stored name can never reach outside the folder. Reports nothing.
void delete_media_file(std::string_view file_name);
void delete_media_file_in(const std::filesystem::path& folder, std::string_view file_name);

}  // namespace quorvane
