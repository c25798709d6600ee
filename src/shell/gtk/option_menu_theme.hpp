#pragma once
// The open list of a drop-down (<select>) in the page's theme. WebKit does not let the page draw that list:
// the UI process shows it as a GTK popup window of its own, which GTK draws in the desktop's theme (light
// Adwaita by default, also under the page's dark theme). A small script in the bridge's world reports the
// page's theme (data-theme on the root element) whenever it changes; when WebKit maps a popup for this view,
// the popup gets a style class for that theme, and a style sheet for those classes alone gives it the
// page's field colours. Nothing else of the window or of other GTK windows (the file dialogs) changes.
// Main thread only.

#include <webkit2/webkit2.h>

namespace quorvane::shell::gtk {

class OptionMenuTheme {
 public:
  OptionMenuTheme(WebKitWebView* view, WebKitUserContentManager* content);
  ~OptionMenuTheme();
  OptionMenuTheme(const OptionMenuTheme&) = delete;
  OptionMenuTheme& operator=(const OptionMenuTheme&) = delete;

 private:
  static void on_theme(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_map(GSignalInvocationHint*, guint n_params, const GValue* params, gpointer self);

  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  gulong theme_handler_ = 0;
  gulong map_hook_ = 0;
  // The page's theme as last reported: dark until the page says otherwise, as the page itself starts.
  bool dark_ = true;
};

}  // namespace quorvane::shell::gtk
