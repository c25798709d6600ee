/*
 * Turns one HTTP request into one reply. The target is split into segments and matched against a
 * static table, the path parameter or chat body is read, the token gate runs, and after that the
 * route works on the application state. Routes that need shared data take the database, status or
 * chat lock for a copy or a call and release it before they build JSON, log or emit events.
 * Failures come back as a status with a message, and the cross-origin headers are added last, in
 * one place.
 */
#include "control/control_routes.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

#include "app/activity.hpp"
#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "app/version.hpp"
#include "chat/bot_session.hpp"
#include "control/control_gate.hpp"
#include "db/queries.hpp"
#include "db/record_json.hpp"
#include "engine/automations.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "overlay/overlay_media.hpp"
#include "util/json_node.hpp"
#include "util/json_write.hpp"

namespace quorvane {

namespace {

using net::Reply;
using net::Request;

Reply error_reply(int status, std::string_view message) {
  return Reply::json(status, control_error_json(message));
}
Reply ok_reply() {
  return Reply::json(200, std::string(kControlOkJson));
}

// What a route works with: the application, its state (installed by set-up before the server starts) and the
// control state the gate reads.
struct RouteContext {
  AppHandle& app;
  AppState& state;
  ControlState& control;
};

// ---- read routes ----

Reply status_route(RouteContext& c) {
  // Copied under the lock and turned into JSON after it, so whoever updates the status waits for
  // the copy only.
  BotStatus snapshot;
  {
    std::lock_guard lock(c.state.status_mutex);
    snapshot = clone_status(c.state.bot_status);
  }
  // `channel` is null when there is none, so the key is present either way. The gate has already
  // passed, so `controlEnabled` can be false only when the API was switched off in between.
  json::Value out{{"ok", true},
                  {"connected", snapshot.connected},
                  {"connecting", snapshot.connecting},
                  {"channel", snapshot.channel ? json::Value(*snapshot.channel) : json::Value(nullptr)},
                  {"version", std::string(kAppVersion)},
                  {"controlEnabled", c.control.enabled.load()}};
  return Reply::json(200, json::write_compact(out));
}

// `R` is deduced from both function pointers, so a loader and a projection of different record
// types do not compile together. The lock covers the load alone; `project` works on the loaded
// list after it is released. A failed load becomes a 500 with the loader's own message.
template <class R>
Reply list_route(RouteContext& c, Result<std::vector<R>> (*load)(sqlite::Connection&),
                 std::string (*project)(const std::vector<R>&)) {
  Result<std::vector<R>> loaded = [&] {
    std::lock_guard lock(c.state.db.mutex);
    return load(c.state.db.conn);
  }();
  if (!loaded) return error_reply(500, loaded.error());
  return Reply::json(200, project(*loaded));
}

Reply giveaways_route(RouteContext& c) {
  std::optional<std::string> active_id;
  // Both lookups share one hold of the lock, so the active id and the list show the same moment.
  // With two holds a run could start or stop in between.
  Result<std::vector<Giveaway>> loaded = [&] {
    std::lock_guard lock(c.state.db.mutex);
    // A failed open-run lookup only means that no item is shown active.
    if (auto run = load_active_run(c.state.db.conn); run.ok() && *run) active_id = (*run)->giveaway.id;
    return db_list_giveaways(c.state.db.conn);
  }();
  if (!loaded) return error_reply(500, loaded.error());
  return Reply::json(200, control_giveaway_items(*loaded, active_id));
}

// ---- action routes ----

Reply command_run_route(RouteContext& c, const std::string& id) {
  // Whatever made the run fail comes back as 400 with its own text; unlike the media route, no
  // case is told apart as 404.
  if (auto ran = run_command_by_id(c.app, id); !ran) return error_reply(400, ran.error());
  return ok_reply();
}

Reply automation_run_route(RouteContext& c, const std::string& id) {
  if (auto ran = run_automation_by_id(c.app, id); !ran) return error_reply(400, ran.error());
  return ok_reply();
}

Reply media_play_route(RouteContext& c, const std::string& id) {
  // A result that holds an optional: an error means that the query failed (500), an empty optional
  // that there is no clip for this id (404). `found` below refers into `clip`, which lives until
  // the route returns.
  auto clip = [&] {
    std::lock_guard lock(c.state.db.mutex);
    return db_get_media(c.state.db.conn, id);
  }();
  if (!clip) return error_reply(500, clip.error());
  if (!*clip) return error_reply(404, "Media clip not found");
  const MediaClip& found = **clip;
  push_media_to_overlay(*c.state.overlay_state, found);
  log_activity(c.app, "media", found.name, "Played " + found.mediaType + " on overlay (Stream Deck)",
               "/media", found.id);
  return ok_reply();
}

// The payload is the text `null`, so the event tells listeners that something changed but not
// what. Routes call it after the change is made and with no lock held.
void emit_giveaway_updated(AppHandle& app) {
  app.emit("giveaway-updated", "null");
}

Reply giveaway_start_route(RouteContext& c, const std::string& id) {
  Status started = [&] {
    std::lock_guard lock(c.state.db.mutex);
    return start_giveaway_run(c.state.db.conn, id);
  }();
  if (!started) return error_reply(400, started.error());
  // The run has started by now, so a failed title lookup must not fail the request. When the list
  // cannot be loaded or lacks the id, the log entry keeps this title.
  std::string title = "Giveaway";
  {
    std::lock_guard lock(c.state.db.mutex);
    if (auto list = db_list_giveaways(c.state.db.conn); list.ok()) {
      for (const auto& g : *list) {
        if (g.id == id) {
          title = g.title;
          break;
        }
      }
    }
  }
  log_activity(c.app, "giveaway", title, "Started (Stream Deck)", "/giveaways", id);
  emit_giveaway_updated(c.app);
  return ok_reply();
}

// Takes the database lock itself and releases it on return, so callers must not hold it already.
// The result can be out of date by the time it is used.
Result<std::optional<ActiveGiveaway>> locked_active_run(RouteContext& c) {
  std::lock_guard lock(c.state.db.mutex);
  return load_active_run(c.state.db.conn);
}

Reply giveaway_stop_route(RouteContext& c) {
  // Read before the runs are closed, because afterwards there is no active run left to take the
  // title and id for the log from.
  auto run = locked_active_run(c);
  if (!run) return error_reply(500, run.error());
  Status closed = [&] {
    std::lock_guard lock(c.state.db.mutex);
    return close_open_runs(c.state.db.conn);
  }();
  if (!closed) return error_reply(400, closed.error());
  // With no run open the request still succeeds and the event is still emitted; just the log entry
  // is left out.
  if (*run) {
    const Giveaway& g = (*run)->giveaway;
    log_activity(c.app, "giveaway", g.title, "Stopped (Stream Deck)", "/giveaways", g.id);
  }
  emit_giveaway_updated(c.app);
  return ok_reply();
}

Reply giveaway_draw_route(RouteContext& c) {
  // Used only to answer a failed lookup with 500. With no open run the request goes on to
  // `draw_winners`, whose failure is a 400.
  auto run = locked_active_run(c);
  if (!run) return error_reply(500, run.error());
  auto drawn = [&] {
    std::lock_guard lock(c.state.db.mutex);
    return draw_winners(c.state.db.conn, c.state.services.engine);
  }();
  if (!drawn) return error_reply(400, drawn.error());
  const std::vector<GiveawayWinner>& winners = drawn->winners;
  // Built from the run id that the draw returned, so the text belongs to that run even if another
  // was opened once the lock was free.
  auto announcement = [&] {
    std::lock_guard lock(c.state.db.mutex);
    return announce_text(c.state.db.conn, drawn->runId, winners);
  }();
  if (!announcement) return error_reply(500, announcement.error());
  {
    std::lock_guard lock(c.state.chat_tx_mutex);
    // Without a session there is no one to tell; a closed queue drops the text the same way.
    if (c.state.chat_tx) (void)c.state.chat_tx->send(*announcement);
  }
  std::string mentions;
  // The separator goes in front of a mention only when one is there already: A and B become "A,
  // B".
  for (const auto& m : mention_list(winners)) mentions += (mentions.empty() ? "" : ", ") + m;
  // The drawn run's own giveaway, not whichever run a start in between may have opened.
  const std::string& title = drawn->giveaway.title;
  std::optional<std::string> entity = drawn->giveaway.id;
  log_activity(c.app, "giveaway", title, "Winner(s): " + mentions + " (Stream Deck)", "/giveaways", entity);
  emit_giveaway_updated(c.app);
  return ok_reply();
}

Reply chat_route(RouteContext& c, const ChatBody& body) {
  // The trimmed text is what gets checked, sent and logged. The check comes before the session is
  // looked up, so a message of blanks is "Message is empty" even while the bot is offline.
  const std::string text = trim_unicode(body.message);
  if (text.empty()) return error_reply(400, "Message is empty");
  // Copied out so that the lock is not held while sending; a disconnect in between shows up as a
  // failed send, answered with 500.
  std::optional<ChatSender> sender;
  {
    std::lock_guard lock(c.state.chat_tx_mutex);
    sender = c.state.chat_tx;
  }
  if (!sender) return error_reply(400, "Bot is not connected.");
  if (auto sent = sender->send(text); !sent) return error_reply(500, sent.error());
  log_activity(c.app, "chat", "Bot message", text + " (Stream Deck)", "/");
  return ok_reply();
}

// The one route that suspends: it waits for the connection attempt and answers with its outcome. A
// coroutine does not copy what its reference parameters refer to, so `c` must live until it ends;
// the caller awaits it with the context in its own frame.
boost::asio::awaitable<Reply> bot_connect_route(RouteContext& c) {
  Status connected = co_await connect_bot_session(c.app, c.state);
  if (!connected) co_return error_reply(400, connected.error());
  co_return ok_reply();
}

// No outcome is looked at, so the reply is ok whether or not a session was running.
Reply bot_disconnect_route(RouteContext& c) {
  disconnect_bot(c.state, c.app);
  return ok_reply();
}

// ---- reading the request before the gate ----

// The %XX escapes of one path segment decoded; none when an escape is broken or the result is not UTF-8.
std::optional<std::string> decode_segment(std::string_view segment) {
  // Decoding happens after the path was split at its slashes, so `a%2Fb` stays one segment and
  // becomes the id `a/b`.
  std::optional<std::string> decoded = net::percent_decode(segment);
  if (!decoded) return std::nullopt;
  const std::string& out = *decoded;
  // The id is compared as text: it must be well-formed UTF-8.
  std::size_t i = 0;
  while (i < out.size()) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    // The top bits of the lead byte give the length: 0xC3 starts with 110, so 2. A stray
    // continuation byte such as 0x80 gives 0 and is refused. The bounds check must come before the
    // inner loop, which reads `len - 1` bytes ahead.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > out.size()) return std::nullopt;
    // Starts with the lead byte's payload bits and adds six per following byte: C3 A9 gives 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char cb = static_cast<unsigned char>(out[i + k]);
      if ((cb >> 6) != 0x2) return std::nullopt;
      cp = (cp << 6) | (cb & 0x3F);
    }
    // The bit patterns alone let too much through: C0 80 would be a two-byte zero, ED A0 80 the
    // surrogate 0xD800 and F4 90 80 80 the value 0x110000, past the last code point.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += len;
  }
  return decoded;
}

