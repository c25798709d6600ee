// The StreamElements preview and import over one export with commands, timers, variables and alerts.

#include <gtest/gtest.h>

#include "db/db_fixture.hpp"
#include "db/queries.hpp"
#include "db/record_json.hpp"
#include "fakes/zip_writer.hpp"
#include "seimport/seimport.hpp"

namespace quorvane {
namespace {

// The first record has its own id, a leading "!" and a negative cooldown. The next two have no
// _id, so their command text serves as the selection id. The empty record shows up in the preview
// with a blank id.
const char* const kCommands = R"([
  {"_id":"5f1","command":"!Hello","reply":"Hello {user}!","enabled":true,"accessLevel":1500,
   "cooldown":{"user":30,"global":-1}},
  {"command":"lurk","reply":"  $(name) lurks  ","enabled":false,"accessLevel":300},
  {"command":"subonly","reply":"x","accessLevel":400},
  {}
])";
// Socials keeps its own interval of 20 although its online block says 5, while Welcome has 0 and
// takes 15 from online. The two empty records fall back to 10 and so end up with the same
// selection id.
const char* const kTimers = R"([
  {"_id":"t1","name":"Socials","message":"Follow {username}","interval":20,"chatLines":4,"enabled":true,
   "online":{"enabled":true,"interval":5},"offline":{"enabled":false}},
  {"name":"Welcome","interval":0,"online":{"interval":15},"messages":["a","b"]},
  {"interval":20,"message":"unnamed"},
  {},
  {}
])";
// The last two names come out empty once the ${} wrapper and the spaces are removed, so the
// preview leaves them out.
const char* const kVariables = R"([
  {"_id":"v1","name":"${Points}","value":"7"},
  {"name":"${Counter}","value":"3"},
  {"name":"   ","value":"blank"},
  {"name":"${}","value":"empty"}
])";
// The js delimiter is needed because the text contains $(user) followed directly by a quote, which
// would end a plain raw string early.
const char* const kAlerts = R"js({"type":"chatalert","settings":{
  "subscriber":{"message":"Thanks {user}!"},"raid":{"message":"Raid by $(user)"}}})js";

// The files sit in a folder, so these tests also depend on the search accepting a name below the
// root.
std::vector<testing::ZipEntry> full_export() {
  return {{"export/custom-commands.json", kCommands},
          {"export/timers.json", kTimers},
          {"export/variables.json", kVariables},
          {"export/chat-alerts.json", kAlerts}};
}

// Gives each test the base class's database and a full export on disk. A test that needs another
// archive writes it over path_ before it calls the preview or the import.
class SeImport : public testing::DbTest {
 protected:
  void SetUp() override {
    // The base is set up first because path_ is built from its dir_.
    DbTest::SetUp();
    path_ = dir_.path() / "export.zip";
    testing::write_zip(path_, full_export());
  }

  Result<ImportResult> import(SeSelection selection) {
    return run_streamelements_import(conn(), path_, selection);
  }

  // Unwraps a Result that should have succeeded. A failure is recorded without stopping the test,
  // since ASSERT macros cannot be used in a function that returns a value, and the caller goes on
  // with an empty R. That is why list sizes are asserted before indexing.
  template <class R>
  R must(Result<R> r) {
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? std::move(r).value() : R{};
  }

  std::filesystem::path path_;
};

