#pragma once
// The app-name check: early advice on a proposed Twitch application name, from its length and from whether a
// Twitch account already uses the login the name turns into (one GraphQL lookup).

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "net/http_client.hpp"
#include "util/result.hpp"

namespace quorvane {

struct AppState;

struct AppNameCheck {
  bool ok = true;      // false only for "invalid"
  std::string status;  // "invalid", "unchecked", "unknown", "taken" or "available"
  std::string message;
  std::optional<std::string> suggested;
  bool operator==(const AppNameCheck&) const = default;
};

// {"ok","status","message","suggested"}, compact; suggested is null when absent.
std::string app_name_check_to_json(const AppNameCheck& check);

// The GraphQL lookup's Client-ID is a setting; this default applies when it is missing, empty or unreadable.
inline constexpr std::string_view kGqlClientIdSetting = "twitch_gql_client_id";
inline constexpr std::string_view kDefaultGqlClientId = "q8wd2tzrp0fy6hm3bvn5cxa7le9sju";

// A-Z lowered, a-z and 0-9 kept, space and "-" to "_", everything else (the underscore too) dropped.
std::string app_name_slug(std::string_view text);

// The first `n` ASCII letters and digits of `text`, in their own case.
std::string app_name_alnum(std::string_view text, std::size_t n);

// The whole check; fails only when Twitch cannot be reached or answers a body that is not JSON. Sends no
// request for a name whose outcome its length decides.
boost::asio::awaitable<Result<AppNameCheck>> check_app_name(AppState& state, std::string name);

namespace app_name_detail {

// The outcome that needs no lookup, or the derived login to look up.
std::variant<AppNameCheck, std::string> precheck(std::string_view name);

// {"query":"query { user(login: \"...\") { id login displayName } }"}
std::string lookup_body(std::string_view login);

// The lookup's reply (or its transport failure) into the outcome.
Result<AppNameCheck> evaluate(const Result<HttpResponse>& reply, const std::string& login);

}  // namespace app_name_detail

}  // namespace quorvane
