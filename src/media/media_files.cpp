#include "media/media_files.hpp"

#include <unistd.h>

#include <system_error>

#include "platform/folders.hpp"

namespace quorvane {

std::filesystem::path media_dir() {
  std::filesystem::path dir = app_data_dir() / "media";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

void delete_media_file_in(const std::filesystem::path& folder, std::string_view file_name) {
  if (file_name.empty() || file_name.find("..") != std::string_view::npos ||
      file_name.find_first_of("/\\") != std::string_view::npos)
    return;
  // unlink removes files only: a name that happens to be a subfolder stays.
  ::unlink((folder / std::filesystem::path(file_name)).c_str());
}

void delete_media_file(std::string_view file_name) {
  delete_media_file_in(media_dir(), file_name);
}

}  // namespace quorvane