// A selection id is the record's _id if it has one, otherwise the command text, the timer's name
// and interval joined by a colon, or the variable's name as written. These strings are what
// SeSelection takes, so changing their form breaks the link between preview and import.
TEST_F(SeImport, PreviewListsEveryItemWithItsSelectionId) {
  auto preview = parse_streamelements_zip(path_);
  ASSERT_TRUE(preview.ok()) << preview.error();
  // Replies are shown exactly as exported, placeholders and spaces included; the import converts
  // them. Timer and alert texts are already converted here.
  EXPECT_EQ(to_json(preview->commands),
            R"([{"id":"5f1","name":"!Hello","response":"Hello {user}!","enabled":true},)"
            R"({"id":"lurk","name":"lurk","response":"  $(name) lurks  ","enabled":false},)"
            R"({"id":"subonly","name":"subonly","response":"x","enabled":true},)"
            R"({"id":"","name":"","response":"","enabled":true}])");
  // An unnamed timer is labelled by its interval, but its id keeps the blank name, which gives
  // ":20" and not "Timer 20:20".
  EXPECT_EQ(to_json(preview->timers),
            R"([{"id":"t1","name":"Socials","message":"Follow ${user}","interval":20,"enabled":true},)"
            R"({"id":"Welcome:15","name":"Welcome","message":"a | b","interval":15,"enabled":true},)"
            R"({"id":":20","name":"Timer 20","message":"unnamed","interval":20,"enabled":true},)"
            R"({"id":":10","name":"Timer 10","message":"","interval":10,"enabled":true},)"
            R"({"id":":10","name":"Timer 10","message":"","interval":10,"enabled":true}])");
  EXPECT_EQ(to_json(preview->variables),
            R"([{"id":"v1","name":"points","value":"7"},{"id":"${Counter}","name":"counter","value":"3"}])");
  EXPECT_EQ(
      to_json(preview->automations),
      R"([{"id":"se-alert:raid","name":"SE raid","triggerType":"raid","actionPayload":"Raid by ${user}",)"
      R"("enabled":true},{"id":"se-alert:subscribe","name":"SE subscriber","triggerType":"subscribe",)"
      R"("actionPayload":"Thanks ${user}!","enabled":true}])");
}

// The second archive has readable record files that still yield nothing: an empty list and a
// variable whose name comes out empty. Both archives must end in the same text, while alerts alone
// are enough for a preview.
TEST_F(SeImport, PreviewOfNothingImportableSaysWhatAnExportHolds) {
  for (const std::vector<testing::ZipEntry>& entries :
       {std::vector<testing::ZipEntry>{{"readme.txt", "hi"}},
        std::vector<testing::ZipEntry>{{"custom-commands.json", "[]"},
                                       {"variables.json", R"([{"name":"${}"}])"}}}) {
    testing::write_zip(path_, entries);
    auto preview = parse_streamelements_zip(path_);
    ASSERT_FALSE(preview.ok());
    EXPECT_EQ(preview.error(), kNothingImportableText);
  }
  testing::write_zip(path_, {{"chat-alerts.json", kAlerts}});
  auto alerts_only = parse_streamelements_zip(path_);
  ASSERT_TRUE(alerts_only.ok()) << alerts_only.error();
  EXPECT_EQ(alerts_only->automations.size(), 2u);
}

