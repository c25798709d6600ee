// The backup document backup.json: its pretty layout and its strict reader.

#include <array>
#include <limits>

#include "backup/backup.hpp"
#include "db/record_json.hpp"
#include "util/json_read.hpp"
#include "util/json_write.hpp"

namespace quorvane {

namespace {

// Tells two errors apart: a negative or too large integer is an invalid value, while a node that
// is no integer, such as a string, is an invalid type.
std::uint32_t read_u32(const json::Node& n) {
  if (n.kind == json::Kind::NegInt) json::invalid_value(n, "u32");
  if (n.kind != json::Kind::PosInt) json::invalid_type(n, "u32");
  // Must come before the cast, which would otherwise turn 4294967296 into 0.
  if (n.uint_value > std::numeric_limits<std::uint32_t>::max()) json::invalid_value(n, "u32");
  return static_cast<std::uint32_t>(n.uint_value);
}

// The fields in declaration order; the last one, `variables`, may be absent.
constexpr std::array<std::string_view, 7> kKeys = {"version",   "exported_at", "commands", "timers",
                                                   "giveaways", "automations", "variables"};
// Counts from the front of kKeys, so optional keys have to stay at its end; both the missing-key
// check and the shortest array length depend on that.
constexpr std::size_t kRequiredFields = 6;

// `k` is an index into kKeys, so the case numbers must move with that array. A key added there
// without a case here would be accepted and its value dropped.
void read_field(std::size_t k, const json::Node& v, BackupFile& out) {
  switch (k) {
    case 0:
      out.version = read_u32(v);
      break;
    case 1:
      out.exported_at = json::read_string(v);
      break;
    case 2:
      out.commands = json::read_list<ChatCommand>(v, read_chat_command);
      break;
    case 3:
      out.timers = json::read_list<ChatTimer>(v, read_chat_timer);
      break;
    case 4:
      out.giveaways = json::read_list<Giveaway>(v, read_giveaway);
      break;
    case 5:
      out.automations = json::read_list<Automation>(v, read_automation);
      break;
    case 6:
      out.variables = json::read_list<CustomVariable>(v, read_custom_variable);
      break;
  }
}

}  // namespace

std::string backup_document_text(const BackupFile& file) {
  json::Value doc = json::Value::object();
  // The keys are spelled out a second time here and must match kKeys, or the reader would not take
  // back what was written.
  doc["version"] = file.version;
  doc["exported_at"] = file.exported_at;
  doc["commands"] = to_value(file.commands);
  doc["timers"] = to_value(file.timers);
  doc["giveaways"] = to_value(file.giveaways);
  doc["automations"] = to_value(file.automations);
  doc["variables"] = to_value(file.variables);
  return json::write_pretty(doc);
}

// Accepts two forms: an object matched by key, or an array whose items stand for the fields in
// kKeys order.
BackupFile read_backup_document(const json::Node& n) {
  BackupFile out;
  if (n.is_object()) {
    std::array<bool, kKeys.size()> seen{};
    for (const json::Member& m : n.members) {
      for (std::size_t k = 0; k < kKeys.size(); ++k) {
        if (kKeys[k] != m.key) continue;
        if (seen[k]) json::detail::duplicate_field(m.key, m.key_end);
        seen[k] = true;
        read_field(k, m.value, out);
        break;
      }
    }
    for (std::size_t k = 0; k < kRequiredFields; ++k)
      if (!seen[k]) json::detail::missing_field(kKeys[k], n.end);
    return out;
  }
  if (n.is_array()) {
    // Six items leave `variables` empty and seven fill everything; five are too few, and eight
    // fail at the eighth. Both length tests precede the reads, so read_field never gets an index
    // above 6.
    if (n.items.size() < kRequiredFields)
      json::detail::invalid_length(n.items.size(),
                                   json::detail::record_length_text("BackupFile", kKeys.size()), n.end);
    if (n.items.size() > kKeys.size()) json::detail::trailing_characters(n.items[kKeys.size()].begin);
    for (std::size_t k = 0; k < n.items.size(); ++k) read_field(k, n.items[k], out);
    return out;
  }
  // No return follows because invalid_type leaves by throwing.
  json::invalid_type(n, "struct BackupFile");
}

Result<BackupFile> backup_document_from_text(std::string_view text) {
  // Far above any real backup (10,000 commands take about 100,000 values), yet small enough that a hostile
  // document cannot make the parsed tree eat the machine's memory.
  static constexpr json::ParseLimits kLimits{.max_depth = 32, .max_values = 1'000'000};
  // The whole text is parsed under the limits before the first field is read.
  return json::catch_read([&] { return read_backup_document(json::parse(text, kLimits)); });
}

BackupPreview backup_preview_of(const BackupFile& file) {
  // Filled by position, so the order must follow the fields of BackupPreview; the five counts
  // share one type, and a swapped pair would compile unnoticed.
  return BackupPreview{file.commands.size(),    file.timers.size(),    file.giveaways.size(),
                       file.automations.size(), file.variables.size(), file.exported_at};
}

}  // namespace quorvane
