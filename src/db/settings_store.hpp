#pragma once
// The settings table: one text value per key. Booleans are stored as "1" and "0", numbers as decimal text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace quorvane {

namespace settings_key {
inline constexpr std::string_view client_id = "client_id";
inline constexpr std::string_view channel = "channel";
inline constexpr std::string_view bot_login = "bot_login";
inline constexpr std::string_view bot_user_id = "bot_user_id";
inline constexpr std::string_view account_mode = "account_mode";
inline constexpr std::string_view setup_complete = "setup_complete";
inline constexpr std::string_view confirm_giveaway_entry = "confirm_giveaway_entry";
inline constexpr std::string_view timers_live_only = "timers_live_only";
inline constexpr std::string_view theme = "theme";
inline constexpr std::string_view stream_deck_control_enabled = "stream_deck_control_enabled";
inline constexpr std::string_view stream_deck_control_port = "stream_deck_control_port";
inline constexpr std::string_view stream_deck_token = "stream_deck_token";
inline constexpr std::string_view overlay_port = "overlay_port";
inline constexpr std::string_view update_dismissed_version = "update_dismissed_version";
inline constexpr std::string_view last_giveaway_draw = "last_giveaway_draw";
}  // namespace settings_key

// The stored value; none when the key has no row; an error when the read fails (a value that is not text
// included). Whether an error counts as a missing key is each caller's choice.
Result<std::optional<std::string>> get_setting(sqlite::Connection& conn, std::string_view key);

// Creates the key's row or replaces its value.
Status set_setting(sqlite::Connection& conn, std::string_view key, std::string_view value);

// A stored port: decimal digits with at most one leading "+", no blanks, 0 to 65535. Anything else is none,
// and the caller falls back to its default.
std::optional<std::uint16_t> parse_port_setting(std::string_view text);

}  // namespace quorvane
