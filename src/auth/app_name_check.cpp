/*
 * Checks whether a name is already a Twitch username by looking up the matching login over
 * GraphQL. check_app_name first runs precheck, which either settles the answer without the network
 * or yields the login to ask for. lookup_body then writes the query and evaluate turns the
 * response into "taken", "available" or "unknown". A transport failure or an unreadable body comes
 * back as an error, not as one of these statuses.
 */
#include "auth/app_name_check.hpp"

#include "app/app_state.hpp"
#include "auth/twitch_calls.hpp"
#include "db/settings_store.hpp"
#include "util/json_node.hpp"
#include "util/json_write.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace asio = boost::asio;

namespace {

// Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx). "é" is
// the bytes C3 A9: C3 counts, A9 does not, giving 1.
std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ok is true even for "taken" or "unknown"; only the length error in precheck sets it to false.
AppNameCheck outcome(std::string status, std::string message, std::optional<std::string> suggested) {
  return AppNameCheck{true, std::move(status), std::move(message), std::move(suggested)};
}

AppNameCheck unknown(const std::string& login) {
  return outcome("unknown",
                 "Couldn\u2019t reach Twitch to check. You can continue \u2014 if the name is taken when you "
                 "Create, pick another.",
                 login + "_bot");
}

AppNameCheck taken(const std::string& name, const std::string& login) {
  return outcome("taken",
                 "\u201C" + name +
                     "\u201D is already a Twitch username. App names are separate, but for uniqueness try "
                     "adding your channel name.",
                 login + "_bot");
}

AppNameCheck available(const std::string& login) {
  return outcome(
      "available",
      "No Twitch account uses \u201C" + login + "\u201D \u2014 good unique choice for your app name.",
      std::nullopt);
}

// The last member of that key, as a parsed object holds it; none for a value that is no object.
const json::Node* member(const json::Node* object, std::string_view key) {
  // Accepting null lets lookups nest: when "data" is absent, asking it for "user" gives null as
  // well.
  if (object == nullptr || !object->is_object()) return nullptr;
  const json::Node* found = nullptr;
  for (const json::Member& m : object->members)
    if (m.key == key) found = &m.value;
  return found;
}

// The lookup's Client-ID: the setting, or its default when it is missing, empty or unreadable.
std::string gql_client_id(AppState& state) {
  // The lock covers this read alone and is released before the request is sent.
  std::lock_guard lock(state.db.mutex);
  auto stored = get_setting(state.db.conn, kGqlClientIdSetting);
  if (stored.ok() && stored->has_value() && !(*stored)->empty()) return std::move(**stored);
  return std::string(kDefaultGqlClientId);
}

}  // namespace

std::string app_name_check_to_json(const AppNameCheck& check) {
  json::Value out = json::Value::object();
  out["ok"] = check.ok;
  out["status"] = check.status;
  out["message"] = check.message;
  // The key is written even without a suggestion, with null as its value.
  out["suggested"] = check.suggested ? json::Value(*check.suggested) : json::Value(nullptr);
  return json::write_compact(out);
}

// Spaces and hyphens become underscores, ASCII capitals become lowercase, and other characters are
// dropped, existing underscores included: "My Bot-1!" gives "my_bot_1".
std::string app_name_slug(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    } else if (c == ' ' || c == '-') {
      out += '_';
    }
  }
  return out;
}

// The limit counts kept characters, not those read: "My Cool Bot" with n = 5 gives "MyCoo".
std::string app_name_alnum(std::string_view text, std::size_t n) {
  std::string out;
  for (char c : text) {
    if (out.size() == n) break;
    if (ascii_alnum(c)) out += c;
  }
  return out;
}

namespace app_name_detail {

// Answers with a finished check when no lookup is needed, or with the login to look up.
std::variant<AppNameCheck, std::string> precheck(std::string_view name) {
  const std::string trimmed = trim_unicode(name);
  const std::size_t length = code_points(trimmed);
  if (length < 3 || length > 100)
    return AppNameCheck{false, "invalid", "Name must be between 3 and 100 characters.", std::nullopt};

  std::string login = app_name_slug(trimmed);
  // Strips underscores at both ends: "-My Bot-" becomes "_my_bot_", then "my_bot". A slug with
  // nothing else in it becomes empty and falls into the branch below.
  const auto first = login.find_first_not_of('_');
  login = first == std::string::npos ? std::string()
                                     : login.substr(first, login.find_last_not_of('_') - first + 1);
  // The name's own limits were met, but the slug cannot be looked up as a login. "Bot" passes with
  // 3 characters, has a slug shorter than 4, and gets the suggestion "BotBot". A name without
  // ASCII letters or digits gets "MyChannelBot".
  if (login.size() < 4 || login.size() > 25) {
    std::string letters = app_name_alnum(trimmed, 12);
    return outcome(
        "unchecked",
        "Twitch can\u2019t verify this style of app name ahead of time. If Create fails, try a shorter "
        "unique name (letters/numbers) that includes your channel.",
        letters.empty() ? std::string("MyChannelBot") : letters + "Bot");
  }
  return login;
}

std::string lookup_body(std::string_view login) {
  std::string unquoted;
  // A quote would end the string literal inside the query. Logins from precheck hold only
  // lowercase letters and digits, with underscores between them, and pass unchanged.
  for (char c : login)
    if (c != '"') unquoted += c;
  json::Value body = json::Value::object();
  body["query"] = "query { user(login: \"" + unquoted + "\") { id login displayName } }";
  return json::write_compact(body);
}

Result<AppNameCheck> evaluate(const Result<HttpResponse>& reply, const std::string& login) {
  if (!reply.ok()) return fail(reply.error());
  // The status is tested before the body error, so a failure status gives "unknown" even if its
  // body could not be read.
  if (!reply->success()) return unknown(login);
  if (reply->body_error) return fail(*reply->body_error);
  json::Node document;
  try {
    document = json::parse(reply->body);
  } catch (const json::Error&) {
    return fail(kBodyDecodingError);
  }
  // For {"data":{"user":null}} the inner lookup finds the object and the outer one a null node,
  // which means that no account has this login.
  const json::Node* user = member(member(&document, "data"), "user");
  if (user == nullptr || user->kind == json::Kind::Null) return available(login);
  const json::Node* display_name = member(user, "displayName");
  if (display_name != nullptr && display_name->kind == json::Kind::String)
    return taken(display_name->text, login);
  // Without a display name in text form, the login stands in for it in the message.
  return taken(login, login);
}

}  // namespace app_name_detail

asio::awaitable<Result<AppNameCheck>> check_app_name(AppState& state, std::string name) {
  auto checked = app_name_detail::precheck(name);
  // Invalid and unchecked names end here, without any request.
  if (auto* decided = std::get_if<AppNameCheck>(&checked)) co_return std::move(*decided);
  const std::string login = std::get<std::string>(std::move(checked));

  HttpRequest request =
      HttpRequest::post_json(state.services.twitch_endpoints.gql_url, app_name_detail::lookup_body(login))
          .header("Client-ID", gql_client_id(state))
          .header("Content-Type", "application/json");
  request.max_failure_body_bytes = 0;  // a failure status alone gives "unknown"
  auto reply = co_await send_to_twitch(state.services, std::move(request));
  co_return app_name_detail::evaluate(reply, login);
}

}  // namespace quorvane
