/*
 * Stores giveaways and answers the questions asked about their runs and entries, along with two
 * reads of timer state. A giveaway has runs, and a run has entries; deletion walks that chain from
 * the far end. The single-row reads return an empty optional when nothing matches, which callers
 * can tell apart from a failed query.
 */
#include "db/normalize.hpp"
#include "db/queries.hpp"
#include "db/query_support.hpp"
#include "util/uuid.hpp"

namespace quorvane {

using detail::execute;
using detail::query_first;
using detail::query_rows;

namespace {

// read_giveaway depends on this order. db_open_run spells out the same twelve columns with a "g."
// prefix, so a new column has to be added there too, as well as in the upsert.
constexpr std::string_view kGiveawayColumns =
    "id, title, prize, entry_command, draw_command, duration_mins, winner_count, eligibility, exclude_mods, "
    "confirm_entry, announce_template, enabled";

// The giveaway columns in the order above, starting at column `at`.
Giveaway read_giveaway(sqlite::RowReader& r, int at = 0) {
  Giveaway g;
  g.id = r.text(at + 0);
  g.title = r.text(at + 1);
  g.prize = r.text(at + 2);
  g.entryCommand = r.text(at + 3);
  g.drawCommand = r.text(at + 4);
  // The duration is optional, so a giveaway without one stays distinct from one of 0 minutes.
  g.durationMins = r.optional_integer(at + 5);
  g.winnerCount = r.integer(at + 6);
  g.eligibility = r.text(at + 7);
  g.excludeMods = r.flag(at + 8);
  g.confirmEntry = r.flag(at + 9);
  g.announceTemplate = r.text(at + 10);
  g.enabled = r.flag(at + 11);
  return g;
}

// Reads the six run columns at positions 0 to 5. db_newest_open_run and db_open_run both select
// them first and in this order, which lets them share this reader.
OpenRunRow read_open_run(sqlite::RowReader& r) {
  OpenRunRow run;
  run.id = r.text(0);
  run.giveawayId = r.text(1);
  run.status = r.text(2);
  run.endsAt = r.optional_text(3);
  run.startedAt = r.text(4);
  run.winnersJson = r.text(5);
  return run;
}

}  // namespace

Result<std::vector<Giveaway>> db_list_giveaways(sqlite::Connection& conn) {
  // The lambda is needed because a default argument is not part of a function's type: passed
  // directly, read_giveaway would be called without its `at`.
  return query_rows<Giveaway>(
      conn, "SELECT " + std::string(kGiveawayColumns) + " FROM giveaways ORDER BY title COLLATE NOCASE",
      [](sqlite::RowReader& r) { return read_giveaway(r); });
}

// Both command words are normalized before the write, so the returned giveaway may differ from the
// one passed in. Callers should go on with the returned record, which also carries the new id if
// there was none.
Result<Giveaway> db_upsert_giveaway(sqlite::Connection& conn, Giveaway gw) {
  if (gw.id.empty()) gw.id = new_uuid_v4();
  gw.entryCommand = normalize_command_word(gw.entryCommand);
  gw.drawCommand = normalize_command_word(gw.drawCommand);
  auto status =
      execute(conn,
              "INSERT INTO giveaways (id, title, prize, entry_command, draw_command, duration_mins, "
              "winner_count, eligibility, exclude_mods, confirm_entry, announce_template, enabled) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
              "ON CONFLICT(id) DO UPDATE SET title = excluded.title, prize = excluded.prize, "
              "entry_command = excluded.entry_command, draw_command = excluded.draw_command, "
              "duration_mins = excluded.duration_mins, winner_count = excluded.winner_count, "
              "eligibility = excluded.eligibility, exclude_mods = excluded.exclude_mods, "
              "confirm_entry = excluded.confirm_entry, announce_template = excluded.announce_template, "
              "enabled = excluded.enabled",
              gw.id, gw.title, gw.prize, gw.entryCommand, gw.drawCommand, gw.durationMins, gw.winnerCount,
              gw.eligibility, gw.excludeMods, gw.confirmEntry, gw.announceTemplate, gw.enabled);
  if (!status) return std::move(status).take_error();
  return gw;
}

Status db_delete_giveaway(sqlite::Connection& conn, std::string_view id) {
  // Entries, then runs, then the giveaway: the runs' foreign key forbids the other order. One transaction, so
  // a failure part-way cannot leave a giveaway stripped of its history.
  auto tx = sqlite::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  // Entries are found through their runs, so this must come first: once the runs are gone, the
  // inner SELECT yields nothing and the entries would stay behind.
  if (auto s = execute(conn,
                       "DELETE FROM giveaway_entries WHERE run_id IN "
                       "(SELECT id FROM giveaway_runs WHERE giveaway_id = ?1)",
                       id);
      !s)
    return s;
  if (auto s = execute(conn, "DELETE FROM giveaway_runs WHERE giveaway_id = ?1", id); !s) return s;
  if (auto s = execute(conn, "DELETE FROM giveaways WHERE id = ?1", id); !s) return s;
  // The early returns above skip this commit, so none of the deletions lasts unless all three
  // statements succeeded.
  return tx->commit();
}

// ---- Reads of the engine loop and the giveaway code ----

Result<std::optional<std::string>> db_timer_last_fired_at(sqlite::Connection& conn,
                                                          std::string_view timer_id) {
  return query_first<std::string>(
      conn, "SELECT last_fired_at FROM timer_state WHERE timer_id = ?1",
      [](sqlite::RowReader& r) { return r.text(0); }, timer_id);
}

Result<std::optional<std::int64_t>> db_timer_lines_at_fire(sqlite::Connection& conn,
                                                           std::string_view timer_id) {
  return query_first<std::int64_t>(
      conn, "SELECT lines_at_fire FROM timer_state WHERE timer_id = ?1",
      [](sqlite::RowReader& r) { return r.integer(0); }, timer_id);
}

// Several runs may be open at once as far as this query is concerned; the one that started last
// wins.
Result<std::optional<OpenRunRow>> db_newest_open_run(sqlite::Connection& conn) {
  return query_first<OpenRunRow>(conn,
                                 "SELECT id, giveaway_id, status, ends_at, started_at, winners_json "
                                 "FROM giveaway_runs WHERE status = 'open' ORDER BY started_at DESC LIMIT 1",
                                 read_open_run);
}

// The newest open run together with its giveaway in one query. The LEFT JOIN keeps a run whose
// giveaway row is missing; an inner join would drop it and could return an older run instead.
Result<std::optional<OpenRun>> db_open_run(sqlite::Connection& conn) {
  static const std::string sql =
      "SELECT r.id, r.giveaway_id, r.status, r.ends_at, r.started_at, r.winners_json, g.id IS NOT NULL, "
      "g.id, g.title, g.prize, g.entry_command, g.draw_command, g.duration_mins, g.winner_count, "
      "g.eligibility, g.exclude_mods, g.confirm_entry, g.announce_template, g.enabled "
      "FROM giveaway_runs r LEFT JOIN giveaways g ON g.id = r.giveaway_id "
      "WHERE r.status = 'open' ORDER BY r.started_at DESC LIMIT 1";
  return query_first<OpenRun>(conn, sql, [](sqlite::RowReader& r) {
    OpenRun open{read_open_run(r), std::nullopt};
    // Column 6 is the "g.id IS NOT NULL" test, 1 when the join found a giveaway. The giveaway
    // starts after six run columns and this flag, at 7, so its last column, enabled, is read at 7
    // + 11 = 18. Without a match those columns are all NULL and are not read.
    if (r.integer(6) == 1) open.giveaway = read_giveaway(r, 7);
    return open;
  });
}

Result<std::int64_t> db_run_entry_count(sqlite::Connection& conn, std::string_view run_id) {
  auto count = query_first<std::int64_t>(
      conn, "SELECT COUNT(*) FROM giveaway_entries WHERE run_id = ?1",
      [](sqlite::RowReader& r) { return r.integer(0); }, run_id);
  if (!count) return std::move(count).take_error();
  // COUNT(*) yields one row even for a run without entries, so the 0 here only unwraps the
  // optional.
  return count->value_or(0);
}

// Looks at the newest run whatever its status, not just open ones. The inner join passes over runs
// whose giveaway no longer exists, and the subquery gives 0 for a run without entries.
Result<std::optional<RunAnnouncementRow>> db_newest_run_announcement(sqlite::Connection& conn) {
  return query_first<RunAnnouncementRow>(
      conn,
      "SELECT g.announce_template, g.prize, "
      "(SELECT COUNT(*) FROM giveaway_entries e WHERE e.run_id = r.id) AS entry_count "
      "FROM giveaway_runs r JOIN giveaways g ON g.id = r.giveaway_id ORDER BY r.started_at DESC LIMIT 1",
      [](sqlite::RowReader& r) {
        RunAnnouncementRow row;
        row.announceTemplate = r.text(0);
        row.prize = r.text(1);
        row.entryCount = r.integer(2);
        return row;
      });
}

// There is no ORDER BY, so callers must not rely on the order of the entries. A run without
// entries gives an empty list.
Result<std::vector<GiveawayWinner>> db_run_entries(sqlite::Connection& conn, std::string_view run_id) {
  return query_rows<GiveawayWinner>(
      conn, "SELECT user_id, login FROM giveaway_entries WHERE run_id = ?1",
      [](sqlite::RowReader& r) {
        return GiveawayWinner{r.text(0), r.text(1)};
      },
      run_id);
}

}  // namespace quorvane
