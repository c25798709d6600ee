#include "shell/gtk/option_menu_theme.hpp"

#include <string>

#include "shell/gtk/bridge_script.hpp"
#include "shell/url_policy.hpp"

namespace quorvane::shell::gtk {

namespace {

// The message handler that hears the page's theme, in the bridge's world: page scripts cannot reach it.
constexpr const char* kThemeHandler = "quorvaneTheme";

// The style classes a popup gets, one per theme.
constexpr const char* kDarkClass = "quorvane-option-menu-dark";
constexpr const char* kLightClass = "quorvane-option-menu-light";

// Reports "light" or "dark" (anything but "light" counts as dark, as on the page) at document start and on
// every change of data-theme. Document-start scripts run once the root element exists.
constexpr const char* kThemeScript = R"JS((() => {
  'use strict';
  const root = document.documentElement;
  const handler = window.webkit.messageHandlers.quorvaneTheme;
  if (!root || !handler) return;
  let reported = null;
  const report = () => {
    const theme = root.getAttribute('data-theme') === 'light' ? 'light' : 'dark';
    if (theme !== reported) handler.postMessage((reported = theme));
  };
  new MutationObserver(report).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  report();
})();
)JS";

// The page's field colours (style.css): the solid panel under the text, the text, the lines, the accent
// with the text drawn on it for the chosen row, and muted text for choices that cannot be picked. The popup
// is a window > scrolledwindow.frame > treeview.view; the rows are the tree view's.
constexpr const char* kStyle = R"CSS(
window.quorvane-option-menu-dark,
window.quorvane-option-menu-dark treeview.view {
  background-color: #1a2623;
  color: #e6f0ec;
}
window.quorvane-option-menu-dark scrolledwindow.frame {
  border-color: rgba(230, 240, 236, 0.1);
}
window.quorvane-option-menu-dark treeview.view:disabled {
  color: #8fa39c;
}
window.quorvane-option-menu-dark scrollbar slider {
  background-color: #8fa39c;
}

window.quorvane-option-menu-light,
window.quorvane-option-menu-light treeview.view {
  background-color: #ffffff;
  color: #14221f;
}
window.quorvane-option-menu-light scrolledwindow.frame {
  border-color: rgba(20, 34, 31, 0.1);
}
window.quorvane-option-menu-light treeview.view:disabled {
  color: #5b6f69;
}
window.quorvane-option-menu-light scrollbar slider {
  background-color: #5b6f69;
}

window.quorvane-option-menu-dark treeview.view:selected,
window.quorvane-option-menu-light treeview.view:selected {
  background-color: #1aae7a;
  color: #0c1412;
}
)CSS";

// The style sheet above, for the whole screen: its rules match only windows that carry one of the classes.
void install_style() {
  static const bool installed = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    return true;
  }();
  (void)installed;
}

}  // namespace

OptionMenuTheme::OptionMenuTheme(WebKitWebView* view, WebKitUserContentManager* content)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))) {
  install_style();

  webkit_user_content_manager_register_script_message_handler_in_world(content_, kThemeHandler, kBridgeWorld);
  const std::string signal = std::string("script-message-received::") + kThemeHandler;
  theme_handler_ = g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_theme), this);
  // Like the bridge script: the top frame of the app's own pages only.
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kThemeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);

  // WebKit makes the popup when it shows the list and does not hand it out; it attaches the popup to the
  // view. Mapping comes before the first frame is drawn.
  map_hook_ = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, this, nullptr);
}

OptionMenuTheme::~OptionMenuTheme() {
  g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), map_hook_);
  g_signal_handler_disconnect(content_, theme_handler_);
  webkit_user_content_manager_unregister_script_message_handler_in_world(content_, kThemeHandler,
                                                                         kBridgeWorld);
  g_object_unref(content_);
  g_object_unref(view_);
}

void OptionMenuTheme::on_theme(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* theme = jsc_value_to_string(value);
  static_cast<OptionMenuTheme*>(self)->dark_ = g_strcmp0(theme, "light") != 0;
  g_free(theme);
}

gboolean OptionMenuTheme::on_map(GSignalInvocationHint*, guint n_params, const GValue* params,
                                 gpointer self) {
  auto* theme = static_cast<OptionMenuTheme*>(self);
  auto* instance = n_params > 0 ? static_cast<GObject*>(g_value_get_object(&params[0])) : nullptr;
  if (!GTK_IS_WINDOW(instance) ||
      gtk_window_get_attached_to(GTK_WINDOW(instance)) != GTK_WIDGET(theme->view_))
    return TRUE;
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(instance));
  gtk_style_context_remove_class(style, theme->dark_ ? kLightClass : kDarkClass);
  gtk_style_context_add_class(style, theme->dark_ ? kDarkClass : kLightClass);
  return TRUE;  // stays for the next list
}

}  // namespace quorvane::shell::gtk
