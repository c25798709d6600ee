#pragma once
// Importing a StreamElements export: the ZIP archive of JSON files in which that service hands out a bot's
// custom commands, timers, variables and chat alerts. The user previews what the archive offers, selects
// items by the ids of the preview and imports them under a collision rule.
//
// The archive is only read, in memory and within the limits of the ZIP reader (entry count, sizes) and the
// JSON reader (depth, number of values). Files are found by name on a "/" boundary ("timers.json" or
// "export/timers.json", never "old-timers.json"), and macOS resource forks (__MACOSX/, "._" files) are
// never taken for the files they are named after.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "util/json_node.hpp"
#include "util/result.hpp"
#include "util/zip_archive.hpp"

namespace quorvane {

// ---- The export's records (every key optional; the defaults below) ----

struct SeCooldown {
  std::int64_t user = 0;    // seconds
  std::int64_t global = 0;  // seconds
};

struct SeCommand {
  std::string id;  // "_id"
  std::string command;
  std::string reply;
  bool enabled = true;
  SeCooldown cooldown;
  std::int64_t accessLevel = 100;
};

struct SeTimerSchedule {
  bool enabled = false;
  std::int64_t interval = 0;  // minutes
};

struct SeTimer {
  std::string id;  // "_id"
  std::string name;
  bool enabled = true;
  std::int64_t interval = 0;  // minutes
  std::string message;
  std::vector<std::string> messages;
  SeTimerSchedule online;
  SeTimerSchedule offline;
  std::int64_t chatLines = 0;
};

struct SeVariable {
  std::string id;  // "_id"
  std::string name;
  std::string value;
};

inline constexpr std::string_view kSeCommandsFile = "custom-commands.json";
inline constexpr std::string_view kSeTimersFile = "timers.json";
inline constexpr std::string_view kSeVariablesFile = "variables.json";

// ---- Reading the archive ----

using ExportArchive = zip::Reader;

// Opens the export for reading (a folder or a missing file gives the operating system's text, a file that is
// no ZIP archive the ZIP reader's).
Result<ExportArchive> open_export(const std::filesystem::path& path);
Result<ExportArchive> open_export_bytes(std::string_view bytes);

// The index of the first entry, in archive order, whose path names `name`; none when no entry does.
std::optional<std::size_t> find_export_index(const ExportArchive& archive, std::string_view name);

// The text of that entry, none when there is none, or the reader's error (encrypted, too large, not UTF-8).
Result<std::optional<std::string>> find_export_entry(ExportArchive& archive, std::string_view name);

// The records of the record file of kind T (SeCommand: custom-commands.json, SeTimer: timers.json,
// SeVariable: variables.json), in file order; none when the file is absent. Errors are the JSON reader's,
// naming "struct SeCommand" and so on where a value has the wrong kind.
template <class T>
Result<std::optional<std::vector<T>>> read_record_file(ExportArchive& archive);
template <>
Result<std::optional<std::vector<SeCommand>>> read_record_file<SeCommand>(ExportArchive& archive);
template <>
Result<std::optional<std::vector<SeTimer>>> read_record_file<SeTimer>(ExportArchive& archive);
template <>
Result<std::optional<std::vector<SeVariable>>> read_record_file<SeVariable>(ExportArchive& archive);

// Parses one export document within the reader's limits (throws json::Error).
json::Node parse_export_json(std::string_view text);

// ---- Text rules shared by the preview and the import ----

// "{user}", "{name}", "{username}", "$(user)" and "$(name)" become "${user}"; a placeholder already written
// in this application's form ("${user}", "${name}", "${username}") stays as it is.
std::string convert_placeholders(std::string_view text);

// The trimmed, converted `message`; else the trimmed, converted non-empty `messages` joined with " | ".
std::string timer_message_text(const SeTimer& timer);

// The first of `interval`, the online and the offline interval that is 1 or more; else 10.
std::int64_t timer_interval(const SeTimer& timer);

// The selection ids: `_id` when not empty, else the command word, the variable name as exported, or for a
// timer its name, ":" and its interval.
std::string se_command_id(const SeCommand& c);
std::string timer_preview_id(const SeTimer& t);
std::string se_variable_id(const SeVariable& v);

// Access level to permission: 1500 broadcaster, 500-1499 mod, 400-499 sub, 300-399 vip, else everyone.
std::string permission_for_access_level(std::int64_t level);

// ---- Chat alerts ----

// The automation trigger of an alert key (lower-cased, spaces, "-" and "_" removed), none for a key that no
// trigger of this application matches.
std::optional<std::string> alert_trigger_for(std::string_view key);
std::optional<std::string> alert_message_text(const json::Node& value);
bool has_alert_keys(const json::Node& object);
void add_alert_automation(std::vector<SePreviewAutomation>& list, std::string_view key,
                          const json::Node& value, bool enabled);
void walk_alert_json(const json::Node& value, std::vector<SePreviewAutomation>& list);

// The alerts of every alert file of the archive, at most one per trigger (the first found wins).
Result<std::vector<SePreviewAutomation>> collect_alert_automations(ExportArchive& archive);

// ---- Preview and import ----

inline constexpr std::string_view kNothingImportableText =
    "Nothing importable found. Use an streamelements.com ZIP with commands/, timers/, and/or variables/.";

Result<SePreview> parse_streamelements_zip(const std::filesystem::path& path);
Result<SePreview> streamelements_preview(ExportArchive& archive);

struct SeSelection {
  std::vector<std::string> commandIds;
  std::vector<std::string> timerIds;
  std::vector<std::string> variableIds;
  std::vector<std::string> automationIds;
  // "skip" leaves a present item alone, "overwrite" writes over it, anything else adds a new record.
  std::string onCollision;
};

// Stores the selected items (the caller holds the database lock throughout). Records stored before an error
// stay stored.
Result<ImportResult> run_streamelements_import(sqlite::Connection& conn, const std::filesystem::path& path,
                                               const SeSelection& selection);
Result<ImportResult> run_streamelements_import(sqlite::Connection& conn, ExportArchive& archive,
                                               const SeSelection& selection);

}  // namespace quorvane
