// The record files of a StreamElements export (commands, timers, variables) and the text rules shared by the
// preview and the import.

#include <array>

#include "seimport/seimport.hpp"
#include "util/json_read.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

// An export is a handful of small JSON files; these bounds leave room for the largest bots while keeping a
// hostile archive (a zip bomb, a document of millions of tiny values) from costing more than a few hundred
// MiB.
constexpr zip::Limits kExportLimits{
    .max_entries = 4096, .max_entry_bytes = 8u << 20, .max_total_bytes = 64u << 20};
constexpr json::ParseLimits kExportJsonLimits{.max_depth = 64, .max_values = 500'000};

// One field of an export record: its key and how its value is read into the record.
template <class R>
struct SeField {
  std::string_view key;
  // A plain function pointer, so the lambdas in the tables must capture nothing; whatever a reader
  // needs has to come through its two arguments.
  void (*read)(const json::Node&, R&);
};

// Every key optional, unknown keys skipped, a known key twice refused, null refused, objects only.
template <class R, std::size_t N>
R read_se_record(const json::Node& n, std::string_view name, const std::array<SeField<R>, N>& fields) {
  // The record name serves only the error text. This check comes first because the loop below
  // reads object members.
  if (!n.is_object()) json::invalid_type(n, json::detail::record_text(name));
  // Value-initialisation applies the defaults written in the record's struct, and a key missing
  // from the file leaves them in place. A command without "accessLevel" thus keeps 100, and one
  // without "enabled" counts as enabled.
  R out{};
  // Runs parallel to `fields`: seen[k] belongs to fields[k]. Unknown keys have no slot, so
  // repeating one is not an error.
  std::array<bool, N> seen{};
  for (const json::Member& m : n.members) {
    for (std::size_t k = 0; k < N; ++k) {
      if (fields[k].key != m.key) continue;
      // Checked before the value is read, so a second occurrence is reported rather than replacing
      // the first value. m.key_end is passed along to place the error in the document.
      if (seen[k]) json::detail::duplicate_field(m.key, m.key_end);
      seen[k] = true;
      fields[k].read(m.value, out);
      break;
    }
  }
  return out;
}

// Called from the "cooldown" entry of read_se_command, so the nested object obeys the same rules
// as the outer record: a repeated "user" inside it is refused, and a missing one leaves 0.
SeCooldown read_cooldown(const json::Node& n) {
  static constexpr std::array<SeField<SeCooldown>, 2> kFields{{
      {"user", [](const json::Node& v, SeCooldown& r) { r.user = json::read_i64(v); }},
      {"global", [](const json::Node& v, SeCooldown& r) { r.global = json::read_i64(v); }},
  }};
  return read_se_record(n, "SeCooldown", kFields);
}

// Serves both "online" and "offline" of a timer. A missing schedule leaves the struct's defaults,
// disabled with interval 0, which timer_interval passes over.
SeTimerSchedule read_schedule(const json::Node& n) {
  static constexpr std::array<SeField<SeTimerSchedule>, 2> kFields{{
      {"enabled", [](const json::Node& v, SeTimerSchedule& r) { r.enabled = json::read_bool(v); }},
      {"interval", [](const json::Node& v, SeTimerSchedule& r) { r.interval = json::read_i64(v); }},
  }};
  return read_se_record(n, "SeTimerSchedule", kFields);
}

SeCommand read_se_command(const json::Node& n) {
  static constexpr std::array<SeField<SeCommand>, 6> kFields{{
      {"_id", [](const json::Node& v, SeCommand& r) { r.id = json::read_string(v); }},
      {"command", [](const json::Node& v, SeCommand& r) { r.command = json::read_string(v); }},
      {"reply", [](const json::Node& v, SeCommand& r) { r.reply = json::read_string(v); }},
      {"enabled", [](const json::Node& v, SeCommand& r) { r.enabled = json::read_bool(v); }},
      {"cooldown", [](const json::Node& v, SeCommand& r) { r.cooldown = read_cooldown(v); }},
      {"accessLevel", [](const json::Node& v, SeCommand& r) { r.accessLevel = json::read_i64(v); }},
  }};
  return read_se_record(n, "SeCommand", kFields);
}

SeTimer read_se_timer(const json::Node& n) {
  static constexpr std::array<SeField<SeTimer>, 9> kFields{{
      {"_id", [](const json::Node& v, SeTimer& r) { r.id = json::read_string(v); }},
      {"name", [](const json::Node& v, SeTimer& r) { r.name = json::read_string(v); }},
      {"enabled", [](const json::Node& v, SeTimer& r) { r.enabled = json::read_bool(v); }},
      {"interval", [](const json::Node& v, SeTimer& r) { r.interval = json::read_i64(v); }},
      {"message", [](const json::Node& v, SeTimer& r) { r.message = json::read_string(v); }},
      {"messages", [](const json::Node& v, SeTimer& r) { r.messages = json::read_string_list(v); }},
      {"online", [](const json::Node& v, SeTimer& r) { r.online = read_schedule(v); }},
      {"offline", [](const json::Node& v, SeTimer& r) { r.offline = read_schedule(v); }},
      {"chatLines", [](const json::Node& v, SeTimer& r) { r.chatLines = json::read_i64(v); }},
  }};
  return read_se_record(n, "SeTimer", kFields);
}

SeVariable read_se_variable(const json::Node& n) {
  static constexpr std::array<SeField<SeVariable>, 3> kFields{{
      {"_id", [](const json::Node& v, SeVariable& r) { r.id = json::read_string(v); }},
      {"name", [](const json::Node& v, SeVariable& r) { r.name = json::read_string(v); }},
      {"value", [](const json::Node& v, SeVariable& r) { r.value = json::read_string(v); }},
  }};
  return read_se_record(n, "SeVariable", kFields);
}

// Keeps three outcomes apart: an error when the entry cannot be read or parsed, an empty optional
// when the archive has no such file, and otherwise the list, which may itself be empty.
template <class T>
Result<std::optional<std::vector<T>>> read_records_named(ExportArchive& archive, std::string_view name,
                                                         T (*read_one)(const json::Node&)) {
  auto text = find_export_entry(archive, name);
  if (!text) return std::move(text).take_error();
  // This tests the optional, not the text. A file that is present but has no content goes on to
  // the parser instead of counting as absent.
  if (!*text) return std::optional<std::vector<T>>();
  // Parsing and record reading both report problems by throwing, so both run inside the lambda,
  // where catch_read turns a json::Error into the Result's error. Moving the parse outside would
  // let the exception escape to callers that only check Results.
  return json::catch_read(
      [&] { return std::optional<std::vector<T>>(json::read_list<T>(parse_export_json(**text), read_one)); });
}

// Requires i <= text.size(); beyond that the unsigned subtraction would wrap and substr would
// throw. The length test makes a form cut off by the end of the text a plain mismatch: "{use" at
// index 0 has 4 characters left where "{user}" needs 6.
bool starts_with_at(std::string_view text, std::size_t i, std::string_view what) {
  return text.size() - i >= what.size() && text.substr(i, what.size()) == what;
}

}  // namespace

