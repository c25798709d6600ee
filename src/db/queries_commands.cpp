/*
 * Lists, saves and deletes chat commands and chat timers. The two row readers turn a result row
 * into a record by column position and are passed to the shared query helper, which checks for
 * read failures after each row, so the readers need no checks of their own. Saving fills in a
 * missing id, writes the row by id and returns the record as it was written.
 */
#include "db/normalize.hpp"
#include "db/queries.hpp"
#include "db/query_support.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace quorvane {

using detail::execute;
using detail::query_rows;

namespace {

// Positions 0 to 8 follow the SELECT list in db_list_commands; the two must change together.
ChatCommand read_command(sqlite::RowReader& r) {
  ChatCommand c;
  c.id = r.text(0);
  c.name = r.text(1);
  c.aliases = r.text(2);
  c.response = r.text(3);
  c.enabled = r.flag(4);
  c.permission = r.text(5);
  c.globalCooldown = r.integer(6);
  c.userCooldown = r.integer(7);
  c.mediaId = r.optional_text(8);
  // Deleting a clip leaves an empty text behind in the commands that played it.
  if (c.mediaId && c.mediaId->empty()) c.mediaId.reset();
  return c;
}

// Positions 0 to 6 follow the SELECT list in db_list_timers.
ChatTimer read_timer(sqlite::RowReader& r) {
  ChatTimer t;
  t.id = r.text(0);
  t.name = r.text(1);
  t.message = r.text(2);
  t.intervalMins = r.integer(3);
  t.minChatLines = r.integer(4);
  t.enabled = r.flag(5);
  t.liveOnly = r.flag(6);
  return t;
}

}  // namespace

Result<std::vector<ChatCommand>> db_list_commands(sqlite::Connection& conn) {
  return query_rows<ChatCommand>(conn,
                                 "SELECT id, name, aliases, response, enabled, permission, global_cooldown, "
                                 "user_cooldown, media_id FROM commands ORDER BY name COLLATE NOCASE",
                                 read_command);
}

// An id already in the table turns the insert into an update of that row. "excluded" is SQLite's
// name for the row that could not be inserted, so every column but the id takes the new value.
Result<ChatCommand> db_upsert_command(sqlite::Connection& conn, ChatCommand cmd) {
  if (cmd.id.empty()) cmd.id = new_uuid_v4();
  cmd.name = normalize_command_name(cmd.name);
  // A media id of nothing but whitespace means no clip. Resetting it here gives the returned
  // record the same form that read_command gives a row without a clip.
  if (cmd.mediaId && trim_unicode(*cmd.mediaId).empty()) cmd.mediaId.reset();
  auto status =
      execute(conn,
              "INSERT INTO commands (id, name, aliases, response, enabled, permission, global_cooldown, "
              "user_cooldown, media_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
              "ON CONFLICT(id) DO UPDATE SET name = excluded.name, aliases = excluded.aliases, "
              "response = excluded.response, enabled = excluded.enabled, "
              "permission = excluded.permission, global_cooldown = excluded.global_cooldown, "
              "user_cooldown = excluded.user_cooldown, media_id = excluded.media_id",
              cmd.id, cmd.name, cmd.aliases, cmd.response, cmd.enabled, cmd.permission, cmd.globalCooldown,
              cmd.userCooldown, cmd.mediaId);
  if (!status) return std::move(status).take_error();
  return cmd;
}

Status db_delete_command(sqlite::Connection& conn, std::string_view id) {
  return execute(conn, "DELETE FROM commands WHERE id = ?1", id);
}

Result<std::vector<ChatTimer>> db_list_timers(sqlite::Connection& conn) {
  return query_rows<ChatTimer>(conn,
                               "SELECT id, name, message, interval_mins, min_chat_lines, enabled, live_only "
                               "FROM timers ORDER BY name COLLATE NOCASE",
                               read_timer);
}

// Apart from a missing id, the timer is stored just as it was passed in; unlike a command's name,
// its name is not normalized.
Result<ChatTimer> db_upsert_timer(sqlite::Connection& conn, ChatTimer timer) {
  if (timer.id.empty()) timer.id = new_uuid_v4();
  auto status =
      execute(conn,
              "INSERT INTO timers (id, name, message, interval_mins, min_chat_lines, enabled, live_only) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
              "ON CONFLICT(id) DO UPDATE SET name = excluded.name, message = excluded.message, "
              "interval_mins = excluded.interval_mins, min_chat_lines = excluded.min_chat_lines, "
              "enabled = excluded.enabled, live_only = excluded.live_only",
              timer.id, timer.name, timer.message, timer.intervalMins, timer.minChatLines, timer.enabled,
              timer.liveOnly);
  if (!status) return std::move(status).take_error();
  return timer;
}

Status db_delete_timer(sqlite::Connection& conn, std::string_view id) {
  return execute(conn, "DELETE FROM timers WHERE id = ?1", id);
}

}  // namespace quorvane
