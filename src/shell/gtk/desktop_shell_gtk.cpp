/*
 * Runs the application's windows, tray and event loop on GTK, and carries commands and events
 * between the core and the pages. Calls from other threads reach GTK by being queued on the main
 * thread; each queued callback holds a weak pointer to the shared Core and does nothing once the
 * shell is gone. Events gather in Core's batcher, which permits one delivery at a time, and the
 * next can start only after finish_delivery. Application callbacks run through guard, which
 * carries an exception out of the loop to run().
 */
#include "shell/gtk/desktop_shell_gtk.hpp"

#include <stdexcept>

#include "app/startup_log.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/served_files.hpp"

namespace quorvane::shell {

std::unique_ptr<DesktopShell> make_desktop_shell() {
  return std::make_unique<gtk::GtkDesktopShell>();
}

}  // namespace quorvane::shell

namespace quorvane::shell::gtk {

// GTK's signal handlers hold this object's address as their data, so it lives on the heap and must
// not move while they are connected.
struct GtkDesktopShell::Window {
  GtkDesktopShell* shell = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;
  std::unique_ptr<WebPage> page;
  std::function<void(WindowEvent&)> on_event;

  ~Window() {
    if (widget) g_signal_handlers_disconnect_by_data(widget, this);
  }
};

// Shared so that queued callbacks can test whether the shell still exists: they lock a weak
// pointer, then check `shell`.
struct GtkDesktopShell::Core {
  GtkDesktopShell* shell = nullptr;  // main thread only
  std::mutex mutex;
  EventBatcher events;  // its own lock: the core's threads push while the main thread delivers
  int pages_busy = 0;   // main thread: pages that have not yet handled the batch under way
};

namespace {

// Returns a reference the caller must release, or null when the bytes are not a readable PNG.
GdkPixbuf* pixbuf_from_png(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  const bool ok =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  // Close stands first so that it runs even after a failed write: a loader has to be closed before
  // its last reference goes.
  if (gdk_pixbuf_loader_close(loader, nullptr) && ok) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf, so without a reference of our own it would go with the loader.
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The names are set once per process, before GTK starts, however many shells are made; the display
// check runs for each shell.
void start_gtk() {
  static const bool named = [] {
    // The program's name on the desktop: window class, and the folder of WebKit's own storage.
    g_set_prgname("quorvane");
    g_set_application_name("Quorvane");
    gdk_set_program_class("Quorvane");
    return true;
  }();
  (void)named;
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    throw std::runtime_error(display ? std::string("cannot open display: ") + display
                                     : "cannot open display");
  }
}

}  // namespace

GtkDesktopShell::GtkDesktopShell(Options options)
    : options_(std::move(options)),
      services_([this]() -> GtkWindow* {
        // Looked up at each call, since no window exists yet at construction; the first label in
        // sort order wins, and null means no parent.
        return windows_.empty() ? nullptr : GTK_WINDOW(windows_.begin()->second->widget);
      }),
      core_(std::make_shared<Core>()) {
  start_gtk();
  core_->shell = this;
  // Only options left empty get a default. create_window copies them into each page, so they must
  // be filled before the first window is made.
  if (!options_.serve)
    options_.serve = [](std::string_view path) { return serve_path(embedded_ui_files(), path); };
  if (!options_.open_external)
    options_.open_external = [this](const std::string& url) {
      // Nothing to tell the page: the user clicked a link. A failed open is dropped.
      (void)services_.open_url(url);
    };
  if (!options_.log) options_.log = [](const std::string& line) { append_startup_log(line); };
}

// Cuts off queued work first, then takes down the tray and the windows.
GtkDesktopShell::~GtkDesktopShell() {
  {
    std::lock_guard lock(core_->mutex);
    core_->shell = nullptr;
  }
  core_.reset();
  tray_.reset();
  for (auto& [label, w] : windows_) {
    GtkWidget* widget = w->widget;
    // Disconnected before the destroy below: on_destroy would otherwise erase from windows_ while
    // this loop walks it. The widget pointer is cleared so that ~Window leaves the dead widget
    // alone.
    g_signal_handlers_disconnect_by_data(widget, w.get());
    w->widget = nullptr;
    w->page.reset();
    gtk_widget_destroy(widget);
  }
  windows_.clear();
}

void GtkDesktopShell::set_command_handler(PageCommandHandler handler) {
  command_handler_ = std::move(handler);
}

void GtkDesktopShell::set_app_icon(std::string png) {
  // The bytes are kept even when they do not decode, and app_icon() returns them as given.
  icon_png_ = std::move(png);
  if (GdkPixbuf* pixbuf = pixbuf_from_png(*icon_png_)) {
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
  }
}

std::optional<std::string> GtkDesktopShell::app_icon() const {
  return icon_png_;
}

void GtkDesktopShell::create_window(const WindowConfig& config) {
  auto w = std::make_unique<Window>();
  w->shell = this;
  w->label = config.label;

  WebPage::Options page;
  page.serve = options_.serve;
  page.open_external = options_.open_external;
  page.log = options_.log;
  // A failure inside a command is that call's error (the page keeps working), not the program's end.
  page.on_command = [this](std::string_view name, std::string_view args, Responder responder) {
    // Looked up at each call, so a handler set after the window was made still serves its page.
    if (!command_handler_) return responder.reject(command_not_found_text(name));
    command_handler_(name, args, std::move(responder));
  };
  w->page = std::make_unique<WebPage>(std::move(page));

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->widget = widget;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  // The label as the window's role: how the desktop (and a test) tells the application's windows apart.
  gtk_window_set_role(window, config.label.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(widget), w->page->widget());
  // The address stays valid when the unique_ptr moves into windows_ below, because only the
  // pointer moves.
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), w.get());
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), w.get());

  gtk_widget_show_all(widget);
  w->page->load(config.page);
  windows_[config.label] = std::move(w);
}

