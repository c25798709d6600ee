/*
 * Fixes how the main window looks and turns tray and window events into calls on AppHandle. The
 * tray's callbacks are handed to the shell in setup_tray and the close handler in
 * hook_main_window, which needs the window to exist already.
 */
#include "shell/app_window.hpp"

#include "app/app_handle.hpp"

namespace quorvane::shell {

WindowConfig main_window_config() {
  WindowConfig c;
  c.label = std::string(kMainWindow);
  c.title = "Quorvane";
  c.width = 1180;
  c.height = 760;
  c.min_width = 900;
  c.min_height = 600;
  c.centered = true;
  c.page = "/";
  return c;
}

Status setup_tray(AppHandle& app, DesktopShell& shell) {
  TrayConfig tray;
  tray.menu = {{"show", "Show Quorvane", true}, {"quit", "Quit", true}};
  auto icon = shell.app_icon();
  if (!icon || icon->empty()) return {};
  tray.icon_png = std::move(*icon);
  tray.tooltip = "Quorvane";
  // Both callbacks keep a reference to app, so app must outlive the tray icon.
  tray.on_menu = [&app](std::string_view id) { on_tray_menu_event(app, id); };
  tray.on_icon = [&app](const TrayIconEvent& e) { on_tray_icon_event(app, e); };
  return shell.add_tray(std::move(tray));
}

void on_tray_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id == "show")
    app.show_main_window();
  else if (item_id == "quit")
    app.exit(0);
}

void on_tray_icon_event(AppHandle& app, const TrayIconEvent& event) {
  // The press before it is ignored, so one click shows the window once.
  if (event.kind == TrayIconEvent::Kind::click && event.button == MouseButton::left &&
      event.state == ButtonState::released)
    app.show_main_window();
}

void on_main_window_event(AppHandle& app, WindowEvent& event) {
  if (event.kind != WindowEvent::Kind::close_requested) return;
  // Without this the shell lets the window be destroyed, and a later "show" would have nothing to
  // bring back.
  event.prevent_close = true;
  app.hide_main_window();
}

bool hook_main_window(AppHandle& app, DesktopShell& shell) {
  return shell.on_window_event(kMainWindow, [&app](WindowEvent& e) { on_main_window_event(app, e); });
}

}  // namespace quorvane::shell
