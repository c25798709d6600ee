/*
 * Turns requests into replies: page commands go through the shell's router, "/__test/" controls
 * script the fakes or read back what was recorded, and remaining GETs are served from the embedded
 * UI files. HostRoutes::handle chooses by method and path prefix; only invoke has to wait, the
 * other routes answer at once. The two sides meet in shell_calls_, where invoke notes page calls
 * named "shell:..." and control reads them out, and in the shell, whose answers control queues
 * before the page asks. Bad control input becomes a 400 reply instead of an exception.
 */
#include "host/host_routes.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <map>
#include <memory>

#include "app/activity.hpp"
#include "app/app_state.hpp"
#include "app/dispatcher.hpp"
#include "shell/served_files.hpp"
#include "shell/shell_commands.hpp"

namespace quorvane::testing {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kInvokePrefix = "/__bridge/invoke/";
constexpr std::string_view kTwitchPrefix = "/__test/twitch/";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%XX" pairs: "shell%3Aopen" becomes "shell:open", as 3 * 16 + 10 is 58, the code of ":".
// An incomplete or non-hex escape such as "50%" or "%zz" stays as it is, and "+" is not turned
// into a space.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

HostResponse json_reply(int status, const json::Value& body) {
  return {status, "application/json", json::write_compact(body)};
}

HostResponse error_reply(int status, std::string text) {
  json::Value body = json::Value::object();
  body["error"] = std::move(text);
  return json_reply(status, body);
}

HostResponse ok_reply() {
  json::Value body = json::Value::object();
  body["ok"] = true;
  return json_reply(200, body);
}

// Sends one page call through the shell's router and completes with its one reply, back on the caller's
// executor: commands that run as tasks reply from a runtime thread, and dialogs later still.
template <class Token>
auto async_route(AppHandle& app, shell::ShellServices& services, std::string name, std::string args,
                 Token&& token) {
  // Wraps the router's callback as an asynchronous operation that a coroutine can await. app and
  // services are held by reference and must outlive the reply, which may come long after this
  // function returns.
  return asio::async_initiate<Token, void(bool, std::string)>(
      [&app, &services](auto handler, std::string name, std::string args) {
        // The handler can only be moved; behind a shared pointer, the lambdas that carry it can be
        // copied.
        auto held = std::make_shared<decltype(handler)>(std::move(handler));
        auto ex = asio::get_associated_executor(*held);
        Responder responder([held, ex](bool ok, std::string payload) {
          // Posting, rather than calling the handler here, resumes the coroutine on its own
          // executor, even when the router replies at once from inside the call below. The handler
          // is moved out as it is called, so it can complete only once.
          asio::post(ex, [held, ok, payload = std::move(payload)]() mutable {
            std::move (*held)(ok, std::move(payload));
          });
        });
        shell::route_page_command(app, services, name, args, std::move(responder));
      },
      token, std::move(name), std::move(args));
}

// Gives a shared null for a missing key, so callers can test the type directly without first
// asking whether the key exists. Otherwise the reference points into body and lasts no longer than
// it.
const json::Value& member(const json::Value& body, const char* key) {
  static const json::Value null_value;
  auto it = body.find(key);
  return it == body.end() ? null_value : *it;
}

// Builds a fake's reply from a control body. {"status":401,"body":{"message":"x"}} gives status
// 401 with the text {"message":"x"}: a string body is used as it is, other JSON is written out, a
// missing one is empty. The status defaults to 200.
FakeReply scripted_reply(const json::Value& body) {
  const json::Value& status = member(body, "status");
  const json::Value& text = member(body, "body");
  // A status such as "401" in quotes ends up here; control catches the exception and answers 400
  // with this text.
  if (!status.is_null() && !status.is_number_integer())
    throw std::invalid_argument("status must be an integer");
  return FakeReply::json(status.is_null() ? 200 : status.get<int>(), text.is_string()
                                                                         ? text.get<std::string>()
                                                                     : text.is_null() ? ""
                                                                                      : text.dump());
}

json::Value requests_json(const std::vector<RecordedRequest>& requests) {
  json::Value list = json::Value::array();
  for (const RecordedRequest& r : requests) {
    json::Value form = json::Value::object();
    // A field name that occurs twice would keep its last value.
    for (const auto& [key, value] : r.form) form[key] = value;
    json::Value one = json::Value::object();
    one["method"] = r.method;
    one["path"] = r.path;
    one["query"] = r.query;
    one["body"] = r.body;
    one["form"] = std::move(form);
    list.push_back(std::move(one));
  }
  json::Value out = json::Value::object();
  out["requests"] = std::move(list);
  return out;
}

std::optional<TwitchPath> twitch_path(std::string_view name) {
  // std::less<> lets find take the string_view without building a string first.
  static const std::map<std::string, TwitchPath, std::less<>> paths = {
      {"device", TwitchPath::device}, {"token", TwitchPath::token}, {"validate", TwitchPath::validate},
      {"users", TwitchPath::users},   {"gql", TwitchPath::gql},
  };
  auto it = paths.find(name);
  if (it == paths.end()) return std::nullopt;
  return it->second;
}

}  // namespace

