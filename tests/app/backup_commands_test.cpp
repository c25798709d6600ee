// The backup and StreamElements commands as the page reaches them, through the dispatcher.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/test_app.hpp"
#include "fakes/zip_writer.hpp"

namespace quorvane {
namespace {

using testing::InvokeReply;
using testing::TestApp;

// A failed reply is recorded with its error text and becomes a null value, since that text need
// not be JSON and parsing it would throw.
nlohmann::json parsed(const InvokeReply& r) {
  EXPECT_TRUE(r.ok) << r.payload;
  return r.ok ? nlohmann::json::parse(r.payload) : nlohmann::json();
}

// Taking a json parameter lets callers write a braced list of pairs: {{"path", p}} becomes an
// object with one key.
std::string args(const nlohmann::json& j) {
  return j.dump();
}

TEST(BackupCommands, ExportPreviewAndRestoreRoundTrip) {
  TestApp t;
  parsed(t.invoke("upsert_command",
                  R"({"cmd":{"id":"","name":"!Hi","aliases":"","response":"Hello","enabled":true,
      "permission":"everyone","globalCooldown":0,"userCooldown":0,"mediaId":null}})"));
  parsed(t.invoke("upsert_variable", R"({"var":{"id":"","name":"count","value":"1"}})"));
  const std::string path = (t.data_dir() / "my backup.quorvane").string();

  EXPECT_EQ(t.invoke("export_backup", args({{"path", path}})), (InvokeReply{true, "null"}));
  // The preview must count what the export wrote: one command and one variable, with 0 for the
  // kinds that have no records.
  nlohmann::json preview = parsed(t.invoke("preview_backup", args({{"path", path}})));
  EXPECT_EQ(preview["commands"], 1);
  EXPECT_EQ(preview["variables"], 1);
  EXPECT_EQ(preview["timers"], 0);
  EXPECT_TRUE(preview["exportedAt"].get<std::string>().ends_with("+00:00"));

  // Taken before the delete, so the restored list can be compared with it in full, ids included.
  const nlohmann::json stored = parsed(t.invoke("list_commands"));
  t.exec("DELETE FROM commands");
  nlohmann::json restore = {{"path", path},
                            {"includeCommands", true},
                            {"includeTimers", true},
                            {"includeGiveaways", true},
                            {"includeAutomations", true},
                            {"includeVariables", false},
                            {"replace", true}};
  // The backup holds a variable, but includeVariables is false. It is then neither imported nor
  // counted as skipped.
  EXPECT_EQ(t.invoke("restore_backup", args(restore)),
            (InvokeReply{true, R"({"importedCommands":1,"importedTimers":0,"importedGiveaways":0,)"
                               R"("importedAutomations":0,"importedVariables":0,"skipped":0})"}));
  EXPECT_EQ(parsed(t.invoke("list_commands")), stored);

  EXPECT_EQ(t.invoke("preview_backup", args({{"path", t.data_dir() / "none.quorvane"}})),
            (InvokeReply{false, "No such file or directory"}));
  // Without "replace" the whole call must fail instead of assuming a value, because the choice
  // decides what happens to existing records.
  restore.erase("replace");
  EXPECT_FALSE(t.invoke("restore_backup", args(restore)).ok);
}

TEST(ImportCommands, PreviewThenImportTheSelectedItems) {
  TestApp t;
  const auto path = t.data_dir() / "se.zip";
  testing::write_zip(path, {{"custom-commands.json", R"([{"_id":"a","command":"!Yo","reply":"yo {user}"}])"},
                            {"timers.json", R"([{"name":"T","message":"m","interval":7}])"}});
  nlohmann::json preview = parsed(t.invoke("parse_streamelements_zip", args({{"path", path}})));
  EXPECT_EQ(preview["commands"][0]["id"], "a");
  // The timer in the archive has no "_id", so its id is built from its name and interval: "T" and
  // 7 give "T:7". The same id selects it in the import below.
  EXPECT_EQ(preview["timers"][0]["id"], "T:7");
  EXPECT_EQ(preview["variables"], nlohmann::json::array());

  // The empty lists are spelled out as array() because an empty pair of braces would not produce
  // an empty JSON array.
  const nlohmann::json selection = {{"path", path},
                                    {"commandIds", {"a"}},
                                    {"timerIds", {"T:7"}},
                                    {"variableIds", nlohmann::json::array()},
                                    {"automationIds", nlohmann::json::array()},
                                    {"onCollision", "skip"}};
  EXPECT_EQ(t.invoke("import_streamelements", args(selection)),
            (InvokeReply{true, R"({"importedCommands":1,"importedTimers":1,"importedGiveaways":0,)"
                               R"("importedAutomations":0,"importedVariables":0,"skipped":0})"}));
  // The placeholder is rewritten on import: {user} in the export becomes ${user} in the stored
  // response.
  EXPECT_EQ(parsed(t.invoke("list_commands"))[0]["response"], "yo ${user}");
  // The same selection again, with collisions set to skip. Of the two selected items one collides
  // with what the first import stored and is counted, so skipped goes from 0 to 1.
  EXPECT_EQ(parsed(t.invoke("import_streamelements", args(selection)))["skipped"], 1);
}

}  // namespace
}  // namespace quorvane
