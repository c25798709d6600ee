#pragma once
// The database file quorvane.db: opening the one connection of the process and bringing its schema up to
// date.

#include <filesystem>
#include <mutex>
#include <utility>

#include "db/record_cache.hpp"
#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace quorvane {

// The one connection behind the database lock. Every use of `conn`, from any thread, holds `mutex` for one
// query or one batch that belongs together, and never across a wait.
struct Database {
  explicit Database(sqlite::Connection connection) : conn(std::move(connection)) {}

  std::mutex mutex;
  sqlite::Connection conn;
  // What the chat path reads for every line, kept in step with the writes on `conn` and the commits of other
  // connections to the file; guarded by `mutex`.
  CachedReads reads;
};

// Opens quorvane.db in the application data folder and runs init_schema.
Result<sqlite::Connection> open_database();

// The same for an explicit file. The file is created readable by its owner only, as it holds the control
// API's token; SQLite gives its journal the same permissions.
Result<sqlite::Connection> open_database(const std::filesystem::path& path);

// Creates the missing tables, adds the columns and the index older versions lacked and places media clips
// that still carry an old named position. Safe to repeat on every start.
Status init_schema(sqlite::Connection& conn);

}  // namespace quorvane
