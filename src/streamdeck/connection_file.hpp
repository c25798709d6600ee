#pragma once
// quorvane-connection.json in the installed plugin folder tells the Stream Deck plugin where the control API
// listens and which token to send.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvane {

// The file's content: {"baseUrl", "token", "port"}, indented by two spaces, no line break at the end.
std::string connection_file_text(std::uint16_t port, std::string_view token);

// Writes the file, replacing an earlier one, readable by its owner only since it holds the token. Gives the
// written file's path, or "Plugin is not installed yet." when the plugin folder does not exist, or the file
// system's error text.
Result<std::filesystem::path> write_connection_file(std::uint16_t port, std::string_view token);

}  // namespace quorvane
