// Every stored record read from JSON text (the database's columns, the backup document, the control API's
// chat body) fed any text. Besides never crashing:
//   - reading the text and reading the already-parsed value agree, errors included (apart from the position);
//   - a record that reads writes, in the object and in the array form, and reads back equal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/record_json.hpp"
#include "fuzz_support.hpp"

namespace {

namespace json = quorvane::json;
using quorvane::Result;
using quorvane::fuzz::require;
using quorvane::fuzz::require_text_value_agree;

// The array form: the object form's values in the same order.
std::string as_array_text(const json::Value& object) {
  json::Value array = json::Value::array();
  for (const auto& item : object.items()) array.push_back(item.value());
  return json::write_compact(array);
}

template <class R, class Write>
void check(std::string_view text, std::string_view what, Result<R> (*from_text)(std::string_view),
           R (*read)(const json::Node&), Write&& write) {
  const Result<R> by_text = from_text(text);
  const Result<R> by_value = json::catch_read([&] { return read(json::parse_value(text)); });
  require_text_value_agree(
      by_text, by_value, [](const R& a, const R& b) { return a == b; }, what);
  if (!by_text.ok()) return;

  const json::Value written = write(*by_text);
  const std::string object_text = json::write_compact(written);
  const Result<R> again = from_text(object_text);
  require(again.ok() && *again == *by_text, what,
          "the object form does not read back: " + object_text + (again.ok() ? "" : " / " + again.error()));
  const std::string array_text = as_array_text(written);
  const Result<R> again_array = from_text(array_text);
  require(again_array.ok() && *again_array == *by_text, what,
          "the array form does not read back: " + array_text +
              (again_array.ok() ? "" : " / " + again_array.error()));
}

template <class R>
json::Value write_record(const R& r) {
  return quorvane::to_value(r);
}

json::Value write_chat_body(const quorvane::ChatBody& body) {
  json::Value out = json::Value::object();
  out["message"] = body.message;
  return out;
}

std::vector<quorvane::GiveawayWinner> read_winners(const json::Node& n) {
  return json::read_list<quorvane::GiveawayWinner>(n, quorvane::read_giveaway_winner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const std::string_view text = fuzz::as_text(data, size);
  check(text, "ChatCommand", chat_command_from_text, read_chat_command, write_record<ChatCommand>);
  // Text that is not JSON fails every reader alike; the first one has checked that.
  try {
    (void)json::parse(text);
  } catch (const json::Error&) {
    return 0;
  }
  check(text, "ChatTimer", chat_timer_from_text, read_chat_timer, write_record<ChatTimer>);
  check(text, "Giveaway", giveaway_from_text, read_giveaway, write_record<Giveaway>);
  check(text, "GiveawayWinner", giveaway_winner_from_text, read_giveaway_winner,
        write_record<GiveawayWinner>);
  check(text, "Automation", automation_from_text, read_automation, write_record<Automation>);
  check(text, "CustomVariable", custom_variable_from_text, read_custom_variable,
        write_record<CustomVariable>);
  check(text, "MediaClip", media_clip_from_text, read_media_clip, write_record<MediaClip>);
  check(text, "AppSettings", app_settings_from_text, read_app_settings, write_record<AppSettings>);
  check(text, "ChatBody", chat_body_from_text, read_chat_body, write_chat_body);

  // The winners of a run: a list; its array of records has no second form to write.
  const auto winners = giveaway_winners_from_text(text);
  const auto winners_by_value = json::catch_read([&] { return read_winners(json::parse_value(text)); });
  fuzz::require_text_value_agree(
      winners, winners_by_value, [](const auto& a, const auto& b) { return a == b; }, "winners");
  if (winners.ok()) {
    const std::string written = to_json(*winners);
    const auto again = giveaway_winners_from_text(written);
    fuzz::require(again.ok() && *again == *winners, "winners", "the list does not read back: " + written);
  }
  return 0;
}