Result<ExportArchive> open_export(const std::filesystem::path& path) {
  return zip::Reader::open_file(path, kExportLimits);
}

Result<ExportArchive> open_export_bytes(std::string_view bytes) {
  return zip::Reader::open_memory(bytes, kExportLimits);
}

json::Node parse_export_json(std::string_view text) {
  return json::parse(text, kExportJsonLimits);
}

std::optional<std::size_t> find_export_index(const ExportArchive& archive, std::string_view name) {
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const std::string& path = archive.path(i);
    if (!zip::is_resource_fork(path) && zip::path_names(path, name)) return i;
  }
  return std::nullopt;
}

Result<std::optional<std::string>> find_export_entry(ExportArchive& archive, std::string_view name) {
  const auto index = find_export_index(archive, name);
  if (!index) return std::optional<std::string>();
  // Only the first matching entry is read. If that fails, the error is returned and no later entry
  // of the same name is tried.
  auto text = archive.read_text(*index);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(text).value());
}

// The header declares this template without a general body, so each record type needs a
// specialisation like this one, tying its file name to its reader. A new record type needs its
// own, declared in the header as well.
template <>
Result<std::optional<std::vector<SeCommand>>> read_record_file<SeCommand>(ExportArchive& archive) {
  return read_records_named<SeCommand>(archive, kSeCommandsFile, read_se_command);
}

