#include "shell/gtk/web_page.hpp"

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/option_menu_theme.hpp"
#include "shell/served_files.hpp"
#include "shell/url_policy.hpp"

namespace quorvane::shell::gtk {

namespace {

constexpr const char* kPageKey = "quorvane-page";
constexpr const char* kRefused = "Calls are accepted only from Quorvane's own page.";
constexpr const char* kMalformed = "Malformed call: expected a command name and its arguments as JSON text.";
// Runs in the bridge world with `batch` (JSON text) as its argument: no payload is ever spliced into script
// text. Settles once the page has handled the batch.
constexpr const char* kDeliverBody =
    "return typeof __quorvaneDeliver === 'function' ? __quorvaneDeliver(batch) : null;";

// The one reply of a page call, kept until the command answers. WebKit objects are only touched on the main
// thread, whichever thread drops the last reference.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  void send(bool ok, const std::string& payload) const {
    if (!ok) {
      webkit_script_message_reply_return_error_message(reply, payload.c_str());
      return;
    }
    GBytes* bytes = g_bytes_new(payload.data(), payload.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    g_bytes_unref(bytes);
  }
};

std::shared_ptr<PendingReply> keep_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto* p = new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
  return std::shared_ptr<PendingReply>(p, [](PendingReply* p) {
    invoke_on_main([p] {
      webkit_script_message_reply_unref(p->reply);
      g_object_unref(p->context);
      delete p;
    });
  });
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::optional<std::string> out;
  if (v && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  if (v) g_object_unref(v);
  return out;
}

// A GVariant string holds UTF-8 only; the batches are written valid, this keeps it so whatever comes.
GVariant* utf8_variant(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return g_variant_new_string(text.c_str());
  char* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  GVariant* out = g_variant_new_string(fixed);
  g_free(fixed);
  return out;
}

// The reason in the start-up log's line.
const char* ended_because(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "stopped by the program";
  }
  return "unknown reason";
}

void serve_app_scheme(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* page = view ? static_cast<const WebPage*>(g_object_get_data(G_OBJECT(view), kPageKey)) : nullptr;
  if (!page) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a Quorvane page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  page->serve(request);
}

// The one web context of the app's pages, made once per process, with the app's scheme and the memory
// pressure settings below. It shares the default context's website data (one network process).
//
// Memory pressure: every poll interval WebKit measures what its web process holds and, above the
// conservative share of the limit, gives back what it can spare (caches, the JavaScript heap's garbage, its
// allocators' free pages); above the strict share, all it can, dropping the style and layout caches of the
// page shown and collecting the JavaScript heap. WebKit's own limit is the machine's memory up to 3 GB, so
// under a steady chat the page's process kept pages it no longer used and grew by about 12 MB every 10
// minutes. With the release starting at 56 MB (the dashboard at rest holds about 30 MB), it stays between
// 204 and 224 MB over 18 minutes of 200 lines/s; a higher start (80 MB) still grew by 11 MB every 10 minutes.
//
// A record page of thousands of rows holds 0.4 to 1.1 GB, all of it in use, so the strict share starts far
// above that: releasing all it could at every poll gave little back and stopped the page's thread each
// time. Each poll also reads /proc/self/smaps on that thread and gives back what it released, 65 to 350 ms
// with such a page, so it comes every 2 minutes rather than WebKit's 30 s: the chat's figures above are
// the same at either interval (206 to 222 MB over 18 minutes at 2 minutes). The process is never killed
// for its memory.
WebKitWebContext* app_web_context() {
  static WebKitWebContext* const context = [] {
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, 1600);            // MB
    webkit_memory_pressure_settings_set_conservative_threshold(memory, 0.035);  // 56 MB
    webkit_memory_pressure_settings_set_strict_threshold(memory, 0.8);          // 1280 MB
    webkit_memory_pressure_settings_set_kill_threshold(memory, 0);              // never
    webkit_memory_pressure_settings_set_poll_interval(memory, 120);             // seconds
    auto* made = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                     webkit_web_context_get_website_data_manager(webkit_web_context_get_default()),
                     "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);

    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(made, scheme.c_str(), serve_app_scheme, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(made);
    // A secure context (storage, clipboard) whose module scripts and fetches of its own files are allowed.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return made;
  }();
  return context;
}

// The page is drawn in software until something in it needs the GL compositor (a dialog's backdrop blur,
// the narrow window's blurred top bar), and with it after that. A change of the dashboard costs WebKit a
// frame of the whole view either way, but without a GPU (a virtual display, a remote desktop, a software
// GL driver) a composited frame costs about five times the CPU, and the composited web process holds about
// 130 MiB more. WebKit's own defaults would composite always: forcing it is the embedder's choice
// ("ForceCompositingMode"), and so is scrolling on a thread of its own ("ThreadedScrolling"), which makes
// the chat peek's scrolling area a composited layer.
WebKitSettings* page_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const char* id = webkit_feature_get_identifier(feature);
    if (g_strcmp0(id, "ForceCompositingMode") == 0 || g_strcmp0(id, "ThreadedScrolling") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
  return settings;
}

}  // namespace

WebPage::WebPage(Options options) : options_(std::move(options)) {
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler,
                                                                         kBridgeWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);

  // The bridge script goes into the top frame of the app's own pages only: frames inside the page and pages
  // of any other origin never get a way to the handler.
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = page_settings();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_web_context(),
                                       "user-content-manager", content_, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_ref_sink(view_);
  g_object_set_data(G_OBJECT(view_), kPageKey, this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  option_menu_theme_ = std::make_unique<OptionMenuTheme>(view_, content_);
}

WebPage::~WebPage() {
  cancel_reload();
  abandon_delivery();
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_set_data(G_OBJECT(view_), kPageKey, nullptr);
  g_object_unref(view_);
  g_object_unref(content_);
}

