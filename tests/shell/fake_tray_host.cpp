/*
 * Plays the desktop's side of the tray protocol with two bus connections on two threads. The
 * serving thread owns the watcher name, takes registrations and appends them to registered_ under
 * mutex_, signalling changed_. The test thread waits there for an item of the wanted process, then
 * uses client_ to read its properties, fetch its menu and send clicks. The constructor returns
 * after the name is owned, so a program started afterwards finds the watcher in place.
 */
#include "fake_tray_host.hpp"

#include <gio/gio.h>

#include <stdexcept>

namespace quorvane::shell::testing {

namespace {

// The interface served on the bus. Registration takes interfaces[0] of the parsed text, so the
// watcher has to stay the first interface here.
constexpr const char* kWatcherXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)XML";

// Blocks for up to 10 seconds and turns a D-Bus error into an exception naming the method. A
// floating `args` is consumed by the call; the returned reply belongs to the caller, who must
// unref it. Without a `reply_type`, a reply of whatever type is accepted.
GVariant* call(GDBusConnection* c, const std::string& name, const std::string& path, const char* iface,
               const char* method, GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(c, name.c_str(), path.c_str(), iface, method, args,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  if (!reply) {
    std::string text = error ? error->message : "unknown";
    if (error) g_error_free(error);
    throw std::runtime_error(std::string(method) + " failed: " + text);
  }
  return reply;
}

// Asks the bus itself which process is behind a connection name. Failure gives an empty result
// instead of an exception, since a connection may have gone by the time it is looked up.
std::optional<unsigned> pid_of(GDBusConnection* c, const std::string& name) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  if (!reply) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid;
}

}  // namespace

FakeTrayHost::FakeTrayHost() {
  client_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!client_) throw std::runtime_error("no session bus: run under scripts/test-session.sh");
  thread_ = std::thread([this] { serve(); });
  std::unique_lock lock(mutex_);
  // The predicate covers a result that serve() published before this wait began, when the
  // notification has already passed.
  changed_.wait_for(lock, std::chrono::seconds(30), [this] { return owned_ || failed_; });
  if (!owned_) throw std::runtime_error("cannot own org.kde.StatusNotifierWatcher");
}

FakeTrayHost::~FakeTrayHost() {
  {
    std::lock_guard lock(mutex_);
    // serve() clears loop_ under the same mutex before releasing the loop, so a non-null pointer
    // here still refers to a live loop.
    if (loop_) g_main_loop_quit(loop_);
  }
  // The thread uses the mutex, the condition variable and the list of this object, so it must have
  // ended before they are destroyed.
  thread_.join();
  g_object_unref(client_);
}

// The watcher's own thread and main context: method calls from the program arrive here.
void FakeTrayHost::serve() {
  GMainContext* context = g_main_context_new();
  // GDBus delivers calls on an exported object to the context that is the thread default at
  // registration, so this push must come before the object is registered.
  g_main_context_push_thread_default(context);
  // A connection of its own, so that the program's calls are dispatched on this thread's context.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // g_bus_get_sync would return the process-wide shared connection, the one client_ already holds.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address ? address : "",
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);

  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection*, const char* sender, const char*, const char*, const char* method,
          GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
        auto* host = static_cast<FakeTrayHost*>(self);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
          const char* service = nullptr;
          g_variant_get(params, "(&s)", &service);
          std::lock_guard lock(host->mutex_);
          // The sender is kept beside the argument because the argument may be just an object
          // path, which does not tell whose it is.
          host->registered_.emplace_back(sender, service);
          host->changed_.notify_all();
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      +[](GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
          gpointer) -> GVariant* {
        // Answers yes without a host having registered, so a program that asks first sees a tray
        // to register with.
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        return g_variant_new_strv(nullptr, 0);
      },
      nullptr,
      {}};

  bool ok = bus && info;
  if (ok)
    ok = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this,
                                           nullptr, nullptr) != 0;
  if (ok) {
    GError* error = nullptr;
    // The name is requested after the object is exported: a program that sees the name appear can
    // call the object at once. If another watcher already holds the name, the bus answers 3
    // instead of 1 and `ok` becomes false.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    guint32 result = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    ok = result == 1;  // primary owner
  }

  GMainLoop* loop = g_main_loop_new(context, FALSE);
  {
    // The outcome and the loop are published under one lock, so the waiting constructor sees them
    // together.
    std::lock_guard lock(mutex_);
    owned_ = ok;
    failed_ = !ok;
    loop_ = loop;
    changed_.notify_all();
  }
  if (ok) g_main_loop_run(loop);
  {
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
  }
  g_main_loop_unref(loop);
  if (info) g_dbus_node_info_unref(info);
  if (bus) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// Starts at the first registration, so an item that registered before the call is found too. With
// registrations from processes 50 and 70 and `pid` 70, `checked` goes to 1, then 2, and the second
// is returned.
std::optional<TrayItem> FakeTrayHost::wait_for_item(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t checked = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    while (checked < registered_.size()) {
      auto [sender, service] = registered_[checked++];
      // The lookup is a blocking bus call, so the lock is dropped to let registrations continue.
      // The pair was copied above because the vector may reallocate meanwhile.
      lock.unlock();
      const bool ours = pid_of(client_, sender) == static_cast<unsigned>(pid);
      lock.lock();
      // ayatana registers its object path; a bus name alone would mean the default path.
      if (ours) return TrayItem{sender, service.starts_with("/") ? service : "/StatusNotifierItem"};
    }
    // A registration that arrives just as the time runs out is still checked before giving up.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && checked == registered_.size())
      return std::nullopt;
  }
}

// A value that is neither a string nor an object path gives an empty text, while a failed request
// throws from call().
std::string FakeTrayHost::item_property(const TrayItem& item, const char* name) {
  GVariant* reply = call(client_, item.bus_name, item.path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string out = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                            g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                        ? g_variant_get_string(value, nullptr)
                        : "";
  g_variant_unref(value);
  g_variant_unref(reply);
  return out;
}

std::vector<std::pair<std::string, int>> FakeTrayHost::menu(const TrayItem& item) {
  const std::string path = item_property(item, "Menu");
  const char* properties[] = {"label", nullptr};
  // Asks for the layout from the root (0) to unlimited depth (-1), with labels as the only
  // property. The reply holds a revision and the root node, itself an id, properties and children.
  GVariant* reply = call(client_, item.bus_name, path, "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, properties), "(u(ia{sv}av))");
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  std::vector<std::pair<std::string, int>> items;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child is boxed in a variant. A child (3, {"label": "Quit"}, []) becomes ("Quit", 3); an
    // entry without a label, as separators usually are, is left out. The label points into
    // `props`, so it is copied into the list before the unref.
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    props = g_variant_get_child_value(child, 1);
    const char* label = nullptr;
    if (g_variant_lookup(props, "label", "&s", &label)) items.emplace_back(label, id);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return items;
}

void FakeTrayHost::click(const TrayItem& item, int id) {
  const std::string path = item_property(item, "Menu");
  // Sent as hosts send it, expecting no reply: "Quit" may end the program before it could answer.
  g_dbus_connection_call(client_, item.bus_name.c_str(), path.c_str(), "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  // The call above only queues the message; flushing makes sure it is written out even if the test
  // does no further bus work.
  g_dbus_connection_flush_sync(client_, nullptr, nullptr);
}

}  // namespace quorvane::shell::testing
