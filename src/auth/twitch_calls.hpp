#pragma once
// The Twitch requests of the account subsystem: OAuth device code, token poll, validate and refresh, and the
// Helix user lookup. Each call makes its own HTTP client from `services` (the poll keeps one for all its
// requests) and goes only to the https addresses of services.twitch_endpoints. A failure to reach Twitch
// answers the HTTP client's own text; a refusal answers the program's message for that call. Tokens travel
// only in request headers and forms, never in an address, and no error text is made from them. `services`
// must outlive the coroutine.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "auth/twitch_records.hpp"
#include "net/http_client.hpp"
#include "util/result.hpp"

namespace quorvane {

// The HTTP client's text for a success body that cannot be read as the expected record.
inline constexpr const char* kBodyDecodingError = "error decoding response body";

// One request to a Twitch address with a client of its own; an address that is not https is refused
// ("Twitch requests must use HTTPS.") without sending anything.
boost::asio::awaitable<Result<HttpResponse>> send_to_twitch(const Services& services, HttpRequest request);

// POST /oauth2/device with client_id and the scopes joined by spaces.
boost::asio::awaitable<Result<DeviceStart>> request_device_code(const Services& services,
                                                                std::string client_id,
                                                                std::vector<std::string> scopes);

// Waits `interval` seconds (1 when 0) before each POST /oauth2/token of the device-code grant, until Twitch
// gives tokens or refuses; "slow_down" lengthens every later wait by 5 seconds.
boost::asio::awaitable<Result<TokenResponse>> poll_device_token(const Services& services,
                                                                std::string client_id,
                                                                std::string device_code,
                                                                std::uint64_t interval);

// GET /oauth2/validate; "Twitch session invalid." when Twitch refuses the token.
boost::asio::awaitable<Result<Validate>> validate_token(const Services& services, std::string access_token);

// POST /oauth2/token with the refresh grant; stores nothing. "Could not refresh Twitch session. Please
// reconnect." when Twitch refuses.
boost::asio::awaitable<Result<TokenResponse>> refresh_access_token(const Services& services,
                                                                   std::string client_id,
                                                                   std::string refresh_token);

// True when validate_token answers a Validate; any failure counts as not valid.
boost::asio::awaitable<bool> ensure_token_valid(const Services& services, std::string access_token);

// GET /helix/users as the token's own account: the first user of the reply.
boost::asio::awaitable<Result<HelixUser>> fetch_twitch_user(const Services& services, std::string client_id,
                                                            std::string access_token);

}  // namespace quorvane
