// The strict JSON reader fed any text. Besides never crashing:
//   - reading with positions (json::parse) and without (json::parse_value) agree, errors included;
//   - every position points into the text at the character it names (a value's first and last character,
//     a key's closing quote, an error's character);
//   - with tight limits the reader gives the same document or a limit error;
//   - what it accepts nlohmann's reader accepts as the same document (a number too large for a double
//     aside, which nlohmann refuses), and what nlohmann accepts it accepts unless nested too deep;
//   - a document without repeated keys writes (compact and pretty) and reads back as the same document.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "util/json_node.hpp"
#include "util/json_read.hpp"
#include "util/json_write.hpp"

namespace {

using quorvane::fuzz::finding;
using quorvane::fuzz::has_repeated_key;
using quorvane::fuzz::require;
using quorvane::fuzz::same_tree;
namespace json = quorvane::json;

struct Outcome {
  bool ok = false;
  json::Node node;
  std::string error;  // what()
  std::string message;
  json::Pos pos;
};

template <class F>
Outcome attempt(F&& f) {
  Outcome o;
  try {
    o.node = f();
    o.ok = true;
  } catch (const json::Error& e) {
    o.error = e.what();
    o.message = e.message();
    o.pos = e.pos();
  }
  return o;
}

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts_.push_back(i + 1);
  }

  std::size_t count() const { return starts_.size(); }

  // The byte a position names, or nothing when it names none.
  std::optional<std::size_t> offset(json::Pos p) const {
    if (p.line == 0 || p.line > starts_.size() || p.column == 0) return std::nullopt;
    const std::size_t at = starts_[p.line - 1] + p.column - 1;
    const std::size_t line_end = p.line < starts_.size() ? starts_[p.line] : text_.size();
    if (at >= line_end) return std::nullopt;
    return at;
  }

  char at(json::Pos p, std::string_view what) const {
    auto o = offset(p);
    if (!o)
      finding(what, "position line " + std::to_string(p.line) + " column " + std::to_string(p.column) +
                        " is outside the text");
    return text_[*o];
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

void check_positions(const json::Node& n, const Lines& lines) {
  require(n.begin.valid() && n.end.valid(), "a value read from text has no position");
  const char first = lines.at(n.begin, "value start");
  const char last = lines.at(n.end, "value end");
  bool ok = false;
  switch (n.kind) {
    case json::Kind::Null:
      ok = first == 'n' && last == 'l';
      break;
    case json::Kind::Bool:
      ok = (n.boolean ? first == 't' : first == 'f') && last == 'e';
      break;
    case json::Kind::PosInt:
    case json::Kind::NegInt:
    case json::Kind::Float:
      ok = (first == '-' || is_digit(first)) && is_digit(last);
      break;
    case json::Kind::String:
      ok = first == '"' && last == '"';
      break;
    case json::Kind::Array:
      ok = first == '[' && last == ']';
      break;
    case json::Kind::Object:
      ok = first == '{' && last == '}';
      break;
  }
  require(ok, "a value's position does not name its first and last character");
  for (const auto& item : n.items) check_positions(item, lines);
  for (const auto& m : n.members) {
    require(lines.at(m.key_end, "key end") == '"', "a key's position is not its closing quote");
    check_positions(m.value, lines);
  }
  (void)json::describe(n);
}

// nlohmann keeps the last of repeated keys; so does every reader of ours that looks a key up.
bool matches(const json::Node& n, const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (n.kind) {
    case json::Kind::Null:
      return v.is_null();
    case json::Kind::Bool:
      return v.is_boolean() && v.get<bool>() == n.boolean;
    case json::Kind::PosInt:
      if (v.type() == T::number_unsigned) return v.get<std::uint64_t>() == n.uint_value;
      return v.type() == T::number_integer && v.get<std::int64_t>() >= 0 &&
             static_cast<std::uint64_t>(v.get<std::int64_t>()) == n.uint_value;
    case json::Kind::NegInt:
      return v.type() == T::number_integer && v.get<std::int64_t>() == n.int_value;
    case json::Kind::Float:
      return v.type() == T::number_float && v.get<double>() == n.float_value &&
             std::signbit(v.get<double>()) == std::signbit(n.float_value);
    case json::Kind::String:
      return v.is_string() && v.get_ref<const std::string&>() == n.text;
    case json::Kind::Array:
      if (!v.is_array() || v.size() != n.items.size()) return false;
      for (std::size_t i = 0; i < n.items.size(); ++i)
        if (!matches(n.items[i], v[i])) return false;
      return true;
    case json::Kind::Object: {
      if (!v.is_object()) return false;
      std::map<std::string_view, const json::Node*> last;
      for (const auto& m : n.members) last[m.key] = &m.value;
      if (last.size() != v.size()) return false;
      for (const auto& [key, value] : last) {
        auto it = v.find(std::string(key));
        if (it == v.end() || !matches(*value, *it)) return false;
      }
      return true;
    }
  }
  return false;
}

bool has_infinity(const json::Node& n) {
  if (n.kind == json::Kind::Float && std::isinf(n.float_value)) return true;
  for (const auto& item : n.items)
    if (has_infinity(item)) return true;
  for (const auto& m : n.members)
    if (has_infinity(m.value)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = quorvane::fuzz::as_text(data, size);
  const Lines lines(text);

  const Outcome with_pos = attempt([&] { return json::parse(text); });
  const Outcome without_pos = attempt([&] { return json::parse_value(text); });
  require(with_pos.ok == without_pos.ok, "parse and parse_value disagree");
  if (with_pos.ok) {
    require(same_tree(with_pos.node, without_pos.node), "parse and parse_value give different documents");
    require(!without_pos.node.from_text(), "parse_value kept positions");
    check_positions(with_pos.node, lines);
  } else {
    require(with_pos.message == without_pos.message, "parse and parse_value fail differently",
            with_pos.error + " / " + without_pos.error);
    require(!without_pos.pos.valid() && without_pos.error == without_pos.message,
            "parse_value's error has a position");
    require(with_pos.pos.valid(), "parse's error has no position", with_pos.error);
    // Column 0 is "before the first character of the line": the start of empty text, or just after a line
    // break that was read.
    if (with_pos.pos.column == 0)
      require(with_pos.pos.line == 1 ? text.empty() : lines.count() >= with_pos.pos.line,
              "an error before the first character of a line that does not exist", with_pos.error);
    else
      (void)lines.at(with_pos.pos, "error position");
  }

  const Outcome limited = attempt([&] { return json::parse(text, json::ParseLimits{3, 16}); });
  if (limited.ok) {
    require(with_pos.ok && same_tree(limited.node, with_pos.node), "a limited parse reads another document");
  } else if (limited.message != "recursion limit exceeded" && limited.message != "too many values") {
    require(!with_pos.ok && limited.error == with_pos.error, "a limited parse fails differently",
            limited.error + " / " + with_pos.error);
  }

  const nlohmann::json theirs = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (with_pos.ok) {
    if (has_infinity(with_pos.node)) return 0;
    require(!theirs.is_discarded(), "a document nlohmann refuses was accepted");
    require(matches(with_pos.node, theirs), "nlohmann reads another document", theirs.dump());
  } else if (!theirs.is_discarded() && with_pos.message != "recursion limit exceeded" &&
             text.find('\0') == std::string_view::npos) {  // nlohmann takes a NUL byte for the end of text
    finding("a document nlohmann accepts was refused", with_pos.error);
  }
  if (!with_pos.ok || has_repeated_key(with_pos.node)) return 0;

  const json::Value value = json::node_to_value(with_pos.node);
  const std::string compact = json::write_compact(value);
  const Outcome again = attempt([&] { return json::parse(compact); });
  require(again.ok && same_tree(again.node, with_pos.node), "the compact form reads back differently",
          compact + " / " + again.error);
  require(json::write_compact(json::node_to_value(again.node)) == compact, "writing is not stable", compact);
  const int depth = size > 0 ? data[0] % 4 : 0;
  const std::string pretty = json::write_pretty(value, depth);
  const Outcome pretty_again = attempt([&] { return json::parse(pretty); });
  require(pretty_again.ok && same_tree(pretty_again.node, with_pos.node),
          "the pretty form reads back differently", pretty + " / " + pretty_again.error);
  return 0;
}
