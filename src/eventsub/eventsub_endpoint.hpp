#pragma once
// Where Twitch's EventSub WebSocket service is, and whom its TLS peer must prove to be. The production
// address is fixed in the build; tests put a local fake behind it.

#include <optional>
#include <string>

namespace quorvane {

struct EventSubEndpoint {
  // Every session connects here first; a reconnect address Twitch hands out must keep its scheme and host.
  std::string url = "wss://eventsub.wss.twitch.tv/ws";
  // When set, TLS peers are verified against the certificates in this PEM file instead of the system's.
  std::optional<std::string> ca_file;
};

}  // namespace quorvane
