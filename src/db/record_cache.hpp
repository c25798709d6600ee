#pragma once
// The reads the chat path makes for nearly every chat line, kept between lines. Each is read again from the
// database only after a statement on the connection may have written one of its tables
// (sqlite::Connection::write_generation), so every write path — the page's commands, the control API, a
// restore, an import, the reset, the giveaway operations, the automations' actions, and any added later —
// is seen by the next read without having to say so. A chat line therefore costs the same whatever the
// number of entries, runs or records behind it.
//
// What is handed out is a shared snapshot that never changes: take it under the database lock, and read it
// after releasing the lock if need be. Every function here expects the caller to hold the database lock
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

// db_list_commands, db_list_variables and db_list_automations, kept.
Result<Snapshot<std::vector<ChatCommand>>> cached_commands(Database& db);
Result<Snapshot<std::vector<CustomVariable>>> cached_variables(Database& db);
Result<Snapshot<std::vector<Automation>>> cached_automations(Database& db);
// db_list_media_in_table_order, kept (for find_media_clip).
Result<Snapshot<std::vector<MediaClip>>> cached_media_in_table_order(Database& db);
// db_open_run, kept: the open run and its giveaway.
Result<Snapshot<std::optional<OpenRun>>> cached_open_run(Database& db);

}  // namespace quorvane
