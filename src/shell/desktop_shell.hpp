#pragma once
// The desktop shell as the application sees it: windows showing the stored web UI, the page bridge (named
// commands in, events out), a tray icon with a menu, and the event loop that owns the main thread. Platform
// layers implement it (GTK + WebKitGTK on Linux); nothing above this interface names a platform type.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "shell/shell_services.hpp"
#include "util/result.hpp"

namespace quorvane::shell {

struct WindowConfig {
  std::string label;  // how the application finds the window again
  std::string title;
  int width = 0;  // logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = false;
  std::string page;  // path of the stored files to show: "/"
};

// What a window's event handler hears. Only a close request is reported; the shell handles everything else
// itself.
struct WindowEvent {
  enum class Kind { close_requested };
  Kind kind = Kind::close_requested;
  // Set by the handler to keep the window open.
  bool prevent_close = false;
};

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { pressed, released };

// A pointer event on the tray icon, where the platform's tray protocol reports one.
struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::released;
};

struct TrayConfig {
  std::string icon_png;
  std::string tooltip;
  std::vector<MenuItem> menu;
  std::function<void(std::string_view item_id)> on_menu;  // main thread
  std::function<void(const TrayIconEvent&)> on_icon;      // main thread
};

// A named command from the page: its name, its arguments as the JSON text of an object, and its one reply.
// Runs on the main thread.
using PageCommandHandler = std::function<void(std::string_view name, std::string_view args_json, Responder)>;

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  // ---- Main thread.

  // Receives every call of every page; without one, calls are refused.
  virtual void set_command_handler(PageCommandHandler handler) = 0;

  // The application's window icon (PNG); the windows made afterwards show it.
  virtual void set_app_icon(std::string png) = 0;
  virtual std::optional<std::string> app_icon() const = 0;

  // Makes the window, shows it and loads its page.
  virtual void create_window(const WindowConfig& config) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  // These do nothing for a label that names no window.
  virtual void show_window(std::string_view label) = 0;
  virtual void focus_window(std::string_view label) = 0;
  virtual void hide_window(std::string_view label) = 0;
  // Installs the window's event handler; false when there is no such window.
  virtual bool on_window_event(std::string_view label, std::function<void(WindowEvent&)> handler) = 0;

  // Builds the tray icon, which stays until exit.
  virtual Status add_tray(TrayConfig config) = 0;

  virtual ShellServices& services() = 0;

  // Runs the event loop on the calling thread, which becomes the main thread; `started` runs once inside the
  // loop. Returns the code given to exit(). A failure escaping a callback ends the loop and is rethrown here.
  virtual int run(std::function<void()> started) = 0;
  // Leaves the event loop; run() returns `code`.
  virtual void exit(int code) = 0;

  // ---- Any thread; neither blocks.

  // Runs `fn` on the main thread, later, in order of posting.
  virtual void post(std::function<void()> fn) = 0;
  // Delivers the event with its payload (JSON text) to every page, in order of emission: the events of a
  // moment go together in one call into the page, at most five calls a second. Of a backlog of
  // "chat-message" only the newest lines that the chat peek shows are kept (see EventBatcher).
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

// The shell of this platform. Throws when it cannot start (no display).
std::unique_ptr<DesktopShell> make_desktop_shell();

}  // namespace quorvane::shell
