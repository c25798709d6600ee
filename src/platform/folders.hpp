#pragma once
// Per-user folders that the operating system names.

#include <filesystem>
#include <optional>

namespace quorvane {

// The user's roaming application-data folder. On Linux that role falls to the XDG config folder:
// $XDG_CONFIG_HOME when it is an absolute path, else the home folder's ".config". Nothing when neither is
// known.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The application data folder: the roaming folder (or "." when there is none) plus "Quorvane". Makes it, with
// missing parents, when it does not exist; a failure to make it is left for whoever opens files in it.
std::filesystem::path app_data_dir();

}  // namespace quorvane
