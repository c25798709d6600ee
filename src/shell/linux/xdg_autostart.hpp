#pragma once
// Start-with-the-system on Linux desktops: an XDG autostart entry, a .desktop file in the autostart folder of
// the user's configuration folder, that starts the program alone, without arguments.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvane::shell {

class XdgAutostart {
 public:
  XdgAutostart(std::filesystem::path entry_file, std::filesystem::path executable)
      : file_(std::move(entry_file)), executable_(std::move(executable)) {}

  // $XDG_CONFIG_HOME/autostart/Quorvane.desktop (or ~/.config/…), starting the running program's executable.
  static Result<XdgAutostart> for_this_program();

  // True when the entry exists.
  Result<bool> enabled() const;
  // Writes the entry (and its folder); replaces an older one.
  Status enable() const;
  // Removes the entry; nothing to remove is fine.
  Status disable() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path executable_;
};

// The entry's text for this executable.
std::string autostart_desktop_entry(const std::filesystem::path& executable);

// One argument of an Exec line, quoted and escaped as the desktop entry format wants it (the value's own
// escapes included), e.g. /opt/My App/quorvane → "/opt/My App/quorvane".
std::string desktop_exec_argument(std::string_view argument);

}  // namespace quorvane::shell
