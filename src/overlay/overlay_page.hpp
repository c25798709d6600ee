#pragma once
// The overlay page's files, stored inside the program at build time from resources/overlay (uncompressed:
// the page is small and the core serves it without a decoder).

#include <span>

#include "shell/embedded_files.hpp"

namespace quorvane::shell {

std::span<const EmbeddedFile> embedded_overlay_files();

}  // namespace quorvane::shell
