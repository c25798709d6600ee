/*
 * Stores settings in a test database and reads them back, then parses port numbers from setting
 * text. A read has three outcomes: a value, success with nullopt for an absent key, or an error.
 */
#include "db/settings_store.hpp"

#include <gtest/gtest.h>

#include "db/db_fixture.hpp"

namespace quorvane {
namespace {

using testing::DbTest;
using testing::scalar;

TEST_F(DbTest, SettingsKeepMissingValueAndErrorApart) {
  auto missing = get_setting(conn(), "theme");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, std::nullopt);

  // The second write under the same key replaces the first, so the row count stays at 1.
  ASSERT_TRUE(set_setting(conn(), "theme", "light").ok());
  ASSERT_TRUE(set_setting(conn(), "theme", "dark").ok());
  EXPECT_EQ(*get_setting(conn(), "theme"), "dark");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM settings"), "1");

  ASSERT_TRUE(set_setting(conn(), "empty", "").ok());
  EXPECT_EQ(*get_setting(conn(), "empty"), "");

  // SQLite keeps a blob as a blob even in a text column, so this read must fail.
  exec("INSERT INTO settings VALUES ('blob', X'31')");
  auto error = get_setting(conn(), "blob");
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "Invalid column type Blob at index: 0, name: value");
}

TEST(ParsePortSetting, AcceptsPlainDecimalPortsOnly) {
  // 65536 is refused, not wrapped to 0; a minus is refused even before zero.
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"1920", 1920},
      {"+80", 80},
      {"0", 0},
      {"0080", 80},
      {"65535", 65535},
      {"65536", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"++1", std::nullopt},
      {"1920 ", std::nullopt},
      {" 1920", std::nullopt},
      {"19a", std::nullopt},
      {"99999999999999999999999999", std::nullopt},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(parse_port_setting(text), port) << '"' << text << '"';
}

}  // namespace
}  // namespace quorvane
