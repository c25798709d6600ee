#pragma once
// The desktop shell on Linux: GTK 3 windows holding WebKitGTK pages, an ayatana tray icon, and GTK's main
// loop on the main thread.

#include <gtk/gtk.h>

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/desktop_shell.hpp"
#include "shell/event_batch.hpp"
#include "shell/gtk/services.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/gtk/web_page.hpp"

namespace quorvane::shell::gtk {

class GtkDesktopShell final : public DesktopShell {
 public:
  struct Options {
    // What the pages are served from; by default the stored UI files.
    std::function<const EmbeddedFile*(std::string_view path)> serve;
    // Where outside links that the user follows go (http, https and mailto only); by default the URL opener.
    std::function<void(const std::string& url)> open_external;
    // Where a page's line goes when its web process ends; by default the start-up log.
    std::function<void(const std::string& line)> log;
  };

  // Throws when GTK cannot start (no display).
  explicit GtkDesktopShell(Options options = {});
  ~GtkDesktopShell() override;

  void set_command_handler(PageCommandHandler handler) override;
  void set_app_icon(std::string png) override;
  std::optional<std::string> app_icon() const override;
  void create_window(const WindowConfig& config) override;
  bool has_window(std::string_view label) const override;
  void show_window(std::string_view label) override;
  void focus_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  bool on_window_event(std::string_view label, std::function<void(WindowEvent&)> handler) override;
  Status add_tray(TrayConfig config) override;
  ShellServices& services() override { return services_; }
  int run(std::function<void()> started) override;
  void exit(int code) override;
  void post(std::function<void()> fn) override;
  void emit(std::string_view event, std::string payload_json) override;

  // The window and page of a label, or null. Main thread.
  GtkWindow* window(std::string_view label) const;
  WebPage* page(std::string_view label) const;

  // Events emitted and not yet handed to the pages. Any thread.
  std::size_t queued_events() const;

 private:
  struct Window;
  // What posted work and queued events reach; it outlives the shell only as long as work is still queued.
  struct Core;

  Window* find(std::string_view label) const;
  void guard(const std::function<void()>& fn);
  // Main thread: one delivery at a time, at most five a second (see EventBatcher).
  void deliver_events();
  void page_took_batch();
  void finish_delivery();
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer window);
  static void on_destroy(GtkWidget*, gpointer window);

  Options options_;
  GtkShellServices services_;
  PageCommandHandler command_handler_;
  std::optional<std::string> icon_png_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::unique_ptr<Tray> tray_;
  std::shared_ptr<Core> core_;
  int exit_code_ = 0;
  bool running_ = false;
  std::exception_ptr failure_;
};

}  // namespace quorvane::shell::gtk
