// Chat alerts of a StreamElements export turned into proposed chat automations. The alert files have no fixed
// layout, so their JSON is walked by rules that recognise alert containers and alert keys by name.

#include <algorithm>
#include <array>
#include <unordered_map>

#include "seimport/seimport.hpp"
#include "util/json_read.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 5> kFixedAlertFiles = {
    "chat-alerts.json", "chatalerts.json", "chat_alerts.json", "modules.json", "bot-modules.json"};
// The scan leaves alone every path whose lower-cased form merely ends with one of these (a plain suffix, no
// folder boundary): "x/bot-modules.json" and "x/MyModules.JSON" alike. What the case-sensitive fixed names
// miss here ("Modules.json", "MyModules.JSON") is read by neither pass.
constexpr std::array<std::string_view, 4> kScanSkips = {"chat-alerts.json", "chatalerts.json",
                                                        "chat_alerts.json", "modules.json"};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The value of the member `key`; where a key is repeated the last one counts, as a map reader would keep.
const json::Node* member(const json::Node& object, std::string_view key) {
  const json::Node* found = nullptr;
  for (const json::Member& m : object.members)
    if (m.key == key) found = &m.value;
  return found;
}

// The members in ascending byte order of their keys, one per key (the last of a repeated key).
std::vector<const json::Member*> sorted_members(const json::Node& object) {
  std::vector<const json::Member*> out;
  out.reserve(object.members.size());
  for (const json::Member& m : object.members) out.push_back(&m);
  std::stable_sort(out.begin(), out.end(),
                   [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
  std::vector<const json::Member*> unique;
  unique.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    if (i + 1 == out.size() || out[i + 1]->key != out[i]->key) unique.push_back(out[i]);
  return unique;
}

std::optional<std::string> trimmed_converted(const std::string& text) {
  std::string trimmed = trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  return convert_placeholders(trimmed);
}

// The object's kind: the first present of `type`, `name`, `module`, lower-cased when it is text.
std::string container_kind(const json::Node& object) {
  for (std::string_view key : {"type", "name", "module"}) {
    if (const json::Node* v = member(object, key))
      return v->kind == json::Kind::String ? ascii_lower(v->text) : std::string();
  }
  return {};
}

bool is_object_with_alert_keys(const json::Node* v) {
  return v != nullptr && v->is_object() && has_alert_keys(*v);
}

void walk_file(const std::string& text, std::vector<SePreviewAutomation>& list) {
  json::Node doc;
  try {
    doc = parse_export_json(text);
  } catch (const json::Error&) {
    return;  // not JSON (or beyond the reader's limits): not an alert file
  }
  walk_alert_json(doc, list);
}

}  // namespace

std::optional<std::string> alert_trigger_for(std::string_view key) {
  static const std::unordered_map<std::string, std::string> kTriggers = [] {
    std::unordered_map<std::string, std::string> m;
    auto add = [&](const char* trigger, std::initializer_list<const char*> keys) {
      for (const char* k : keys) m.emplace(k, trigger);
    };
    add("subscribe", {"sub", "subs", "gift", "resub", "gifted", "subgift", "subscriber", "subscribers",
                      "resubscribe", "subscription", "subscriptions"});
    add("raid", {"raid", "raids"});
    add("cheer", {"bits", "cheer", "cheers", "cheerbits"});
    add("stream_online", {"live", "online", "golive", "streamonline", "liveannouncement"});
    add("stream_offline", {"offline", "endstream", "streamoffline"});
    add("ad_start", {"adstart", "adbreak", "commercial", "adbreakbegin", "commercialstart"});
    add("ad_end", {"adend", "adbreakend", "commercialend"});
    return m;
  }();
  std::string normal;
  for (char c : ascii_lower(key))
    if (c != ' ' && c != '-' && c != '_') normal += c;
  auto it = kTriggers.find(normal);
  if (it == kTriggers.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> alert_message_text(const json::Node& value) {
  static constexpr std::array<std::string_view, 4> kTextKeys = {"message", "msg", "text", "reply"};
  switch (value.kind) {
    case json::Kind::String:
      return trimmed_converted(value.text);
    case json::Kind::Object:
      for (std::string_view key : {"message", "msg", "text", "reply", "messages"}) {
        if (const json::Node* v = member(value, key))
          if (auto text = alert_message_text(*v)) return text;
      }
      return std::nullopt;
    case json::Kind::Array:
      for (const json::Node& item : value.items) {
        if (item.kind == json::Kind::String) {
          if (auto text = trimmed_converted(item.text)) return text;
        } else if (item.is_object()) {
          for (std::string_view key : kTextKeys) {
            const json::Node* v = member(item, key);
            if (v == nullptr || v->kind != json::Kind::String) continue;
            if (auto text = trimmed_converted(v->text)) return text;
          }
        }
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

bool has_alert_keys(const json::Node& object) {
  return member(object, "subscriber") != nullptr || member(object, "raid") != nullptr ||
         member(object, "cheer") != nullptr;
}

void add_alert_automation(std::vector<SePreviewAutomation>& list, std::string_view key,
                          const json::Node& value, bool enabled) {
  auto trigger = alert_trigger_for(key);
  if (!trigger) return;
  auto text = alert_message_text(value);
  if (!text) return;
  std::string id = "se-alert:" + *trigger;
  if (std::any_of(list.begin(), list.end(), [&](const SePreviewAutomation& a) { return a.id == id; })) return;
  list.push_back(SePreviewAutomation{std::move(id), "SE " + std::string(key), std::move(*trigger),
                                     std::move(*text), enabled});
}

void walk_alert_json(const json::Node& value, std::vector<SePreviewAutomation>& list) {
  if (value.is_array()) {
    for (const json::Node& item : value.items) walk_alert_json(item, list);
    return;
  }
  if (!value.is_object()) return;

  const bool container = contains(container_kind(value), "alert") || has_alert_keys(value) ||
                         is_object_with_alert_keys(member(value, "options")) ||
                         is_object_with_alert_keys(member(value, "config"));
  if (container) {
    const json::Node* flag = member(value, "enabled");
    const bool container_enabled = flag == nullptr || flag->kind != json::Kind::Bool || flag->boolean;
    auto entry_enabled = [&](const json::Node& v) {
      if (!container_enabled) return false;
      if (v.kind == json::Kind::Bool) return v.boolean;
      if (v.is_object())
        if (const json::Node* e = member(v, "enabled"); e != nullptr && e->kind == json::Kind::Bool)
          return e->boolean;
      return true;
    };
    bool had_section = false;
    for (std::string_view section : {"options", "config", "settings", "events"}) {
      const json::Node* s = member(value, section);
      if (s == nullptr || !s->is_object()) continue;
      had_section = true;
      for (const json::Member* m : sorted_members(*s))
        add_alert_automation(list, m->key, m->value, entry_enabled(m->value));
    }
    if (!had_section) {
      static constexpr std::array<std::string_view, 6> kNotAlerts = {"id",   "_id",    "type",
                                                                     "name", "module", "enabled"};
      for (const json::Member* m : sorted_members(value)) {
        if (std::find(kNotAlerts.begin(), kNotAlerts.end(), m->key) != kNotAlerts.end()) continue;
        add_alert_automation(list, m->key, m->value, entry_enabled(m->value));
      }
    }
  }
  for (std::string_view nested : {"modules", "data", "items", "alerts", "chatAlerts", "chatalerts"})
    if (const json::Node* v = member(value, nested)) walk_alert_json(*v, list);
}

Result<std::vector<SePreviewAutomation>> collect_alert_automations(ExportArchive& archive) {
  std::vector<SePreviewAutomation> list;
  for (std::string_view name : kFixedAlertFiles) {
    const auto index = find_export_index(archive, name);
    if (!index) continue;
    auto text = archive.read_text(*index);
    if (!text) return std::move(text).take_error();
    walk_file(*text, list);
  }
  // Then, after every file found by name, each other JSON file whose path speaks of alerts or modules, read by
  // its index: two entries may share a path, and each is walked as itself.
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const std::string& path = archive.path(i);
    const std::string lower = ascii_lower(path);
    if (lower.size() <= 4 || !ends_with(lower, ".json") || contains(lower, "__macosx") ||
        zip::is_resource_fork(path))
      continue;
    if (!contains(lower, "alert") && !contains(lower, "module")) continue;
    if (std::any_of(kScanSkips.begin(), kScanSkips.end(),
                    [&](std::string_view n) { return ends_with(lower, n); }))
      continue;
    auto text = archive.read_text(i);
    if (!text) return std::move(text).take_error();
    walk_file(*text, list);
  }
  return list;
}

}  // namespace quorvane
