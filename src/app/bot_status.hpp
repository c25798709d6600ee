#pragma once
// The bot status shown by the UI and published with "status-changed".

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct BotStatus {
  bool connected = false;   // a bot session is running (set before the chat server has answered)
  bool connecting = false;  // a connect is under way
  std::optional<std::string> botLogin;
  std::optional<std::string> channel;
  bool live = false;
  std::optional<std::string> lastError;  // why the last chat session ended, when it ended with an error
  std::uint64_t chatLines = 0;
  bool setupComplete = false;  // filled only by get_status; always false in the held record
  bool adsListening = false;
  std::optional<std::string> adsError;
  bool operator==(const BotStatus&) const = default;
};

inline BotStatus clone_status(const BotStatus& s) {
  return s;
}

// The compact JSON object with exactly the ten keys in declaration order; absent texts are null.
std::string status_to_json(const BotStatus& s);

}  // namespace quorvane
