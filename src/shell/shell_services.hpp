#pragma once
// What the desktop shell offers the page besides the application's commands: the URL opener, native dialogs,
// the clipboard and start-with-the-system. Each platform layer implements it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace quorvane::shell {

struct FileFilter {
  std::string name;                     // "Quorvane backup"
  std::vector<std::string> extensions;  // without the dot: "quorvane", "zip"
};

struct FileDialogOptions {
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_name;  // save dialog only
};

// Every member runs on the main thread. The dialogs return at once and call `done` exactly once, later, on
// the main thread.
class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Hands the address to the system's default handler. The caller has checked it with is_openable_url.
  virtual Status open_url(const std::string& url) = 0;

  // One existing file, or none when the user cancels.
  virtual void open_file_dialog(const FileDialogOptions& options,
                                std::function<void(std::optional<std::string>)> done) = 0;
  // A file name to save to, or none when the user cancels.
  virtual void save_file_dialog(const FileDialogOptions& options,
                                std::function<void(std::optional<std::string>)> done) = 0;
  // Plain text only; true for yes.
  virtual void confirm(const std::optional<std::string>& title, const std::string& message,
                       std::function<void(bool)> done) = 0;
  virtual void message(const std::optional<std::string>& title, const std::string& message,
                       std::function<void()> done) = 0;

  virtual Status write_clipboard(const std::string& text) = 0;

  // Starting the program (alone, no arguments) when the user signs in.
  virtual Result<bool> autostart_enabled() = 0;
  virtual Status set_autostart(bool enabled) = 0;
};

}  // namespace quorvane::shell
