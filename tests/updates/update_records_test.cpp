/*
 * Checks how a version manifest is read from JSON text into a record, and how the update answer is
 * written back as JSON. Reading is tested with one table of accepted texts and one of refused
 * texts with their exact messages; writing is tested against a literal, so renaming or reordering
 * a key breaks it.
 */
#include "updates/update_records.hpp"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(RemoteVersionJson, ReadsBothFormsAndTheDownloadAlias) {
  struct Case {
    const char* text;
    RemoteVersion want;
  };
  // Keys may come in any order, and null means the same as a missing key. The array form goes by
  // position: version, address, notes. Unknown keys are skipped even if their numbers don't fit a
  // double, like `1e400` here.
  const Case cases[] = {
      {R"({"version":"1","downloadUrl":"d","notes":"n"})", {"1", "d", "n"}},
      {R"({"version":"1","download_url":"d","extra":{"x":[1]}})", {"1", "d", std::nullopt}},
      {R"({"notes":null,"version":"1","downloadUrl":null})", {"1", std::nullopt, std::nullopt}},
      {R"(["1",null,"n"])", {"1", std::nullopt, "n"}},
      {R"({"version":"1","size":1e400,"ratio":0.00000000000000000000000000000000000000000000000000)"
       R"(0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000)"
       R"(0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000)"
       R"(0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001})",
       {"1", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    auto got = remote_version_from_text(c.text);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
    EXPECT_EQ(got->version, c.want.version) << c.text;
    EXPECT_EQ(got->downloadUrl, c.want.downloadUrl) << c.text;
    EXPECT_EQ(got->notes, c.want.notes) << c.text;
  }
}

TEST(RemoteVersionJson, RefusesWithTheReadersMessages) {
  // A repeated key is reported at the closing quote of its second occurrence, and the alias under
  // the main name, even if the alias itself is repeated. A missing field is reported at the
  // closing brace, column 13 here. The `-1e400` that an unknown key may hold is refused under
  // `notes`, because that key is read.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version":1})", "invalid type: integer `1`, expected a string at line 1 column 12"},
      {R"({"notes":"n"})", "missing field `version` at line 1 column 13"},
      {R"({"version":"1","downloadUrl":"a","download_url":"b"})",
       "duplicate field `downloadUrl` at line 1 column 47"},
      {R"({"version":"1","download_url":"a","download_url":"b"})",
       "duplicate field `downloadUrl` at line 1 column 48"},
      {R"({"version":"1","version":"2"})", "duplicate field `version` at line 1 column 24"},
      {R"({"version":"1","notes":7})", "invalid type: integer `7`, expected a string at line 1 column 24"},
      {R"({"version":"1","notes":-1e400})", "number out of range at line 1 column 29"},
      {R"(["1"])", "invalid length 1, expected struct RemoteVersion with 3 elements at line 1 column 5"},
      {R"("1.0")", "invalid type: string \"1.0\", expected struct RemoteVersion at line 1 column 5"},
  };
  for (const auto& [text, want] : cases) {
    auto got = remote_version_from_text(text);
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_EQ(got.error(), want) << text;
  }
}

TEST(UpdateInfoJson, WritesEveryKeyInOrderWithNullNotes) {
  UpdateInfo info{"0.1.8", "0.2.0", true, false, "https://d", std::nullopt};
  EXPECT_EQ(update_info_to_json(info),
            R"({"currentVersion":"0.1.8","latestVersion":"0.2.0","updateAvailable":true,"dismissed":false,)"
            R"("downloadUrl":"https://d","notes":null})");
  // An absent note is written as null rather than left out; once set, it appears as a plain
  // string.
  info.notes = "Fixes";
  EXPECT_EQ(to_value(info)["notes"], "Fixes");
}

}  // namespace
}  // namespace quorvane
