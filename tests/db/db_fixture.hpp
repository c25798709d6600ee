#pragma once
// A scratch folder per test and a database opened in it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "db/sqlite.hpp"

namespace quorvane::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-db-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Opens (and on failure reports) the database at `path`.
inline std::optional<sqlite::Connection> open_or_report(const std::filesystem::path& path) {
  auto conn = open_database(path);
  if (!conn) {
    ADD_FAILURE() << "open_database: " << conn.error();
    return std::nullopt;
  }
  return std::move(conn).value();
}

// The one integer or text a query gives, as text ("NULL" for a NULL), for checks on raw table contents.
inline std::string scalar(sqlite::Connection& conn, std::string_view sql) {
  auto stmt = sqlite::Statement::prepare(conn, sql);
  if (!stmt) return "prepare failed: " + stmt.error();
  auto row = stmt->step();
  if (!row) return "step failed: " + row.error();
  if (!*row) return "no row";
  sqlite::RowReader r(*stmt);
  auto text = r.optional_text(0);
  if (r.ok()) return text.value_or("NULL");
  sqlite::RowReader again(*stmt);
  return std::to_string(again.integer(0));
}

// A fresh database in a scratch folder, opened through open_database.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(db_path());
    ASSERT_TRUE(opened.ok()) << opened.error();
    conn_.emplace(std::move(opened).value());
  }

  std::filesystem::path db_path() const { return dir_.path() / "quorvane.db"; }
  sqlite::Connection& conn() { return *conn_; }
  void exec(std::string_view sql) {
    ASSERT_TRUE(conn().exec(sql).ok()) << conn().last_error() << "\n" << sql;
  }

  ScratchDir dir_;
  std::optional<sqlite::Connection> conn_;
};

}  // namespace quorvane::testing
