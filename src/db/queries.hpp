#pragma once
// Every read and write of the stored records. Each function takes the open connection first; the caller holds
// the database lock for the whole call (or across a batch of calls that must see each other's effects).
// Errors are the library's own messages, except "Variable name is required" and "Media name is required".
//
// Lists are ordered by name (giveaways by title) ignoring ASCII letter case. An upsert gives a record with an
// empty id a fresh UUID, inserts it or replaces every column of the row with the same id, and returns the
// record as written. Deleting an id that no row has succeeds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/normalize.hpp"
#include "db/records.hpp"
#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace quorvane {

Result<std::vector<ChatCommand>> db_list_commands(sqlite::Connection& conn);
Result<ChatCommand> db_upsert_command(sqlite::Connection& conn, ChatCommand cmd);
Status db_delete_command(sqlite::Connection& conn, std::string_view id);

Result<std::vector<ChatTimer>> db_list_timers(sqlite::Connection& conn);
Result<ChatTimer> db_upsert_timer(sqlite::Connection& conn, ChatTimer timer);
Status db_delete_timer(sqlite::Connection& conn, std::string_view id);

Result<std::vector<Giveaway>> db_list_giveaways(sqlite::Connection& conn);
Result<Giveaway> db_upsert_giveaway(sqlite::Connection& conn, Giveaway gw);
// Deletes the entries of the giveaway's runs, its runs and the giveaway, all or nothing.
Status db_delete_giveaway(sqlite::Connection& conn, std::string_view id);

Result<std::vector<Automation>> db_list_automations(sqlite::Connection& conn);
Result<Automation> db_upsert_automation(sqlite::Connection& conn, Automation automation);
Status db_delete_automation(sqlite::Connection& conn, std::string_view id);

Result<std::vector<CustomVariable>> db_list_variables(sqlite::Connection& conn);
Result<CustomVariable> db_upsert_variable(sqlite::Connection& conn, CustomVariable var);
Status db_delete_variable(sqlite::Connection& conn, std::string_view id);

Result<std::vector<MediaClip>> db_list_media(sqlite::Connection& conn);
Result<std::optional<MediaClip>> db_get_media(sqlite::Connection& conn, std::string_view id);
// The first clip in table order whose name equals the trimmed, lower-cased key ignoring ASCII case, or whose
// id equals it exactly.
Result<std::optional<MediaClip>> db_find_media(sqlite::Connection& conn, std::string_view key);
// Every clip in table order, the order db_find_media searches them in.
Result<std::vector<MediaClip>> db_list_media_in_table_order(sqlite::Connection& conn);
// The clip db_get_media and then db_find_media would give for `key`, looked up in a list read by
// db_list_media_in_table_order; nothing when neither would find one.
const MediaClip* find_media_clip(const std::vector<MediaClip>& in_table_order, std::string_view key);
Result<MediaClip> db_upsert_media(sqlite::Connection& conn, MediaClip clip);
// Deletes the clip and unlinks the commands that played it, all or nothing; gives the clip as it was, for the
// caller to remove its file.
Result<std::optional<MediaClip>> db_delete_media(sqlite::Connection& conn, std::string_view id);

// Empties every table, the settings included, all or nothing. The file and its schema stay.
Status db_reset_all(sqlite::Connection& conn);

// ---- Reads of the engine loop and the giveaway code ----
// A single-row read that finds no row gives none; the caller decides what that means (kNoRowsText is the text
// to report when a row was required).

inline constexpr std::string_view kNoRowsText = "Query returned no rows";

// last_fired_at of the timer's posting state; a NULL stored there is a type error, not none.
Result<std::optional<std::string>> db_timer_last_fired_at(sqlite::Connection& conn,
                                                          std::string_view timer_id);
// lines_at_fire of the timer's posting state.
Result<std::optional<std::int64_t>> db_timer_lines_at_fire(sqlite::Connection& conn,
                                                           std::string_view timer_id);

struct OpenRunRow {
  std::string id;
  std::string giveawayId;
  std::string status;
  std::optional<std::string> endsAt;
  std::string startedAt;
  std::string winnersJson;
};

// The open run with the greatest started_at.
Result<std::optional<OpenRunRow>> db_newest_open_run(sqlite::Connection& conn);

// The same run read together with its giveaway (none when the giveaway is gone), in one lookup by the index
// on the runs' status; nothing else, in particular not the run's entry count.
struct OpenRun {
  OpenRunRow run;
  std::optional<Giveaway> giveaway;
};
Result<std::optional<OpenRun>> db_open_run(sqlite::Connection& conn);

Result<std::int64_t> db_run_entry_count(sqlite::Connection& conn, std::string_view run_id);

struct RunAnnouncementRow {
  std::string announceTemplate;
  std::string prize;
  std::int64_t entryCount = 0;
};

// The announcement template and prize of the most recently started run of any status, with its entry count.
Result<std::optional<RunAnnouncementRow>> db_newest_run_announcement(sqlite::Connection& conn);

// The entries of a run as (user id, login) pairs, in the library's order: the draw's candidates.
Result<std::vector<GiveawayWinner>> db_run_entries(sqlite::Connection& conn, std::string_view run_id);

}  // namespace quorvane
