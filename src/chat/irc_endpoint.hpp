#pragma once
// Where Twitch's IRC chat interface is, and whom its certificate must be trusted by. The production values
// are fixed in the build; tests put a local fake behind them.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct IrcEndpoint {
  std::string host = "irc.chat.twitch.tv";  // resolved by the system; also the TLS server name checked
  std::uint16_t port = 6697;
  // A PEM file of trusted certificate authorities; none means the operating system's trust store.
  std::optional<std::string> ca_file;
};

}  // namespace quorvane
