/*
 * Stamps an activity with a new id and the current UTC time, turns it into compact JSON and hands
 * that to the shell as one event.
 */
#include "app/activity.hpp"

#include "app/app_handle.hpp"
#include "util/json_write.hpp"
#include "util/time_text.hpp"
#include "util/uuid.hpp"

namespace quorvane {

std::string activity_entry_to_json(const ActivityEntry& e) {
  json::Value out = json::Value::object();
  out["id"] = e.id;
  out["at"] = e.at;
  out["kind"] = e.kind;
  out["title"] = e.title;
  out["detail"] = e.detail;
  out["path"] = e.path;
  out["entityId"] = e.entityId ? json::Value(*e.entityId) : json::Value(nullptr);
  return json::write_compact(out);
}

void log_activity(AppHandle& app, std::string kind, std::string title, std::string detail, std::string path,
                  std::optional<std::string> entity_id) {
  // Filled by position, so the values must follow the member order of ActivityEntry; two swapped
  // strings would still compile.
  ActivityEntry e{new_uuid_v4(),     rfc3339_utc_now(), std::move(kind),     std::move(title),
                  std::move(detail), std::move(path),   std::move(entity_id)};
  app.emit("activity-log", activity_entry_to_json(e));
}

}  // namespace quorvane
