#pragma once
// Writing a whole file so that the name never shows a half-written file.

#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace quorvane {

// Writes `bytes` to a fresh temporary file in the folder of `path`, flushes it to disk and renames it onto
// `path`, replacing a file there. On any failure the temporary file is removed and whatever was at `path`
// stays as it was. Errors are the operating system's text. The new file gets the usual mode (0666 less the
// umask).
Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorvane
