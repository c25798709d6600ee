/*
 * Watches and queries the windows of an X display over one Xlib connection, opened by the
 * constructor and closed by the destructor. The waiting calls share one loop: it throws away
 * queued events, asks the server for the present state through a predicate, then sleeps on the
 * connection until something arrives or time runs out. Events therefore serve only as wake-ups;
 * what counts is what the predicate reads back. Protocol errors are swallowed by a handler that
 * holds for the whole process.
 */
#include "x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <stdexcept>
#include <vector>

namespace quorvane::shell::testing {

namespace {

// Windows come and go while they are looked at; such errors are expected.
int ignore_errors(Display*, XErrorEvent*) {
  // Xlib's default handler would end the process instead; the value returned here is ignored.
  return 0;
}

// Reads up to `length` 32-bit units of a window property; nothing when it is absent.
struct Property {
  unsigned char* data = nullptr;
  unsigned long count = 0;
  int format = 0;
  ~Property() {
    if (data) XFree(data);
  }
};

bool read_property(Display* d, ::Window w, const char* name, Atom type, long length, Property& out) {
  Atom actual = None;
  unsigned long after = 0;
  // A missing property also gives Success, but with null data, so both are tested.
  return XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, length, False, type, &actual, &out.format,
                            &out.count, &after, &out.data) == Success &&
         out.data;
}

std::optional<std::string> text_property(Display* d, ::Window w, const char* name, Atom type) {
  Property p;
  if (!read_property(d, w, name, type, 1024, p)) return std::nullopt;
  return std::string(reinterpret_cast<char*>(p.data), p.count);
}

std::optional<unsigned long> cardinal_property(Display* d, ::Window w, const char* name) {
  Property p;
  if (!read_property(d, w, name, XA_CARDINAL, 1, p)) return std::nullopt;
  // Xlib hands out 32-bit items as C longs, hence the unsigned long. A property of another type
  // comes back with no items and fails the count check.
  if (p.count == 1 && p.format == 32) return *reinterpret_cast<unsigned long*>(p.data);
  return std::nullopt;
}

}  // namespace

X11Windows::X11Windows() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw std::runtime_error("cannot open the X display: run under scripts/test-session.sh");
  XSetErrorHandler(ignore_errors);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XFlush(display_);
}

X11Windows::~X11Windows() {
  XCloseDisplay(display_);
}

bool X11Windows::wait(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (XPending(display_)) {
      XEvent ignored;
      XNextEvent(display_, &ignored);
    }
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    // Timeout and wake-up both lead back to the drain, the check and the deadline. With a 5 s
    // limit and 1.2 s gone, this sleeps at most 3800 ms.
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

// Only direct children of the root are examined, lowest in the stack first, and the first match
// wins.
std::optional<XWindow> X11Windows::find(pid_t pid, const std::string& role, std::chrono::seconds limit) {
  std::optional<XWindow> found;
  wait(
      [&] {
        ::Window root_return = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count))
          return false;
        for (unsigned int i = 0; i < count && !found; ++i) {
          // An absent property is an empty optional, which never equals a pid, so such windows are
          // skipped.
          if (cardinal_property(display_, children[i], "_NET_WM_PID") != static_cast<unsigned long>(pid))
            continue;
          if (text_property(display_, children[i], "WM_WINDOW_ROLE", XA_STRING) == role) found = children[i];
        }
        if (children) XFree(children);
        return found.has_value();
      },
      limit);
  return found;
}

bool X11Windows::wait_viewable(::Window window, bool viewable, std::chrono::seconds limit) {
  return wait(
      [&] {
        XWindowAttributes a{};
        // A destroyed window counts as neither viewable nor unviewable.
        if (!XGetWindowAttributes(display_, window, &a)) return false;
        return (a.map_state == IsViewable) == viewable;
      },
      limit);
}

std::string X11Windows::title(::Window window) {
  if (auto t = text_property(display_, window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False)))
    return *t;
  return text_property(display_, window, "WM_NAME", XA_STRING).value_or("");
}

WindowGeometry X11Windows::geometry(::Window window) {
  XWindowAttributes a{};
  XGetWindowAttributes(display_, window, &a);
  int x = 0;
  int y = 0;
  ::Window child = 0;
  // The attributes give a position relative to the parent, so the window's own origin is
  // translated to root coordinates.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

std::optional<std::pair<int, int>> X11Windows::min_size(::Window window) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display_, window, &hints, &supplied) || !(hints.flags & PMinSize))
    return std::nullopt;
  return std::make_pair(hints.min_width, hints.min_height);
}

int X11Windows::screen_width() const {
  return DisplayWidth(display_, DefaultScreen(display_));
}

int X11Windows::screen_height() const {
  return DisplayHeight(display_, DefaultScreen(display_));
}

void X11Windows::request_close(::Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty mask the server delivers the event to the client that created the window,
  // whatever it selected. That client decides whether to close.
  XSendEvent(display_, window, False, NoEventMask, &e);
  XFlush(display_);
}

}  // namespace quorvane::shell::testing
