// Transactions, and a guarded query run inside a larger transaction.

#include <gtest/gtest.h>

#include "db/db_fixture.hpp"
#include "db/queries.hpp"

namespace quorvane {
namespace {

class TransactionTest : public testing::DbTest {};

TEST_F(TransactionTest, ANestedTransactionIsASavepointOfTheOuterOne) {
  exec("INSERT INTO variables (id, name, value) VALUES ('a', 'a', '1')");
  {
    auto outer = sqlite::Transaction::begin(conn());
    ASSERT_TRUE(outer.ok()) << outer.error();
    exec("INSERT INTO variables (id, name, value) VALUES ('b', 'b', '1')");
    {
      auto inner = sqlite::Transaction::begin(conn());
      ASSERT_TRUE(inner.ok()) << inner.error();
      exec("INSERT INTO variables (id, name, value) VALUES ('c', 'c', '1')");
      // dropped without commit: only its own statement is undone
    }
    EXPECT_EQ(testing::scalar(conn(), "SELECT group_concat(id) FROM variables"), "a,b");
    {
      auto inner = sqlite::Transaction::begin(conn());
      ASSERT_TRUE(inner.ok());
      exec("INSERT INTO variables (id, name, value) VALUES ('d', 'd', '1')");
      ASSERT_TRUE(inner->commit().ok());
    }
    // the outer one is dropped: everything since it began is undone, the committed savepoint included
  }
  EXPECT_EQ(testing::scalar(conn(), "SELECT group_concat(id) FROM variables"), "a");
  EXPECT_EQ(testing::scalar(conn(), "SELECT count(*) FROM variables"), "1");

  // A query that guards itself works inside a larger transaction and commits with it.
  auto outer = sqlite::Transaction::begin(conn());
  ASSERT_TRUE(outer.ok());
  ASSERT_TRUE(db_delete_giveaway(conn(), "none").ok());
  ASSERT_TRUE(outer->commit().ok());
}

}  // namespace
}  // namespace quorvane
