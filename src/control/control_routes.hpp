#pragma once
// The control API's routes under /api/v1 with the cross-origin layer around them. Plain code: the HTTP server
// hands each request here on the request's own task.

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "control/control_state.hpp"
#include "db/records.hpp"
#include "net/http_message.hpp"

namespace quorvane {

class AppHandle;

// Answers one request: OPTIONS from the cross-origin layer, 404 for a path not in the table, 405 for another
// method, the server's plain refusals of an unreadable path parameter or chat body, else the route (which
// runs the token gate first). Every reply carries the cross-origin headers. Runs on the request's task.
boost::asio::awaitable<net::Reply> handle_control_request(AppHandle& app, ControlState& control,
                                                          const net::Request& request);

// The header fields of the cross-origin layer that every reply carries, the HTTP server's own refusals
// included.
std::vector<net::Field> control_cross_origin_fields();

// The list routes' projections; each keeps the order of its input.
std::string control_command_items(const std::vector<ChatCommand>& commands);
std::string control_automation_items(const std::vector<Automation>& automations);
std::string control_giveaway_items(const std::vector<Giveaway>& giveaways,
                                   const std::optional<std::string>& active_giveaway_id);
std::string control_media_items(const std::vector<MediaClip>& clips);

}  // namespace quorvane