// A JSON content type: application/json or application/*+json, parameters allowed, ASCII case ignored.
bool is_json_content_type(std::optional<std::string_view> value) {
  if (!value) return false;
  // Without a `;` the whole value is taken. `Application/JSON ; charset=utf-8` ends up as
  // `application/json` after the lower-casing and trimming.
  std::string type = ascii_lower(value->substr(0, value->find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(type.begin());
  if (type == "application/json") return true;
  // `application/problem+json` passes. `application/+json` fails the size test because nothing
  // stands before the suffix, and a second slash is refused.
  return type.starts_with("application/") && type.ends_with("+json") && type.find('/') == type.rfind('/') &&
         type.size() > std::string_view("application/+json").size();
}

// The chat route's body, or the server's plain refusal: 415 not JSON, 400 not well-formed, 422 no text
// `message`.
std::variant<ChatBody, Reply> read_chat_body(const Request& request) {
  if (!is_json_content_type(request.header("content-type"))) {
    return Reply::text(415, "Expected request with `Content-Type: application/json`");
  }
  // Declared outside the `try` because it is used after it. Only the parser's own error becomes a
  // 400; another exception leaves this function.
  json::Node node;
  try {
    node = json::parse(request.body);
  } catch (const json::Error& e) {
    return Reply::text(400, std::string("Failed to parse the request body as JSON: ") + e.what());
  }
  auto body = chat_body_from_value(node);
  if (!body) return Reply::text(422, "Failed to deserialize the JSON body: " + body.error());
  return std::move(body).value();
}

// ---- the table ----

enum class Param { none, id, chat, waits };  // waits: the route's own task, `run` unused

// One row of the table. `param` tells the dispatcher what to read before the gate and so which
// arguments of `run` carry something: `id` is empty unless it is `Param::id`, and `body` is a
// default one unless it is `Param::chat`.
struct Route {
  const char* method;
  std::vector<std::string_view> pattern;  // "{id}" stands for one non-empty segment
  Param param;
  std::function<Reply(RouteContext&, const std::string& id, const ChatBody& body)> run;
};

const std::vector<Route>& route_table() {
  using S = const std::string&;
  using B = const ChatBody&;
  // Built once, on the first call, and constant afterwards, so requests on several threads can
  // read it without a lock. Row order does not matter: no two rows match the same method and path.
  static const std::vector<Route> table = {
      {"GET", {"status"}, Param::none, [](RouteContext& c, S, B) { return status_route(c); }},
      {"GET",
       {"commands"},
       Param::none,
       [](RouteContext& c, S, B) { return list_route(c, &db_list_commands, &control_command_items); }},
      {"GET",
       {"automations"},
       Param::none,
       [](RouteContext& c, S, B) { return list_route(c, &db_list_automations, &control_automation_items); }},
      {"GET", {"giveaways"}, Param::none, [](RouteContext& c, S, B) { return giveaways_route(c); }},
      {"GET",
       {"media"},
       Param::none,
       [](RouteContext& c, S, B) { return list_route(c, &db_list_media, &control_media_items); }},
      {"POST",
       {"commands", "{id}", "run"},
       Param::id,
       [](RouteContext& c, S id, B) { return command_run_route(c, id); }},
      {"POST",
       {"automations", "{id}", "run"},
       Param::id,
       [](RouteContext& c, S id, B) { return automation_run_route(c, id); }},
      {"POST",
       {"giveaways", "{id}", "start"},
       Param::id,
       [](RouteContext& c, S id, B) { return giveaway_start_route(c, id); }},
      {"POST",
       {"giveaways", "stop"},
       Param::none,
       [](RouteContext& c, S, B) { return giveaway_stop_route(c); }},
      {"POST",
       {"giveaways", "draw"},
       Param::none,
       [](RouteContext& c, S, B) { return giveaway_draw_route(c); }},
      {"POST",
       {"media", "{id}", "play"},
       Param::id,
       [](RouteContext& c, S id, B) { return media_play_route(c, id); }},
      {"POST", {"chat"}, Param::chat, [](RouteContext& c, S, B body) { return chat_route(c, body); }},
      {"POST", {"bot", "connect"}, Param::waits, nullptr},
      {"POST",
       {"bot", "disconnect"},
       Param::none,
       [](RouteContext& c, S, B) { return bot_disconnect_route(c); }},
  };
  return table;
}

// The segments after /api/v1/, or none for any other path.
std::optional<std::vector<std::string_view>> api_segments(std::string_view target) {
  std::string_view path = net::target_path(target);
  // `/api/v1/commands/x/run` gives commands, x, run. A trailing slash adds an empty segment, so
  // `/api/v1/status/` has two segments and matches no row.
  constexpr std::string_view prefix = "/api/v1/";
  if (!path.starts_with(prefix)) return std::nullopt;
  path.remove_prefix(prefix.size());
  std::vector<std::string_view> out;
  for (;;) {
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// `id` may be set even when the result is false: `giveaways/x/stop` stores x before `start` fails
// to match. Callers should use it only after a match and pass a fresh one for each row.
bool matches(const Route& route, const std::vector<std::string_view>& segments, std::string_view& id) {
  if (route.pattern.size() != segments.size()) return false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (route.pattern[i] == "{id}") {
      if (segments[i].empty()) return false;
      id = segments[i];
    } else if (route.pattern[i] != segments[i]) {
      return false;
    }
  }
  return true;
}

boost::asio::awaitable<Reply> route_request(AppHandle& app, ControlState& control, const Request& request) {
  auto segments = api_segments(request.target);
  const Route* route = nullptr;
  bool path_known = false;
  std::string_view raw_id;
  std::string allowed;
  if (segments) {
    // Goes on after a match to collect the methods for `Allow`. A GET of `/api/v1/chat` meets only
    // the POST row, so it ends as 405 with `Allow: POST`.
    for (const auto& r : route_table()) {
      std::string_view id;
      if (!matches(r, *segments, id)) continue;
      path_known = true;
      allowed += (allowed.empty() ? "" : ",") + std::string(r.method);
      if (request.method == r.method && !route) {
        route = &r;
        raw_id = id;
      }
    }
  }
  if (!path_known) co_return Reply{404, {}, {}};
  if (!route) co_return Reply{405, {{"Allow", allowed}}, {}};

  // Taken apart before the gate runs, as the framework's own extraction would.
  std::string id;
  ChatBody body;
  if (route->param == Param::id) {
    auto decoded = decode_segment(raw_id);
    if (!decoded) co_return Reply::text(400, "Invalid URL: cannot decode the path parameter `id`");
    id = std::move(*decoded);
  } else if (route->param == Param::chat) {
    auto read = read_chat_body(request);
    if (auto* refusal = std::get_if<Reply>(&read)) co_return std::move(*refusal);
    body = std::get<ChatBody>(std::move(read));
  }

  // Runs before the state is fetched, so a disabled API or a wrong token is answered as such even
  // while the application is starting.
  if (auto refused = control_check_token(request, control))
    co_return error_reply(refused->status, refused->message);
  // Held in this frame until the reply is made: the context has only references, and the connect
  // route suspends while it uses them.
  std::shared_ptr<AppState> state = app.state();
  if (!state) co_return error_reply(503, "Quorvane is still starting");
  RouteContext context{app, *state, control};
  // Must come before the call of `run`, which is empty for such a row; calling an empty
  // `std::function` throws.
  if (route->param == Param::waits) co_return co_await bot_connect_route(context);
  co_return route->run(context, id, body);
}

}  // namespace

boost::asio::awaitable<net::Reply> handle_control_request(AppHandle& app, ControlState& control,
                                                          const net::Request& request) {
  Reply reply;
  // Decided by the method alone, so an unknown path gets this 200 as well.
  if (request.method == "OPTIONS") {
    // A preflight is the cross-origin layer's own: it never reaches a route or the gate.
    reply = Reply{200, {{"Access-Control-Allow-Methods", "*"}, {"Access-Control-Allow-Headers", "*"}}, {}};
  } else {
    reply = co_await route_request(app, control, request);
  }
  // Appended, so fields the reply already has, such as `Allow`, stay.
  for (auto& field : control_cross_origin_fields()) reply.headers.push_back(std::move(field));
  co_return reply;
}

std::vector<net::Field> control_cross_origin_fields() {
  return {{"Access-Control-Allow-Origin", "*"},
          {"Vary", "origin, access-control-request-method, access-control-request-headers"}};
}

// Sends three fields of the record and no others. An empty list gives `[]`.
std::string control_command_items(const std::vector<ChatCommand>& commands) {
  json::Value out = json::Value::array();
  for (const auto& c : commands) out.push_back({{"id", c.id}, {"name", c.name}, {"enabled", c.enabled}});
  return json::write_compact(out);
}

std::string control_automation_items(const std::vector<Automation>& automations) {
  json::Value out = json::Value::array();
  for (const auto& a : automations) {
    out.push_back({{"id", a.id}, {"name", a.name}, {"enabled", a.enabled}, {"triggerType", a.triggerType}});
  }
  return json::write_compact(out);
}

// `active` is true where the id equals the active one: with ids a and b and active b, it is false,
// then true. With no active id, or one that is not in the list, it is false throughout.
std::string control_giveaway_items(const std::vector<Giveaway>& giveaways,
                                   const std::optional<std::string>& active_giveaway_id) {
  json::Value out = json::Value::array();
  for (const auto& g : giveaways) {
    out.push_back({{"id", g.id},
                   {"title", g.title},
                   {"enabled", g.enabled},
                   {"active", active_giveaway_id.has_value() && *active_giveaway_id == g.id}});
  }
  return json::write_compact(out);
}

std::string control_media_items(const std::vector<MediaClip>& clips) {
  json::Value out = json::Value::array();
  for (const auto& m : clips) out.push_back({{"id", m.id}, {"name", m.name}});
  return json::write_compact(out);
}

}  // namespace quorvane
