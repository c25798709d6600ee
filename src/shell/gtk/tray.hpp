#pragma once
// The tray icon on Linux: an ayatana AppIndicator (StatusNotifierItem) with a GTK menu, exported on the
// session bus.
//
// The StatusNotifierItem protocol as ayatana implements it reports no pointer events to the application: the
// desktop's tray host opens the menu on a click. The only activation it forwards is the secondary one
// (usually a middle click), which is bound here to the first menu item ("Show Quorvane"); the icon handler of
// TrayConfig is therefore never called on this platform.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/desktop_shell.hpp"
#include "util/result.hpp"

typedef struct _AppIndicator AppIndicator;

namespace quorvane::shell::gtk {

class Tray {
 public:
  // `guard` runs each menu callback, catching what escapes it. Main thread.
  static Result<std::unique_ptr<Tray>> create(TrayConfig config,
                                              std::function<void(const std::function<void()>&)> guard);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

 private:
  Tray() = default;
  static void on_activate(GtkMenuItem* item, gpointer self);

  TrayConfig config_;
  std::function<void(const std::function<void()>&)> guard_;
  GDBusConnection* bus_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace quorvane::shell::gtk
