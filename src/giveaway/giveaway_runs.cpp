/*
 * Keeps the life of a giveaway run in the database: a run opens with an empty winners list, takes
 * entries while it is open, and is closed by a draw, by a stop, or by the next start. The row's
 * status and winners_json carry that state from one call to the next; nothing is kept in memory. A
 * draw goes through load_active_run for the run and its definition, and the run id and winners it
 * answers are what announce_text needs afterwards. The history is read back from closed rows with
 * stored winners.
 */
#include "giveaway/giveaway_runs.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "chat/template.hpp"
#include "db/queries.hpp"
#include "db/query_support.hpp"
#include "db/record_json.hpp"
#include "db/settings_store.hpp"
#include "util/json_write.hpp"
#include "util/uuid.hpp"

namespace quorvane {

using detail::execute;
using detail::query_first;
using detail::query_rows;

namespace {

// Moves the match out of the list, which leaves a hollowed element behind, so a caller must not
// use the list for that giveaway again.
std::optional<Giveaway> find_giveaway(std::vector<Giveaway>& list, std::string_view id) {
  for (Giveaway& g : list)
    if (g.id == id) return std::move(g);
  return std::nullopt;
}

// Text that cannot be parsed counts as no winners instead of failing the call: load_active_run
// then shows the run as undrawn, and run_history drops the row.
std::vector<GiveawayWinner> read_winners(std::string_view text) {
  auto winners = giveaway_winners_from_text(text);
  return winners.ok() ? std::move(winners).value() : std::vector<GiveawayWinner>{};
}

// Writes the full winner records, the form read_winners parses back from the winners_json column.
std::string winners_json(const std::vector<GiveawayWinner>& winners) {
  return json::write_compact(to_value(winners));
}

// Keeps only the winners' logins, in draw order, unlike the column, which holds the full records.
// The entry count covers the whole run, not just the winners.
std::string last_draw_json(std::string_view at, std::int64_t entry_count, std::string_view run_id,
                           const std::vector<GiveawayWinner>& winners) {
  json::Value v = json::Value::object();
  v["at"] = std::string(at);
  v["entryCount"] = entry_count;
  v["runId"] = std::string(run_id);
  json::Value logins = json::Value::array();
  for (const GiveawayWinner& w : winners) logins.push_back(w.login);
  v["winners"] = std::move(logins);
  return json::write_compact(v);
}

}  // namespace

// Changes the status alone. A run closed this way keeps the '[]' it was opened with, which is how
// run_history tells it from a drawn one.
Status close_open_runs(sqlite::Connection& conn) {
  return conn.exec("UPDATE giveaway_runs SET status = 'closed' WHERE status = 'open'");
}

Status start_giveaway_run(sqlite::Connection& conn, const std::string& giveaway_id,
                          const EngineSeams& seams) {
  // The definition is read first only to refuse an end time that cannot be stored before anything changes;
  // an unknown id still closes the open run, as a start always does.
  auto listed = db_list_giveaways(conn);
  if (!listed.ok()) return std::move(listed).take_error();
  std::optional<Giveaway> gw = find_giveaway(*listed, giveaway_id);
  // The limit comes to 52,704,000 minutes, and a duration of exactly that passes. Comparing with
  // both bounds avoids negating the value, which could overflow.
  if (gw && gw->durationMins &&
      (*gw->durationMins > kMaxGiveawayDurationMins || *gw->durationMins < -kMaxGiveawayDurationMins))
    return fail(kDurationTooLong);

  // Must come before the insert, as the update matches by status alone and would close the new run
  // too.
  if (Status closed = close_open_runs(conn); !closed) return closed;
  if (!gw) return fail(kGiveawayNotFound);

  // One clock reading serves both times, so they lie exactly the duration apart: 90 minutes from
  // 10:00 gives an end of 11:30. Without a duration ends_at stays empty.
  const SystemTime now = seam_now(seams);
  std::optional<std::string> ends_at;
  if (gw->durationMins) ends_at = rfc3339_utc(now + std::chrono::minutes(*gw->durationMins));
  return execute(conn,
                 "INSERT INTO giveaway_runs (id, giveaway_id, status, started_at, ends_at, winners_json) "
                 "VALUES (?1, ?2, 'open', ?3, ?4, '[]')",
                 new_uuid_v4(), gw->id, rfc3339_utc(now), ends_at);
}

// Joins the newest open row with its definition and entry count. Having no open run is a success
// with an empty optional, so callers must check both the result and the optional.
Result<std::optional<ActiveGiveaway>> load_active_run(sqlite::Connection& conn) {
  auto run = db_newest_open_run(conn);
  if (!run.ok()) return std::move(run).take_error();
  if (!*run) return std::optional<ActiveGiveaway>{};
  auto listed = db_list_giveaways(conn);
  if (!listed.ok()) return std::move(listed).take_error();
  std::optional<Giveaway> gw = find_giveaway(*listed, (*run)->giveawayId);
  // An error and not an empty answer, so that an open run whose definition is gone is not taken
  // for no run at all.
  if (!gw) return fail(kGiveawayDefinitionMissing);
  auto count = db_run_entry_count(conn, (*run)->id);
  if (!count.ok()) return std::move(count).take_error();

  ActiveGiveaway active;
  active.giveaway = std::move(*gw);
  active.runId = (*run)->id;
  active.status = (*run)->status;
  active.startedAt = (*run)->startedAt;
  active.endsAt = (*run)->endsAt;
  active.entryCount = *count;
  active.winners = read_winners((*run)->winnersJson);
  return std::optional<ActiveGiveaway>(std::move(active));
}

// Shuffles all entries, keeps the front of the list as the winners, then stores them and closes
// the run.
Result<DrawnRun> draw_winners(sqlite::Connection& conn, const EngineSeams& seams) {
  auto loaded = load_active_run(conn);
  if (!loaded.ok()) return std::move(loaded).take_error();
  if (!*loaded) return fail(kNoOpenGiveaway);
  ActiveGiveaway& run = **loaded;
  // Returns before the entries are read, so neither the row nor the last-draw setting is written
  // again.
  if (!run.winners.empty()) return DrawnRun{run.runId, std::move(run.giveaway), std::move(run.winners)};

  auto entries = db_run_entries(conn, run.runId);
  if (!entries.ok()) return std::move(entries).take_error();
  std::vector<GiveawayWinner>& pool = *entries;
  // Also guards the shuffle: with an empty pool, size() - 1 would wrap around to a huge index.
  if (pool.empty()) return fail(kNoEntries);

  // Fisher–Yates over the whole list: element i swaps with one drawn uniformly from 0..i.
  for (std::size_t i = pool.size() - 1; i >= 1; --i) {
    // The bound is i + 1 so that an element may stay where it is; with 5 entries the first step
    // picks from 0..4. A single entry skips the loop.
    auto j = static_cast<std::size_t>(seam_random_below(seams, i + 1));
    std::swap(pool[i], pool[j]);
  }
  // Raising the count to at least 1 comes before the unsigned cast, which would turn a negative
  // count into a huge one. With 3 entries, a count of 0 gives one winner and a count of 5 gives
  // three.
  const std::int64_t wanted = std::max<std::int64_t>(run.giveaway.winnerCount, 1);
  const std::size_t n = std::min<std::size_t>(pool.size(), static_cast<std::uint64_t>(wanted));
  pool.resize(n);

  // Winners and status change in one statement, so no reader finds the run closed by a draw but
  // without its winners. The setting written afterwards is only a summary; its failure does not
  // undo or fail the draw.
  if (Status s = execute(conn, "UPDATE giveaway_runs SET winners_json = ?1, status = 'closed' WHERE id = ?2",
                         winners_json(pool), run.runId);
      !s)
    return std::move(s).take_error();
  (void)set_setting(conn, settings_key::last_giveaway_draw,
                    last_draw_json(rfc3339_utc(seam_now(seams)), run.entryCount, run.runId, pool));
  return DrawnRun{run.runId, std::move(run.giveaway), std::move(pool)};
}

Result<std::string> announce_text(sqlite::Connection& conn, std::string_view run_id,
                                  const std::vector<GiveawayWinner>& winners) {
  struct Row {
    std::string tmpl;
    std::string prize;
    std::int64_t entries = 0;
  };
  // The inner join yields no row when the run or its giveaway is gone, which becomes an error
  // below. The entry count is taken now, from this run.
  auto row = query_first<Row>(
      conn,
      "SELECT g.announce_template, g.prize, "
      "(SELECT COUNT(*) FROM giveaway_entries e WHERE e.run_id = r.id) "
      "FROM giveaway_runs r JOIN giveaways g ON g.id = r.giveaway_id WHERE r.id = ?1",
      [](sqlite::RowReader& r) {
        return Row{r.text(0), r.text(1), r.integer(2)};
      },
      run_id);
  if (!row.ok()) return std::move(row).take_error();
  if (!*row) return fail(std::string(kNoRowsText));
  // With winners ann and bob, prize Mug and 12 entries, "${winner} won ${prize} of ${entries}"
  // becomes "@ann, @bob won Mug of 12".
  std::string text = replace_all((*row)->tmpl, "${winner}", joined_mentions(winners));
  text = replace_all(text, "${prize}", (*row)->prize);
  return replace_all(text, "${entries}", std::to_string((*row)->entries));
}

std::vector<std::string> mention_list(const std::vector<GiveawayWinner>& winners) {
  std::vector<std::string> out;
  out.reserve(winners.size());
  for (const auto& w : winners) out.push_back("@" + w.login);
  return out;
}

std::string joined_mentions(const std::vector<GiveawayWinner>& winners) {
  std::string out;
  for (const std::string& m : mention_list(winners)) {
    // Testing for an empty string finds the first mention reliably because a mention holds at
    // least its "@".
    if (!out.empty()) out += ", ";
    out += m;
  }
  return out;
}

Result<std::vector<GiveawayHistoryRow>> run_history(sqlite::Connection& conn, std::int64_t limit) {
  // 0 or -5 becomes 1, and 1000 becomes 200. SQLite reads a negative LIMIT as no limit, so the
  // lower bound matters.
  limit = std::clamp<std::int64_t>(limit, 1, 200);
  struct Row {
    GiveawayHistoryRow row;
    std::string winners;
  };
  auto rows = query_rows<Row>(
      conn,
      "SELECT r.id, r.giveaway_id, g.title, g.prize, r.started_at, r.ends_at, r.winners_json, "
      "(SELECT COUNT(*) FROM giveaway_entries e WHERE e.run_id = r.id) "
      "FROM giveaway_runs r JOIN giveaways g ON g.id = r.giveaway_id "
      "WHERE r.status = 'closed' AND r.winners_json IS NOT NULL AND r.winners_json != '' "
      "AND r.winners_json != '[]' ORDER BY r.started_at DESC LIMIT ?1",
      [](sqlite::RowReader& r) {
        Row out;
        out.row.runId = r.text(0);
        out.row.giveawayId = r.text(1);
        out.row.title = r.text(2);
        out.row.prize = r.text(3);
        out.row.startedAt = r.text(4);
        out.row.endsAt = r.optional_text(5);
        out.winners = r.text(6);
        out.row.entryCount = r.integer(7);
        return out;
      },
      limit);
  if (!rows.ok()) return std::move(rows).take_error();
  std::vector<GiveawayHistoryRow> out;
  for (Row& r : *rows) {
    r.row.winners = read_winners(r.winners);
    // Catches text that passed the SQL filter but yields no winners. The LIMIT was applied before
    // this, so the answer can be shorter than asked.
    if (!r.row.winners.empty()) out.push_back(std::move(r.row));
  }
  return out;
}

// Does not look at whether the run is open; add_giveaway_entries checks that first. An ignored
// duplicate changes no row, so changes() tells it from a new entry.
Result<bool> add_giveaway_entry(sqlite::Connection& conn, std::string_view run_id, std::string_view user_id,
                                std::string_view login, std::string_view entered_at) {
  auto stmt = sqlite::Statement::prepare(
      conn,
      "INSERT OR IGNORE INTO giveaway_entries (run_id, user_id, login, entered_at) VALUES (?1, ?2, ?3, ?4)");
  if (!stmt) return std::move(stmt).take_error();
  if (Status b = stmt->bind_all(run_id, user_id, login, entered_at); !b) return std::move(b).take_error();
  if (Status s = stmt->run(); !s) return std::move(s).take_error();
  return stmt->changes() > 0;
}

// With run A open and B closed, the entries (A, viewer 1), (A, viewer 1), (B, viewer 2) answer
// Added, AlreadyIn, No, with one status query for A and one for B.
Result<std::vector<EntryWritten>> add_giveaway_entries(sqlite::Connection& conn,
                                                       const std::vector<NewGiveawayEntry>& entries) {
  std::vector<EntryWritten> out;
  out.reserve(entries.size());
  auto tx = sqlite::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  // Whether each run met so far is open; a burst's entries nearly always share one.
  std::vector<std::pair<std::string_view, bool>> runs;
  for (const NewGiveawayEntry& e : entries) {
    // The keys are views into the caller's entries, which outlive this list.
    auto known = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first == e.runId; });
    if (known == runs.end()) {
      auto open = query_first<std::int64_t>(
          conn, "SELECT 1 FROM giveaway_runs WHERE id = ?1 AND status = 'open'",
          [](sqlite::RowReader& r) { return r.integer(0); }, e.runId);
      if (!open.ok()) return std::move(open).take_error();
      // Closed and unknown runs are remembered too, so their later entries need no further query.
      runs.emplace_back(e.runId, open->has_value());
      // emplace_back may move the storage, and known was the old end, so it has to be set anew.
      known = std::prev(runs.end());
    }
    if (!known->second) {
      out.push_back(EntryWritten::No);
      continue;
    }
    auto added = add_giveaway_entry(conn, e.runId, e.userId, e.login, e.enteredAt);
    if (!added.ok()) return std::move(added).take_error();
    out.push_back(*added ? EntryWritten::Added : EntryWritten::AlreadyIn);
  }
  // The answers go out only after the commit, so no entry is reported as added while it could
  // still be lost.
  if (Status committed = tx->commit(); !committed) return std::move(committed).take_error();
  return out;
}

}  // namespace quorvane
