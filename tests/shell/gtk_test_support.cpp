/*
 * Drives GTK and WebKit from a test that runs on the main thread: asynchronous work is started,
 * then run_until() turns the default main context until a callback has set a flag. run_js() and
 * wait_loaded() are built on that. RefusingProxy points the default web context at a local port
 * where nothing listens, so proxied requests fail at once.
 */
#include "gtk_test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane::shell::testing {

bool run_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  bool expired = false;
  const guint timer = g_timeout_add_seconds(
      static_cast<guint>(limit.count()),
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // An expired timer has already removed itself by its return value. One still pending must be
  // removed, because it would write to a local variable.
  if (!expired) g_source_remove(timer);
  return done();
}

// `body` is a function body, so it needs `return` to give a value, and it sees `arg` as a
// variable. The result is JSON text: returning the string a gives "a" with its quotes, which keeps
// results distinct from the unquoted "error: " texts.
std::string run_js(WebKitWebView* view, const std::string& body, const std::string& arg, const char* world) {
  struct Call {
    bool done = false;
    std::string result;
  } call;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "arg", g_variant_new_string(arg.c_str()));
  // WebKit does not take the floating reference.
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, arguments, world, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<Call*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          call->result = std::string("error: ") + error->message;
          g_error_free(error);
        } else {
          char* json = jsc_value_to_json(value, 0);
          call->result = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        call->done = true;
      },
      &call);
  g_variant_unref(arguments);
  if (!run_until([&] { return call.done; })) return "error: no answer in time";
  return call.result;
}

// Must be called before the load finishes, since an earlier signal is not seen. WebKit also
// reports a failed load as finished, so true means ended, not succeeded.
bool wait_loaded(WebKitWebView* view) {
  bool loaded = false;
  const gulong id = g_signal_connect(view, "load-changed",
                                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                                     }),
                                     &loaded);
  const bool ok = run_until([&] { return loaded; });
  g_signal_handler_disconnect(view, id);
  return ok;
}

RefusingProxy::RefusingProxy() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The address has port 0, so the kernel picks a free one and getsockname reads it back. The
  // socket is bound but never listens: connections are refused while the port stays reserved.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  port_ = ntohs(addr.sin_port);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(port_);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(webkit_web_context_get_default()),
      WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

RefusingProxy::~RefusingProxy() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace quorvane::shell::testing
