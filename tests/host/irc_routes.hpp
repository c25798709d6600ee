#pragma once
// The test host's controls of its fake Twitch IRC server, so that browser tests can drive chat: every bot
// session the page starts connects to it. JSON bodies; 200 {"ok": true} unless a value is listed, 400
// {"error": …} on a bad body.
//
//   POST /__test/irc/send    {"line"}: sends the line (CR LF added) on the latest connection
//   POST /__test/irc/close   {"mode"?}: ends the latest connection; mode "notify" (TLS close, the default),
//                            "bare" (TCP close without it) or "reset"
//   GET  /__test/irc/lines   → {"connections": n, "lines": [line, …]}: what the latest connection sent

#include <optional>
#include <string_view>

#include "fakes/fake_irc_server.hpp"
#include "host/bridge_server.hpp"

namespace quorvane::testing {

inline constexpr std::string_view kIrcRoutePrefix = "/__test/irc/";

// Answers the routes above; any thread.
HostResponse handle_irc_route(FakeIrcServer& irc, const HostRequest& request);

}  // namespace quorvane::testing
