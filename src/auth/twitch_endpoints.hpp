#pragma once
// Where Twitch is. The production addresses are fixed in the build; tests put a local fake behind them. The
// program reads no option or environment variable that could change them.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace quorvane {

struct TwitchEndpoints {
  // OAuth: /oauth2/device, /oauth2/token and /oauth2/validate are appended.
  std::string oauth_base = "https://id.twitch.tv";
  // Helix: /users is appended.
  std::string helix_base = "https://api.twitch.tv/helix";
  // GraphQL, the whole address.
  std::string gql_url = "https://gql.twitch.tv/gql";
};

// The host of Twitch's developer console, named in the messages that ask for a client id.
inline constexpr const char* kTwitchConsoleHost = "dev.twitch.tv";

// How the device-code poll waits between its requests. Empty: real time on the runtime's timers.
using PollSleep = std::function<boost::asio::awaitable<void>(std::chrono::seconds)>;

}  // namespace quorvane
