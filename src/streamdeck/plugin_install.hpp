#pragma once
// Installing the Stream Deck plugin that ships with the program, and the control settings it needs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "util/result.hpp"

namespace quorvane {

class AppHandle;
struct AppState;

// Copies `source` into `target` (made with its parents), folders recursively, files over files already there,
// in the order the system lists them. The first failure ends the copy; what was copied stays. A file's
// failure reads "copy {source path}: {system text}"; other failures give the system's text.
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

// Makes sure a control token exists and returns it. A stored token is put into the control state and nothing
// else changes; without one, a fresh one (32 lower-case hex digits from the OS's randomness) is stored,
// the API switched on, an empty port setting set to "1920", and the state updated. Takes the database lock
// for the settings only.
Result<std::string> ensure_control_settings(AppState& state);

// Where the plugin to install may be, in the order tried: inside the resources folder (when known), then
// the development locations relative to `cwd`.
std::vector<std::filesystem::path> bundled_plugin_candidates(
    const std::optional<std::filesystem::path>& resources, const std::filesystem::path& cwd);

// The settings page's view: installed, where, the control settings, whether the API answers, and the line to
// show.
StreamDeckStatus get_streamdeck_status(AppState& state);

// The three commands' bodies; each answers the status afterwards, or the first failure's text.
Result<StreamDeckStatus> install_streamdeck_plugin(AppHandle& app, AppState& state);
Result<StreamDeckStatus> set_streamdeck_control(AppState& state, bool enabled);

}  // namespace quorvane
