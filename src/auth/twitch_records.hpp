#pragma once
// Twitch's OAuth and Helix replies as the program reads them. Keys are Twitch's own (snake_case) and matched
// exactly; keys not named here are skipped; a repeated key or a missing required one fails the read. Only
// HelixUser is ever written, and only toward the UI.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_node.hpp"
#include "util/result.hpp"

namespace quorvane {

struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;  // absent: keep the stored one
};

struct Validate {
  std::string user_id;
  std::string login;
  std::vector<std::string> scopes;
};

struct DeviceStart {
  std::string device_code;
  std::uint64_t expires_in = 0;
  std::uint64_t interval = 0;
  std::string user_code;
  std::string verification_uri;
};

struct HelixUser {
  std::string id;
  std::string login;
  std::string display_name;
};

struct UsersResponse {
  std::vector<HelixUser> data;
};

// Throwing readers (json::Error) over a parsed value; the value must be an object.
TokenResponse read_token_response(const json::Node& n);
Validate read_validate(const json::Node& n);
DeviceStart read_device_start(const json::Node& n);
HelixUser read_helix_user(const json::Node& n);
UsersResponse read_users_response(const json::Node& n);

// The token reply over its text: the error is the JSON reader's message with " at line L column C".
Result<TokenResponse> token_response_from_text(std::string_view text);
Result<TokenResponse> token_response_from_bytes(std::span<const std::byte> bytes);

// The other replies over a whole body; a failure gives the JSON reader's message.
Result<Validate> validate_from_text(std::string_view text);
Result<DeviceStart> device_start_from_text(std::string_view text);
Result<UsersResponse> users_response_from_text(std::string_view text);

// {"id","login","displayName"}, compact: the payload of "auth-success" and "ads-auth-success".
std::string helix_user_to_json(const HelixUser& user);

}  // namespace quorvane
