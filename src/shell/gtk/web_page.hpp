#pragma once
// One WebKitWebView showing the stored UI under the app's own origin, with the page bridge and the navigation
// guard. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/desktop_shell.hpp"
#include "shell/embedded_files.hpp"

namespace quorvane::shell::gtk {

class WebPage {
 public:
  struct Options {
    // The stored file answering a path of the app's origin; null answers "not found".
    std::function<const EmbeddedFile*(std::string_view path)> serve;
    // Every call of the app's own page.
    PageCommandHandler on_command;
    // Outside http, https and mailto addresses that the user followed (a link, a new window); the page itself
    // never leaves its origin.
    std::function<void(const std::string& url)> open_external;
  };

  explicit WebPage(Options options);
  ~WebPage();
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }
  WebKitUserContentManager* content_manager() const { return content_; }

  // Loads a path of the app's origin ("/").
  void load(std::string_view path);

  // Hands the event to the page's listeners, if the page is the app's own.
  void deliver(std::string_view event, std::string_view payload_json);

  // Answers a request of the app's scheme made by this page.
  void serve(WebKitURISchemeRequest* request) const;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);

  void handle_call(JSCValue* message, WebKitScriptMessageReply* reply);
  void leave_for(WebKitNavigationAction* action);

  Options options_;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace quorvane::shell::gtk