TEST_F(SeImport, StoresTheSelectedItemsAsThisApplicationsRecords) {
  // "5f1" is listed twice yet imported once, whereas the single ":10" brings in two timers. Ids
  // therefore act as a filter over the records, not as a list to work through: 3 commands and 5
  // timers result.
  SeSelection all{{"5f1", "lurk", "subonly", "5f1"},
                  {"t1", "Welcome:15", ":20", ":10"},
                  {"v1", "${Counter}"},
                  {"se-alert:raid", "se-alert:subscribe"},
                  "skip"};
  auto result = import(all);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(to_json(*result),
            R"({"importedCommands":3,"importedTimers":5,"importedGiveaways":0,"importedAutomations":2,)"
            R"("importedVariables":2,"skipped":0})");

  auto commands = must(db_list_commands(conn()));
  ASSERT_EQ(commands.size(), 3u);
  const ChatCommand& hello = commands[0];
  // The stored name loses the leading "!" and is lower-cased, and this form is the one that must
  // be unique.
  EXPECT_EQ(hello.name, "hello");
  EXPECT_EQ(hello.response, "Hello ${user}!");
  EXPECT_EQ(hello.permission, "broadcaster");
  EXPECT_EQ(hello.userCooldown, 30);
  // The exported global cooldown of -1 becomes 5. The lurk command, which gives no cooldown, gets
  // 15 for the user one.
  EXPECT_EQ(hello.globalCooldown, 5);
  EXPECT_EQ(hello.aliases, "");
  EXPECT_EQ(hello.mediaId, std::nullopt);
  // The record gets a new 36-character id instead of keeping the export's "5f1".
  EXPECT_EQ(hello.id.size(), 36u);
  // Only the placeholder changes in a reply; the spaces around it stay, unlike in timer messages,
  // which are trimmed.
  EXPECT_EQ(commands[1].response, "  ${user} lurks  ");
  EXPECT_EQ(commands[1].permission, "vip");
  EXPECT_FALSE(commands[1].enabled);
  EXPECT_EQ(commands[1].userCooldown, 15);
  EXPECT_EQ(commands[2].permission, "sub");

  auto timers = must(db_list_timers(conn()));
  ASSERT_EQ(timers.size(), 5u);  // both timers listed as ":10" share the id, and both come in
  // Ids are generated, so both sides are rebuilt with a blank one before comparing. Welcome has an
  // online block without an enabled flag, so it is not stored as live only.
  EXPECT_EQ(to_json(ChatTimer{"", timers[4].name, timers[4].message, timers[4].intervalMins,
                              timers[4].minChatLines, timers[4].enabled, timers[4].liveOnly}),
            to_json(ChatTimer{"", "Welcome", "a | b", 15, 0, true, false}));
  const auto socials =
      std::find_if(timers.begin(), timers.end(), [](const ChatTimer& t) { return t.name == "Socials"; });
  ASSERT_NE(socials, timers.end());
  EXPECT_EQ(socials->intervalMins, 20);
  EXPECT_EQ(socials->minChatLines, 4);
  EXPECT_TRUE(socials->liveOnly);  // online on, offline off
  // An unnamed timer is stored as "Imported 20", although the preview lists it as "Timer 20".
  EXPECT_EQ(
      std::count_if(timers.begin(), timers.end(), [](const ChatTimer& t) { return t.name == "Imported 20"; }),
      1);

  auto variables = must(db_list_variables(conn()));
  ASSERT_EQ(variables.size(), 2u);
  EXPECT_EQ(variables[0].name, "counter");
  EXPECT_EQ(variables[1].name, "points");

  auto automations = must(db_list_automations(conn()));
  ASSERT_EQ(automations.size(), 2u);
  EXPECT_EQ(
      to_json(Automation{"", automations[0].name, automations[0].triggerType, automations[0].actionType,
                         automations[0].actionPayload, automations[0].enabled, automations[0].cooldownSecs}),
      to_json(Automation{"", "SE raid", "raid", "chat", "Raid by ${user}", true, 0}));
}

