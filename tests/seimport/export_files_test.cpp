// The StreamElements export's record files, how they are found in the archive, and the text rules.

#include <gtest/gtest.h>

#include <chrono>

#include "db/db_fixture.hpp"
#include "fakes/zip_writer.hpp"
#include "seimport/seimport.hpp"

namespace quorvane {
namespace {

using testing::ZipEntry;

// An archive held for the test's lifetime (the reader reads from the bytes).
struct Export {
  // The zip is built in memory, so no file on disk is involved. Keep the Export in a named
  // variable for as long as the archive from open() is in use, because the two share this one
  // buffer.
  explicit Export(const std::vector<ZipEntry>& entries) : bytes(testing::make_zip(entries)) {}
  // A refused archive becomes an exception carrying the reader's text, which gtest reports as a
  // failure of the running test. Tests that expect a refusal call open_export_bytes themselves.
  ExportArchive open() {
    auto a = open_export_bytes(bytes);
    if (!a) throw std::runtime_error(a.error());
    return std::move(a).value();
  }
  std::string bytes;
};

// Folds the three outcomes of a search into one string for the table below: "error: " plus the
// reader's text when the entry cannot be read, "(none)" when the search succeeds without a match,
// otherwise the content. An empty entry would give "", so it stays distinct from a missing one.
std::string found(const std::vector<ZipEntry>& entries, std::string_view name) {
  Export e(entries);
  ExportArchive a = e.open();
  auto text = find_export_entry(a, name);
  if (!text) return "error: " + text.error();
  return text->value_or("(none)");
}

// A match needs the whole name at the start of the path or after a slash or backslash, in the same
// letter case, so "old-timers.json" does not count although it ends in "timers.json". Archive
// order decides between matches, not depth: "export/timers.json" wins over a root "timers.json"
// stored after it. Resource forks are passed over and the search goes on to the real entry behind
// them.
TEST(SeExportEntries, AreFoundByNameOnAFolderBoundaryFirstInArchiveOrder) {
  struct Case {
    std::vector<ZipEntry> entries;
    std::string want;
  };
  const Case cases[] = {
      {{{"timers.json", "root"}}, "root"},
      {{{"export/timers.json", "nested"}, {"timers.json", "root"}}, "nested"},
      {{{"export\\timers.json", "backslash"}}, "backslash"},
      {{{"Timers.json", "other case"}}, "(none)"},
      {{{"old-timers.json", "not this"}}, "(none)"},
      {{{"__MACOSX/export/timers.json", "fork"}, {"export/._timers.json", "fork"}}, "(none)"},
      {{{"__MACOSX/timers.json", "fork"}, {"timers.json", "real"}}, "real"},
      // Entries that are never looked at cannot fail the search, whatever they hold.
      {{{"secret.json", "x", testing::kDeflated, true}, {"weird.bin", "x", 97}, {"timers.json", "ok"}}, "ok"},
      {{{"timers.json", "locked", testing::kDeflated, true}},
       "error: Cannot read timers.json from the archive: the entry is encrypted"},
      {{{"timers.json", "x", 97}},
       "error: Cannot read timers.json from the archive: the entry uses an unsupported compression method "
       "(97)"},
      {{{"timers.json", "\xc3\x28"}},
       "error: Cannot read timers.json from the archive: the content is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.front().name);
    EXPECT_EQ(found(c.entries, "timers.json"), c.want);
  }
}

// The first two texts are the system's messages for ENOENT and EISDIR, so they hold on POSIX
// systems. Bytes that form no archive get the reader's own wording instead.
TEST(SeExportEntries, OpeningFailsWithTheOperatingSystemsOrTheReadersText) {
  testing::ScratchDir dir;
  auto missing = open_export(dir.path() / "nope.zip");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto folder = open_export(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory");
  auto junk = open_export_bytes("[]");
  ASSERT_FALSE(junk.ok());
  EXPECT_EQ(junk.error(), "Not a zip archive");
}

TEST(SeExportRecords, ReadWithDefaultsAndStrictTypes) {
  Export e({{"custom-commands.json",
             R"([{"command":"hi","reply":"yo"},
                 {"_id":"5f1","command":"!Hello","reply":"r","enabled":false,"cooldown":{"user":30,"global":-1},
                  "accessLevel":500,"unknown":{"anything":[null]}}])"},
            {"timers.json",
             R"([{"name":"T","messages":["a","b"],"online":{"enabled":true,"interval":15},"chatLines":3}])"},
            {"variables.json", R"([{"name":"${Points}","value":"7"},{}])"}});
  ExportArchive a = e.open();
  auto commands = read_record_file<SeCommand>(a);
  ASSERT_TRUE(commands.ok()) << commands.error();
  // The outer Result says whether reading worked, the optional inside it whether the archive has
  // the file at all, hence the double dereference below.
  ASSERT_EQ((*commands)->size(), 2u);
  // This record gives no flag, cooldown or level, so the next four checks pin the defaults.
  const SeCommand& plain = (**commands)[0];
  EXPECT_TRUE(plain.enabled);
  EXPECT_EQ(plain.cooldown.user, 0);
  EXPECT_EQ(plain.cooldown.global, 0);
  EXPECT_EQ(plain.accessLevel, 100);
  const SeCommand& full = (**commands)[1];
  EXPECT_EQ(full.id, "5f1");
  EXPECT_FALSE(full.enabled);
  // A negative cooldown is kept as read; the import replaces it later. The unknown object in the
  // same record is ignored, whatever it holds.
  EXPECT_EQ(full.cooldown.global, -1);
  EXPECT_EQ(full.accessLevel, 500);

  auto timers = read_record_file<SeTimer>(a);
  ASSERT_TRUE(timers.ok()) << timers.error();
  ASSERT_EQ((*timers)->size(), 1u);
  EXPECT_EQ((**timers)[0].messages, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE((**timers)[0].online.enabled);
  // A timer without an offline block reads as disabled there, whereas a command without a flag
  // reads as enabled.
  EXPECT_FALSE((**timers)[0].offline.enabled);
  EXPECT_EQ((**timers)[0].chatLines, 3);

  auto variables = read_record_file<SeVariable>(a);
  ASSERT_TRUE(variables.ok()) << variables.error();
  ASSERT_EQ((*variables)->size(), 2u);
  EXPECT_EQ((**variables)[1].name, "");

  Export none(std::vector<ZipEntry>{{"readme.txt", "nothing here"}});
  ExportArchive b = none.open();
  auto absent = read_record_file<SeCommand>(b);
  ASSERT_TRUE(absent.ok());
  // A file missing from the archive is a success without a list, not an error, so an export may
  // leave out kinds of records.
  EXPECT_FALSE(absent->has_value());
}

// Columns count from 1. A bad scalar is reported at its last character: in [{"accessLevel":500.0}]
// the number fills columns 17 to 21, so the error says 21. A bad list or object is reported at its
// opening bracket, and a duplicate field at the closing quote of the second key.
TEST(SeExportRecords, AValueOfTheWrongKindFailsTheWholeFile) {
  struct Case {
    std::string commands;
    std::string want;
  };
  const Case cases[] = {
      {R"({"command":"hi"})", "invalid type: map, expected a sequence at line 1 column 1"},
      {R"([{"accessLevel":500.0}])",
       "invalid type: floating point `500.0`, expected i64 at line 1 column 21"},
      {R"([{"accessLevel":"500"}])", "invalid type: string \"500\", expected i64 at line 1 column 21"},
      {R"([{"_id":null}])", "invalid type: null, expected a string at line 1 column 12"},
      {R"([{"command":"a","command":"b"}])", "duplicate field `command` at line 1 column 25"},
      {R"([{"cooldown":[1,2]}])", "invalid type: sequence, expected struct SeCooldown at line 1 column 14"},
      {R"([7])", "invalid type: integer `7`, expected struct SeCommand at line 1 column 2"},
      {R"([] [])", "trailing characters at line 1 column 4"},
      {std::string(100, '[') + std::string(100, ']'), "recursion limit exceeded at line 1 column 65"},
  };
  for (const Case& c : cases) {
    // The trace is cut to 40 characters because the nesting case is 200 brackets long. That case
    // fails at its 65th opening bracket.
    SCOPED_TRACE(c.commands.substr(0, 40));
    Export e(std::vector<ZipEntry>{{"custom-commands.json", c.commands}});
    ExportArchive a = e.open();
    auto read = read_record_file<SeCommand>(a);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.want);
  }
  // The same strictness holds inside a nested block: 1 is not taken for true.
  Export timers(std::vector<ZipEntry>{{"timers.json", R"([{"online":{"enabled":1}}])"}});
  ExportArchive t = timers.open();
  auto read = read_record_file<SeTimer>(t);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "invalid type: integer `1`, expected a boolean at line 1 column 23");
}

// Bounded input: refused on the declared size, on the unpacked size whatever the headers claim, on the entry
// count, and on documents of too many values; each quickly and with a text that says why.
TEST(SeExportRecords, HostileArchivesAreRefusedQuickly) {
  const auto started = std::chrono::steady_clock::now();
  // 9 MiB of spaces, one more than the limit. Deflate shrinks them to little and the entry
  // declares 2 bytes, so the limit has to be enforced while unpacking.
  const std::string zeros(9u << 20, ' ');
  const std::string prefix = "Cannot read custom-commands.json from the archive: ";
  struct Case {
    std::vector<ZipEntry> entries;
    std::string want;
  };
  std::vector<ZipEntry> many;
  for (int i = 0; i < 4097; ++i) many.emplace_back("f" + std::to_string(i), "");
  // 600,001 zeros in about 1.2 MB, well under the size limit, so the count of values is what stops
  // the parser. The nth zero stands at column 2n, which puts the stop at the 500,000th.
  std::string wide = "[";
  for (int i = 0; i < 600'000; ++i) wide += "0,";
  wide += "0]";
  const Case cases[] = {
      {{{"custom-commands.json", "[]", testing::kStored, false, 0xFFFFFFF0u}},
       prefix + "the entry unpacks to more than 8 MiB"},
      {{{"custom-commands.json", zeros, testing::kDeflated, false, 2u}},
       prefix + "the entry unpacks to more than 8 MiB"},
      {many, "The archive holds too many entries (more than 4096)"},
      {{{"custom-commands.json", wide}}, "too many values at line 1 column 1000000"},
  };
  for (const Case& c : cases) {
    std::string bytes = testing::make_zip(c.entries);
    auto archive = open_export_bytes(bytes);
    std::string got;
    // The entry count is refused while opening, the other cases while reading, so both stages feed
    // the same comparison.
    if (!archive) {
      got = archive.error();
    } else {
      auto read = read_record_file<SeCommand>(*archive);
      got = read.ok() ? "ok" : read.error();
    }
    EXPECT_EQ(got, c.want);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// {user}, {username} and {name}, in braces or as $(...), all become ${user}. A brace that already
// follows a dollar sign is left alone, so ${username} stays. In "$$(user)" the second dollar
// belongs to the placeholder and the first is plain text. Unknown names pass through unchanged.
TEST(SeTextRules, ConvertPlaceholders) {
  const std::pair<std::string, std::string> cases[] = {
      {"Thanks {username} and $(name)!", "Thanks ${user} and ${user}!"},
      {"{user} {name} $(user)", "${user} ${user} ${user}"},
      {"Already ${user} and ${name}", "Already ${user} and ${name}"},
      {"${username} stays", "${username} stays"},
      {"{{user}}", "{${user}}"},
      {"$$(user)", "$${user}"},
      {"{count} ${count} $(touser)", "{count} ${count} $(touser)"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(convert_placeholders(in), want) << in;
}

// A message that is not blank wins over the list. Otherwise the list's texts are trimmed, blank
// ones dropped and the rest joined with " | ".
TEST(SeTextRules, TimerMessageAndInterval) {
  SeTimer t;
  t.messages = {"  Hi {user}  ", "", "$(name) rocks"};
  EXPECT_EQ(timer_message_text(t), "Hi ${user} | ${user} rocks");
  t.message = "  main  ";
  EXPECT_EQ(timer_message_text(t), "main");
  t.message = " ";
  t.messages = {" "};
  EXPECT_EQ(timer_message_text(t), "");

  // The interval is the first positive value among the timer's own, the online and the offline
  // one, and 10 when none is positive. Zero and negative values count as unset, so -2 online falls
  // through to 5 offline.
  t.interval = 0;
  t.online.interval = 15;
  t.offline.interval = 5;
  EXPECT_EQ(timer_interval(t), 15);
  t.online.interval = -2;
  EXPECT_EQ(timer_interval(t), 5);
  t.offline.interval = 0;
  EXPECT_EQ(timer_interval(t), 10);
  t.interval = 3;
  EXPECT_EQ(timer_interval(t), 3);
}

// The cases stand at the edges of the bands: vip from 300, sub from 400, mod from 500 to 1499.
// Broadcaster is the single level 1500, not a minimum, so 1501 gives "everyone".
TEST(SeTextRules, PermissionFromAccessLevel) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {100, "everyone"},     {250, "everyone"},  {299, "everyone"}, {300, "vip"},  {399, "vip"},
      {400, "sub"},          {499, "sub"},       {500, "mod"},      {1000, "mod"}, {1499, "mod"},
      {1500, "broadcaster"}, {1501, "everyone"}, {-1, "everyone"},
  };
  for (const auto& [level, want] : cases) EXPECT_EQ(permission_for_access_level(level), want) << level;
}

}  // namespace
}  // namespace quorvane
