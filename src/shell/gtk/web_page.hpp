#pragma once
// One WebKitWebView showing the stored UI under the app's own origin, with the page bridge and the navigation
// guard. Main thread only.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/desktop_shell.hpp"
#include "shell/embedded_files.hpp"
#include "shell/reload_backoff.hpp"

namespace quorvane::shell::gtk {

class OptionMenuTheme;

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
    // A line for the start-up log each time the page's web process ends, saying why and when the page
    // loads again.
    std::function<void(const std::string& line)> log;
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

  // True while the view shows a page of the app's own origin that can take events: from the commit of its
  // load until the next load starts or the web process ends. When the web process ends, the page loads
  // again in a new one, at once or after a wait (ReloadBackoff), and starts afresh.
  bool ready() const { return ready_; }

  // Hands a batch of events (EventBatcher's JSON text) to the page's listeners. `done` runs on the main
  // thread, from the loop, once the page has handled the batch, or once it never will (it went away, a new
  // load started, the page is not the app's own). One batch at a time.
  void deliver(const std::string& batch_json, std::function<void()> done);

  // Answers a request of the app's scheme made by this page.
  void serve(WebKitURISchemeRequest* request) const;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_reload_due(gpointer self);
  static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer self);

  void handle_call(JSCValue* message, WebKitScriptMessageReply* reply);
  void leave_for(WebKitNavigationAction* action);
  // The batch under way will never be confirmed: its `done` runs now (from the loop).
  void abandon_delivery();
  void cancel_reload();

  // The batch under way; shared with its completion callback, which may outlive the page.
  struct Delivery {
    std::uint64_t id = 0;  // 0: none under way
    std::function<void()> done;
  };

  Options options_;
  std::shared_ptr<Delivery> delivery_ = std::make_shared<Delivery>();
  std::uint64_t next_delivery_ = 0;
  bool ready_ = false;
  ReloadBackoff backoff_;
  guint reload_source_ = 0;  // the reload waiting after an end, or 0
  std::string route_;        // the last address of the app's own origin that the view showed
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // The open list of a drop-down in the page's theme.
  std::unique_ptr<OptionMenuTheme> option_menu_theme_;
};

}  // namespace quorvane::shell::gtk