// Each collision mode against records already stored under the same names and triggers.
TEST_F(SeImport, CollisionModes) {
  // The alias, the media clip and the cooldowns of 1 differ from what the import would write, so
  // the overwrite check can tell a full replacement from a merge.
  const ChatCommand stored_cmd = must(db_upsert_command(
      conn(), ChatCommand{"", "hello", "hi", "old", true, "everyone", 1, 1, std::string("clip")}));
  const CustomVariable stored_var = must(db_upsert_variable(conn(), CustomVariable{"", "points", "1"}));
  // Two automations share the subscribe trigger, but just the second sends a chat message. The
  // overwrite below has to replace that one and leave the play_media one as it is.
  must(db_upsert_automation(conn(), Automation{"", "A posts", "subscribe", "play_media", "horn", true, 0}));
  const Automation stored_auto =
      must(db_upsert_automation(conn(), Automation{"", "B thanks", "subscribe", "chat", "old", false, 9}));
  // One item of each kind. The mode stays blank here and is set on a copy for each run.
  const SeSelection picked{{"5f1"}, {"t1"}, {"v1"}, {"se-alert:subscribe"}, ""};

  SeSelection skip = picked;
  skip.onCollision = "skip";
  auto skipped = import(skip);
  ASSERT_TRUE(skipped.ok()) << skipped.error();
  // The command, the variable and the alert collide, which makes 3 skipped. The timer comes in
  // regardless.
  EXPECT_EQ(to_json(*skipped),
            R"({"importedCommands":0,"importedTimers":1,"importedGiveaways":0,"importedAutomations":0,)"
            R"("importedVariables":0,"skipped":3})");

  SeSelection overwrite = picked;
  overwrite.onCollision = "overwrite";
  auto overwritten = import(overwrite);
  ASSERT_TRUE(overwritten.ok()) << overwritten.error();
  EXPECT_EQ(overwritten->skipped, 0u);
  auto commands = must(db_list_commands(conn()));
  ASSERT_EQ(commands.size(), 1u);
  // Overwriting keeps the stored id and replaces everything else, so the alias and the media clip
  // are gone.
  EXPECT_EQ(commands[0], (ChatCommand{stored_cmd.id, "hello", "", "Hello ${user}!", true, "broadcaster", 5,
                                      30, std::nullopt}));
  EXPECT_EQ(must(db_list_variables(conn())), (std::vector<CustomVariable>{{stored_var.id, "points", "7"}}));
  auto automations = must(db_list_automations(conn()));
  ASSERT_EQ(automations.size(), 2u);
  EXPECT_EQ(automations[0].actionType, "play_media");
  // The replaced automation also takes the new name, is enabled again and has its cooldown of 9
  // reset to 0.
  EXPECT_EQ(automations[1],
            (Automation{stored_auto.id, "SE subscriber", "subscribe", "chat", "Thanks ${user}!", true, 0}));
  // One timer came from the skip run and one from the overwrite run.
  EXPECT_EQ(must(db_list_timers(conn())).size(), 2u);  // timers are always added

  // Any other mode adds a new record, which the store refuses for a command name it holds already. Commands
  // come first, so nothing of this call is stored.
  SeSelection keep_both = picked;
  keep_both.onCollision = "both";
  auto refused = import(keep_both);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "UNIQUE constraint failed: commands.name");
  EXPECT_EQ(must(db_list_timers(conn())).size(), 2u);

  // Records stored before a failure stay stored: the timer is written, then the variable's name clashes and
  // the import ends before the alerts.
  SeSelection late{{}, {"t1"}, {"v1"}, {"se-alert:subscribe"}, "both"};
  auto partial = import(late);
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error(), "UNIQUE constraint failed: variables.name");
  EXPECT_EQ(must(db_list_timers(conn())).size(), 3u);
  EXPECT_EQ(must(db_list_automations(conn())).size(), 2u);
}

TEST_F(SeImport, EmptySelectionsWriteNothing) {
  // The archive is full of records, but choosing none is a success with zero counts, not an error.
  auto result = import(SeSelection{});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(to_json(*result), to_json(ImportResult{}));
  EXPECT_TRUE(must(db_list_commands(conn())).empty());
  // A selected variable whose name normalises to nothing is neither imported nor skipped.
  auto blank = import(SeSelection{{}, {}, {"   ", "${}"}, {}, "skip"});
  ASSERT_TRUE(blank.ok()) << blank.error();
  EXPECT_EQ(to_json(*blank), to_json(ImportResult{}));
}

// "Hi" and "hi" are separate selection ids that lead to one stored name. Overwrite mode does not
// replace a record written earlier in the same import, so the second insert hits the unique
// constraint and the first command stays.
TEST_F(SeImport, TwoCommandsWithOneKeyFailAtTheSecond) {
  testing::write_zip(path_, {{"custom-commands.json", R"([{"command":"Hi"},{"command":"hi"}])"}});
  auto result = import(SeSelection{{"Hi", "hi"}, {}, {}, {}, "overwrite"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "UNIQUE constraint failed: commands.name");
  EXPECT_EQ(must(db_list_commands(conn())).size(), 1u);
}

}  // namespace
}  // namespace quorvane
