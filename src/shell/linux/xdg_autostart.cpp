/*
 * Turns starting at login on and off by writing, finding or removing one desktop entry for an
 * executable. enable() renders the text with autostart_desktop_entry, which passes the path
 * through desktop_exec_argument, and puts it in place by a rename. No state is cached: enabled(),
 * enable() and disable() go to the file on each call and name the path when they fail.
 */
#include "shell/linux/xdg_autostart.hpp"

#include <fstream>
#include <system_error>

#include "platform/folders.hpp"

namespace quorvane::shell {

namespace {

namespace fs = std::filesystem;

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// A string value of a desktop entry: backslash and the line breaking characters are escaped.
std::string escape_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument) {
  std::string arg;
  // "%" starts a field code in Exec lines; a literal one is doubled.
  for (char c : argument) {
    if (c == '%')
      arg += "%%";
    else
      arg += c;
  }
  // Backslash is among the reserved characters, so an argument holding one takes the quoted path
  // below. An empty argument is quoted too, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) return escape_value(arg);
  std::string quoted = "\"";
  for (char c : arg) {
    // Two layers of escaping stack up, and their order matters: this puts one backslash before the
    // character, then escape_value doubles each backslash. So a$b becomes "a\$b" and then "a\\$b",
    // and a single backslash in the path ends up as four.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return escape_value(quoted);
}

std::string autostart_desktop_entry(const fs::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Quorvane\n"
         "Exec=" +
         desktop_exec_argument(executable.string()) +
         "\n"
         "Terminal=false\n";
}

Result<XdgAutostart> XdgAutostart::for_this_program() {
  auto config = roaming_app_data_dir();
  if (!config) return fail("The user's configuration folder is unknown.");
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("Cannot find the program's own file: " + ec.message());
  return XdgAutostart(*config / "autostart" / "Quorvane.desktop", exe);
}

Result<bool> XdgAutostart::enabled() const {
  std::error_code ec;
  // A missing entry is not an error: exists() then returns false and leaves ec clear.
  const bool exists = fs::exists(file_, ec);
  if (ec) return fail("Cannot read " + file_.string() + ": " + ec.message());
  return exists;
}

Status XdgAutostart::enable() const {
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec) return fail("Cannot make " + file_.parent_path().string() + ": " + ec.message());
  // Written beside and renamed over, so that a session starting meanwhile never reads half an entry.
  const fs::path part = file_.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << autostart_desktop_entry(executable_);
    // Closing flushes the buffer, so a full disk shows in the stream state before the rename can
    // replace a good entry.
    out.close();
    if (!out) return fail("Cannot write " + part.string() + ".");
  }
  fs::rename(part, file_, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return fail("Cannot write " + file_.string() + ": " + ec.message());
  }
  return {};
}

Status XdgAutostart::disable() const {
  std::error_code ec;
  // remove() tells of a missing file by its return value, not through ec, so disabling twice
  // succeeds.
  fs::remove(file_, ec);
  if (ec) return fail("Cannot remove " + file_.string() + ": " + ec.message());
  return {};
}

}  // namespace quorvane::shell
