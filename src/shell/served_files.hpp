#pragma once
// Which stored file answers a request of the page.

#include <span>
#include <string_view>

#include "shell/embedded_files.hpp"

namespace quorvane::shell {

// The file stored under `path`, "/" meaning "/index.html". A path that names no stored file gets index.html,
// so that a reload on one of the UI's routes (/settings) starts the UI again. Null only when the table holds
// no index.html.
const EmbeddedFile* serve_path(std::span<const EmbeddedFile> files, std::string_view path);

// The window and tray icon as PNG bytes; empty when the build stored none.
std::string_view app_icon_png();

}  // namespace quorvane::shell
