#pragma once
// The JSON forms of the stored records and of the command result records.
//
// Readers (for the records that are read): `<record>_from_map` (object form), `<record>_from_seq` (array
// form), `<record>_from_value` (either; any other value is an invalid type naming "struct <Record>"),
// `<record>_from_text` (JSON text; errors end with "at line L column C"). `read_<record>` is the throwing
// form for code that reads a larger document (the backup) and composes records.
// Writers: `<record>_to_json` (compact text), `<record>_to_json_pretty` (the backup document's layout,
// starting at the given nesting depth) and `to_value` (the ordered JSON value, for nesting into a larger
// document).

#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "util/json_node.hpp"
#include "util/json_read.hpp"
#include "util/json_write.hpp"
#include "util/result.hpp"

namespace quorvane {

#define QUORVANE_RECORD_READERS(Record, snake)            \
  Record read_##snake(const json::Node& n);               \
  Result<Record> snake##_from_map(const json::Node& n);   \
  Result<Record> snake##_from_seq(const json::Node& n);   \
  Result<Record> snake##_from_value(const json::Node& n); \
  Result<Record> snake##_from_text(std::string_view text);

QUORVANE_RECORD_READERS(ChatCommand, chat_command)
QUORVANE_RECORD_READERS(ChatTimer, chat_timer)
QUORVANE_RECORD_READERS(Giveaway, giveaway)
QUORVANE_RECORD_READERS(GiveawayWinner, giveaway_winner)
QUORVANE_RECORD_READERS(Automation, automation)
QUORVANE_RECORD_READERS(CustomVariable, custom_variable)
QUORVANE_RECORD_READERS(MediaClip, media_clip)
QUORVANE_RECORD_READERS(AppSettings, app_settings)
QUORVANE_RECORD_READERS(ChatBody, chat_body)

#undef QUORVANE_RECORD_READERS

// A list of winners as stored with a giveaway run (`winners_json`).
Result<std::vector<GiveawayWinner>> giveaway_winners_from_text(std::string_view text);

json::Value to_value(const ChatCommand& r);
json::Value to_value(const ChatTimer& r);
json::Value to_value(const Giveaway& r);
json::Value to_value(const GiveawayWinner& r);
json::Value to_value(const ActiveGiveaway& r);
json::Value to_value(const GiveawayHistoryRow& r);
json::Value to_value(const Automation& r);
json::Value to_value(const CustomVariable& r);
json::Value to_value(const MediaClip& r);
json::Value to_value(const AppSettings& r);
json::Value to_value(const OverlayInfo& r);
json::Value to_value(const ImportResult& r);
json::Value to_value(const BackupPreview& r);
json::Value to_value(const SePreviewCommand& r);
json::Value to_value(const SePreviewTimer& r);
json::Value to_value(const SePreviewAutomation& r);
json::Value to_value(const SePreview& r);
json::Value to_value(const StreamDeckStatus& r);
json::Value to_value(const DeviceCodeInfo& r);

template <class R>
json::Value to_value(const std::vector<R>& list) {
  json::Value out = json::Value::array();
  for (const R& r : list) out.push_back(to_value(r));
  return out;
}

// Compact text of any record or list of records.
template <class R>
std::string to_json(const R& r) {
  return json::write_compact(to_value(r));
}

// Pretty text (the backup document's layout) of a record or list, starting at nesting `depth`.
template <class R>
std::string to_json_pretty(const R& r, int depth = 0) {
  return json::write_pretty(to_value(r), depth);
}

inline std::string chat_command_to_json(const ChatCommand& r) {
  return to_json(r);
}
inline std::string chat_timer_to_json(const ChatTimer& r) {
  return to_json(r);
}
inline std::string giveaway_to_json(const Giveaway& r) {
  return to_json(r);
}
inline std::string giveaway_winner_to_json(const GiveawayWinner& r) {
  return to_json(r);
}
inline std::string active_giveaway_to_json(const ActiveGiveaway& r) {
  return to_json(r);
}
inline std::string giveaway_history_row_to_json(const GiveawayHistoryRow& r) {
  return to_json(r);
}
inline std::string automation_to_json(const Automation& r) {
  return to_json(r);
}
inline std::string custom_variable_to_json(const CustomVariable& r) {
  return to_json(r);
}
inline std::string media_clip_to_json(const MediaClip& r) {
  return to_json(r);
}
inline std::string app_settings_to_json(const AppSettings& r) {
  return to_json(r);
}
inline std::string overlay_info_to_json(const OverlayInfo& r) {
  return to_json(r);
}
inline std::string import_result_to_json(const ImportResult& r) {
  return to_json(r);
}
inline std::string backup_preview_to_json(const BackupPreview& r) {
  return to_json(r);
}
inline std::string se_preview_to_json(const SePreview& r) {
  return to_json(r);
}
inline std::string se_preview_command_to_json(const SePreviewCommand& r) {
  return to_json(r);
}
inline std::string se_preview_timer_to_json(const SePreviewTimer& r) {
  return to_json(r);
}
inline std::string se_preview_automation_to_json(const SePreviewAutomation& r) {
  return to_json(r);
}
inline std::string streamdeck_status_to_json(const StreamDeckStatus& r) {
  return to_json(r);
}
inline json::Value device_code_info_to_value(const DeviceCodeInfo& r) {
  return to_value(r);
}

}  // namespace quorvane
