#pragma once
// The application's window "main" and its tray icon: what they are and what their events do.

#include <string_view>

#include "shell/desktop_shell.hpp"
#include "util/result.hpp"

namespace quorvane {
class AppHandle;
}

namespace quorvane::shell {

inline constexpr std::string_view kMainWindow = "main";

// "main": "Quorvane", 1180 × 760, at least 900 × 600, centred, showing index.html.
WindowConfig main_window_config();

// Builds the tray icon with "Show Quorvane" and "Quit". Without an application icon there is no tray icon,
// and that counts as success. Main thread.
Status setup_tray(AppHandle& app, DesktopShell& shell);

// "show": show window "main" and focus it; "quit": exit with code 0; anything else: nothing. Main thread.
void on_tray_menu_event(AppHandle& app, std::string_view item_id);

// A left click, released: the same as "show"; every other pointer event: nothing. Main thread.
void on_tray_icon_event(AppHandle& app, const TrayIconEvent& event);

// A close request of "main" hides it instead; the page and the bot keep running. Main thread.
void on_main_window_event(AppHandle& app, WindowEvent& event);

// Installs on_main_window_event on window "main"; false when there is no such window. Main thread.
bool hook_main_window(AppHandle& app, DesktopShell& shell);

}  // namespace quorvane::shell
