// Automations: triggers, actions and the on-demand runners.

#include "engine/automations.hpp"

#include <array>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "chat/template.hpp"
#include "db/queries.hpp"
#include "db/record_cache.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 7> kTriggers = {
    "subscribe", "raid", "cheer", "ad_start", "ad_end", "stream_online", "stream_offline"};

std::string action_label(std::string_view action_type) {
  if (action_type == "chat") return "sent chat";
  if (action_type == "play_media") return "played media";
  if (action_type == "enable_command") return "enabled command";
  if (action_type == "disable_command") return "disabled command";
  if (action_type == "enable_timer") return "enabled timer";
  if (action_type == "disable_timer") return "disabled timer";
  return std::string(action_type);
}

std::string status_channel(AppState& state) {
  // Copied under the lock because the string is used after it is released; no channel gives an
  // empty string.
  std::lock_guard lock(state.status_mutex);
  return state.bot_status.channel.value_or("");
}

// The variables as kept between reads; an error gives an empty list.
Snapshot<std::vector<CustomVariable>> read_variables(AppState& state) {
  std::lock_guard lock(state.db.mutex);
  auto vars = cached_variables(state.db);
  return vars.ok() ? std::move(vars).value() : std::make_shared<const std::vector<CustomVariable>>();
}

// Hands out a copy, so the caller sends without holding chat_tx_mutex; an empty result means there
// is no connection to send through.
std::optional<ChatSender> chat_sender(AppState& state) {
  std::lock_guard lock(state.chat_tx_mutex);
  return state.chat_tx;
}

// The first record whose name or id equals `key` exactly gets `enabled`, saved under one hold of the lock.
template <class Record, class List, class Save>
void switch_record(AppState& state, std::string_view key, bool enabled, List list, Save save) {
  // The lock spans the read and the save: the save is given the whole record, so a change made in
  // between would be overwritten.
  std::lock_guard lock(state.db.mutex);
  auto records = list(state.db.conn);
  if (!records.ok()) return;
  for (Record& r : *records) {
    // Name and id are tested together on each record, so where one record's name equals another's
    // id, the earlier in the list wins.
    if (r.name != key && r.id != key) continue;
    r.enabled = enabled;
    (void)save(state.db.conn, std::move(r));
    return;
  }
}

// The source stands in for the chat user: with the source "Ana" the template gets the login "ana"
// and the display name "Ana".
void run_chat_action(AppHandle& app, AppState& state, const Automation& a, std::string_view source) {
  std::string channel = status_channel(state);
  Snapshot<std::vector<CustomVariable>> vars = read_variables(state);
  ChatMessage context;
  context.login = to_lower_unicode(source);
  context.display_name = std::string(source);
  std::string text = expand_template(a.actionPayload, context, channel, *vars);
  if (auto sender = chat_sender(state)) {
    (void)sender->send(std::move(text));  // a closed queue drops it
    return;
  }
  log_activity(app, "automation", a.name, "Skipped chat action — bot is not connected.", "/automations",
               a.id);
}

}  // namespace

// Compared exactly, case included. run_event_automations asks this only for its log entry: a
// trigger outside the list still runs the automations stored with it.
bool is_known_trigger(std::string_view trigger) {
  for (std::string_view t : kTriggers)
    if (t == trigger) return true;
  return false;
}

// The result points into the caller's list, so it holds only while that list lives unchanged.
const Automation* find_automation_by_id(const std::vector<Automation>& list, std::string_view id) {
  for (const Automation& a : list)
    if (a.id == id) return &a;
  return nullptr;
}

// With enabled flags off, on, off, on, a start of 0 gives 1, a start of 2 gives 3, and a start of
// 4 gives 4, the size, which ends the caller's loop.
std::size_t next_enabled_automation(const std::vector<Automation>& list, std::size_t from) {
  while (from < list.size() && !list[from].enabled) ++from;
  return from;
}

// Neither the enabled flag nor the cooldown is looked at here, so callers that care must test them
// first. Call it with no lock held, as the actions take db.mutex, status_mutex and chat_tx_mutex
// themselves.
void run_automation_action(AppHandle& app, const Automation& a, std::string_view source) {
  auto state = app.state();
  if (!state) return;
  log_activity(app, "automation", a.name,
               action_label(a.actionType) + " · trigger " + a.triggerType + " · " + std::string(source),
               "/automations", a.id);
  const std::string& type = a.actionType;
  // A type that matches no branch has been logged by now but does nothing further.
  if (type == "chat") {
    run_chat_action(app, *state, a, source);
  } else if (type == "play_media") {
    (void)play_media_clip(app, a.actionPayload);
  } else if (type == "enable_command" || type == "disable_command") {
    switch_record<ChatCommand>(*state, a.actionPayload, type == "enable_command", db_list_commands,
                               db_upsert_command);
  } else if (type == "enable_timer" || type == "disable_timer") {
    switch_record<ChatTimer>(*state, a.actionPayload, type == "enable_timer", db_list_timers,
                             db_upsert_timer);
  }
}