GtkDesktopShell::Window* GtkDesktopShell::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

bool GtkDesktopShell::has_window(std::string_view label) const {
  return find(label) != nullptr;
}

GtkWindow* GtkDesktopShell::window(std::string_view label) const {
  Window* w = find(label);
  return w ? GTK_WINDOW(w->widget) : nullptr;
}

WebPage* GtkDesktopShell::page(std::string_view label) const {
  Window* w = find(label);
  return w ? w->page.get() : nullptr;
}

void GtkDesktopShell::show_window(std::string_view label) {
  if (Window* w = find(label)) gtk_widget_show(w->widget);
}

void GtkDesktopShell::focus_window(std::string_view label) {
  if (Window* w = find(label)) gtk_window_present(GTK_WINDOW(w->widget));
}

void GtkDesktopShell::hide_window(std::string_view label) {
  if (Window* w = find(label)) gtk_widget_hide(w->widget);
}

bool GtkDesktopShell::on_window_event(std::string_view label, std::function<void(WindowEvent&)> handler) {
  Window* w = find(label);
  if (!w) return false;
  // One handler per window: a new one replaces the last.
  w->on_event = std::move(handler);
  return true;
}

// TRUE stops GTK's default, which destroys the window; FALSE lets it go on, and on_destroy then
// runs. If the handler throws, the answer is whatever prevent_close held at that moment.
gboolean GtkDesktopShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (!w->on_event) return FALSE;
  WindowEvent event;
  event.kind = WindowEvent::Kind::close_requested;
  w->shell->guard([&] { w->on_event(event); });
  return event.prevent_close ? TRUE : FALSE;
}

void GtkDesktopShell::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // The window is gone for good: later look-ups find nothing.
  w->shell->windows_.erase(w->label);
}

Status GtkDesktopShell::add_tray(TrayConfig config) {
  // Menu and icon callbacks go through guard, as window events do. A failed creation leaves an
  // earlier tray in place.
  auto tray = Tray::create(std::move(config), [this](const std::function<void()>& fn) { guard(fn); });
  if (!tray.ok()) return std::move(tray).take_error();
  tray_ = std::move(tray).value();
  return {};
}

