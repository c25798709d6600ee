#pragma once
// The update manifest as it is read from the maker's web site, and the reply of the update check.

#include <optional>
#include <string>
#include <string_view>

#include "util/json_node.hpp"
#include "util/json_write.hpp"
#include "util/result.hpp"

namespace quorvane {

// The manifest. "downloadUrl" may also be spelt "download_url"; a manifest with both spellings, or either
// one twice, is refused. Other keys are ignored. Array form: [version, downloadUrl, notes].
struct RemoteVersion {
  std::string version;
  std::optional<std::string> downloadUrl;
  std::optional<std::string> notes;
};

struct UpdateInfo {
  std::string currentVersion;
  std::string latestVersion;
  bool updateAvailable = false;
  bool dismissed = false;
  std::string downloadUrl;
  std::optional<std::string> notes;
};

// Throws json::Error; a value that is neither an object nor an array is an invalid type naming
// "struct RemoteVersion".
RemoteVersion read_remote_version(const json::Node& n);
// JSON text; errors end with "at line L column C".
Result<RemoteVersion> remote_version_from_text(std::string_view text);

// Keys in declaration order; notes without a value is null.
json::Value to_value(const UpdateInfo& info);
std::string update_info_to_json(const UpdateInfo& info);

}  // namespace quorvane
