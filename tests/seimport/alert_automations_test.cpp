// Chat alerts of a StreamElements export found in free-form JSON and turned into proposed automations.

#include <gtest/gtest.h>

#include "db/record_json.hpp"
#include "fakes/zip_writer.hpp"
#include "seimport/seimport.hpp"

namespace quorvane {
namespace {

using testing::ZipEntry;

std::string walked(std::string_view json_text) {
  std::vector<SePreviewAutomation> list;
  walk_alert_json(json::parse(json_text), list);
  return to_json(list);
}

std::string collected(const std::vector<ZipEntry>& entries) {
  const std::string bytes = testing::make_zip(entries);
  auto archive = open_export_bytes(bytes);
  if (!archive) return "error: " + archive.error();
  auto list = collect_alert_automations(*archive);
  return list.ok() ? to_json(*list) : "error: " + list.error();
}

constexpr std::string_view kContainer = R"({"type":"chatalert","enabled":%s,"settings":{
  "subscriber":{"enabled":false,"message":"Thanks {user}!"},
  "raid":{"message":"  Raid by $(user)  "},
  "follow":{"message":"Followed"}}})";

std::string container(bool enabled) {
  std::string s(kContainer);
  s.replace(s.find("%s"), 2, enabled ? "true" : "false");
  return s;
}

TEST(SeAlertWalk, VisitsMembersInByteOrderAndTakesTheEnabledFlags) {
  EXPECT_EQ(
      walked(container(true)),
      R"([{"id":"se-alert:raid","name":"SE raid","triggerType":"raid","actionPayload":"Raid by ${user}",)"
      R"("enabled":true},{"id":"se-alert:subscribe","name":"SE subscriber","triggerType":"subscribe",)"
      R"("actionPayload":"Thanks ${user}!","enabled":false}])");
  EXPECT_EQ(
      walked(container(false)),
      R"([{"id":"se-alert:raid","name":"SE raid","triggerType":"raid","actionPayload":"Raid by ${user}",)"
      R"("enabled":false},{"id":"se-alert:subscribe","name":"SE subscriber","triggerType":"subscribe",)"
      R"("actionPayload":"Thanks ${user}!","enabled":false}])");
}

