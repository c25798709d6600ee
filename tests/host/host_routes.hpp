#pragma once
// What the browser test host answers besides the event stream (see bridge_server.hpp for the guard).
//
// The page's bridge (the transport that the test injects):
//   POST /__bridge/invoke/{name}   body: the arguments object as JSON; the name percent-encoded
//        → 200 {"ok": true, "value": …} | 200 {"ok": false, "error": "the error text"}
//        Routed as the desktop shell routes the page's calls: the application's commands, then the shell's
//        own services ("shell:…", answered by the ScriptedShell), else "command … not found".
//
// The test's controls (JSON bodies; 200 {"ok": true} unless a value is listed, 400 {"error": …} on a bad
// body):
//   GET  /__test/shell-calls              → {"calls": [{"name", "args"}, …]} every "shell:…" call, in order
//   POST /__test/shell-answers            {"name", "value"?, "error"?} or a list of them (see
//   scripted_shell.hpp) POST /__test/manifest                 {"status", "body", "once"?}: the update
//   manifest's reply GET  /__test/manifest/requests        → {"requests": [request, …]} POST
//   /__test/twitch/{endpoint}        {"status", "body", "once"?}; endpoint: device, token, validate,
//                                         users or gql
//   POST /__test/twitch/accept-token      {"token", "userId"?, "login"?, "displayName"?, "scopes"?}:
//                                         validate and users answer for that token
//   GET  /__test/twitch/requests          → {"requests": [request, …]}
//   POST /__test/emit                     {"event", "payload"}: emits the event to the pages as the native
//                                         side does (for events whose emitter this build lacks)
//   POST /__test/overlay/push             {"text"}: the text on the overlay feed → {"pages": n}
//   POST /__test/activity                 {"kind", "title", "detail", "path", "entityId"?}: an activity entry
//                                         made and emitted by the application's activity log
// A reply's "body" is sent as given when it is a string, else as its JSON text. "once": used once, before
// the standing reply; several are used in the order posted. request: {"method", "path", "query", "body",
// "form": {field: value}}.
//
// Every other GET is a file of the UI, served from the same table that the desktop shell serves: "/" and any
// path that names no file answer index.html.

#include <boost/asio/awaitable.hpp>

#include "app/app_handle.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_twitch.hpp"
#include "host/bridge_server.hpp"
#include "host/scripted_shell.hpp"
#include "util/json_write.hpp"

namespace quorvane::testing {

class HostRoutes {
 public:
  HostRoutes(AppHandle& app, ScriptedShell& shell, FakeTwitch& twitch, FakeHttpServer& manifest)
      : app_(app), shell_(shell), twitch_(twitch), manifest_(manifest) {}

  // Network thread.
  boost::asio::awaitable<HostResponse> handle(HostRequest request);

 private:
  boost::asio::awaitable<HostResponse> invoke(std::string name, std::string args_json);
  HostResponse control(const HostRequest& request);
  HostResponse ui_file(const HostRequest& request) const;

  AppHandle& app_;
  ScriptedShell& shell_;
  FakeTwitch& twitch_;
  FakeHttpServer& manifest_;
  json::Value shell_calls_ = json::Value::array();
};

}  // namespace quorvane::testing
