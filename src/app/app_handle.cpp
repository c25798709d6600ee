/*
 * Derives the resources folder from the /proc/self/exe link, so the working directory plays no
 * part.
 */
#include "app/app_handle.hpp"

#include <system_error>

namespace quorvane {

Result<std::filesystem::path> AppHandle::resource_dir() const {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("Cannot find the program's folder: " + ec.message());
  return exe.parent_path() / "resources";
}

}  // namespace quorvane
