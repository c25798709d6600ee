#pragma once
// The records the user configures and the records the commands answer with. Fields are in declaration order,
// which is also the order of their JSON forms (object members and array elements).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// A chat command viewers run by typing "!" and its name or one of its aliases.
struct ChatCommand {
  std::string id;
  std::string name;      // the command word, without the leading "!"
  std::string aliases;   // further command words, comma-separated; may be empty
  std::string response;  // reply template; may be empty when a clip is linked
  bool enabled = true;
  std::string permission;           // "everyone", "sub", "vip", "mod" or "broadcaster"
  std::int64_t globalCooldown = 0;  // seconds
  std::int64_t userCooldown = 0;    // seconds
  std::optional<std::string> mediaId;
  bool operator==(const ChatCommand&) const = default;
};

// A message posted to chat at intervals.
struct ChatTimer {
  std::string id;
  std::string name;
  std::string message;
  std::int64_t intervalMins = 0;
  std::int64_t minChatLines = 0;
  bool enabled = true;
  bool liveOnly = false;
  bool operator==(const ChatTimer&) const = default;
};

// A giveaway definition, from which runs are started.
struct Giveaway {
  std::string id;
  std::string title;
  std::string prize;
  std::string entryCommand;
  std::string drawCommand;
  std::optional<std::int64_t> durationMins;  // none: drawn only by hand
  std::int64_t winnerCount = 1;
  std::string eligibility;  // "everyone" or "sub"
  bool excludeMods = false;
  bool confirmEntry = false;
  std::string announceTemplate;
  bool enabled = true;
  bool operator==(const Giveaway&) const = default;
};

struct GiveawayWinner {
  std::string userId;
  std::string login;
  bool operator==(const GiveawayWinner&) const = default;
};

// The open giveaway run as the UI shows it. Written only.
struct ActiveGiveaway {
  Giveaway giveaway;
  std::string runId;
  std::string status;
  std::string startedAt;
  std::optional<std::string> endsAt;
  std::int64_t entryCount = 0;
  std::vector<GiveawayWinner> winners;
};

// One finished giveaway run with its winners. Written only.
struct GiveawayHistoryRow {
  std::string runId;
  std::string giveawayId;
  std::string title;
  std::string prize;
  std::string startedAt;
  std::optional<std::string> endsAt;
  std::int64_t entryCount = 0;
  std::vector<GiveawayWinner> winners;
};

// A Twitch event that triggers an action.
struct Automation {
  std::string id;
  std::string name;
  std::string triggerType;    // "subscribe", "raid", "cheer", "ad_start", "ad_end", "stream_online", ...
  std::string actionType;     // "chat", "play_media", "enable_command", "disable_command", ...
  std::string actionPayload;  // the action's argument
  bool enabled = true;
  std::int64_t cooldownSecs = 0;
  bool operator==(const Automation&) const = default;
};

// A named value usable in chat templates as ${name}.
struct CustomVariable {
  std::string id;
  std::string name;
  std::string value;
  bool operator==(const CustomVariable&) const = default;
};

// A media alert played on the overlay. The rectangle is on the overlay's 16 x 9 grid.
struct MediaClip {
  std::string id;
  std::string name;
  std::string mediaType;  // "sound", "image", "gif" or "video"
  std::string fileName;   // the file's name in the media folder
  std::int64_t durationMs = 0;
  std::int64_t volume = 0;  // percent
  std::int64_t overlayX = 4;
  std::int64_t overlayY = 2;
  std::int64_t overlayW = 8;
  std::int64_t overlayH = 5;
  bool alwaysShow = false;
  std::string chromaKey;  // "#RRGGBB" or empty
  std::int64_t chromaTolerance = 64;
  bool operator==(const MediaClip&) const = default;
};

// The settings form.
struct AppSettings {
  std::string clientId;
  std::string channel;
  std::string botLogin;
  std::string accountMode;  // "streamer" or "bot"
  bool setupComplete = false;
  bool confirmGiveawayEntry = true;
  bool timersLiveOnly = false;
  std::string theme = "dark";
  bool streamDeckControlEnabled = false;
  std::uint16_t streamDeckControlPort = 1920;
  std::string streamDeckToken;
  bool streamerAdsAuthorized = false;
  bool operator==(const AppSettings&) const = default;
};

// ---- Command result records (written only, except ChatBody) ----

struct OverlayInfo {
  std::string url;
  std::uint16_t port = 0;
  bool running = true;
};

struct ImportResult {
  std::uint64_t importedCommands = 0;
  std::uint64_t importedTimers = 0;
  std::uint64_t importedGiveaways = 0;
  std::uint64_t importedAutomations = 0;
  std::uint64_t importedVariables = 0;
  std::uint64_t skipped = 0;
};

struct BackupPreview {
  std::uint64_t commands = 0;
  std::uint64_t timers = 0;
  std::uint64_t giveaways = 0;
  std::uint64_t automations = 0;
  std::uint64_t variables = 0;
  std::string exportedAt;
};

struct SePreviewCommand {
  std::string id;
  std::string name;
  std::string response;
  bool enabled = true;
};

struct SePreviewTimer {
  std::string id;
  std::string name;
  std::string message;
  std::int64_t interval = 0;
  bool enabled = true;
};

struct SePreviewAutomation {
  std::string id;
  std::string name;
  std::string triggerType;
  std::string actionPayload;
  bool enabled = true;
};

struct SePreview {
  std::vector<SePreviewCommand> commands;
  std::vector<SePreviewTimer> timers;
  std::vector<CustomVariable> variables;
  std::vector<SePreviewAutomation> automations;
};

struct StreamDeckStatus {
  bool installed = false;
  std::optional<std::string> installPath;
  bool controlEnabled = false;
  std::uint16_t controlPort = 1920;
  bool controlRunning = false;
  bool hasToken = false;
  bool supported = false;
  std::string message;
};

struct DeviceCodeInfo {
  std::string userCode;
  std::string verificationUri;
  std::uint64_t interval = 0;
  std::uint64_t expiresIn = 0;
};

// The body of the control API's chat route.
struct ChatBody {
  std::string message;
  bool operator==(const ChatBody&) const = default;
};

}  // namespace quorvane
