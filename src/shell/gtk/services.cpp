/*
 * Carries desktop requests to GIO, GTK and XdgAutostart. The dialog calls return once the dialog
 * is shown: the caller's callback waits on the heap, tied to the response signal, and runs from
 * the main loop when the user answers. Response handlers let go of the dialog before they run the
 * callback, so it can open another dialog. The URL, clipboard and autostart calls report through
 * their return value instead.
 */
#include "shell/gtk/services.hpp"

#include <cctype>

#include "shell/linux/xdg_autostart.hpp"

namespace quorvane::shell::gtk {

namespace {

std::string upper(std::string text) {
  // std::toupper is undefined for negative values other than EOF, which a non-ASCII byte would be
  // where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Takes over what file_dialog left behind, the heap callback and the dialog reference, and
// releases both here.
void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* done = static_cast<std::function<void(std::optional<std::string>)>*>(data);
  std::optional<std::string> path;
  // Cancelling or closing leaves `path` empty, and so does an accepted choice for which GTK has no
  // local file name.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = file;
      g_free(file);
    }
  }
  auto callback = std::move(*done);
  delete done;
  g_object_unref(dialog);
  callback(std::move(path));
}

GtkWidget* message_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons,
                          const std::optional<std::string>& title, const std::string& text) {
  // "%s": the text is shown as plain text, never as a format or markup.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                             buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title ? title->c_str() : "Quorvane");
  return dialog;
}

}  // namespace

Status GtkShellServices::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // The message is copied before g_error_free releases it; the fixed text covers a failure
    // without an error object.
    std::string text = error ? error->message : "cannot open the address";
    if (error) g_error_free(error);
    return fail(text);
  }
  return {};
}

// Shared by open and save: `action` picks the fallback title, the accept button and the save-only
// settings.
void GtkShellServices::file_dialog(GtkFileChooserAction action, const FileDialogOptions& options,
                                   std::function<void(std::optional<std::string>)> done) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const std::string title = options.title.value_or(save ? "Save File" : "Open File");
  // A native chooser is a plain GObject that GTK's list of toplevels does not keep alive, so this
  // reference has to last until the response.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent_ ? parent_() : nullptr,
                                                             action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      // Patterns match letter case exactly; both common spellings are offered.
      gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      // "png" gives *.png and *.PNG; "PNG" or "7" is unchanged by upper and gets one pattern.
      if (upper(ext) != ext) gtk_file_filter_add_pattern(filter, ("*." + upper(ext)).c_str());
    }
    // The chooser takes over the filter's floating reference, so there is no unref here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (save) {
    // GTK 3 accepts an existing file name without a question unless this is set.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options.default_name) gtk_file_chooser_set_current_name(chooser, options.default_name->c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response),
                   new std::function<void(std::optional<std::string>)>(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkShellServices::open_file_dialog(const FileDialogOptions& options,
                                        std::function<void(std::optional<std::string>)> done) {
  file_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, options, std::move(done));
}

void GtkShellServices::save_file_dialog(const FileDialogOptions& options,
                                        std::function<void(std::optional<std::string>)> done) {
  file_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, options, std::move(done));
}

void GtkShellServices::confirm(const std::optional<std::string>& title, const std::string& text,
                               std::function<void(bool)> done) {
  GtkWidget* dialog =
      message_dialog(parent_ ? parent_() : nullptr, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, title, text);
  // The connection owns the heap callback: its destroy notify frees it also when the dialog is
  // destroyed with its parent.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto callback = std::move(*static_cast<std::function<void(bool)>*>(data));
        // The handler's data dies with the dialog: take the callback out first.
        gtk_widget_destroy(GTK_WIDGET(d));
        // Closing the window arrives as a response other than OK, so it counts as a refusal, like
        // Cancel.
        callback(response == GTK_RESPONSE_OK);
      }),
      new std::function<void(bool)>(std::move(done)),
      +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

void GtkShellServices::message(const std::optional<std::string>& title, const std::string& text,
                               std::function<void()> done) {
  GtkWidget* dialog =
      message_dialog(parent_ ? parent_() : nullptr, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, title, text);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
        auto callback = std::move(*static_cast<std::function<void()>*>(data));
        gtk_widget_destroy(GTK_WIDGET(d));
        // The response is not looked at: pressing OK and closing the window both run `done`.
        callback();
      }),
      new std::function<void()>(std::move(done)),
      +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

Status GtkShellServices::write_clipboard(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return fail("The clipboard is not available.");
  // GTK copies the given number of bytes, so `text` need not outlive the call.
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  return {};
}

Result<bool> GtkShellServices::autostart_enabled() {
  auto entry = XdgAutostart::for_this_program();
  // An error tells the caller that the state could not be read, which a plain false would hide.
  if (!entry.ok()) return std::move(entry).take_error();
  return entry->enabled();
}

Status GtkShellServices::set_autostart(bool enabled) {
  auto entry = XdgAutostart::for_this_program();
  // Returns before enable or disable is called, as both need the entry.
  if (!entry.ok()) return std::move(entry).take_error();
  return enabled ? entry->enable() : entry->disable();
}

}  // namespace quorvane::shell::gtk