TEST(SeAlertWalk, RecognisesContainersAndNestedLists) {
  struct Case {
    const char* json;
    const char* want;  // the ids, joined
  };
  const Case cases[] = {
      // Sub sorts before raid and subscriber (capitals first) and wins the trigger.
      {R"({"raid":"r","Sub":"a","subscriber":"b"})", "se-alert:subscribe(SE Sub) se-alert:raid"},
      {R"({"type":"x","options":{"cheer":{"text":"c"}},"bits":"ignored: options was a section"})",
       "se-alert:cheer(SE cheer)"},
      {R"({"module":"chatAlerts","events":{"Ad-Break":"ad","AD BREAK":"later"}})",
       "se-alert:ad_start(SE AD BREAK)"},
      {R"({"type":5,"name":"alerts","raid":"r"})",
       "se-alert:raid(SE raid)"},  // a type that is no text: kind ""
      {R"({"type":5,"name":"alerts","host":"h"})", ""},
      {R"({"modules":[{"data":{"items":[{"alerts":{"chatAlerts":{"type":"alert","live":"on"}}}]}}]})",
       "se-alert:stream_online(SE live)"},
      {R"({"type":"alerts","raid":"   ","cheer":true,"offline":{"messages":["", "  ", "Bye {name}"]}})",
       "se-alert:stream_offline(SE offline)"},
      {R"({"type":"alerts","sub":[{"msg":7},{"reply":" "},{"text":"t {user}"}]})",
       "se-alert:subscribe(SE sub)"},
      {R"([1,"x",null,{"type":"alert","commercialEnd":{"message":"done"}}])",
       "se-alert:ad_end(SE commercialEnd)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::vector<SePreviewAutomation> list;
    walk_alert_json(json::parse(c.json), list);
    std::string ids;
    for (const auto& a : list) {
      if (!ids.empty()) ids += " ";
      ids += a.id;
      if (list.size() == 1 || a.name != "SE raid") ids += "(" + a.name + ")";
    }
    EXPECT_EQ(ids, c.want);
  }
}

TEST(SeAlertWalk, KeysAndMessages) {
  for (const char* key : {"Ad-Break", "ad_break", "AD BREAK", "commercial"})
    EXPECT_EQ(alert_trigger_for(key), "ad_start") << key;
  EXPECT_EQ(alert_trigger_for("Gifted"), "subscribe");
  EXPECT_EQ(alert_trigger_for("follow"), std::nullopt);
  EXPECT_EQ(alert_message_text(json::parse(R"({"messages":["", "  ", "Welcome {name}"]})")),
            "Welcome ${user}");
  EXPECT_EQ(alert_message_text(json::parse(R"({"message":" ","msg":"second"})")), "second");
  EXPECT_EQ(alert_message_text(json::parse("true")), std::nullopt);
  EXPECT_EQ(alert_message_text(json::parse(R"([{"message":{"text":"nested"}}])")), std::nullopt);
}

// Which files of the archive are scanned: the fixed names first, then other JSON files that speak of alerts
// or modules, each read by its index, never a macOS resource fork.
TEST(SeAlertFiles, AreFoundByFixedNamesAndByTheScan) {
  const std::string raid = R"({"type":"alert","raid":"r"})";
  const std::string cheer = R"({"type":"alert","cheer":"c"})";
  struct Case {
    std::vector<ZipEntry> entries;
    std::string want;  // the triggers found, or the error
  };
  auto triggers = [](const std::string& json_list) {
    std::string out;
    for (const auto& item : json::parse(json_list).items)
      for (const auto& m : item.members)
        if (m.key == "triggerType") out += (out.empty() ? "" : " ") + m.value.text;
    return out;
  };
  const Case cases[] = {
      {{{"chat-alerts.json", raid}}, "raid"},
      {{{"export/bot-modules.json", raid}}, "raid"},
      {{{"config/alerts.json", raid}}, "raid"},
      {{{"__MACOSX/alerts.json", raid}}, ""},
      {{{"config/._alerts.json", raid}}, ""},
      // The scan's exclusion is a plain suffix of the lower-cased path, not a file name: what the fixed names
      // miss (they match letter case) is read by neither pass.
      {{{"x/MyModules.JSON", raid}}, ""},
      {{{"x/mymodules.json", raid}}, ""},
      {{{"x/Modules.json", raid}}, ""},
      {{{"MODULES.JSON", raid}}, ""},
      {{{"alerts/Chat-Alerts.json", raid}}, ""},
      {{{"x/modules-alerts.json", raid}}, "raid"},
      // Files found by name are walked before any scanned file, whatever the archive order.
      {{{"a/alerts.json", cheer}, {"chat-alerts.json", raid}}, "raid cheer"},
      {{{"a/alerts.json", cheer}, {"m/bot-modules.json", raid}, {"chatalerts.json", R"({"type":"alert","live":"l"})"}},
       "stream_online raid cheer"},
      {{{"alerts.txt", raid}, {"readme.json", raid}}, ""},
      {{{"a/alerts.json", "not json at all"}, {"b/alerts.json", cheer}}, "cheer"},
      // Two entries with one path: each is read as itself.
      {{{"dup/alerts.json", raid}, {"dup/alerts.json", cheer}}, "raid cheer"},
      {{{"deep/alerts.json", std::string(200, '[') + std::string(200, ']')}, {"z/alerts.json", cheer}},
       "cheer"},
      {{{"chat-alerts.json", "x", 97}},
       "error: Cannot read chat-alerts.json from the archive: the entry uses an unsupported compression "
       "method (97)"},
      {{{"timers.json", "[]"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.front().name);
    const std::string got = collected(c.entries);
    EXPECT_EQ(got.rfind("error: ", 0) == 0 ? got : triggers(got), c.want);
  }
}

}  // namespace
}  // namespace quorvane
