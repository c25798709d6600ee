#pragma once
// Looking at top-level windows of the test session's X display, and sending them a close request, the way a
// window manager would.

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct _XDisplay;

namespace quorvane::shell::testing {

// An X window id. Xlib stays out of this header: its macros (Status, Bool, None) clash with ordinary names.
using XWindow = unsigned long;

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class X11Windows {
 public:
  // Opens $DISPLAY and listens to the root window's children being mapped and unmapped.
  X11Windows();
  ~X11Windows();
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  // The top-level window of process `pid` with this role (WM_WINDOW_ROLE), once it exists.
  std::optional<XWindow> find(pid_t pid, const std::string& role, std::chrono::seconds limit);
  // Waits until the window is (or is not) mapped and viewable.
  bool wait_viewable(XWindow window, bool viewable, std::chrono::seconds limit);

  std::string title(XWindow window);  // _NET_WM_NAME, or WM_NAME
  WindowGeometry geometry(XWindow window);
  std::optional<std::pair<int, int>> min_size(XWindow window);
  int screen_width() const;
  int screen_height() const;

  // WM_DELETE_WINDOW, as a window manager sends it for the close button.
  void request_close(XWindow window);

 private:
  // Runs until `done` holds, handling X events as they come, at most `limit`.
  bool wait(const std::function<bool()>& done, std::chrono::seconds limit);

  _XDisplay* display_ = nullptr;
};

}  // namespace quorvane::shell::testing
