#pragma once
// The device-code logins: the bot account's (scopes from the page; "auth-success" / "auth-error") and the
// streamer's authorization for ads ("channel:read:ads"; "ads-auth-success" / "ads-auth-error"). Each command
// asks Twitch for a device code, starts a detached polling task that nothing cancels, and answers at once
// with what the user must see. The task ends after emitting exactly one of its two events.
//
// The token guard's generation is noted when the command starts: a sign-out before the tokens arrive makes
// the task drop them and end with its error event.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "auth/twitch_records.hpp"
#include "db/records.hpp"
#include "util/result.hpp"

namespace quorvane {

class AppHandle;
struct AppState;

// "Add your Twitch Client ID in Settings first (from dev.twitch.tv)."
std::string missing_client_id_text();

boost::asio::awaitable<Result<DeviceCodeInfo>> start_device_login(AppHandle& app,
                                                                  std::shared_ptr<AppState> state,
                                                                  std::vector<std::string> scopes);

boost::asio::awaitable<Result<DeviceCodeInfo>> start_streamer_ads_login(AppHandle& app,
                                                                        std::shared_ptr<AppState> state);

// The tasks the commands start; `app` must outlive them.
boost::asio::awaitable<void> poll_device_login(AppHandle& app, std::shared_ptr<AppState> state,
                                               std::string client_id, std::string device_code,
                                               std::uint64_t interval, std::uint64_t generation);
boost::asio::awaitable<void> poll_ads_login(AppHandle& app, std::shared_ptr<AppState> state,
                                            std::string client_id, std::string device_code,
                                            std::uint64_t interval, std::string channel,
                                            std::uint64_t generation);

namespace login_detail {

// The device reply as the page sees it, the poll interval raised to 1 when 0.
DeviceCodeInfo device_code_info(const DeviceStart& start);

// Reads client_id under a lock already held: the read's error, or missing_client_id_text() for none or "".
Result<std::string> client_id_setting(AppState& state);

// An event payload holding one text, as a JSON string.
std::string text_payload(const std::string& text);

}  // namespace login_detail

}  // namespace quorvane
