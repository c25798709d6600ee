/*
 * Works out the per-user configuration folder from the environment, falling back to the account
 * database for the home folder. Each step returns nothing when it finds no usable value, and
 * app_data_dir turns that into a path relative to the working directory.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace quorvane {

namespace {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home);

  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int rc = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found);
    // ERANGE means the entry did not fit. Starting at 1024 bytes, ten doublings reach 1 MiB; a
    // further ERANGE then ends in nullopt.
    if (rc == ERANGE && buf.size() < (std::size_t{1} << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    // An unknown user gives rc 0 with `found` null, so both are checked.
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0')
      return std::nullopt;
    return std::filesystem::path(found->pw_dir);
  }
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    std::filesystem::path dir(xdg);
    // A relative value is invalid per the XDG base directory rules and is ignored.
    if (dir.is_absolute()) return dir;
  }
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

std::filesystem::path app_data_dir() {
  std::filesystem::path dir = roaming_app_data_dir().value_or(".") / "Quorvane";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

}  // namespace quorvane
