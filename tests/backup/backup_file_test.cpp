// The backup file: the document's layout, the archive's entry, and how a file is found and read.

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "backup/backup.hpp"
#include "backup/backup_fixture.hpp"
#include "db/record_json.hpp"
#include "fakes/zip_writer.hpp"

namespace quorvane {
namespace {

using testing::BackupDbTest;
using testing::ZipEntry;

// Reads little-endian, the byte order of every number in a ZIP archive: bytes 21 00 give 0x0021.
// The casts to unsigned char matter where char is signed, since a byte of 0x80 or more would
// otherwise sign-extend and set all the higher bits.
std::uint32_t get16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
// The low half comes first, so the bytes 50 4b 03 04 give 0x4b50 | 0x0403 << 16 = 0x04034b50, the
// first signature checked below.
std::uint32_t get32(const std::string& s, std::size_t at) {
  return get16(s, at) | (get16(s, at + 2) << 16);
}

// Unpacks in a single call into a buffer of exactly the expected size, so the caller must know the
// unpacked length. A stream that ends early leaves trailing NULs in the result, and the caller's
// comparison with the document then fails.
std::string inflate_raw(const std::string& data, std::size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  // Negative window bits select a raw deflate stream with no zlib header or checksum, which is how
  // ZIP stores entry data; 15 allows the full 32 KiB window.
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_STREAM_END comes back only if the stream finishes within the output buffer, so an entry that
  // unpacks to more than size bytes fails here.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// Returns an empty string when the file cannot be opened, so a comparison with expected content
// fails instead of throwing.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Fills two of the five lists and leaves the others empty, so one document shows both layouts. The
// version is left at its default, which the document test expects to be 2, and the two nullopt
// values show how an absent value is written.
BackupFile small_file() {
  BackupFile f;
  f.exported_at = "2026-12-17T08:00:00.123+00:00";
  f.commands.push_back(ChatCommand{"c1", "hi", "", "Hi ${user}", true, "everyone", 0, 15, std::nullopt});
  f.giveaways.push_back(Giveaway{"g1", "Key", "Game", "!enter", "!draw", std::nullopt, 1, "everyone", false,
                                 false, "🎉 ${winner}", true});
  return f;
}

TEST(BackupDocument, IsPrettyJsonInTheFixedKeyOrder) {
  // Comparing the whole text pins the two-space indent, an empty list written as [] on one line,
  // null for an absent value, the emoji as plain UTF-8 rather than an escape, and no newline at
  // the end.
  EXPECT_EQ(backup_document_text(small_file()),
            "{\n"
            "  \"version\": 2,\n"
            "  \"exported_at\": \"2026-12-17T08:00:00.123+00:00\",\n"
            "  \"commands\": [\n"
            "    {\n"
            "      \"id\": \"c1\",\n"
            "      \"name\": \"hi\",\n"
            "      \"aliases\": \"\",\n"
            "      \"response\": \"Hi ${user}\",\n"
            "      \"enabled\": true,\n"
            "      \"permission\": \"everyone\",\n"
            "      \"globalCooldown\": 0,\n"
            "      \"userCooldown\": 15,\n"
            "      \"mediaId\": null\n"
            "    }\n"
            "  ],\n"
            "  \"timers\": [],\n"
            "  \"giveaways\": [\n"
            "    {\n"
            "      \"id\": \"g1\",\n"
            "      \"title\": \"Key\",\n"
            "      \"prize\": \"Game\",\n"
            "      \"entryCommand\": \"!enter\",\n"
            "      \"drawCommand\": \"!draw\",\n"
            "      \"durationMins\": null,\n"
            "      \"winnerCount\": 1,\n"
            "      \"eligibility\": \"everyone\",\n"
            "      \"excludeMods\": false,\n"
            "      \"confirmEntry\": false,\n"
            "      \"announceTemplate\": \"🎉 ${winner}\",\n"
            "      \"enabled\": true\n"
            "    }\n"
            "  ],\n"
            "  \"automations\": [],\n"
            "  \"variables\": []\n"
            "}");
}

// The archive as other ZIP tools see it: one entry, deflated, dated 1980-01-01, a Unix regular file 0644, no
// encryption, no extra fields (so no ZIP64), no comments.
TEST(BackupArchive, HoldsOneDeflatedEntryWithFixedMetadata) {
  const BackupFile file = small_file();
  auto bytes = backup_archive_bytes(file);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const std::string& z = *bytes;
  const std::string document = backup_document_text(file);

  // The local file header starts the archive. Its fields sit at fixed offsets: flags at 6, method
  // at 8, time at 10, date at 12, name length at 26, extra length at 28, and the name itself from
  // 30.
  ASSERT_EQ(get32(z, 0), 0x04034b50u);
  EXPECT_EQ(get16(z, 6) & 1u, 0u);   // not encrypted
  EXPECT_EQ(get16(z, 8), 8u);        // deflate
  EXPECT_EQ(get16(z, 10), 0u);       // 00:00:00
  // A DOS date packs (year - 1980) << 9 | month << 5 | day, so the first day of 1980 is 0 | 1 << 5
  // | 1 = 0x21.
  EXPECT_EQ(get16(z, 12), 0x0021u);  // 1980-01-01
  const std::uint32_t name_len = get16(z, 26);
  EXPECT_EQ(z.substr(30, name_len), "backup.json");
  EXPECT_EQ(get16(z, 28), 0u);  // no extra field

  // The end-of-directory record is 22 bytes long plus the archive comment. Counting back 22 from
  // the end therefore finds it only when there is no comment, and the signature check stops the
  // test if that does not hold.
  const std::size_t eocd = z.size() - 22;
  ASSERT_EQ(get32(z, eocd), 0x06054b50u);
  EXPECT_EQ(get16(z, eocd + 10), 1u);  // one entry
  EXPECT_EQ(get16(z, eocd + 20), 0u);  // no archive comment
  // The end record gives the offset of the central directory, whose single header repeats the
  // metadata of the local one. Tools may read either copy, so both are checked.
  const std::size_t cd = get32(z, eocd + 16);
  ASSERT_EQ(get32(z, cd), 0x02014b50u);
  // The high byte names the system whose rules the external attributes follow; 3 is what makes the
  // mode checked below count as Unix permissions.
  EXPECT_EQ(get16(z, cd + 4) >> 8, 3u);  // made on Unix
  EXPECT_EQ(get16(z, cd + 10), 8u);
  EXPECT_EQ(get16(z, cd + 12), 0u);
  EXPECT_EQ(get16(z, cd + 14), 0x0021u);
  EXPECT_EQ(get32(z, cd + 24), document.size());
  EXPECT_EQ(get16(z, cd + 30), 0u);  // extra
  EXPECT_EQ(get16(z, cd + 32), 0u);  // comment
  // The upper 16 bits hold the Unix mode: octal 0100000 for a regular file plus 0644, or 0x81A4,
  // which gives 0x81A40000 after the shift.
  EXPECT_EQ(get32(z, cd + 38), 0100644u << 16);

  // With no extra field the packed data begins right after the name, at 30 + 11 = 41. The size is
  // taken from the central directory.
  const std::uint32_t compressed = get32(z, cd + 20);
  EXPECT_EQ(inflate_raw(z.substr(30 + name_len, compressed), document.size()), document);

  auto back = read_backup_bytes(z);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->commands, file.commands);
  EXPECT_EQ(back->giveaways, file.giveaways);
  EXPECT_EQ(back->exported_at, file.exported_at);
}

// Which entry is the backup document: the first named backup.json, at the root or in a folder, letter case
// counting, never a macOS resource fork, never a longer name that merely ends the same way.
TEST(BackupFileReading, FindsBackupJsonByNameOnAFolderBoundary) {
  const std::string doc = backup_document_text(small_file());
  struct Case {
    std::vector<ZipEntry> entries;
    std::string want;  // "ok" or the error text
  };
  const std::string missing(kMissingBackupText);
  // Entries that must not be chosen hold text that is not JSON. Picking "junk" or "not read" would
  // give a parse error, which matches neither "ok" nor the missing-file text.
  const Case cases[] = {
      {{{"backup.json", doc}}, "ok"},
      {{{"old/backup.json", doc}}, "ok"},
      {{{"notes.txt", "x"}, {"deep/er/backup.json", doc, testing::kStored}}, "ok"},
      {{{"Backup.JSON", doc}}, missing},
      {{{"mybackup.json", doc}}, missing},
      {{{"__MACOSX/backup.json", "junk"}}, missing},
      {{{"__MACOSX/._backup.json", "junk"}, {"backup.json", doc}}, "ok"},
      {{{"._backup.json", "junk"}}, missing},
      {{{"backup.json", doc}, {"later/backup.json", "not read"}}, "ok"},
      {{{"other.json", doc}}, missing},
      {{}, missing},
  };
  for (const Case& c : cases) {
    auto read = read_backup_bytes(testing::make_zip(c.entries));
    SCOPED_TRACE(c.entries.empty() ? "(empty)" : c.entries.front().name);
    EXPECT_EQ(read.ok() ? "ok" : read.error(), c.want);
  }
}

TEST(BackupFileReading, PassesOnTheTextOfTheLayerThatFailed) {
  testing::ScratchDir dir;
  const std::filesystem::path plain = dir.path() / "plain.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the table below reads it.
  std::ofstream(plain) << backup_document_text(small_file());
  auto document_zip = [](const std::string& doc) { return testing::make_zip({{"backup.json", doc}}); };
  struct Case {
    std::string label;
    Result<BackupFile> read;
    std::string want;
  };
  const Case cases[] = {
      {"missing file", read_backup_file(dir.path() / "nope.quorvane"), "No such file or directory"},
      {"folder", read_backup_file(dir.path()), "Is a directory"},
      {"not a zip", read_backup_file(plain), "Not a zip archive"},
      {"no timers", read_backup_bytes(document_zip(R"({"version":2,"exported_at":"x","commands":[],
"giveaways":[],"automations":[]})")),
       "missing field `timers` at line 2 column 32"},
      {"key twice", read_backup_bytes(document_zip(R"({"version":2,"version":2})")),
       "duplicate field `version` at line 1 column 22"},
      {"bad record", read_backup_bytes(document_zip(R"({"version":2,"exported_at":"x","commands":[{"id":"a"}],
"timers":[],"giveaways":[],"automations":[]})")),
       "missing field `name` at line 1 column 53"},
      {"not an object", read_backup_bytes(document_zip("7")),
       "invalid type: integer `7`, expected struct BackupFile at line 1 column 1"},
      {"not UTF-8", read_backup_bytes(document_zip("{\"version\":\xff}")),
       "Cannot read backup.json from the archive: the content is not valid UTF-8"},
      {"nested too deep", read_backup_bytes(document_zip(std::string(40, '[') + std::string(40, ']'))),
       "recursion limit exceeded at line 1 column 33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.read.ok());
    EXPECT_EQ(c.read.error(), c.want);
  }
}

TEST(BackupFileReading, AcceptsAnyVersionAndAMissingVariablesList) {
  // Only the variables list may be absent; the test above shows that missing timers are an error.
  // The unknown key "extra" is skipped along with its nested value, and version 7 is kept as read
  // rather than changed to 2.
  auto read =
      read_backup_bytes(testing::make_zip({{"backup.json", R"({"version":7,"exported_at":"then","commands":[],
      "timers":[],"giveaways":[],"automations":[],"extra":{"ignored":[1,2]}})"}}));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->version, 7u);
  const BackupPreview p = backup_preview_of(*read);
  EXPECT_EQ(to_json(p),
            R"({"commands":0,"timers":0,"giveaways":0,"automations":0,"variables":0,"exportedAt":"then"})");
}

// A hostile archive is refused on what it declares, and again on what it actually unpacks, without reading
// on.
TEST(BackupFileReading, RefusesZipBombsQuickly) {
  // This is 33 MiB, one more than the limit, and it packs into a small archive because every byte
  // is the same.
  const std::string zeros(33u << 20, '\0');
  // The content is two bytes, but the header declares 0xF0000000, so the declared size alone must
  // be enough for a refusal.
  const std::string declared_zip =
      testing::make_zip({{"backup.json", "{}", testing::kStored, false, 0xF0000000u}});
  // Here the header declares 100 bytes while the data unpacks to 33 MiB. The declared size passes,
  // so the limit has to be applied again during unpacking.
  const std::string lying_zip = testing::make_zip({{"backup.json", zeros, testing::kDeflated, false, 100u}});
  // The clock starts once both archives exist, so the time spent packing 33 MiB does not count
  // against the five seconds.
  const auto started = std::chrono::steady_clock::now();
  auto declared = read_backup_bytes(declared_zip);
  auto lying = read_backup_bytes(lying_zip);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(declared.ok());
  EXPECT_EQ(declared.error(),
            "Cannot read backup.json from the archive: the entry unpacks to more than 32 MiB");
  ASSERT_FALSE(lying.ok());
  EXPECT_EQ(lying.error(), "Cannot read backup.json from the archive: the entry unpacks to more than 32 MiB");
}

class BackupExport : public BackupDbTest {};

TEST_F(BackupExport, AnEmptyDatabaseGivesVersionTwoAndFiveEmptyLists) {
  const auto path = dir() / "backup.quorvane";
  // sys_days counts in UTC, so this is 08:00 UTC. Having no fraction of a second, it is written as
  // 08:00:00+00:00 with no decimals.
  const auto now = std::chrono::sys_days{std::chrono::December / 17 / 2026} + std::chrono::hours(8);
  ASSERT_TRUE(export_backup(*db_, path, now).ok());
  auto file = read_backup_file(path);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(backup_document_text(*file),
            "{\n  \"version\": 2,\n  \"exported_at\": \"2026-12-17T08:00:00+00:00\",\n  \"commands\": [],\n"
            "  \"timers\": [],\n  \"giveaways\": [],\n  \"automations\": [],\n  \"variables\": []\n}");
}

TEST_F(BackupExport, WritesEveryKindInListOrderAndReplacesAnEarlierFile) {
  const auto path = dir() / "backup.quorvane";
  ASSERT_TRUE(export_backup(*db_, path, std::chrono::system_clock::now()).ok());
  const std::string first = read_file(path);
  seed();
  ASSERT_TRUE(export_backup(*db_, path, std::chrono::system_clock::now()).ok());
  // The first export held empty lists, so different bytes show that the second one really replaced
  // the file.
  EXPECT_NE(read_file(path), first);
  auto file = read_backup_file(path);
  ASSERT_TRUE(file.ok()) << file.error();
  // Vector equality depends on order, so these checks also require the file to list records in the
  // order of the database's own list queries.
  const testing::Snapshot now = snapshot();
  EXPECT_EQ(file->commands, now.commands);
  EXPECT_EQ(file->timers, now.timers);
  EXPECT_EQ(file->giveaways, now.giveaways);
  EXPECT_EQ(file->automations, now.automations);
  EXPECT_EQ(file->variables, now.variables);
  EXPECT_EQ(file->commands[1].mediaId, "no-such-clip");
  EXPECT_EQ(file->giveaways[1].durationMins, std::nullopt);  // "Key", sorted after "Box"
}

// The archive goes to a temporary file beside the target and is renamed into place: a failure leaves what was
// at the path untouched and no stray file behind.
TEST_F(BackupExport, AFailureLeavesThePathAsItWas) {
  // The target is a folder that is not empty, so no file can be renamed over it.
  const auto folder = dir() / "taken";
  std::filesystem::create_directory(folder);
  std::ofstream(folder / "keep.txt") << "mine";
  auto status = export_backup(*db_, folder, std::chrono::system_clock::now());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Is a directory");
  EXPECT_EQ(read_file(folder / "keep.txt"), "mine");

  auto missing =
      export_backup(*db_, dir() / "no" / "such" / "backup.quorvane", std::chrono::system_clock::now());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir())) {
    const std::string name = e.path().filename().string();
    // Searching from position 0 only makes this a starts-with test. It leaves out the database and
    // the side files SQLite names after it, so a leftover temporary file or a newly created "no"
    // folder would show up in the list.
    if (name.rfind("quorvane.db", 0) != 0) names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"taken"}));
}

}  // namespace
}  // namespace quorvane
