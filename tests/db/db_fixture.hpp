#pragma once
// A scratch folder per test and a database opened in it.

#include <gtest/gtest.h>
#include <sqlite3.h>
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

// Another program writing to the same file (a second copy of the application, the sqlite3 shell): a handle
// of its own, opened with the library's plain calls, that shares nothing with the application's connection
// but the file and its locks.
class OtherWriter {
 public:
  explicit OtherWriter(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "open " << file << ": " << sqlite3_errmsg(db_);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~OtherWriter() { sqlite3_close_v2(db_); }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  // Runs the statements, each committed on its own unless they open a transaction.
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
      ADD_FAILURE() << sql << ": " << (error != nullptr ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
  }

 private:
  sqlite3* db_ = nullptr;
};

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
