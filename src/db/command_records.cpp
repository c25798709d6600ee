// JSON forms of the chat command, timer and giveaway records and of the giveaway state the UI shows.

#include "db/record_json_impl.hpp"

namespace quorvane {

using json::Absent;

namespace {

// One table drives both directions for ChatCommand, the readers defined with it below and
// to_value, so a key renamed here changes what is accepted and what is written together. The order
// counts too, because records also have an array form: mediaId has to stay last for an array of
// the eight older fields to line up.
const json::RecordDef<ChatCommand>& chat_command_def() {
  // C++ runs this initialisation once, on the first call, even when several threads arrive
  // together; later calls return the same table.
  static const json::RecordDef<ChatCommand> def{
      "ChatCommand",
      {{"id", &ChatCommand::id},
       {"name", &ChatCommand::name},
       {"aliases", &ChatCommand::aliases},
       {"response", &ChatCommand::response},
       {"enabled", &ChatCommand::enabled},
       {"permission", &ChatCommand::permission},
       {"globalCooldown", &ChatCommand::globalCooldown},
       {"userCooldown", &ChatCommand::userCooldown},
       // Commands saved before clips existed have eight fields; the clip may be left off the array form.
       {"mediaId", &ChatCommand::mediaId, Absent::NoneOrShort}}};
  return def;
}

// No entry here names an Absent mode. A field added later needs one, as mediaId has, if timers
// stored without it must still be readable.
const json::RecordDef<ChatTimer>& chat_timer_def() {
  static const json::RecordDef<ChatTimer> def{"ChatTimer",
                                              {{"id", &ChatTimer::id},
                                               {"name", &ChatTimer::name},
                                               {"message", &ChatTimer::message},
                                               {"intervalMins", &ChatTimer::intervalMins},
                                               {"minChatLines", &ChatTimer::minChatLines},
                                               {"enabled", &ChatTimer::enabled},
                                               {"liveOnly", &ChatTimer::liveOnly}}};
  return def;
}

// durationMins is the one field with an Absent mode, matching the giveaways table, where
// duration_mins may be NULL.
const json::RecordDef<Giveaway>& giveaway_def() {
  static const json::RecordDef<Giveaway> def{"Giveaway",
                                             {{"id", &Giveaway::id},
                                              {"title", &Giveaway::title},
                                              {"prize", &Giveaway::prize},
                                              {"entryCommand", &Giveaway::entryCommand},
                                              {"drawCommand", &Giveaway::drawCommand},
                                              {"durationMins", &Giveaway::durationMins, Absent::None},
                                              {"winnerCount", &Giveaway::winnerCount},
                                              {"eligibility", &Giveaway::eligibility},
                                              {"excludeMods", &Giveaway::excludeMods},
                                              {"confirmEntry", &Giveaway::confirmEntry},
                                              {"announceTemplate", &Giveaway::announceTemplate},
                                              {"enabled", &Giveaway::enabled}}};
  return def;
}

const json::RecordDef<GiveawayWinner>& giveaway_winner_def() {
  static const json::RecordDef<GiveawayWinner> def{
      "GiveawayWinner", {{"userId", &GiveawayWinner::userId}, {"login", &GiveawayWinner::login}}};
  return def;
}

// Turns a missing text into an explicit null, so the key stays in the object whether or not there
// is a value.
json::Value optional_text(const std::optional<std::string>& v) {
  return v ? json::Value(*v) : json::Value(nullptr);
}

}  // namespace

// These lines stand outside the unnamed namespace, so the readers can be linked from other files
// while the tables stay private to this one.
QUORVANE_DEFINE_RECORD_READERS(ChatCommand, chat_command, chat_command_def)
QUORVANE_DEFINE_RECORD_READERS(ChatTimer, chat_timer, chat_timer_def)
QUORVANE_DEFINE_RECORD_READERS(Giveaway, giveaway, giveaway_def)
QUORVANE_DEFINE_RECORD_READERS(GiveawayWinner, giveaway_winner, giveaway_winner_def)

Result<std::vector<GiveawayWinner>> giveaway_winners_from_text(std::string_view text) {
  // Parsing and reading both run inside the lambda, so a failure of either reaches catch_read and
  // comes back in the Result. The text "[]", the default of the winners_json column, gives an
  // empty list.
  return json::catch_read(
      [&] { return json::read_list<GiveawayWinner>(json::parse(text), read_giveaway_winner); });
}

json::Value to_value(const ChatCommand& r) {
  return detail::fields_to_value(r, chat_command_def());
}
json::Value to_value(const ChatTimer& r) {
  return detail::fields_to_value(r, chat_timer_def());
}
json::Value to_value(const Giveaway& r) {
  return detail::fields_to_value(r, giveaway_def());
}
json::Value to_value(const GiveawayWinner& r) {
  return detail::fields_to_value(r, giveaway_winner_def());
}

// Assembled by hand, since this type has no field table here and gets no reader: a new member must
// be added below to be written at all. The giveaway nests as a whole object through its own
// overload, and a run without an end time gives "endsAt": null.
json::Value to_value(const ActiveGiveaway& r) {
  json::Value out = json::Value::object();
  out["giveaway"] = to_value(r.giveaway);
  out["runId"] = r.runId;
  out["status"] = r.status;
  out["startedAt"] = r.startedAt;
  out["endsAt"] = optional_text(r.endsAt);
  out["entryCount"] = r.entryCount;
  out["winners"] = to_value(r.winners);
  return out;
}

// Flat, unlike the active form above: the giveaway appears only as its id, title and prize, and
// there is no status.
json::Value to_value(const GiveawayHistoryRow& r) {
  json::Value out = json::Value::object();
  out["runId"] = r.runId;
  out["giveawayId"] = r.giveawayId;
  out["title"] = r.title;
  out["prize"] = r.prize;
  out["startedAt"] = r.startedAt;
  out["endsAt"] = optional_text(r.endsAt);
  out["entryCount"] = r.entryCount;
  out["winners"] = to_value(r.winners);
  return out;
}

}  // namespace quorvane
