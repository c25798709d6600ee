// JSON forms of the command result records, and the control API's chat body.

#include "db/record_json_impl.hpp"

namespace quorvane {

namespace {

// Built on the first call and shared by the five readers below, so it is ready even if one runs
// during static initialization. The field list gives both the object key and the array position:
// message is element 0.
const json::RecordDef<ChatBody>& chat_body_def() {
  static const json::RecordDef<ChatBody> def{"ChatBody", {{"message", &ChatBody::message}}};
  return def;
}

}  // namespace

// Defines readers only; no to_value overload takes a ChatBody, so calling to_json on one does not
// compile.
QUORVANE_DEFINE_RECORD_READERS(ChatBody, chat_body, chat_body_def)

json::Value to_value(const OverlayInfo& r) {
  return json::Value{{"url", r.url}, {"port", r.port}, {"running", r.running}};
}

// The order of the pairs is the member order of the written text and follows the struct, so a new
// field needs the same place in both.
json::Value to_value(const ImportResult& r) {
  return json::Value{
      {"importedCommands", r.importedCommands},   {"importedTimers", r.importedTimers},
      {"importedGiveaways", r.importedGiveaways}, {"importedAutomations", r.importedAutomations},
      {"importedVariables", r.importedVariables}, {"skipped", r.skipped}};
}

json::Value to_value(const BackupPreview& r) {
  return json::Value{{"commands", r.commands},   {"timers", r.timers},
                     {"giveaways", r.giveaways}, {"automations", r.automations},
                     {"variables", r.variables}, {"exportedAt", r.exportedAt}};
}

json::Value to_value(const SePreviewCommand& r) {
  return json::Value{{"id", r.id}, {"name", r.name}, {"response", r.response}, {"enabled", r.enabled}};
}

json::Value to_value(const SePreviewTimer& r) {
  return json::Value{{"id", r.id},
                     {"name", r.name},
                     {"message", r.message},
                     {"interval", r.interval},
                     {"enabled", r.enabled}};
}

// The record has no actionType, so a preview entry carries the trigger and the payload alone.
json::Value to_value(const SePreviewAutomation& r) {
  return json::Value{{"id", r.id},
                     {"name", r.name},
                     {"triggerType", r.triggerType},
                     {"actionPayload", r.actionPayload},
                     {"enabled", r.enabled}};
}

// The lists go through the vector overload of to_value, which starts from an empty array: a list
// without entries is written as [] and keeps its key.
json::Value to_value(const SePreview& r) {
  json::Value out = json::Value::object();
  out["commands"] = to_value(r.commands);
  out["timers"] = to_value(r.timers);
  out["variables"] = to_value(r.variables);
  out["automations"] = to_value(r.automations);
  return out;
}

json::Value to_value(const StreamDeckStatus& r) {
  json::Value out = json::Value::object();
  out["installed"] = r.installed;
  // A missing path is written as null, not left out, while an empty one stays "". Both arms are
  // wrapped in json::Value because the conditional operator needs a common type.
  out["installPath"] = r.installPath ? json::Value(*r.installPath) : json::Value(nullptr);
  out["controlEnabled"] = r.controlEnabled;
  out["controlPort"] = r.controlPort;
  out["controlRunning"] = r.controlRunning;
  out["hasToken"] = r.hasToken;
  out["supported"] = r.supported;
  out["message"] = r.message;
  return out;
}

// No field is optional, so all four members are present each time; interval and expiresIn are
// passed on without conversion.
json::Value to_value(const DeviceCodeInfo& r) {
  json::Value out = json::Value::object();
  out["userCode"] = r.userCode;
  out["verificationUri"] = r.verificationUri;
  out["interval"] = r.interval;
  out["expiresIn"] = r.expiresIn;
  return out;
}

}  // namespace quorvane
