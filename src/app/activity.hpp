#pragma once
// The activity log: what happens in the background, told to the UI as "activity-log" events. Nothing is
// stored.

#include <optional>
#include <string>

namespace quorvane {

class AppHandle;

struct ActivityEntry {
  std::string id;  // fresh UUID per entry
  std::string at;  // UTC, RFC 3339
  std::string kind;
  std::string title;
  std::string detail;
  std::string path;
  std::optional<std::string> entityId;
};

std::string activity_entry_to_json(const ActivityEntry& e);

// Makes one entry and emits it. Takes no lock; any thread, also under a lock of AppState.
void log_activity(AppHandle& app, std::string kind, std::string title, std::string detail, std::string path,
                  std::optional<std::string> entity_id = std::nullopt);

}  // namespace quorvane
