// The engine loop's chat timers.

#include <limits>
#include <mutex>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "chat/template.hpp"
#include "db/queries.hpp"
#include "db/query_support.hpp"
#include "db/settings_store.hpp"
#include "engine/engine_loop.hpp"

namespace quorvane {

bool timer_is_due(const std::optional<std::string>& last_fired_at, std::int64_t interval_mins,
                  SystemTime now) {
  if (!last_fired_at) return true;
  auto last = parse_rfc3339(*last_fired_at);
  if (!last) return true;
  // 128-bit nanoseconds hold any int64 count of minutes past any clock value, so nothing here can overflow.
  using Wide = __int128;
  const Wide last_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(last->time_since_epoch()).count();
  const Wide now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const Wide interval_ns = static_cast<Wide>(interval_mins) * 60 * 1'000'000'000;
  // With a last post at 12:00:00 and an interval of 10, a check at 12:09:59 is too early and one
  // at 12:10:00 is due. An interval of 0 is due as soon as the clock reaches the last post's time.
  return now_ns >= last_ns + interval_ns;
}

bool timer_has_chat_lines(std::uint64_t chat_lines, std::int64_t lines_at_fire, std::int64_t min_chat_lines) {
  if (min_chat_lines < 1) return true;
  // With 25 lines now and 20 at the last post, 5 have come, which satisfies a minimum of 5. A
  // counter below the stored value gives a negative difference, so the timer waits.
  const __int128 since = static_cast<__int128>(chat_lines) - lines_at_fire;
  return since >= min_chat_lines;
}

void post_due_timers(AppHandle& app) {
  auto state = app.state();
  if (!state) return;
  const EngineSeams& seams = state->services.engine;

  std::vector<ChatTimer> timers;
  bool all_live_only = false;
  std::uint64_t chat_lines = 0;
  bool live = false;
  {
    std::lock_guard db_lock(state->db.mutex);
    if (auto listed = db_list_timers(state->db.conn); listed.ok()) timers = std::move(listed).value();
    // status_mutex is taken after db.mutex here and in the loop below; code that holds both must
    // keep that order, or two threads could wait on each other.
    std::lock_guard status_lock(state->status_mutex);
    auto setting = get_setting(state->db.conn, settings_key::timers_live_only);
    // A setting that cannot be read counts as off.
    all_live_only = setting.ok() && *setting == "1";
    chat_lines = state->bot_status.chatLines;
    live = state->bot_status.live;
  }
  // The counter is unsigned but is stored as a signed 64-bit value, so it is held at that type's
  // maximum.
  const auto stored_lines = static_cast<std::int64_t>(
      std::min<std::uint64_t>(chat_lines, std::numeric_limits<std::int64_t>::max()));

  for (const ChatTimer& timer : timers) {
    if (!timer.enabled) continue;
    if (!live && (timer.liveOnly || all_live_only)) continue;

    // Taken anew for each timer, so other database users get their turn between two; held from the
    // due test to the record, so no other holder can change the timer's state in between.
    std::lock_guard db_lock(state->db.mutex);
    sqlite::Connection& conn = state->db.conn;
    // Read after the lock is obtained, so time spent waiting for it counts.
    const SystemTime now = seam_now(seams);
    auto last = db_timer_last_fired_at(conn, timer.id);
    // A failed read counts as never fired, and further down a failed or absent line count is taken
    // as 0.
    if (!timer_is_due(last.ok() ? *last : std::nullopt, timer.intervalMins, now)) continue;
    auto at_fire = db_timer_lines_at_fire(conn, timer.id);
    if (!timer_has_chat_lines(chat_lines, at_fire.ok() ? at_fire->value_or(0) : 0, timer.minChatLines))
      continue;

    std::string channel;
    {
      std::lock_guard status_lock(state->status_mutex);
      channel = state->bot_status.channel.value_or("");
    }
    auto vars = db_list_variables(conn);
    std::optional<ChatSender> sender;
    {
      std::lock_guard tx_lock(state->chat_tx_mutex);
      sender = state->chat_tx;
    }
    if (sender) {
      std::string text = expand_template(timer.message, ChatMessage{}, channel,
                                         vars.ok() ? *vars : std::vector<CustomVariable>{});
      (void)sender->send(std::move(text));  // a closed queue drops it
      log_activity(app, "timer", timer.name, "Posted timer message to chat", "/timers", timer.id);
    }
    // Recorded also when nothing was posted, so a disconnected bot does not post a backlog later.
    (void)detail::execute(
        conn,
        "INSERT INTO timer_state (timer_id, last_fired_at, lines_at_fire) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(timer_id) DO UPDATE SET last_fired_at = excluded.last_fired_at, "
        "lines_at_fire = excluded.lines_at_fire",
        timer.id, rfc3339_utc(now), stored_lines);
  }
}

}  // namespace quorvane
