#pragma once
// Which stored file answers a request of the page.

#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_files.hpp"

namespace quorvane::shell {

// The file stored under `path`, "/" meaning "/index.html". A path that names no stored file gets index.html,
// so that a reload on one of the UI's routes (/settings) starts the UI again. Null only when the table holds
// no index.html.
const EmbeddedFile* serve_path(std::span<const EmbeddedFile> files, std::string_view path);

// The file's own bytes, decompressed when stored compressed: what the page receives. The stored tables are
// made by the build, so a stream that does not decode is a broken build and throws std::runtime_error.
std::string file_content(const EmbeddedFile& file);

// The window and tray icon as PNG bytes; empty when the build stored none.
std::string_view app_icon_png();

}  // namespace quorvane::shell