template <>
Result<std::optional<std::vector<SeTimer>>> read_record_file<SeTimer>(ExportArchive& archive) {
  return read_records_named<SeTimer>(archive, kSeTimersFile, read_se_timer);
}

template <>
Result<std::optional<std::vector<SeVariable>>> read_record_file<SeVariable>(ExportArchive& archive) {
  return read_records_named<SeVariable>(archive, kSeVariablesFile, read_se_variable);
}

std::string convert_placeholders(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kForeign = {"{user}", "{name}", "{username}", "$(user)",
                                                               "$(name)"};
  static constexpr std::array<std::string_view, 3> kOwn = {"${user}", "${name}", "${username}"};
  // One pass, left to right, without overlap: the same result as replacing the five forms one after another,
  // except that text already in this application's form is copied as it is instead of becoming "$${user}".
  std::string out;
  // A first guess, not a bound. "{user}" and "{name}" grow by one character each, so eight of them
  // fit before the string may have to reallocate.
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    bool done = false;
    // This application's forms are tried first and consumed whole. For "${user}" the index jumps
    // by 7, so the scan never stops at the "{user}" that begins one character later.
    for (std::string_view own : kOwn) {
      if (starts_with_at(text, i, own)) {
        out += own;
        i += own.size();
        done = true;
        break;
      }
    }
    // The order of the foreign forms does not matter, since none is a prefix of another:
    // "{username}" fails against "{user}" at the sixth character. Matching is case-sensitive, so
    // "{User}" is copied unchanged.
    for (std::size_t k = 0; !done && k < kForeign.size(); ++k) {
      if (starts_with_at(text, i, kForeign[k])) {
        out += "${user}";
        i += kForeign[k].size();
        done = true;
      }
    }
    // Copies one byte. The placeholders are pure ASCII, so multi-byte UTF-8 characters pass
    // through intact.
    if (!done) out += text[i++];
  }
  return out;
}

std::string timer_message_text(const SeTimer& timer) {
  std::string message = trim_unicode(timer.message);
  // Emptiness is judged after trimming, so a `message` of nothing but whitespace gives way to the
  // `messages` list. When it does hold text, the list is ignored.
  if (!message.empty()) return convert_placeholders(message);
  std::string joined;
  for (const std::string& m : timer.messages) {
    std::string trimmed = trim_unicode(m);
    // Skipping blanks before the separator is added avoids empty segments: "Hi", "  ", "Bye
    // {user}" become "Hi | Bye ${user}". If every item is blank, the result is empty.
    if (trimmed.empty()) continue;
    if (!joined.empty()) joined += " | ";
    joined += convert_placeholders(trimmed);
  }
  return joined;
}

std::int64_t timer_interval(const SeTimer& timer) {
  // The schedules' `enabled` flags play no part here. With interval 0, online 0 and a disabled
  // offline schedule of 20, the result is 20.
  for (std::int64_t v : {timer.interval, timer.online.interval, timer.offline.interval})
    if (v >= 1) return v;
  return 10;
}

std::string se_command_id(const SeCommand& c) {
  return c.id.empty() ? c.command : c.id;
}

// The import does not receive the preview's items, only their ids, and derives these again from
// the archive, so both sides must go through this function. The effective interval is used: a
// timer "Hi" without `_id`, with interval 0 and an online interval of 5, becomes "Hi:5".
std::string timer_preview_id(const SeTimer& t) {
  return t.id.empty() ? t.name + ":" + std::to_string(timer_interval(t)) : t.id;
}

std::string se_variable_id(const SeVariable& v) {
  return v.id.empty() ? v.name : v.id;
}

// Levels outside the listed ranges reach the last return, so 299 and 1501 both give "everyone", as
// does the default of 100.
std::string permission_for_access_level(std::int64_t level) {
  if (level == 1500) return "broadcaster";
  if (level >= 500 && level <= 1499) return "mod";
  if (level >= 400 && level <= 499) return "sub";
  if (level >= 300 && level <= 399) return "vip";
  return "everyone";
}

}  // namespace quorvane
