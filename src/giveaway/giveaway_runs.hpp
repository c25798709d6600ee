#pragma once
// Giveaway runs as stored in giveaway_runs / giveaway_entries. Every operation here expects the caller to
// hold the database lock for the whole call. `seams` gives the clock and, for draws, the random source; the
// defaults are the system clock and the operating system's random numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "engine/engine_seams.hpp"
#include "util/result.hpp"

namespace quorvane {

inline constexpr const char* kGiveawayNotFound = "Giveaway not found.";
inline constexpr const char* kGiveawayDefinitionMissing = "Giveaway definition missing.";
inline constexpr const char* kNoOpenGiveaway = "No open giveaway.";
inline constexpr const char* kNoEntries = "No one has entered yet.";
// A duration whose end time could not be stored as a timestamp (more than this many minutes either way).
inline constexpr std::int64_t kMaxGiveawayDurationMins = 100LL * 366 * 24 * 60;
inline constexpr const char* kDurationTooLong = "Giveaway duration is too long.";

// Closes every open run and opens a new one for the giveaway. A duration beyond kMaxGiveawayDurationMins is
// refused before anything is written.
Status start_giveaway_run(sqlite::Connection& conn, const std::string& giveaway_id,
                          const EngineSeams& seams = {});

// Closes every open run (without winners). Succeeds when none is open.
Status close_open_runs(sqlite::Connection& conn);

// The open run with the greatest start time, or nothing when none is open.
Result<std::optional<ActiveGiveaway>> load_active_run(sqlite::Connection& conn);

// What a draw closed: the run, its giveaway and the winners in draw order (never empty).
struct DrawnRun {
  std::string runId;
  Giveaway giveaway;
  std::vector<GiveawayWinner> winners;
};

// Draws the open run's winners, stores them and closes the run. A run that already holds winners answers
// them unchanged.
Result<DrawnRun> draw_winners(sqlite::Connection& conn, const EngineSeams& seams = {});

// The winners' announcement built from the template of the drawn run `run_id` (not merely the newest run,
// which a start in between may have replaced).
Result<std::string> announce_text(sqlite::Connection& conn, std::string_view run_id,
                                  const std::vector<GiveawayWinner>& winners);

// "@" and each winner's login, in the given order.
std::vector<std::string> mention_list(const std::vector<GiveawayWinner>& winners);
// The mentions joined with ", ".
std::string joined_mentions(const std::vector<GiveawayWinner>& winners);

// Past drawn runs, newest first, at most `limit` (clamped to 1..200).
Result<std::vector<GiveawayHistoryRow>> run_history(sqlite::Connection& conn, std::int64_t limit);

// Records a viewer's entry in the run unless they entered already. True when a row was added.
Result<bool> add_giveaway_entry(sqlite::Connection& conn, std::string_view run_id, std::string_view user_id,
                                std::string_view login, std::string_view entered_at);

struct NewGiveawayEntry {
  std::string_view runId;
  std::string_view userId;
  std::string_view login;
  std::string_view enteredAt;
};

enum class EntryWritten {
  No,         // not written: its run is no longer open, or the transaction failed
  Added,      // the viewer is in
  AlreadyIn,  // the viewer had entered that run before
};

// Records entries in one transaction, in order: each goes into its run only while that run is open, and a
// viewer who entered a run already (earlier in the list included) is left as they are. Answers for each
// entry in order; all or nothing: an error (the library's text) when any statement or the commit failed,
// and then nothing is written.
Result<std::vector<EntryWritten>> add_giveaway_entries(sqlite::Connection& conn,
                                                       const std::vector<NewGiveawayEntry>& entries);

}  // namespace quorvane
