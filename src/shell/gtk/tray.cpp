#include "shell/gtk/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <cerrno>
#include <string>

namespace quorvane::shell::gtk {

namespace {

constexpr const char* kIndicatorId = "quorvane";
constexpr const char* kIconName = "quorvane-tray";
constexpr const char* kItemIdKey = "quorvane-item-id";

// The indicator names its icon by file: the PNG is written to the user's runtime folder (or cache folder).
Result<std::string> write_icon(const std::string& png) {
  char* dir = g_build_filename(g_get_user_runtime_dir(), "quorvane", nullptr);
  std::string folder = dir;
  g_free(dir);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    return fail("cannot make the tray icon folder " + folder + ": " + g_strerror(errno));
  const std::string file = folder + "/" + kIconName + ".png";
  GError* error = nullptr;
  if (!g_file_set_contents(file.c_str(), png.data(), static_cast<gssize>(png.size()), &error)) {
    std::string text = error->message;
    g_error_free(error);
    return fail("cannot write the tray icon: " + text);
  }
  return folder;
}

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(TrayConfig config,
                                           std::function<void(const std::function<void()>&)> guard) {
  auto folder = write_icon(config.icon_png);
  if (!folder.ok()) return std::move(folder).take_error();

  // The indicator connects to the session bus on its own, asynchronously, while it also watches for the
  // desktop's tray host; when the host's name answered first it now and then never registered. With the
  // connection made here first, its own connect finishes at once.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return fail("cannot reach the session bus: " + text);
  }

  std::unique_ptr<Tray> tray(new Tray());
  tray->bus_ = bus;
  tray->config_ = std::move(config);
  tray->guard_ = std::move(guard);

  tray->menu_ = gtk_menu_new();
  g_object_ref_sink(tray->menu_);
  GtkWidget* first = nullptr;
  for (const MenuItem& item : tray->config_.menu) {
    // Labels are shown as written: no mnemonics, no markup.
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_activate), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), widget);
    gtk_widget_show(widget);
    if (!first) first = widget;
  }

  tray->indicator_ = app_indicator_new_with_path(kIndicatorId, kIconName,
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder->c_str());
  if (!tray->indicator_) return fail("cannot make the tray icon");
  // The indicator offers no tooltip; hosts show the title on hover.
  app_indicator_set_title(tray->indicator_, tray->config_.tooltip.c_str());
  app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
  if (first) app_indicator_set_secondary_activate_target(tray->indicator_, first);
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

Tray::~Tray() {
  if (menu_) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu_));
    for (GList* it = items; it; it = it->next) g_signal_handlers_disconnect_by_data(it->data, this);
    g_list_free(items);
  }
  if (indicator_) g_object_unref(indicator_);
  if (menu_) g_object_unref(menu_);
  if (bus_) g_object_unref(bus_);
}

void Tray::on_activate(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (!id || !tray->config_.on_menu) return;
  std::string item_id = id;
  tray->guard_([tray, item_id] { tray->config_.on_menu(item_id); });
}

}  // namespace quorvane::shell::gtk
