// Compiled statements are reused by their SQL text: a reused one starts unbound and from its first row, an
// abandoned read holds no lock, and two uses of one text at once each get their own statement.

#include <gtest/gtest.h>

#include "db/db_fixture.hpp"

namespace quorvane {
namespace {

class StatementCacheTest : public testing::DbTest {};

constexpr std::string_view kByName = "SELECT value FROM variables WHERE name = ?1 ORDER BY id";

std::optional<std::string> first_value(sqlite::Connection& conn, std::optional<std::string> name) {
  auto stmt = sqlite::Statement::prepare(conn, kByName);
  EXPECT_TRUE(stmt.ok());
  if (name) {
    EXPECT_TRUE(stmt->bind(1, *name).ok());
  }
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  sqlite::RowReader read(*stmt);
  return read.text(0);
}

TEST_F(StatementCacheTest, AReusedStatementStartsUnboundAndFromItsFirstRow) {
  exec("INSERT INTO variables (id, name, value) VALUES ('a', 'x', '1'), ('b', 'y', '2')");
  EXPECT_EQ(first_value(conn(), "x"), "1");
  EXPECT_EQ(first_value(conn(), "y"), "2");
  EXPECT_EQ(first_value(conn(), std::nullopt), std::nullopt);  // the earlier binding is gone

  // Two uses of the same text at once, the first left mid-way: neither sees the other's state.
  auto outer = sqlite::Statement::prepare(conn(), "SELECT id FROM variables ORDER BY id");
  ASSERT_TRUE(outer.ok());
  ASSERT_TRUE(*outer->step());
  auto inner = sqlite::Statement::prepare(conn(), "SELECT id FROM variables ORDER BY id");
  ASSERT_TRUE(inner.ok());
  ASSERT_TRUE(*inner->step());
  EXPECT_EQ(sqlite::RowReader(*inner).text(0), "a");
  ASSERT_TRUE(*outer->step());
  EXPECT_EQ(sqlite::RowReader(*outer).text(0), "b");
}

TEST_F(StatementCacheTest, AnAbandonedReadLeavesNothingOpen) {
  exec("INSERT INTO variables (id, name, value) VALUES ('a', 'x', '1'), ('b', 'y', '2')");
  {
    auto stmt = sqlite::Statement::prepare(conn(), "SELECT id FROM variables ORDER BY id");
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(*stmt->step());  // dropped with a row still to come
  }
  // A schema change and a write after it work, and the kept statement follows the new schema.
  exec("ALTER TABLE variables ADD COLUMN extra TEXT");
  exec("UPDATE variables SET value = '3' WHERE id = 'a'");
  EXPECT_EQ(first_value(conn(), "x"), "3");
}

}  // namespace
}  // namespace quorvane
