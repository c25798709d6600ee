/*
 * Turns a status record into the JSON text that publish_status emits; it takes no lock itself, so
 * callers pass a copy or hold one.
 */
#include "app/bot_status.hpp"

#include "util/json_write.hpp"

namespace quorvane {

namespace {
// An absent text becomes null, so its key still appears in the object.
json::Value optional_text(const std::optional<std::string>& v) {
  return v ? json::Value(*v) : json::Value(nullptr);
}
}  // namespace

std::string status_to_json(const BotStatus& s) {
  json::Value out = json::Value::object();
  out["connected"] = s.connected;
  out["connecting"] = s.connecting;
  out["botLogin"] = optional_text(s.botLogin);
  out["channel"] = optional_text(s.channel);
  out["live"] = s.live;
  out["lastError"] = optional_text(s.lastError);
  out["chatLines"] = s.chatLines;
  out["setupComplete"] = s.setupComplete;
  out["adsListening"] = s.adsListening;
  out["adsError"] = optional_text(s.adsError);
  return json::write_compact(out);
}

}  // namespace quorvane