void run_event_automations(AppHandle& app, std::string_view trigger, std::string_view source) {
  auto state = app.state();
  if (!state) return;
  // One look for other programs' commits to the database file serves every automation of the trigger.
  OtherWritersChecked checked(state->db);
  // The list as kept between triggers: a cheer or a notice in a busy chat reads nothing from the database.
  Snapshot<std::vector<Automation>> kept;
  {
    // Held just long enough to fetch the list, because the actions run from the loop below take
    // the same mutex themselves.
    std::lock_guard lock(state->db.mutex);
    auto listed = cached_automations(state->db);
    if (!listed.ok()) return;
    kept = std::move(listed).value();
  }
  const std::vector<Automation>& list = *kept;
  const std::int64_t now = seam_unix_seconds(state->services.engine);
  bool matched = false;
  for (std::size_t i = next_enabled_automation(list, 0); i < list.size();
       i = next_enabled_automation(list, i + 1)) {
    const Automation& a = list[i];
    if (a.triggerType != trigger) continue;
    // Set before the cooldown test, so an automation that is only cooling down does not lead to
    // the "no enabled automation matches" entry.
    matched = true;
    // An automation still cooling down from its last triggered run sits this one out.
    if (!state->automation_cooldowns.try_start(a.id, a.cooldownSecs, now)) continue;
    run_automation_action(app, a, source);
  }
  if (!matched && is_known_trigger(trigger))
    log_activity(app, "automation", "Event: " + std::string(trigger),
                 "Received for " + std::string(source) + ", but no enabled automation matches.",
                 "/automations");
}

// Reads the list from the database instead of the kept one, and does not consult cooldowns. An ok
// status says the automation was found, enabled and handed to its action, not that the action
// succeeded.
Status run_automation_by_id(AppHandle& app, std::string_view id) {
  auto state = app.state();
  if (!state) return fail("Automation not found");
  std::vector<Automation> list;
  {
    std::lock_guard lock(state->db.mutex);
    auto listed = db_list_automations(state->db.conn);
    if (!listed.ok()) return std::move(listed).take_error();
    list = std::move(listed).value();
  }
  const Automation* a = find_automation_by_id(list, id);
  if (!a) return fail("Automation not found");
  if (!a->enabled) return fail("Automation is disabled");
  run_automation_action(app, *a, "Stream Deck");
  return {};
}

Status run_command_by_id(AppHandle& app, std::string_view id) {
  auto state = app.state();
  if (!state) return fail("Command not found");
  std::optional<ChatCommand> cmd;
  {
    std::lock_guard lock(state->db.mutex);
    auto listed = db_list_commands(state->db.conn);
    if (!listed.ok()) return std::move(listed).take_error();
    for (ChatCommand& c : *listed)
      if (c.id == id) {
        // Moved out because the list is destroyed at the end of this block, while the command is
        // used after the lock is gone.
        cmd = std::move(c);
        break;
      }
  }
  if (!cmd) return fail("Command not found");
  if (!cmd->enabled) return fail("Command is disabled");
  std::string channel = status_channel(*state);
  ChatMessage context;
  context.user_id = "streamdeck";
  context.login = "streamdeck";
  context.display_name = "Stream Deck";
  context.text = "!" + cmd->name;
  context.is_moderator = context.is_vip = context.is_subscriber = context.is_broadcaster = true;

  // Stays empty when the command has no clip or the clip is not found, so the log names a clip
  // only if one was played.
  std::string media_note;
  if (cmd->mediaId && !cmd->mediaId->empty())
    if (auto played = play_media_clip(app, *cmd->mediaId)) media_note = " · media " + *played;
  log_activity(app, "command", "!" + cmd->name, "Triggered by Stream Deck" + media_note, "/commands",
               cmd->id);

  // A blank response ends here with success, so a command that only plays a clip works without a
  // chat connection.
  std::string response = trim_unicode(cmd->response);
  if (response.empty()) return {};
  Snapshot<std::vector<CustomVariable>> vars = read_variables(*state);
  std::string text = expand_template(response, context, channel, *vars);
  auto sender = chat_sender(*state);
  if (!sender) return fail("Bot is not connected.");
  (void)sender->send(std::move(text));
  return {};
}

}  // namespace quorvane
