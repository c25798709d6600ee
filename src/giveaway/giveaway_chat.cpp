// The giveaway chat hook: entries and the draw word of the open run.

#include "giveaway/giveaway_chat.hpp"

#include <mutex>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "db/record_cache.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

using Kind = GiveawayChatOutcome::Kind;
using Step = GiveawayChatStep::Kind;

// `lower` is the word itself or begins with the word and a space. An empty word never matches.
bool is_word(std::string_view lower, std::string_view word) {
  if (word.empty()) return false;
  if (lower == word) return true;
  return lower.size() > word.size() && lower.compare(0, word.size(), word) == 0 && lower[word.size()] == ' ';
}

// Whether `text` lower-cased could begin with `word` lower-cased, judged by their first bytes alone when
// both are ASCII (a non-ASCII letter may lower-case to an ASCII one, so anything else may). Most chat lines
// are no giveaway word, and this spares them the lower-casing.
bool may_begin_with(std::string_view text, std::string_view word) {
  if (text.empty() || word.empty()) return false;  // an empty word never matches; the hook gets no empty text
  const auto t = static_cast<unsigned char>(text.front()), w = static_cast<unsigned char>(word.front());
  if (t >= 0x80 || w >= 0x80) return true;
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
  return lower(t) == lower(w);
}

GiveawayChatOutcome outcome(Kind kind, std::string reply = {}) {
  return GiveawayChatOutcome{kind, std::move(reply)};
}

}  // namespace

GiveawayChatStep giveaway_chat_step(AppHandle& app, const ChatMessage& message) {
  return giveaway_chat_step(app, message, trim_unicode(message.text));
}

GiveawayChatStep giveaway_chat_step(AppHandle& app, const ChatMessage& message, std::string_view trimmed) {
  auto state = app.state();
  if (!state) return {};
  std::shared_ptr<const OpenRun> run;
  bool entry_may = false, draw_may = false;
  {
    std::lock_guard lock(state->db.mutex);
    auto kept = cached_open_run(state->db);
    // A failed read, no open run, or a run whose giveaway is gone: not a giveaway message.
    if (!kept.ok() || !**kept || !(**kept)->giveaway) return {};
    const OpenRun& open = ***kept;
    entry_may = may_begin_with(trimmed, open.giveaway->entryCommand);
    draw_may = may_begin_with(trimmed, open.giveaway->drawCommand);
    if (!entry_may && !draw_may) return {};
    run = std::shared_ptr<const OpenRun>(*kept, &open);
  }
  const Giveaway& gw = *run->giveaway;

  const std::string lower = to_lower_unicode(trimmed);
  if (entry_may && is_word(lower, to_lower_unicode(gw.entryCommand))) {
    if (gw.eligibility == "sub" && !message.is_subscriber && !message.is_moderator) return {Step::Handled, {}};
    if (message.is_moderator && gw.excludeMods && !message.is_broadcaster) return {Step::Handled, {}};
    if (message.is_broadcaster) return {Step::Handled, {}};
    return {Step::Enter, GiveawayEntry{std::move(run), message.user_id, message.login, message.display_name,
                                       rfc3339_utc(seam_now(state->services.engine))}};
  }
  if (!draw_may || !is_word(lower, to_lower_unicode(gw.drawCommand))) return {};
  if (!message.is_moderator && !message.is_broadcaster) return {Step::Handled, {}};
  return {Step::Draw, {}};
}

std::vector<EntryWritten> write_giveaway_entries(AppHandle& app, const std::vector<GiveawayEntry>& entries) {
  auto state = app.state();
  if (!state || entries.empty()) return std::vector<EntryWritten>(entries.size(), EntryWritten::No);
  std::vector<NewGiveawayEntry> rows;
  rows.reserve(entries.size());
  for (const GiveawayEntry& e : entries) rows.push_back({e.run->run.id, e.userId, e.login, e.enteredAt});
  std::lock_guard lock(state->db.mutex);
  auto written = add_giveaway_entries(state->db.conn, rows);
  if (!written.ok()) return std::vector<EntryWritten>(entries.size(), EntryWritten::No);
  return std::move(written).value();
}

GiveawayChatOutcome finish_giveaway_entry(AppHandle& app, const GiveawayEntry& entry, EntryWritten written) {
  if (written == EntryWritten::No) return {};
  app.emit("giveaway-updated", "null");
  if (written == EntryWritten::AlreadyIn) return outcome(Kind::Handled);
  const Giveaway& gw = *entry.run->giveaway;
  log_activity(app, "giveaway", gw.title, entry.displayName + " entered", "/giveaways", gw.id);
  if (gw.confirmEntry) return outcome(Kind::Reply, "@" + entry.displayName + " you're in! Good luck ✨");
  return outcome(Kind::Handled);
}

GiveawayChatOutcome draw_giveaway_from_chat(AppHandle& app) {
  auto state = app.state();
  if (!state) return {};
  const EngineSeams& seams = state->services.engine;
  Result<DrawnRun> drawn = [&] {
    std::lock_guard lock(state->db.mutex);
    return draw_winners(state->db.conn, seams);
  }();
  if (!drawn.ok()) return outcome(Kind::Reply, drawn.error());
  log_activity(app, "giveaway", drawn->giveaway.title, "Winner(s): " + joined_mentions(drawn->winners),
               "/giveaways", drawn->giveaway.id);
  Result<std::string> text = [&] {
    std::lock_guard lock(state->db.mutex);
    return announce_text(state->db.conn, drawn->runId, drawn->winners);
  }();
  if (!text.ok()) return {};
  app.emit("giveaway-updated", "null");
  return outcome(Kind::Reply, std::move(text).value());
}

GiveawayChatOutcome handle_giveaway_chat(AppHandle& app, const ChatMessage& message) {
  GiveawayChatStep step = giveaway_chat_step(app, message);
  switch (step.kind) {
    case Step::NotGiveaway:
      return {};
    case Step::Handled:
      return outcome(Kind::Handled);
    case Step::Draw:
      return draw_giveaway_from_chat(app);
    case Step::Enter:
      break;
  }
  // Written under its own hold of the lock, which checks again that the run is open: an entry cannot land
  // on a run that a draw closed in between.
  const std::vector<GiveawayEntry> one{std::move(step.entry)};
  return finish_giveaway_entry(app, one.front(), write_giveaway_entries(app, one).front());
}

}  // namespace quorvane
