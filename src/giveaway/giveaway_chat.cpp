// The giveaway chat hook: entries and the draw word of the open run.

#include "giveaway/giveaway_chat.hpp"

#include <mutex>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

// `lower` is the word itself or begins with the word and a space. An empty word never matches.
bool is_word(std::string_view lower, std::string_view word) {
  if (word.empty()) return false;
  if (lower == word) return true;
  return lower.size() > word.size() && lower.compare(0, word.size(), word) == 0 && lower[word.size()] == ' ';
}

GiveawayChatOutcome outcome(GiveawayChatOutcome::Kind kind, std::string reply = {}) {
  return GiveawayChatOutcome{kind, std::move(reply)};
}

}  // namespace

GiveawayChatOutcome handle_giveaway_chat(AppHandle& app, const ChatMessage& message) {
  using Kind = GiveawayChatOutcome::Kind;
  auto state = app.state();
  if (!state) return {};
  const EngineSeams& seams = state->services.engine;

  std::unique_lock lock(state->db.mutex);
  auto loaded = load_active_run(state->db.conn);
  if (!loaded.ok() || !*loaded) return {};
  const ActiveGiveaway& run = **loaded;
  const Giveaway& gw = run.giveaway;

  const std::string lower = to_lower_unicode(trim_unicode(message.text));
  const std::string entry = to_lower_unicode(gw.entryCommand);
  const std::string draw = to_lower_unicode(gw.drawCommand);

  if (is_word(lower, entry)) {
    if (gw.eligibility == "sub" && !message.is_subscriber && !message.is_moderator)
      return outcome(Kind::Handled);
    if (message.is_moderator && gw.excludeMods && !message.is_broadcaster) return outcome(Kind::Handled);
    if (message.is_broadcaster) return outcome(Kind::Handled);
    auto added = add_giveaway_entry(state->db.conn, run.runId, message.user_id, message.login,
                                    rfc3339_utc(seam_now(seams)));
    if (!added.ok()) return {};
    app.emit("giveaway-updated", "null");
    if (!*added) return outcome(Kind::Handled);
    lock.unlock();
    log_activity(app, "giveaway", gw.title, message.display_name + " entered", "/giveaways", gw.id);
    if (gw.confirmEntry) return outcome(Kind::Reply, "@" + message.display_name + " you're in! Good luck ✨");
    return outcome(Kind::Handled);
  }

  if (!is_word(lower, draw)) return {};
  if (!message.is_moderator && !message.is_broadcaster) return outcome(Kind::Handled);
  lock.unlock();

  Result<DrawnRun> drawn = [&] {
    std::lock_guard relock(state->db.mutex);
    return draw_winners(state->db.conn, seams);
  }();
  if (!drawn.ok()) return outcome(Kind::Reply, drawn.error());
  log_activity(app, "giveaway", drawn->giveaway.title, "Winner(s): " + joined_mentions(drawn->winners),
               "/giveaways", drawn->giveaway.id);
  Result<std::string> text = [&] {
    std::lock_guard relock(state->db.mutex);
    return announce_text(state->db.conn, drawn->runId, drawn->winners);
  }();
  if (!text.ok()) return {};
  app.emit("giveaway-updated", "null");
  return outcome(Kind::Reply, std::move(text).value());
}

}  // namespace quorvane
