// The record forwarders: each takes the database lock for one query and replies its result.

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "db/queries.hpp"
#include "db/record_json.hpp"
#include "media/media_files.hpp"

namespace quorvane {

namespace {

// list_<plural>, upsert_<singular> (the record under `key`) and delete_<singular> ("id") for one kind.
template <class R>
void register_kind(CommandTable& table, const std::string& plural, const std::string& singular,
                   const char* key, Result<std::vector<R>> (*list)(sqlite::Connection&),
                   Result<R> (*upsert)(sqlite::Connection&, R),
                   Status (*remove)(sqlite::Connection&, std::string_view), R (*read)(const json::Node&)) {
  // The handler keeps its own copy of the function pointer, since it runs long after register_kind
  // has returned. The lock lasts until the reply is built.
  table.at_once("list_" + plural, [list](CommandCall& call) {
    AppState& state = call.state();
    std::lock_guard lock(state.db.mutex);
    return json_or_error(list(state.db.conn));
  });
  // Only the pointer `key` is captured, not its text, so it must outlive the table; the string
  // literals passed below do.
  table.at_once("upsert_" + singular, [upsert, key, read](CommandCall& call) {
    AppState& state = call.state();
    // The record is read from the call before the lock is taken, so that work does not hold up
    // other users of the database.
    R record = call.record(key, read);
    std::lock_guard lock(state.db.mutex);
    return json_or_error(upsert(state.db.conn, std::move(record)));
  });
  // A null `remove` leaves out the delete command, for a kind that registers its own.
  if (remove) {
    table.at_once("delete_" + singular, [remove](CommandCall& call) {
      AppState& state = call.state();
      std::string id = call.text("id");
      std::lock_guard lock(state.db.mutex);
      return null_or_error(remove(state.db.conn, id));
    });
  }
}

// Deletes the clip's row and unlinks it from commands, then removes its file, still under the database lock.
Reply delete_media(CommandCall& call) {
  AppState& state = call.state();
  std::string id = call.text("id");
  std::lock_guard lock(state.db.mutex);
  auto clip = db_delete_media(state.db.conn, id);
  if (!clip.ok()) return std::move(clip).take_error();
  // Reached only after the deletion was committed, so a failed deletion keeps the file. An unknown
  // id has no file to remove and still gets the null reply.
  if (*clip) delete_media_file_in(state.overlay_state->media_dir, (*clip)->fileName);
  return std::string(kNullReply);
}

}  // namespace

void register_record_commands(CommandTable& table) {
  register_kind<ChatCommand>(table, "commands", "command", "cmd", db_list_commands, db_upsert_command,
                             db_delete_command, read_chat_command);
  register_kind<ChatTimer>(table, "timers", "timer", "timer", db_list_timers, db_upsert_timer,
                           db_delete_timer, read_chat_timer);
  register_kind<Giveaway>(table, "giveaways", "giveaway", "gw", db_list_giveaways, db_upsert_giveaway,
                          db_delete_giveaway, read_giveaway);
  register_kind<Automation>(table, "automations", "automation", "auto", db_list_automations,
                            db_upsert_automation, db_delete_automation, read_automation);
  register_kind<CustomVariable>(table, "variables", "variable", "var", db_list_variables, db_upsert_variable,
                                db_delete_variable, read_custom_variable);
  // "media" serves as both plural and singular, giving list_media and upsert_media. The null
  // delete function leaves the name delete_media free for the handler below, which also removes
  // the file.
  register_kind<MediaClip>(table, "media", "media", "clip", db_list_media, db_upsert_media, nullptr,
                           read_media_clip);
  table.at_once("delete_media", delete_media);
}

}  // namespace quorvane
