/*
 * Finds the overlay page among the embedded files by exact path; without a match the view is
 * empty.
 */
#include "overlay/overlay_page.hpp"

#include "overlay/overlay_server.hpp"

namespace quorvane {

std::string_view overlay_page_html() {
  for (const shell::EmbeddedFile& file : shell::embedded_overlay_files()) {
    if (file.path == "/overlay.html") return file.bytes;
  }
  return {};
}

}  // namespace quorvane
