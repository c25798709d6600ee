#pragma once
// The reads the chat path makes for nearly every chat line, kept between lines. Each is read again from the
// database only after a statement on the connection may have written one of its tables
// (sqlite::Connection::write_generation), so every write path — the page's commands, the control API, a
// restore, an import, the reset, the giveaway operations, the automations' actions, and any added later —
// is seen by the next read without having to say so. A chat line therefore costs the same whatever the
// number of entries, runs or records behind it.
//
// Other programs may write to the same file too (a second copy of the program, the sqlite3 shell). Before a
// kept read is handed out, the connection looks for their commits (Connection::follow_other_connections),
// and one seen throws away every kept read. That look costs a few system calls, far more than a kept read
// itself, so a group of reads that belong to one moment (the lines of one read from the chat connection, one
// chat message, the automations of one trigger) looks once for all of them through OtherWritersChecked; any
// other kept read looks on its own. Either way a reader sees every commit made before its look.
//
// What is handed out is a shared snapshot that never changes: take it under the database lock, and read it
// after releasing the lock if need be. Every cached_* function expects the caller to hold the database lock
// (Database::mutex). A failed read is returned and not kept.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/queries.hpp"
#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace quorvane {

struct Database;

template <class T>
using Snapshot = std::shared_ptr<const T>;

// One read kept together with the write counts of the tables it came from.
template <class T>
class CachedRead {
 public:
  template <class Read>
  Result<Snapshot<T>> get(sqlite::Connection& conn, std::initializer_list<std::string_view> tables,
                          Read read) {
    // Each table's count only grows, so their sum changes whenever one of them does.
    std::uint64_t generation = 0;
    for (std::string_view table : tables) generation += conn.write_generation(table);
    if (value_ && generation == generation_) return value_;
    Result<T> fresh = read(conn);
    if (!fresh.ok()) return std::move(fresh).take_error();
    value_ = std::make_shared<const T>(std::move(fresh).value());
    generation_ = generation;
    return value_;
  }

 private:
  Snapshot<T> value_;
  std::uint64_t generation_ = 0;
};

struct CachedReads {
  CachedRead<std::vector<ChatCommand>> commands;
  CachedRead<std::vector<CustomVariable>> variables;
  CachedRead<std::vector<Automation>> automations;
  CachedRead<std::vector<MediaClip>> media;
  CachedRead<std::optional<OpenRun>> open_run;
};

// Looks once for other connections' commits and lets the kept reads this thread makes on `db` until the
// guard ends skip their own look. For reads that belong to one moment: what they read may then miss a commit
// made after the guard's look. Takes the database lock for the look (the caller must not hold it). Lives in
// one stretch of code that does not suspend (never across a co_await: the coroutine may resume on another
// thread). Inside another guard of the same database it neither looks nor changes anything.
class OtherWritersChecked {
 public:
  explicit OtherWritersChecked(Database& db);
  // Without a look of its own, for reads on behalf of what was taken under an earlier guard (the lines of a
  // chat batch, each taken as of the look made when it was read): they see at least what that look saw.
  struct LookedBefore {};
  OtherWritersChecked(Database& db, LookedBefore);
  ~OtherWritersChecked();
  OtherWritersChecked(const OtherWritersChecked&) = delete;
  OtherWritersChecked& operator=(const OtherWritersChecked&) = delete;

 private:
  const Database* outer_;  // the guard's database of this thread before this guard
};

// Whether this thread is inside an OtherWritersChecked guard of `db`.
bool other_writers_checked(const Database& db);

// db_list_commands, db_list_variables and db_list_automations, kept.
Result<Snapshot<std::vector<ChatCommand>>> cached_commands(Database& db);
Result<Snapshot<std::vector<CustomVariable>>> cached_variables(Database& db);
Result<Snapshot<std::vector<Automation>>> cached_automations(Database& db);
// db_list_media_in_table_order, kept (for find_media_clip).
Result<Snapshot<std::vector<MediaClip>>> cached_media_in_table_order(Database& db);
// db_open_run, kept: the open run and its giveaway.
Result<Snapshot<std::optional<OpenRun>>> cached_open_run(Database& db);

}  // namespace quorvane