void WebPage::load(std::string_view path) {
  cancel_reload();
  webkit_web_view_load_uri(view_, app_url(path).c_str());
}

void WebPage::serve(WebKitURISchemeRequest* request) const {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const EmbeddedFile* file = nullptr;
  if (uri && is_app_url(uri) && options_.serve) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    file = options_.serve(path && *path ? path : "/");
  }
  std::optional<std::string> content;
  if (file) {
    try {
      content = file_content(*file);
    } catch (const std::exception&) {
      // A broken build: nothing to show, the page gets a load error like any missing file.
    }
  }
  if (!content) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stored files are compressed: each request gets its decoded copy, which the stream owns.
  GBytes* bytes = g_bytes_new(content->data(), content->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(content->size()));
  const std::string type(file->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void WebPage::deliver(const std::string& batch_json, std::function<void()> done) {
  abandon_delivery();
  const char* uri = webkit_web_view_get_uri(view_);
  if (!ready_ || !uri || !is_app_url(uri)) {
    if (done) queue_on_main(std::move(done));
    return;
  }
  const std::uint64_t id = ++next_delivery_;
  delivery_->id = id;
  delivery_->done = std::move(done);

  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "batch", utf8_variant(batch_json));
  // WebKit does not take the floating reference: ours is sunk here and dropped after the call.
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  struct Pending {
    std::weak_ptr<Delivery> delivery;
    std::uint64_t id;
  };
  webkit_web_view_call_async_javascript_function(
      view_, kDeliverBody, -1, arguments, kBridgeWorld, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        if (JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error))
          g_object_unref(value);
        if (error) g_error_free(error);
        // A batch that was abandoned meanwhile has had its `done` already.
        auto delivery = pending->delivery.lock();
        if (!delivery || delivery->id != pending->id) return;
        delivery->id = 0;
        if (auto done = std::exchange(delivery->done, nullptr)) queue_on_main(std::move(done));
      },
      new Pending{delivery_, id});
  g_variant_unref(arguments);
}

void WebPage::abandon_delivery() {
  if (delivery_->id == 0) return;
  delivery_->id = 0;
  if (auto done = std::exchange(delivery_->done, nullptr)) queue_on_main(std::move(done));
}

void WebPage::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    // The document that had the batch is on its way out; a promise in it may never settle.
    page->ready_ = false;
    page->abandon_delivery();
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    page->ready_ = uri && is_app_url(uri);
  }
}

void WebPage::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  page->ready_ = false;
  page->abandon_delivery();
  // Without a web process the window keeps its last picture and no click reaches the page: it loads again
  // in a new process, and the fresh page reads the current state as at start. The events emitted meanwhile
  // were dropped, as for any page that is not ready; none of them is replayed into the new page.
  const auto delay = page->backoff_.ended(ReloadBackoff::Clock::now());
  if (page->options_.log) page->options_.log(page_process_ended_text(ended_because(reason), delay));
  page->cancel_reload();
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  // From the loop even without a wait: not inside WebKit's own signal.
  page->reload_source_ = g_timeout_add(static_cast<guint>(ms), on_reload_due, page);
}

gboolean WebPage::on_reload_due(gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  page->reload_source_ = 0;
  // The route the page was on (a route is served the UI like the start); the start when it never had one.
  const std::string uri = page->route_.empty() ? app_url("/") : page->route_;
  webkit_web_view_load_uri(page->view_, uri.c_str());
  return G_SOURCE_REMOVE;
}

void WebPage::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  // WebKit empties the view's address when its web process ends: the route is kept here for the reload.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && is_app_url(uri)) static_cast<WebPage*>(self)->route_ = uri;
}

void WebPage::cancel_reload() {
  if (reload_source_ != 0) g_source_remove(std::exchange(reload_source_, 0));
}

gboolean WebPage::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self) {
  static_cast<WebPage*>(self)->handle_call(message, reply);
  return TRUE;
}

void WebPage::handle_call(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The bridge script runs only in the app's own top frame; the page's address is checked again here in case
  // the view has moved on since the call was made.
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || !is_app_url(uri)) {
    webkit_script_message_reply_return_error_message(reply, kRefused);
    return;
  }
  std::optional<std::string> name;
  std::optional<std::string> args;
  if (jsc_value_is_object(message)) {
    name = string_property(message, "name");
    args = string_property(message, "args");
  }
  if (!name || !args) {
    webkit_script_message_reply_return_error_message(reply, kMalformed);
    return;
  }

  auto pending = keep_reply(reply, jsc_value_get_context(message));
  Responder responder([pending](bool ok, std::string payload) {
    // Commands may answer from a runtime thread.
    invoke_on_main([pending, ok, payload = std::move(payload)] { pending->send(ok, payload); });
  });
  if (!options_.on_command) return responder.reject(kRefused);
  try {
    options_.on_command(*name, *args, responder);
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

gboolean WebPage::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view url = uri ? uri : "";
  // The window stays on the app's origin, in every frame; there are no second windows.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_url(url) || is_inert_url(url))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (!is_app_url(url)) static_cast<WebPage*>(self)->leave_for(action);
  return TRUE;
}

GtkWidget* WebPage::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  static_cast<WebPage*>(self)->leave_for(action);
  return nullptr;
}

void WebPage::leave_for(WebKitNavigationAction* action) {
  // Only what the user asked for (a click) goes to the browser; a page script cannot open one on its own.
  if (!options_.open_external || !webkit_navigation_action_is_user_gesture(action)) return;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && !is_app_url(uri) && is_openable_url(uri)) options_.open_external(uri);
}

}  // namespace quorvane::shell::gtk