asio::awaitable<HostResponse> HostRoutes::handle(HostRequest request) {
  // The prefix alone is not enough: a GET below it falls through to the 404 for "/__bridge/". The
  // event stream never gets here, as the server takes that path itself.
  if (request.method == "POST" && request.path.starts_with(kInvokePrefix))
    co_return co_await invoke(percent_decode(std::string_view(request.path).substr(kInvokePrefix.size())),
                              std::move(request.body));
  if (request.path.starts_with("/__test/")) co_return control(request);
  if (request.path.starts_with("/__bridge/")) co_return error_reply(404, "no such route");
  if (request.method != "GET") co_return error_reply(405, "only GET serves files");
  co_return ui_file(request);
}

asio::awaitable<HostResponse> HostRoutes::invoke(std::string name, std::string args_json) {
  // An empty body stands for a call without arguments.
  if (args_json.empty()) args_json = "{}";
  // Noted before the call is routed, so a test can already see a dialog call that is still waiting
  // for its answer.
  if (name.starts_with("shell:")) {
    json::Value call = json::Value::object();
    call["name"] = name;
    call["args"] = json::Value::parse(args_json, nullptr, false);
    // Arguments that do not parse are kept as a plain string, so the list still shows what the
    // page sent.
    if (call["args"].is_discarded()) call["args"] = args_json;
    shell_calls_.push_back(std::move(call));
  }
  auto [ok, payload] = co_await async_route(app_, shell_, std::move(name), std::move(args_json),
                                            asio::as_tuple(asio::use_awaitable));
  // The value is the dispatcher's JSON text and goes into the reply as it is.
  std::string body = ok ? "{\"ok\":true,\"value\":" + payload + "}"
                        : "{\"ok\":false,\"error\":" + json::write_compact(json::Value(payload)) + "}";
  // The status is 200 even when the command failed; the page tells by "ok". A failure's payload is
  // plain text, not JSON, and is therefore quoted first: {"ok":false,"error":"Giveaway not
  // found."}.
  co_return HostResponse{200, "application/json", std::move(body)};
}

