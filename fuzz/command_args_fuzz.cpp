// A command's arguments as the dispatcher reads them: JSON text that must be an object, then every key read
// with every argument type and every record reader a command uses. Besides never crashing:
//   - the arguments read the same (values and error texts) whether our reader or nlohmann's parsed the text;
//   - a record read from the arguments, sent again as the page sends it, reads back equal.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"
#include "app/command_call.hpp"
#include "db/record_json.hpp"
#include "fuzz_support.hpp"

namespace {

namespace json = quorvane::json;
using namespace quorvane;

// Argument reading never touches the application; a call that did would be a finding.
class NoApp final : public AppHandle {
 public:
  void emit(std::string_view, std::string) override { fuzz::finding("an argument read emitted an event"); }
  void show_main_window() override {}
  void hide_main_window() override {}
  void exit(int) override { fuzz::finding("an argument read ended the program"); }
  Runtime& runtime() override { fuzz::finding("an argument read asked for the runtime"); }
  std::shared_ptr<AppState> state() const override { return nullptr; }
};

template <class F>
std::string outcome(F&& read) {
  try {
    return "ok " + read();
  } catch (const CallError& e) {
    return std::string("error ") + e.what();
  }
}

std::string show(const std::string& s) {
  return '"' + s + '"';
}
std::string show(bool b) {
  return b ? "true" : "false";
}
std::string show(const std::optional<std::int64_t>& v) {
  return v ? std::to_string(*v) : "none";
}
std::string show(const std::optional<std::string>& v) {
  return v ? show(*v) : "none";
}
std::string show(const std::vector<std::string>& v) {
  std::string out = "[";
  for (const auto& s : v) out += show(s) + ",";
  return out + "]";
}

// Reads the record under `key`; when it reads, sends it back as {"key": record} and reads it again.
template <class R>
std::string read_record(const CommandCall& call, const std::string& key, R (*read)(const json::Node&)) {
  const R record = call.record(key, read);
  json::Value args = json::Value::object();
  args[key] = to_value(record);
  const std::string sent = json::write_compact(args);
  NoApp app;
  const CommandCall again("fuzz", json::parse_value(sent), app);
  fuzz::require(again.record(key, read) == record, "a record argument does not read back", sent);
  return to_json(record);
}

// Everything the commands read, for every key present and one that is not.
std::string transcript(const json::Node& args) {
  NoApp app;
  const CommandCall call("fuzz", args, app);
  std::set<std::string> keys{"absent"};
  for (const auto& m : args.members) keys.insert(m.key);
  std::string out;
  for (const std::string& key : keys) {
    out += key + ":\n";
    out += outcome([&] { return show(call.text(key)); }) + "\n";
    out += outcome([&] { return show(call.boolean(key)); }) + "\n";
    out += outcome([&] { return show(call.optional_int(key)); }) + "\n";
    out += outcome([&] { return show(call.optional_text(key)); }) + "\n";
    out += outcome([&] { return show(call.text_list(key)); }) + "\n";
    out += outcome([&] { return read_record(call, key, read_chat_command); }) + "\n";
    out += outcome([&] { return read_record(call, key, read_chat_timer); }) + "\n";
    out += outcome([&] { return read_record(call, key, read_giveaway); }) + "\n";
    out += outcome([&] { return read_record(call, key, read_automation); }) + "\n";
    out += outcome([&] { return read_record(call, key, read_custom_variable); }) + "\n";
    out += outcome([&] { return read_record(call, key, read_media_clip); }) + "\n";
    out += outcome([&] { return read_record(call, key, read_app_settings); }) + "\n";
  }
  return out;
}

// nlohmann's document as ours, members in document order.
json::Node node_of(const nlohmann::ordered_json& v) {
  json::Node n;
  using T = nlohmann::ordered_json::value_t;
  switch (v.type()) {
    case T::boolean:
      n.kind = json::Kind::Bool;
      n.boolean = v.get<bool>();
      break;
    case T::number_unsigned:
      n.kind = json::Kind::PosInt;
      n.uint_value = v.get<std::uint64_t>();
      break;
    case T::number_integer: {
      const auto i = v.get<std::int64_t>();
      if (i < 0) {
        n.kind = json::Kind::NegInt;
        n.int_value = i;
      } else {
        n.kind = json::Kind::PosInt;
        n.uint_value = static_cast<std::uint64_t>(i);
      }
      break;
    }
    case T::number_float:
      n.kind = json::Kind::Float;
      n.float_value = v.get<double>();
      n.text = v.dump();
      break;
    case T::string:
      n.kind = json::Kind::String;
      n.text = v.get<std::string>();
      break;
    case T::array:
      n.kind = json::Kind::Array;
      for (const auto& item : v) n.items.push_back(node_of(item));
      break;
    case T::object:
      n.kind = json::Kind::Object;
      for (auto it = v.begin(); it != v.end(); ++it) n.members.push_back({it.key(), {}, node_of(it.value())});
      break;
    default:
      break;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  json::Node ours;
  try {
    ours = json::parse_value(text);
  } catch (const json::Error&) {
    return 0;
  }
  if (!ours.is_object()) return 0;
  const std::string mine = transcript(ours);

  // nlohmann refuses numbers beyond a double, and folds repeated keys into one where our record readers
  // refuse them: only documents without either are compared.
  if (fuzz::has_repeated_key(ours)) return 0;
  const auto theirs = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (theirs.is_discarded()) return 0;
  const std::string other = transcript(node_of(theirs));
  fuzz::require(mine == other, "arguments read differently after nlohmann's parse", mine + "----\n" + other);
  return 0;
}
