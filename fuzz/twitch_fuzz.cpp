// Twitch's OAuth and Helix replies (token, validate, device start, users) fed any text. Besides never
// crashing:
//   - reading the text and reading the already-parsed value agree, errors included (apart from the position);
//   - the token reply reads the same from its bytes as from its text;
//   - a reply that reads, written back with Twitch's keys, reads back equal.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "auth/twitch_records.hpp"
#include "fuzz_support.hpp"
#include "util/json_read.hpp"
#include "util/json_write.hpp"

namespace {

namespace json = quorvane::json;
using namespace quorvane;

bool same(const TokenResponse& a, const TokenResponse& b) {
  return a.access_token == b.access_token && a.refresh_token == b.refresh_token;
}
bool same(const Validate& a, const Validate& b) {
  return a.user_id == b.user_id && a.login == b.login && a.scopes == b.scopes;
}
bool same(const DeviceStart& a, const DeviceStart& b) {
  return a.device_code == b.device_code && a.expires_in == b.expires_in && a.interval == b.interval &&
         a.user_code == b.user_code && a.verification_uri == b.verification_uri;
}
bool same(const UsersResponse& a, const UsersResponse& b) {
  if (a.data.size() != b.data.size()) return false;
  for (std::size_t i = 0; i < a.data.size(); ++i)
    if (a.data[i].id != b.data[i].id || a.data[i].login != b.data[i].login ||
        a.data[i].display_name != b.data[i].display_name)
      return false;
  return true;
}

json::Value write(const TokenResponse& r) {
  json::Value out{{"access_token", r.access_token}};
  // An absent refresh token and a null one read the same; write both ways over the runs.
  if (r.refresh_token)
    out["refresh_token"] = *r.refresh_token;
  else if (r.access_token.size() % 2 == 0)
    out["refresh_token"] = nullptr;
  return out;
}
json::Value write(const Validate& r) {
  return {{"user_id", r.user_id}, {"login", r.login}, {"scopes", r.scopes}};
}
json::Value write(const DeviceStart& r) {
  return {{"device_code", r.device_code},
          {"expires_in", r.expires_in},
          {"interval", r.interval},
          {"user_code", r.user_code},
          {"verification_uri", r.verification_uri}};
}
json::Value write(const UsersResponse& r) {
  json::Value data = json::Value::array();
  for (const auto& u : r.data)
    data.push_back({{"id", u.id}, {"login", u.login}, {"display_name", u.display_name}});
  return {{"data", data}};
}

template <class R>
void check(std::string_view text, std::string_view what, Result<R> (*from_text)(std::string_view),
           R (*read)(const json::Node&)) {
  const Result<R> by_text = from_text(text);
  const Result<R> by_value = json::catch_read([&] { return read(json::parse_value(text)); });
  fuzz::require_text_value_agree(
      by_text, by_value, [](const R& a, const R& b) { return same(a, b); }, what);
  if (!by_text.ok()) return;
  const std::string written = json::write_compact(write(*by_text));
  const Result<R> again = from_text(written);
  fuzz::require(again.ok() && same(*again, *by_text), what,
                "the reply does not read back: " + written + (again.ok() ? "" : " / " + again.error()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  check(text, "TokenResponse", token_response_from_text, read_token_response);
  const auto from_text = token_response_from_text(text);
  const auto from_bytes = token_response_from_bytes(std::as_bytes(std::span(data, size)));
  fuzz::require(
      from_text.ok() == from_bytes.ok() &&
          (from_text.ok() ? same(*from_text, *from_bytes) : from_text.error() == from_bytes.error()),
      "the token reply reads differently from its bytes");
  // Text that is not JSON fails every reader alike; the first one has checked that.
  try {
    (void)json::parse(text);
  } catch (const json::Error&) {
    return 0;
  }
  check(text, "Validate", validate_from_text, read_validate);
  check(text, "DeviceStart", device_start_from_text, read_device_start);
  check(text, "UsersResponse", users_response_from_text, read_users_response);
  return 0;
}
