#pragma once
// What the application reaches of the outside world, gathered in one place so that tests can put local fakes
// behind it. Production fills it from values fixed at build time and the operating system's own stores; the
// program reads no options or environment variables to change it.

#include <functional>
#include <memory>

#include "auth/twitch_endpoints.hpp"
#include "chat/irc_endpoint.hpp"
#include "engine/engine_seams.hpp"
#include "eventsub/eventsub_endpoint.hpp"
#include "eventsub/eventsub_timing.hpp"
#include "net/http_client.hpp"
#include "platform/credential_store.hpp"
#include "updates/update_check.hpp"

namespace quorvane {

struct Services {
  std::shared_ptr<CredentialStore> credentials;
  // Every outgoing request makes its own client.
  std::function<std::unique_ptr<HttpClient>()> new_http_client;
  UpdateEndpoints update_endpoints;
  // Twitch's OAuth, Helix and GraphQL addresses; the defaults are the production ones.
  TwitchEndpoints twitch_endpoints;
  // The device-code poll's waits; empty means real time.
  PollSleep poll_sleep;
  // Twitch's IRC chat interface over TLS; the default is the production one with the system's trust store.
  IrcEndpoint irc_endpoint;
  // The engine's clock, schedule and random source (giveaway draws); empty members mean the real ones.
  EngineSeams engine;
  // Twitch's EventSub WebSocket address and its TLS trust; the default is the production one.
  EventSubEndpoint eventsub;
  // Whether a bot session starts its ad-break supervisor beside the chat task (tests of the chat alone turn
  // it off).
  bool ad_triggers = true;
  // The ad-break code's clock: its waits and the time of ad starts; the default is real time.
  AdsClock ads_clock;
};

}  // namespace quorvane
