/*
 * Pins down which JSON bodies the Twitch record readers accept, the exact error text for the
 * others, and the JSON written for a user. Bodies go straight into the readers, with no server or
 * fixture. A table covers acceptance and errors, where outcome drops the value that was read; a
 * second test then looks at the values themselves. Reported columns count from 1, so changing a
 * body in the table usually moves the column in its expected text.
 */
#include "auth/twitch_records.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quorvane {
namespace {

// Reads `body` with one of the text readers and answers "ok" or the error text.
template <class R>
std::string outcome(Result<R> (*read)(std::string_view), std::string_view body) {
  // R is deduced from the reader passed in, so one helper serves all four record types.
  auto r = read(body);
  return r.ok() ? "ok" : r.error();
}

TEST(TwitchRecords, ReadOrFailEachReply) {
  using Reader = std::function<std::string(std::string_view)>;
  // The readers return different types. Wrapping them as functions from text to text lets one
  // table hold them all.
  const Reader token = [](std::string_view b) { return outcome(token_response_from_text, b); };
  const Reader validate = [](std::string_view b) { return outcome(validate_from_text, b); };
  const Reader device = [](std::string_view b) { return outcome(device_start_from_text, b); };
  const Reader users = [](std::string_view b) { return outcome(users_response_from_text, b); };
  // The object is left open after 76 characters for a row to add its interval. The value then
  // starts at column 88, so 5.0 is reported at 90 and -1 at 89, the value's last character.
  const std::string device_head =
      R"({"device_code":"d","expires_in":1800,"user_code":"U","verification_uri":"v",)";
  struct Case {
    const char* name;
    Reader read;
    std::string body;
    std::string expected;
  };
  // The first row's number is 10^310 times 10^-1, or 10^309, above the largest double; it passes
  // because values under unknown keys are not converted. The same kind of number under
  // access_token is an error. A missing field is reported at the closing brace, a duplicate at the
  // end of the second key: column 34 in its row, before the second value is read. With expires_in
  // and user_code both missing, expires_in is named. Keys match by exact case.
  const Case cases[] = {
      {"token, an out-of-range number under an unknown key is skipped", token,
       R"({"access_token":"a","expires_in":1)" + std::string(310, '0') + R"(e-1,"x":0.)" +
           std::string(400, '0') + "1}",
       "ok"},
      {"token, an out-of-range number where a text is read", token, R"({"access_token":-1e999})",
       "number out of range at line 1 column 22"},
      {"token, only the access token", token, R"({"access_token":"a"})", "ok"},
      {"token, Twitch's extra keys skipped", token,
       R"({"access_token":"a","expires_in":3600,"refresh_token":"r","scope":["x"],"token_type":"bearer"})",
       "ok"},
      {"token, only the refresh token", token, R"({"refresh_token":"r"})",
       "missing field `access_token` at line 1 column 21"},
      {"token, access token twice", token, R"({"access_token":"a","access_token":"a"})",
       "duplicate field `access_token` at line 1 column 34"},
      {"token, key in another case", token, R"({"Access_token":"a"})",
       "missing field `access_token` at line 1 column 20"},
      {"token, refresh token a number", token, R"({"access_token":"a","refresh_token":5})",
       "invalid type: integer `5`, expected a string at line 1 column 37"},
      {"token, not an object", token, R"("abc")",
       "invalid type: string \"abc\", expected struct TokenResponse at line 1 column 5"},
      {"token, null", token, "null", "invalid type: null, expected struct TokenResponse at line 1 column 4"},
      {"token, trailing characters", token, "{\"access_token\":\"a\"} x",
       "trailing characters at line 1 column 22"},
      {"token, white space around", token, " \t\r\n{\"access_token\":\"a\"}\n ", "ok"},
      {"validate, no scopes", validate, R"({"client_id":"c","login":"l","user_id":"1","expires_in":5})",
       "ok"},
      {"validate, scopes null", validate, R"({"login":"l","user_id":"1","scopes":null})",
       "invalid type: null, expected a sequence at line 1 column 40"},
      {"validate, no login", validate, R"({"user_id":"1"})", "missing field `login` at line 1 column 15"},
      {"device, interval 0", device, device_head + R"("interval":0})", "ok"},
      {"device, interval 5.0", device, device_head + R"("interval":5.0})",
       "invalid type: floating point `5.0`, expected u64 at line 1 column 90"},
      {"device, interval -1", device, device_head + R"("interval":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 89"},
      {"device, interval \"5\"", device, device_head + R"("interval":"5"})",
       "invalid type: string \"5\", expected u64 at line 1 column 90"},
      {"device, no verification_uri", device,
       R"({"device_code":"d","expires_in":1,"interval":5,"user_code":"U"})",
       "missing field `verification_uri` at line 1 column 63"},
      {"device, expires_in and user_code missing", device,
       R"({"device_code":"d","interval":5,"verification_uri":"v"})",
       "missing field `expires_in` at line 1 column 55"},
      {"users, empty data", users, R"({"data":[]})", "ok"},
      {"users, empty object", users, "{}", "missing field `data` at line 1 column 2"},
      {"users, display_name null", users,
       R"({"data":[{"id":"1","login":"a","display_name":"A"},{"id":"2","login":"b","display_name":null}]})",
       "invalid type: null, expected a string at line 1 column 92"},
      {"users, data null", users, R"({"data":null})",
       "invalid type: null, expected a sequence at line 1 column 12"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.body), c.expected) << c.name;
}

TEST(TwitchRecords, KeepTheValuesRead) {
  auto token = token_response_from_text(R"({"access_token":"a\u00e9","refresh_token":null})");
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(token->access_token, "a\xC3\xA9");
  EXPECT_EQ(token->refresh_token, std::nullopt);

  const char bytes[] = R"({"refresh_token":"r","access_token":"a"})";
  // The 1 taken off drops the literal's terminating zero, which would otherwise be part of the
  // body behind the closing brace.
  auto from_bytes = token_response_from_bytes(std::as_bytes(std::span(bytes, sizeof bytes - 1)));
  ASSERT_TRUE(from_bytes.ok()) << from_bytes.error();
  EXPECT_EQ(from_bytes->refresh_token, "r");

  auto validated =
      validate_from_text(R"({"user_id":"7","login":"bot","scopes":["chat:read","channel:read:ads"]})");
  ASSERT_TRUE(validated.ok());
  EXPECT_EQ(validated->scopes, (std::vector<std::string>{"chat:read", "channel:read:ads"}));
  // Missing scopes give an empty list, not an error.
  EXPECT_TRUE(validate_from_text(R"({"user_id":"7","login":"bot"})")->scopes.empty());

  auto device = device_start_from_text(
      R"({"device_code":"d","expires_in":18446744073709551615,"interval":0,"user_code":"U","verification_uri":"v"})");
  ASSERT_TRUE(device.ok()) << device.error();
  // This is 2^64 - 1, the largest value of the type. Reading it by way of a double would round it.
  EXPECT_EQ(device->expires_in, 18446744073709551615u);
  EXPECT_EQ(device->interval, 0u);

  auto users = users_response_from_text(
      R"({"data":[{"id":"1","login":"a","display_name":"A"},{"id":"2","login":"b","display_name":"B"}]})");
  ASSERT_TRUE(users.ok());
  ASSERT_EQ(users->data.size(), 2u);
  EXPECT_EQ(users->data[1].display_name, "B");
}

TEST(TwitchRecords, HelixUserGoesToThePageInCamelCase) {
  // The key display_name becomes displayName. Quotes in the name are escaped, while the UTF-8
  // bytes pass through as they are. The expected text is split because \x has no meaning inside a
  // raw string.
  EXPECT_EQ(helix_user_to_json({"42", "zoe", "Zo\xC3\xAB \"Z\""}),
            R"({"id":"42","login":"zoe","displayName":"Zo)"
            "\xC3\xAB"
            R"( \"Z\""})");
}

}  // namespace
}  // namespace quorvane
