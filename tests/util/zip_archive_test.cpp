// The bounded ZIP reader: names, limits over one entry and over the reader's life, and the writer.

#include <gtest/gtest.h>

#include "fakes/zip_writer.hpp"
#include "util/zip_archive.hpp"

namespace quorvane {
namespace {

// A wanted name matches the whole path or a tail of it that starts right after a slash, so a
// caller can ask for a bare file name or for one with some of its folders.
TEST(ZipNames, MatchOnAFolderBoundaryAndKnowResourceForks) {
  EXPECT_TRUE(zip::path_names("timers.json", "timers.json"));
  EXPECT_TRUE(zip::path_names("a/b/timers.json", "timers.json"));
  EXPECT_TRUE(zip::path_names("a/b/timers.json", "b/timers.json"));
  // A plain suffix test would accept this one, since the character before the tail is '-' and not
  // '/'.
  EXPECT_FALSE(zip::path_names("old-timers.json", "timers.json"));
  EXPECT_FALSE(zip::path_names("a/Timers.json", "timers.json"));
  EXPECT_FALSE(zip::path_names("json", "timers.json"));

  EXPECT_TRUE(zip::is_resource_fork("__MACOSX/timers.json"));
  EXPECT_TRUE(zip::is_resource_fork("export/__MACOSX/timers.json"));
  EXPECT_TRUE(zip::is_resource_fork("export/._timers.json"));
  EXPECT_TRUE(zip::is_resource_fork("._timers.json"));
  EXPECT_FALSE(zip::is_resource_fork("export/timers.json"));
  // The folder name has to match as a whole component, and in the next case "._" inside a
  // component does not count.
  EXPECT_FALSE(zip::is_resource_fork("__MACOSX.json"));
  EXPECT_FALSE(zip::is_resource_fork("a._b/timers.json"));
}

// The order of reads matters, because one reader carries its running total from entry to entry.
TEST(ZipReader, StopsAtTheEntryAndTheTotalLimits) {
  // Entry c understates its size as 50, which is under the limit of 100, so only counting the
  // bytes as they unpack can stop it.
  const std::string bytes = testing::make_zip({{"a", std::string(80, 'a')},
                                               {"b", std::string(80, 'b')},
                                               {"c", std::string(101, 'c'), testing::kDeflated, false, 50u},
                                               {"d\\e", ""}});
  auto reader = zip::Reader::open_memory(
      bytes, zip::Limits{.max_entries = 4, .max_entry_bytes = 100, .max_total_bytes = 150});
  ASSERT_TRUE(reader.ok()) << reader.error();
  EXPECT_EQ(reader->path(3), "d/e");
  auto c = reader->read_text(2);  // declares 50, unpacks 101
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "Cannot read c from the archive: the entry unpacks to more than 100 bytes");
  // The failed read of c must not use up the total: charging even 71 bytes for it would leave less
  // than the 80 that a needs.
  ASSERT_TRUE(reader->read_text(0).ok());
  // Entry b fits the entry limit, but 80 + 80 = 160 passes the total of 150.
  auto b = reader->read_text(1);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error(), "Cannot read b from the archive: the archive unpacks to more than 150 bytes");
  // An empty entry adds nothing to the total, so it still reads after b was refused.
  EXPECT_EQ(reader->read_text(3).value(), "");

  // Four entries against a limit of three fail at opening, before any entry is read.
  auto crowded = zip::Reader::open_memory(bytes, zip::Limits{.max_entries = 3});
  ASSERT_FALSE(crowded.ok());
  EXPECT_EQ(crowded.error(), "The archive holds too many entries (more than 3)");
}

TEST(ZipWriter, WritesAnArchiveTheReaderReadsBack) {
  // The two non-ASCII characters take 2 and 4 bytes in UTF-8, so the round trip must keep bytes,
  // not characters.
  const std::string text = "{\"é\": \"🎉\"}";
  auto bytes = zip::write_single_entry(zip::EntryToWrite{.name = "backup.json", .bytes = text});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto reader = zip::Reader::open_memory(*bytes, zip::Limits{});
  ASSERT_TRUE(reader.ok()) << reader.error();
  ASSERT_EQ(reader->size(), 1u);
  EXPECT_EQ(reader->path(0), "backup.json");
  EXPECT_EQ(reader->read_text(0).value(), text);
}

}  // namespace
}  // namespace quorvane
