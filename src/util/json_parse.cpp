// The position-aware JSON text parser behind json::parse. Error wording follows the usual Rust/serde family
// ("expected value", "EOF while parsing a string", "trailing characters", ...) so every reader of the program
// speaks one language.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "util/json_node.hpp"

namespace quorvane::json {

// Static because it runs while the base class is still being constructed, before message_ and pos_
// exist.
std::string Error::with_pos(const std::string& m, Pos p) {
  if (!p.valid()) return m;
  return m + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

namespace {

// A recursive-descent parser for one document, used once. Each parse function starts with the
// cursor on the first character of its construct and leaves it just past the last, which is what
// lets last_pos() give the end of a value. The first error throws, so no partial tree gets out.
class Parser {
 public:
  Parser(std::string_view text, bool keep_positions, ParseLimits limits = {})
      : s_(text), keep_(keep_positions), limits_(limits) {}

  // "1 2" parses the 1, skips the space and fails at column 3.
  Node parse_document() {
    Node root = parse_any(0);
    skip_ws();
    if (i_ < s_.size()) fail_at_next("trailing characters");
    return root;
  }

 private:
  // Position of the character at index `idx`, which must lie on the line being read (1-based line and column,
  // columns in bytes).
  Pos pos_of(std::size_t idx) const { return Pos{line_, static_cast<std::uint32_t>(idx - line_start_ + 1)}; }
  Pos last_pos() const { return i_ == 0 ? Pos{line_, 0} : pos_of(i_ - 1); }

  // Values read without positions fail without one as well.
  [[noreturn]] void fail_at_last(const char* msg) const { throw Error(msg, keep_ ? last_pos() : Pos{}); }
  // For a character that was looked at but not consumed. At the end of the input there is none, so
  // the last one is named.
  [[noreturn]] void fail_at_next(const char* msg) const {
    throw Error(msg, !keep_ ? Pos{} : i_ < s_.size() ? pos_of(i_) : last_pos());
  }

  // The one place where i_ moves, so that the line count stays in step with it. The caller must
  // have checked that a character is left. A lone '\r' does not start a new line.
  void advance() {
    if (s_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }

  void skip_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        advance();
      else
        break;
    }
  }

  // Must be called right after the value is consumed and before any white space is skipped, or the
  // end would point past the value.
  void mark(Node& n, Pos begin) const {
    if (!keep_) return;
    n.begin = begin;
    n.end = last_pos();
  }

  Node parse_any(int depth) {
    skip_ws();
    if (i_ >= s_.size()) fail_at_last("EOF while parsing a value");
    // Taken before the switch moves the cursor; a container can end on a later line than it began.
    Pos begin = keep_ ? pos_of(i_) : Pos{};
    // Counted on entry, so a container counts before its contents, and keys do not count. With a
    // limit of 3, "[1,2,3]" is refused at the 3, its fourth value.
    if (++values_ > limits_.max_values) fail_at_next("too many values");
    Node n;
    char c = s_[i_];
    switch (c) {
      case '{':
        // The outermost container has depth 0, so a limit of 128 allows 128 nested containers and
        // refuses the next one. Checking before the descent also bounds the call stack.
        if (depth >= limits_.max_depth) fail_at_next("recursion limit exceeded");
        parse_object(n, depth);
        break;
      case '[':
        if (depth >= limits_.max_depth) fail_at_next("recursion limit exceeded");
        parse_array(n, depth);
        break;
      case '"':
        n.kind = Kind::String;
        n.text = parse_string();
        break;
      case 't':
        expect_word("true");
        n.kind = Kind::Bool;
        n.boolean = true;
        break;
      case 'f':
        expect_word("false");
        n.kind = Kind::Bool;
        break;
      case 'n':
        expect_word("null");
        n.kind = Kind::Null;
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9'))
          parse_number(n);
        else
          fail_at_next("expected value");
    }
    mark(n, begin);
    return n;
  }

  // Matches the letters and does not look at what follows: "nulls" passes here, and its "s" is
  // refused by whoever reads on, at the top level as "trailing characters".
  void expect_word(std::string_view word) {
    for (char w : word) {
      if (i_ >= s_.size()) fail_at_last("EOF while parsing a value");
      if (s_[i_] != w) fail_at_next("expected ident");
      advance();
    }
  }

  void parse_object(Node& n, int depth) {
    n.kind = Kind::Object;
    advance();  // '{'
    skip_ws();
    if (i_ >= s_.size()) fail_at_last("EOF while parsing an object");
    // The empty object is settled here, so a '}' found at the start of a round in the loop below
    // can only follow a comma.
    if (s_[i_] == '}') {
      advance();
      return;
    }
    for (;;) {
      skip_ws();
      if (i_ >= s_.size()) fail_at_last("EOF while parsing an object");
      if (s_[i_] != '"') fail_at_next(s_[i_] == '}' ? "trailing comma" : "key must be a string");
      Member m;
      m.key = parse_string();
      // parse_string has just consumed the closing quote, so last_pos() is that quote. Errors
      // about a repeated key point there.
      if (keep_) m.key_end = last_pos();
      skip_ws();
      if (i_ >= s_.size()) fail_at_last("EOF while parsing an object");
      if (s_[i_] != ':') fail_at_next("expected `:`");
      advance();
      m.value = parse_any(depth + 1);
      // A repeated key is appended like any other; refusing it is left to the readers, which know
      // their fields.
      n.members.push_back(std::move(m));
      skip_ws();
      if (i_ >= s_.size()) fail_at_last("EOF while parsing an object");
      if (s_[i_] == ',') {
        advance();
        continue;
      }
      if (s_[i_] == '}') {
        advance();
        return;
      }
      fail_at_next("expected `,` or `}`");
    }
  }

  void parse_array(Node& n, int depth) {
    n.kind = Kind::Array;
    advance();  // '['
    skip_ws();
    if (i_ >= s_.size()) fail_at_last("EOF while parsing a list");
    if (s_[i_] == ']') {
      advance();
      return;
    }
    for (;;) {
      n.items.push_back(parse_any(depth + 1));
      skip_ws();
      if (i_ >= s_.size()) fail_at_last("EOF while parsing a list");
      if (s_[i_] == ',') {
        advance();
        skip_ws();
        // Without this look ahead, parse_any would meet the ']' and report "expected value". At
        // the end of the input the next round reports the missing value.
        if (i_ < s_.size() && s_[i_] == ']') fail_at_next("trailing comma");
        continue;
      }
      if (s_[i_] == ']') {
        advance();
        return;
      }
      fail_at_next("expected `,` or `]`");
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // First walks over the literal by the JSON grammar, then converts the whole slice. from_chars
  // alone would accept forms that JSON forbids, such as "01" or "1.".
  void parse_number(Node& n) {
    std::size_t start = i_;
    bool negative = false;
    if (s_[i_] == '-') {
      negative = true;
      advance();
    }
    if (i_ >= s_.size()) fail_at_last("EOF while parsing a value");
    if (s_[i_] == '0') {
      advance();
      // A leading zero must stand alone: "01" fails at the 1, while "0", "0.5" and "0e1" go on.
      if (i_ < s_.size() && is_digit(s_[i_])) fail_at_next("invalid number");
    } else if (is_digit(s_[i_])) {
      while (i_ < s_.size() && is_digit(s_[i_])) advance();
    } else {
      fail_at_next("invalid number");
    }
    bool integral = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      // A fraction or an exponent makes the number a Float even when its value is whole, so "5.0"
      // and "5e0" are refused by the integer readers.
      integral = false;
      advance();
      if (i_ >= s_.size()) fail_at_last("EOF while parsing a value");
      if (!is_digit(s_[i_])) fail_at_next("invalid number");
      while (i_ < s_.size() && is_digit(s_[i_])) advance();
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      advance();
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) advance();
      if (i_ >= s_.size()) fail_at_last("EOF while parsing a value");
      if (!is_digit(s_[i_])) fail_at_next("invalid number");
      while (i_ < s_.size() && is_digit(s_[i_])) advance();
    }
    std::string_view lit = s_.substr(start, i_ - start);
    if (integral) {
      // Integers that fit keep their exact value; larger ones become floating point, as JSON readers do.
      if (negative) {
        // Text below the smallest int64 fails the conversion and falls through to the
        // floating-point branch; the unsigned branch does the same above the uint64 maximum, from
        // 18446744073709551616 on.
        std::int64_t v = 0;
        auto r = std::from_chars(lit.data(), lit.data() + lit.size(), v);
        if (r.ec == std::errc{} && r.ptr == lit.data() + lit.size()) {
          // uint_value keeps its default of 0, so the readers of unsigned integers accept "-0".
          // NegInt is left for values below zero.
          n.kind = v == 0 ? Kind::PosInt : Kind::NegInt;  // "-0" is the integer 0
          n.int_value = v;
          return;
        }
      } else {
        std::uint64_t v = 0;
        auto r = std::from_chars(lit.data(), lit.data() + lit.size(), v);
        if (r.ec == std::errc{} && r.ptr == lit.data() + lit.size()) {
          n.kind = Kind::PosInt;
          n.uint_value = v;
          return;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(lit.data(), lit.data() + lit.size(), d);
    // from_chars reports overflow and underflow with the same code and leaves d untouched, so the
    // size has to be worked out from the literal.
    if (r.ec == std::errc::result_out_of_range) {
      // Too small becomes zero. Too large becomes infinity, which no reader takes: the reader that reads it
      // answers "number out of range", while one that skips the value (an unknown key) never looks.
      const double magnitude = decimal_exponent(lit) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
      d = negative ? -magnitude : magnitude;
    }
    n.kind = Kind::Float;
    n.float_value = d;
    n.text = std::string(lit);
  }

  // For a literal whose value is not zero: the power of ten of its first significant digit, so that the
  // value lies in [10^e, 10^(e+1)). It decides whether a value out of range is too large or too small; a long
  // mantissa or a far exponent cannot fool it ("1" and 310 zeros "e-1" is large, "0." and 400 zeros "1" is
  // small). Saturates far beyond the range of a double.
  static std::int64_t decimal_exponent(std::string_view lit) {
    // Capping at 2^40 after each digit keeps the next `exponent * 10` far inside 64 bits, however
    // many digits the exponent has.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    std::size_t i = lit.starts_with('-') ? 1 : 0;
    // Without an exponent this is the size of the literal, and the exponent loop below then starts
    // past the end and leaves 0.
    const std::size_t mantissa_end = std::min(lit.find_first_of("eE"), lit.size());
    // Without a decimal point, the end of the mantissa serves as the point.
    const std::size_t point = std::min(lit.find('.', i), mantissa_end);
    std::int64_t power = 0;
    for (; i < mantissa_end; ++i) {
      if (lit[i] == '.' || lit[i] == '0') continue;
      // In "123.4" the point is at 3 and the first significant digit at 0, giving 2. In "0.05"
      // they are at 1 and 3, giving -2. A minus sign shifts both indexes alike.
      power = i < point ? static_cast<std::int64_t>(point - i - 1) : -static_cast<std::int64_t>(i - point);
      break;
    }
    std::int64_t exponent = 0;
    bool exponent_negative = false;
    for (std::size_t k = mantissa_end + 1; k < lit.size(); ++k) {
      if (lit[k] == '-') exponent_negative = true;
      if (is_digit(lit[k])) exponent = std::min(kFar, exponent * 10 + (lit[k] - '0'));
    }
    return power + (exponent_negative ? -exponent : exponent);
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Takes exactly four digits of either case and leaves the cursor after them: "00e9" gives 233. A
  // wrong character is not consumed, so the error points at it.
  std::uint32_t read_hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) fail_at_last("EOF while parsing a string");
      int h = hex_value(s_[i_]);
      if (h < 0) fail_at_next("invalid escape");
      v = v * 16 + static_cast<std::uint32_t>(h);
      advance();
    }
    return v;
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Length of the valid UTF-8 sequence starting at i_, or 0 when it is not valid.
  std::size_t utf8_sequence_length() const {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
    unsigned char c = b(0);
    std::size_t len;
    std::uint32_t cp;
    // C0 and C1 could only start overlong forms of ASCII, and F5 and above would exceed 0x10FFFF,
    // so neither range is a valid first byte.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return 0;
    }
    // A sequence cut off by the end of the text is invalid; this must come before the loop, which
    // reads all its bytes.
    if (i_ + len > s_.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
      if ((b(k) & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Three- and four-byte forms can still be overlong, encode a surrogate or pass 0x10FFFF (F4 90
    // 80 80), which the first byte alone does not show. Two-byte forms were settled by the C2
    // lower bound.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return 0;
    return len;
  }

  // Returns the decoded text, copied out of the input, with the cursor after the closing quote.
  // Object keys come through here too, so an escaped key equals its plain spelling.
  std::string parse_string() {
    advance();  // opening quote
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) fail_at_last("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        advance();
        return out;
      }
      if (c < 0x20) {
        // Consumed first so that the error names this character. A raw newline has then already
        // moved the line count, so it is reported at column 0 of the next line.
        advance();
        fail_at_last("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c == '\\') {
        advance();
        if (i_ >= s_.size()) fail_at_last("EOF while parsing a string");
        char e = s_[i_];
        // Consumed before the switch: an unknown escape is reported at its letter, and read_hex4
        // starts on the first digit.
        advance();
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            std::uint32_t cp = read_hex4();
            // A low surrogate can only be the second half of a pair, so it is refused when it
            // comes first.
            if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at_last("lone leading surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u')
                fail_at_last("unexpected end of hex escape");
              advance();
              advance();
              std::uint32_t low = read_hex4();
              if (low < 0xDC00 || low > 0xDFFF) fail_at_last("lone leading surrogate in hex escape");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(out, cp);
            break;
          }
          default:
            fail_at_last("invalid escape");
        }
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        advance();
        continue;
      }
      std::size_t len = utf8_sequence_length();
      if (len == 0) {
        advance();
        fail_at_last("invalid unicode code point");
      }
      // The bytes are copied unchanged once checked, so the text stays valid UTF-8. Columns count
      // each of them.
      out.append(s_.substr(i_, len));
      for (std::size_t k = 0; k < len; ++k) advance();
    }
  }

  // A view: the text must stay alive while parsing. The nodes own their strings and do not need it
  // afterwards.
  std::string_view s_;
  bool keep_;
  ParseLimits limits_;
  // Counts over the whole document, not per container.
  std::size_t values_ = 0;
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  // Index of the first character of the current line; columns are measured from it.
  std::size_t line_start_ = 0;
};

}  // namespace

Node parse(std::string_view text) {
  return Parser(text, true).parse_document();
}

Node parse(std::string_view text, const ParseLimits& limits) {
  return Parser(text, true, limits).parse_document();
}

Node parse_value(std::string_view text) {
  // Dropping the positions leaves the default limits in force, so deep nesting is refused here as
  // well.
  return Parser(text, false).parse_document();
}

// Builds the same kinds that the parser would, so the readers need not know where a node came
// from. Positions stay invalid at every level.
Node from_nlohmann(const nlohmann::json& v) {
  Node n;
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      n.kind = Kind::Null;
      break;
    case nlohmann::json::value_t::boolean:
      n.kind = Kind::Bool;
      n.boolean = v.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer: {
      auto i = v.get<std::int64_t>();
      // nlohmann can hold a non-negative number as signed. It has to become PosInt, because
      // read_u64 and read_u16 refuse every NegInt.
      if (i >= 0) {
        n.kind = Kind::PosInt;
        n.uint_value = static_cast<std::uint64_t>(i);
      } else {
        n.kind = Kind::NegInt;
        n.int_value = i;
      }
      break;
    }
    case nlohmann::json::value_t::number_unsigned:
      n.kind = Kind::PosInt;
      n.uint_value = v.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      n.kind = Kind::Float;
      n.float_value = v.get<double>();
      // There is no source literal to keep, so the library's own spelling stands in for it.
      n.text = v.dump();
      break;
    case nlohmann::json::value_t::string:
      n.kind = Kind::String;
      n.text = v.get<std::string>();
      break;
    case nlohmann::json::value_t::binary:
      // Bytes have no JSON form of their own and become a list of integers from 0 to 255.
      n.kind = Kind::Array;
      for (auto b : v.get_binary()) {
        Node item;
        item.kind = Kind::PosInt;
        item.uint_value = b;
        n.items.push_back(std::move(item));
      }
      break;
    case nlohmann::json::value_t::array:
      n.kind = Kind::Array;
      n.items.reserve(v.size());
      for (const auto& item : v) n.items.push_back(from_nlohmann(item));
      break;
    case nlohmann::json::value_t::object:
      n.kind = Kind::Object;
      n.members.reserve(v.size());
      // The order is that of the library's iterator, which for its default object type is sorted
      // by key. The key position stays invalid.
      for (auto it = v.begin(); it != v.end(); ++it)
        n.members.push_back(Member{it.key(), {}, from_nlohmann(it.value())});
      break;
  }
  return n;
}

}  // namespace quorvane::json