HostResponse HostRoutes::control(const HostRequest& request) {
  const std::string& path = request.path;
  if (request.method == "GET") {
    if (path == "/__test/shell-calls") {
      json::Value out = json::Value::object();
      out["calls"] = shell_calls_;
      return json_reply(200, out);
    }
    if (path == "/__test/manifest/requests") return json_reply(200, requests_json(manifest_.requests()));
    if (path == "/__test/twitch/requests") return json_reply(200, requests_json(twitch_.server().requests()));
    return error_reply(404, "no such route");
  }
  if (request.method != "POST") return error_reply(405, "controls take GET or POST");

  // Parsed without exceptions. An empty body is not JSON either, so every POST control needs at
  // least "{}".
  json::Value body = json::Value::parse(request.body, nullptr, false);
  if (body.is_discarded()) return error_reply(400, "the body is not JSON");
  // Type errors raised below, such as a number among the scopes, reach the handler at the end and
  // become a 400 with the exception's text.
  try {
    if (path == "/__test/shell-answers") {
      // A single answer is treated as a list of one.
      json::Value list = body.is_array() ? body : json::Value::array({body});
      for (const json::Value& item : list) {
        // Items are queued one by one, so a bad one stops the loop while those before it remain
        // queued.
        if (!item.is_object() || !member(item, "name").is_string())
          return error_reply(400, "an answer is an object with a name");
        const json::Value& error = member(item, "error");
        ShellAnswer answer{item["name"].get<std::string>(), member(item, "value"),
                           error.is_string() ? std::optional(error.get<std::string>()) : std::nullopt};
        if (auto why = shell_.queue_answer(std::move(answer))) return error_reply(400, *why);
      }
      return ok_reply();
    }
    // Placed after the shell answers, the only control that takes an array. From here on a body
    // that is no object gets 400, even on an unknown path.
    if (!body.is_object()) return error_reply(400, "the body must be a JSON object");
    // Only a JSON true counts; a missing member, null or the string "true" all give false.
    const bool once = member(body, "once") == true;
    if (path == "/__test/manifest") {
      if (once)
        manifest_.once("GET", "/Quorvane/version.json", scripted_reply(body));
      else
        manifest_.on("GET", "/Quorvane/version.json", scripted_reply(body));
      return ok_reply();
    }
    if (path == "/__test/twitch/accept-token") {
      // Members that are absent or of another type leave the account's defaults in place; only the
      // token is required.
      FakeTwitchAccount account;
      if (member(body, "userId").is_string()) account.user_id = body["userId"].get<std::string>();
      if (member(body, "login").is_string()) account.login = body["login"].get<std::string>();
      if (member(body, "displayName").is_string())
        account.display_name = body["displayName"].get<std::string>();
      if (member(body, "scopes").is_array()) account.scopes = body["scopes"].get<std::vector<std::string>>();
      if (!member(body, "token").is_string()) return error_reply(400, "token must be a string");
      twitch_.accept_token(body["token"].get<std::string>(), std::move(account));
      return ok_reply();
    }
    if (path == "/__test/emit") {
      if (!member(body, "event").is_string()) return error_reply(400, "event must be a string");
      // A missing payload is emitted as the text null.
      app_.emit(body["event"].get<std::string>(), json::write_compact(member(body, "payload")));
      return ok_reply();
    }
    if (path == "/__test/activity") {
      // Missing or non-string members become empty text, so this control refuses no object for
      // lacking one.
      auto text = [&](const char* key) {
        const json::Value& v = member(body, key);
        return v.is_string() ? v.get<std::string>() : std::string();
      };
      const json::Value& entity = member(body, "entityId");
      log_activity(app_, text("kind"), text("title"), text("detail"), text("path"),
                   entity.is_string() ? std::optional(entity.get<std::string>()) : std::nullopt);
      return ok_reply();
    }
    if (path == "/__test/overlay/push") {
      // A raw text on the overlay feed, as the pages receive a pushed alert (for payloads no stored clip
      // gives). Answers how many pages it reached.
      if (!member(body, "text").is_string()) return error_reply(400, "text must be a string");
      auto state = app_.state();
      auto sent = state->overlay_state->sender.send(body["text"].get<std::string>());
      json::Value out = json::Value::object();
      // A failed send is reported as 0 pages, not as an error.
      out["pages"] = sent.ok() ? static_cast<std::uint64_t>(*sent) : 0u;
      return json_reply(200, out);
    }
    if (path.starts_with(kTwitchPrefix)) {
      // "/__test/twitch/device" leaves "device". A POST to "/__test/twitch/requests" also comes
      // here and gets 404, since that name is not in the table.
      auto endpoint = twitch_path(std::string_view(path).substr(kTwitchPrefix.size()));
      if (!endpoint) return error_reply(404, "no such Twitch endpoint");
      if (once)
        twitch_.once(*endpoint, scripted_reply(body));
      else
        twitch_.on(*endpoint, scripted_reply(body));
      return ok_reply();
    }
  } catch (const std::exception& e) {
    return error_reply(400, e.what());
  }
  return error_reply(404, "no such route");
}

HostResponse HostRoutes::ui_file(const HostRequest& request) const {
  // The path still has its percent-escapes but no longer its query, which the server cut off.
  const shell::EmbeddedFile* file = shell::serve_path(shell::embedded_ui_files(), request.path);
  if (!file) return error_reply(404, "the build holds no index.html");
  return {200, std::string(file->content_type), shell::file_content(*file)};
}

}  // namespace quorvane::testing
