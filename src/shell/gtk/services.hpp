#pragma once
// The shell services on GTK: the default URI handler, GTK's native file chooser, message dialogs, the
// clipboard and XDG autostart. Main thread only.

#include <gtk/gtk.h>

#include <functional>

#include "shell/shell_services.hpp"

namespace quorvane::shell::gtk {

class GtkShellServices final : public ShellServices {
 public:
  // `parent` names the window the dialogs belong to (may answer null).
  explicit GtkShellServices(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  Status open_url(const std::string& url) override;
  void open_file_dialog(const FileDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) override;
  void save_file_dialog(const FileDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) override;
  void confirm(const std::optional<std::string>& title, const std::string& message,
               std::function<void(bool)> done) override;
  void message(const std::optional<std::string>& title, const std::string& message,
               std::function<void()> done) override;
  Status write_clipboard(const std::string& text) override;
  Result<bool> autostart_enabled() override;
  Status set_autostart(bool enabled) override;

 private:
  void file_dialog(GtkFileChooserAction action, const FileDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done);

  std::function<GtkWindow*()> parent_;
};

}  // namespace quorvane::shell::gtk
