#pragma once
// Driving GTK and WebKit from a test: run the main loop until something happened (with a deadline), and run
// script in a page.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

namespace quorvane::shell::testing {

// Iterates the default main context until `done` answers true or `limit` has passed; answers `done()`.
bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

// Runs `body` as the body of an async function in the page (its own world unless `world` is given), with
// the string `arg` as its argument `arg`, and answers the JSON text of its result, or "error: …".
std::string run_js(WebKitWebView* view, const std::string& body, const std::string& arg = "",
                   const char* world = nullptr);

// Waits until the view has finished loading its current page.
bool wait_loaded(WebKitWebView* view);

// Keeps pages off the network: every http and https request of the default web context's pages (the web
// fonts) goes to a proxy on 127.0.0.1 that refuses it at once (a port that is bound and never listens).
class RefusingProxy {
 public:
  RefusingProxy();
  ~RefusingProxy();
  RefusingProxy(const RefusingProxy&) = delete;
  RefusingProxy& operator=(const RefusingProxy&) = delete;

  // False when no port could be bound; pages may then reach the network.
  bool ready() const { return port_ != 0; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace quorvane::shell::testing
