#pragma once
// Where Twitch's IRC chat interface is, and whom its certificate must be trusted by. The production values
// are fixed in the build; tests put a local fake behind them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct IrcEndpoint {
  std::string host = "irc.chat.twitch.tv";  // resolved by the system; also the TLS server name checked
  std::uint16_t port = 6697;
  // A PEM file of trusted certificate authorities; none means the operating system's trust store.
  std::optional<std::string> ca_file;
  // How long the TLS handshake may take once TCP is connected. A handshake is one or two round trips and
  // Twitch answers in milliseconds; 10 s leaves room for a lost handshake packet to be sent again up to three
  // times (TCP waits 1, then 2, then 4 s), and a server that takes the connection but never answers is
  // reported within seconds instead of never.
  std::chrono::milliseconds tls_handshake_deadline = std::chrono::seconds(10);
};

}  // namespace quorvane
