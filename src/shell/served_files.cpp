#include "shell/served_files.hpp"

namespace quorvane::shell {

namespace {

const EmbeddedFile* find(std::span<const EmbeddedFile> files, std::string_view path) {
  for (const EmbeddedFile& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

}  // namespace

const EmbeddedFile* serve_path(std::span<const EmbeddedFile> files, std::string_view path) {
  if (path != "/")
    if (const EmbeddedFile* f = find(files, path)) return f;
  return find(files, "/index.html");
}

std::string_view app_icon_png() {
  auto icons = embedded_icon_files();
  return icons.empty() ? std::string_view{} : icons.front().bytes;
}

}  // namespace quorvane::shell
