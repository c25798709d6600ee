#pragma once
// Shared by the record JSON translation units only.

#include "db/record_json.hpp"

namespace quorvane::detail {

// Writes every field of a record in declaration order; an optional without a value is written as null.
template <class R>
json::Value fields_to_value(const R& r, const json::RecordDef<R>& def) {
  json::Value out = json::Value::object();
  for (const auto& f : def.fields) {
    std::visit(
        [&](auto ptr) {
          const auto& v = r.*ptr;
          using T = std::remove_cvref_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                        std::is_same_v<T, std::optional<std::int64_t>>)
            out[std::string(f.key)] = v ? json::Value(*v) : json::Value(nullptr);
          else
            out[std::string(f.key)] = v;
        },
        f.member);
  }
  return out;
}

}  // namespace quorvane::detail

// Defines the four readers of one record from its RecordDef `def_fn()`.
#define QUORVANE_DEFINE_RECORD_READERS(Record, snake, def_fn)                    \
  Record read_##snake(const json::Node& n) {                                     \
    return json::read_record(n, def_fn());                                       \
  }                                                                              \
  Result<Record> snake##_from_map(const json::Node& n) {                         \
    return json::catch_read([&] { return json::read_record_map(n, def_fn()); }); \
  }                                                                              \
  Result<Record> snake##_from_seq(const json::Node& n) {                         \
    return json::catch_read([&] { return json::read_record_seq(n, def_fn()); }); \
  }                                                                              \
  Result<Record> snake##_from_value(const json::Node& n) {                       \
    return json::catch_read([&] { return read_##snake(n); });                    \
  }                                                                              \
  Result<Record> snake##_from_text(std::string_view text) {                      \
    return json::catch_read([&] { return read_##snake(json::parse(text)); });    \
  }