int GtkDesktopShell::run(std::function<void()> started) {
  exit_code_ = 0;
  failure_ = nullptr;
  // Queued before the loop starts, so `started` runs inside it and under guard.
  post(std::move(started));
  running_ = true;
  gtk_main();
  running_ = false;
  if (failure_) {
    // A stored failure takes precedence over the exit code.
    auto failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
  return exit_code_;
}

void GtkDesktopShell::exit(int code) {
  exit_code_ = code;
  // gtk_main_quit is valid only while a main loop runs.
  if (running_ && gtk_main_level() > 0) gtk_main_quit();
}

// Keeps the first failure only; later ones, raised before the loop has ended, are dropped.
void GtkDesktopShell::guard(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    // A failure must not unwind through GTK's C frames: the loop ends and run() rethrows it.
    if (!failure_) failure_ = std::current_exception();
    if (running_ && gtk_main_level() > 0) gtk_main_quit();
  }
}

void GtkDesktopShell::post(std::function<void()> fn) {
  queue_on_main([core = std::weak_ptr<Core>(core_), fn = std::move(fn)] {
    auto c = core.lock();
    if (c && c->shell) c->shell->guard(fn);
  });
}

// push() answers true only when the batcher was idle, so a burst of a hundred events queues one
// callback here, not a hundred.
void GtkDesktopShell::emit(std::string_view event, std::string payload_json) {
  // The first event after a quiet spell asks for a delivery; the rest ride along with it or the next one.
  if (!core_->events.push(event, std::move(payload_json))) return;
  queue_on_main([core = std::weak_ptr<Core>(core_)] {
    auto c = core.lock();
    if (c && c->shell) c->shell->deliver_events();
  });
}

void GtkDesktopShell::deliver_events() {
  const auto now = EventBatcher::Clock::now();
  const auto due = core_->events.due(now);
  // Too early: with the last start at 0 ms and now at 50 ms, the default 200 ms interval leaves
  // 150 ms to wait. The batcher stays scheduled meanwhile, so new events join the queue without
  // asking again.
  if (due > now) {
    queue_on_main_after(due - now, [core = std::weak_ptr<Core>(core_)] {
      auto c = core.lock();
      if (c && c->shell) c->shell->deliver_events();
    });
    return;
  }
  auto batch = core_->events.start(now);
  if (!batch) return;
  // A page that is not showing the app (still loading, gone) could not hear the events: they are dropped,
  // as they would be by a page that does not listen yet.
  core_->pages_busy = 0;
  for (const auto& [label, w] : windows_) {
    if (!w->page->ready()) continue;
    ++core_->pages_busy;
    w->page->deliver(batch->json, [core = std::weak_ptr<Core>(core_)] {
      auto c = core.lock();
      if (c && c->shell) c->shell->page_took_batch();
    });
  }
  // With no page ready, no callback will come. Without this call the batcher would stay in its
  // delivering state and no later event would ask for a delivery.
  if (core_->pages_busy == 0) finish_delivery();
}

void GtkDesktopShell::page_took_batch() {
  // The slowest page decides: with two pages the first callback takes the count from 2 to 1 and
  // returns, the second takes it to 0 and finishes.
  if (core_->pages_busy > 0 && --core_->pages_busy > 0) return;
  finish_delivery();
}

void GtkDesktopShell::finish_delivery() {
  const auto now = EventBatcher::Clock::now();
  // Events that arrived during the delivery get the next one. If it started at 0 ms and ended at
  // 30 ms, the timer waits 170 ms; if it ended at 350 ms, the wait is zero. With an empty queue
  // the batcher goes idle.
  if (auto next = core_->events.finish(now))
    queue_on_main_after(*next - now, [core = std::weak_ptr<Core>(core_)] {
      auto c = core.lock();
      if (c && c->shell) c->shell->deliver_events();
    });
}

// Leaves out the batch under way, which start() has already taken off the queue.
std::size_t GtkDesktopShell::queued_events() const {
  return core_->events.queued();
}

}  // namespace quorvane::shell::gtk
