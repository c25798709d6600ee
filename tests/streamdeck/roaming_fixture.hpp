#pragma once
// Points the roaming application-data folder (XDG_CONFIG_HOME) at a scratch folder for one test, so the
// Stream Deck plugins folder lies there, and puts the variable back afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "db/db_fixture.hpp"
#include "streamdeck/plugin_paths.hpp"

namespace quorvane::testing {

class RoamingFolder {
 public:
  RoamingFolder() {
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) saved_ = v;
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  ~RoamingFolder() {
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  RoamingFolder(const RoamingFolder&) = delete;
  RoamingFolder& operator=(const RoamingFolder&) = delete;

  std::filesystem::path plugin_folder() const {
    return dir_.path() / "Elgato" / "StreamDeck" / "Plugins" / kStreamDeckPluginFolderName;
  }
  std::filesystem::path connection_file() const { return plugin_folder() / kStreamDeckConnectionFile; }

  // Makes the plugin look installed.
  void install_plugin() const {
    std::filesystem::create_directories(plugin_folder());
    std::ofstream(plugin_folder() / kStreamDeckManifestFile) << "{}";
  }

 private:
  ScratchDir dir_;
  std::optional<std::string> saved_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quorvane::testing
