/*
 * Turns Twitch's JSON replies into plain structs, and one of those structs back into JSON. A text
 * is parsed into a node tree; the reader of a record then hands read_object a table of its keys,
 * each with a small lambda, and read_object runs the lambda of each known key it meets. Bad input
 * travels upward as an exception until from_text turns it into an error Result. No state is shared
 * between calls, as each reader fills a local record and returns it.
 */
#include "auth/twitch_records.hpp"

#include <functional>

#include "util/json_read.hpp"
#include "util/json_write.hpp"

namespace quorvane {

namespace {

// One key of a Twitch record: how its value is read, and whether the record needs it.
struct Key {
  std::string_view name;
  // Writes into the record under construction, which the lambda captures by reference, so a Key
  // must not outlive the reader call that built it.
  std::function<void(const json::Node&)> read;
  // False leaves the field at its default when the key is absent; a key that is present must still
  // pass its reader.
  bool required = true;
};

// Reads an object key by key: unknown keys are skipped, a known key twice fails, and the required keys that
// did not occur are reported in the record's own order.
void read_object(const json::Node& n, std::string_view record, const std::vector<Key>& keys) {
  if (!n.is_object()) json::invalid_type(n, json::detail::record_text(record));
  std::vector<bool> seen(keys.size(), false);
  for (const json::Member& m : n.members) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k].name != m.key) continue;
      // Tested before the value is read, so a repeated key fails even when both values are equal.
      if (seen[k]) json::detail::duplicate_field(m.key, m.key_end);
      seen[k] = true;
      keys[k].read(m.value);
      break;
    }
  }
  // Runs after all members, so a duplicate is reported ahead of a missing key:
  // {"login":"a","login":"b"} given to read_validate fails on the second login, not on the absent
  // user_id.
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (!seen[k] && keys[k].required) json::detail::missing_field(keys[k].name, n.end);
}

template <class R>
Result<R> from_text(std::string_view text, R (*read)(const json::Node&)) {
  // Parsing happens inside the lambda too, so malformed text and a wrong record shape both come
  // out as an error Result.
  return json::catch_read([&] { return read(json::parse(text)); });
}

}  // namespace

TokenResponse read_token_response(const json::Node& n) {
  TokenResponse r;
  read_object(n, "TokenResponse",
              {{"access_token", [&](const json::Node& v) { r.access_token = json::read_string(v); }},
               {"refresh_token",
                [&](const json::Node& v) { r.refresh_token = json::read_optional_string(v); }, false}});
  return r;
}

Validate read_validate(const json::Node& n) {
  Validate r;
  read_object(n, "Validate",
              {{"user_id", [&](const json::Node& v) { r.user_id = json::read_string(v); }},
               {"login", [&](const json::Node& v) { r.login = json::read_string(v); }},
               {"scopes", [&](const json::Node& v) { r.scopes = json::read_string_list(v); }, false}});
  return r;
}

DeviceStart read_device_start(const json::Node& n) {
  DeviceStart r;
  // Row order decides which missing key is named: an empty object is reported as lacking
  // device_code.
  read_object(
      n, "DeviceStart",
      {{"device_code", [&](const json::Node& v) { r.device_code = json::read_string(v); }},
       {"expires_in", [&](const json::Node& v) { r.expires_in = json::read_u64(v); }},
       {"interval", [&](const json::Node& v) { r.interval = json::read_u64(v); }},
       {"user_code", [&](const json::Node& v) { r.user_code = json::read_string(v); }},
       {"verification_uri", [&](const json::Node& v) { r.verification_uri = json::read_string(v); }}});
  return r;
}

HelixUser read_helix_user(const json::Node& n) {
  HelixUser r;
  read_object(n, "HelixUser",
              {{"id", [&](const json::Node& v) { r.id = json::read_string(v); }},
               {"login", [&](const json::Node& v) { r.login = json::read_string(v); }},
               {"display_name", [&](const json::Node& v) { r.display_name = json::read_string(v); }}});
  return r;
}

// An empty list is not refused here, so a caller must check before taking the first user.
UsersResponse read_users_response(const json::Node& n) {
  UsersResponse r;
  read_object(
      n, "UsersResponse",
      {{"data", [&](const json::Node& v) { r.data = json::read_list<HelixUser>(v, read_helix_user); }}});
  return r;
}

Result<TokenResponse> token_response_from_text(std::string_view text) {
  return from_text(text, read_token_response);
}

Result<TokenResponse> token_response_from_bytes(std::span<const std::byte> bytes) {
  // Views the bytes in place; the record owns its strings, so the buffer is needed only during the
  // call.
  return token_response_from_text(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<Validate> validate_from_text(std::string_view text) {
  return from_text(text, read_validate);
}

Result<DeviceStart> device_start_from_text(std::string_view text) {
  return from_text(text, read_device_start);
}

Result<UsersResponse> users_response_from_text(std::string_view text) {
  return from_text(text, read_users_response);
}

std::string helix_user_to_json(const HelixUser& user) {
  json::Value out = json::Value::object();
  out["id"] = user.id;
  out["login"] = user.login;
  // Twitch's display_name changes its spelling here, so read_helix_user cannot read this text
  // back.
  out["displayName"] = user.display_name;
  return json::write_compact(out);
}

}  // namespace quorvane
