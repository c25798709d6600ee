#pragma once
// Where the Stream Deck application keeps its plugins, and how ours is recognised there.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvane {

inline constexpr std::string_view kStreamDeckPluginFolderName = "com.quorvane.streamdeck.sdPlugin";
inline constexpr std::string_view kStreamDeckManifestFile = "manifest.json";
inline constexpr std::string_view kStreamDeckConnectionFile = "quorvane-connection.json";

// The roaming application-data folder followed by Elgato/StreamDeck/Plugins; none when the system names no
// roaming folder. Nothing is created.
std::optional<std::filesystem::path> streamdeck_plugin_dir();

// True when manifest.json in our plugin folder exists and is a regular file (links followed).
bool streamdeck_plugin_installed();

}  // namespace quorvane
