/*
 * Derives the plugin folder from the platform's roaming folder and recognises an installation by
 * its manifest, so a plugin folder without one counts as not installed.
 */
#include "streamdeck/plugin_paths.hpp"

#include <system_error>

#include "platform/folders.hpp"

namespace quorvane {

std::optional<std::filesystem::path> streamdeck_plugin_dir() {
  auto roaming = roaming_app_data_dir();
  if (!roaming) return std::nullopt;
  return *roaming / "Elgato" / "StreamDeck" / "Plugins";
}

bool streamdeck_plugin_installed() {
  auto dir = streamdeck_plugin_dir();
  if (!dir) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(*dir / kStreamDeckPluginFolderName / kStreamDeckManifestFile, ec);
}

}  // namespace quorvane
