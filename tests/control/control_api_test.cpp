// The control API served for real on 127.0.0.1 (a port the system picks), driven over HTTP.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/app_state.hpp"
#include "control/control_server.hpp"
#include "control/raw_http.hpp"
#include "db/queries.hpp"
#include "fakes/test_app.hpp"
#include "runtime/chat_queue.hpp"

namespace quorvane {
namespace {

using testing::http_call;
using testing::raw_http;
using testing::RawReply;
using testing::TestApp;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
// Ends with its own CRLF, so header strings can be joined by plain concatenation, as in kAuth +
// kJson.
const std::string kAuth = std::string("x-quorvane-token: ") + kToken + "\r\n";
const std::string kJson = "Content-Type: application/json\r\n";

// Polls until the server, which starts on its own, has stored its port; 0 means not listening yet.
// 500 tries 10 ms apart give it about 5 seconds, after which the throw fails the test instead of
// letting it call port 0.
std::uint16_t listening_port(AppState& state) {
  for (int i = 0; i < 500; ++i) {
    if (auto port = state.control_state->listening_port.load()) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the control server did not start listening");
}

class ControlApi : public ::testing::Test {
 protected:
  // Port "0" lets the system pick a free port, so tests can run side by side. app must stay
  // declared above port: members are initialised in declaration order, and port's initialiser
  // reads app.
  TestApp app{{.settings = {{"stream_deck_control_port", "0"},
                            {"stream_deck_control_enabled", "1"},
                            {"stream_deck_token", kToken}}}};
  std::uint16_t port = listening_port(app.state());

  // The token is sent by default. Passing any headers replaces it, so "" means a request without a
  // token, and a test that wants both must add kAuth itself.
  RawReply get(std::string_view path, const std::string& headers = kAuth) {
    return http_call(port, "GET", path, headers);
  }
  RawReply post(std::string_view path, const std::string& headers = kAuth, std::string_view body = "") {
    return http_call(port, "POST", path, headers, body);
  }
  // Runs f with the database mutex held and returns its result by value, so nothing that refers
  // into the connection's data should be returned from f.
  template <class F>
  auto with_db(F&& f) {
    std::lock_guard lock(app.state().db.mutex);
    return f(app.state().db.conn);
  }
  std::vector<testing::EmittedEvent> activity() { return app.app().events_named("activity-log"); }
};

// A failure here is reported at this helper's lines, not at the caller's; what is the text that
// tells which request went wrong.
void expect_reply(const RawReply& r, int status, std::string_view body, std::string_view what) {
  EXPECT_EQ(r.status, status) << what;
  EXPECT_EQ(r.body, body) << what;
}

// Pins the order of the gate's checks: the switch first, then whether a token is configured, then
// whether the request's token matches.
TEST_F(ControlApi, GateOverHttp) {
  expect_reply(get("/api/v1/status", ""), 401, R"({"error":"Invalid or missing token"})", "no header");
  expect_reply(get("/api/v1/status", "X-Quorvane-Token: wrong\r\n"), 401,
               R"({"error":"Invalid or missing token"})", "wrong token");
  // Bytes above 0x7E reach the gate and count as no token.
  expect_reply(get("/api/v1/status", std::string("x-quorvane-token: ") + kToken + "\xff\r\n"), 401,
               R"({"error":"Invalid or missing token"})", "byte above 0x7E");
  // With the header sent twice, the right value in second place does not make up for the wrong one
  // in first place.
  expect_reply(get("/api/v1/status", "x-quorvane-token: wrong\r\n" + kAuth), 401,
               R"({"error":"Invalid or missing token"})", "right token second");
  EXPECT_EQ(get("/api/v1/status", std::string("X-QUORVANE-TOKEN: ") + kToken + "\r\n").status, 200);

  // Switched off: every route answers 503, the status route too; the listener stays.
  app.invoke("set_streamdeck_control", R"({"enabled":false})");
  // This request carries the right token, so the 503 can come from the switch alone. The next one
  // carries none and still gets 503 rather than 401, which puts the switch ahead of the token
  // check.
  expect_reply(get("/api/v1/status"), 503, R"({"error":"Stream Deck control API is disabled"})", "disabled");
  expect_reply(post("/api/v1/bot/disconnect", ""), 503, R"({"error":"Stream Deck control API is disabled"})",
               "disabled, no token");
  // The switch has to go back on first, or its 503 would hide the one for the missing token. The
  // request below still sends kToken, and an empty configured token must refuse it instead of
  // comparing.
  app.state().control_state->enabled = true;
  set_control_token(*app.state().control_state, "");
  expect_reply(get("/api/v1/commands"), 503, R"({"error":"Stream Deck control token not configured"})",
               "no token configured");
}

TEST_F(ControlApi, SavedTokensTakeEffectAtTheNextRequest) {
  auto settings = app.invoke("get_settings");
  ASSERT_TRUE(settings.ok) << settings.payload;
  std::string form = settings.payload;
  // An empty token field keeps the old token working.
  auto blank = form;
  // 32 is the length of kToken. The edit works on the JSON text, so the payload must contain the
  // token as it is; if find missed, replace would throw std::out_of_range.
  blank.replace(blank.find(kToken), 32, "");
  ASSERT_TRUE(app.invoke("save_settings", R"({"settings":)" + blank + "}").ok);
  EXPECT_EQ(get("/api/v1/status").status, 200);
  auto fresh = form;
  // Starts again from the untouched form, since blank no longer holds a token to replace.
  fresh.replace(fresh.find(kToken), 32, "fedcba9876543210fedcba9876543210");
  ASSERT_TRUE(app.invoke("save_settings", R"({"settings":)" + fresh + "}").ok);
  // The port is the same as before the save, so the running listener itself must have picked up
  // the new token: the old one fails and the new one passes without a restart.
  EXPECT_EQ(get("/api/v1/status").status, 401);
  EXPECT_EQ(get("/api/v1/status", "x-quorvane-token: fedcba9876543210fedcba9876543210\r\n").status, 200);
}

TEST_F(ControlApi, CrossOriginLayer) {
  // A preflight from any origin naming any header is answered by the layer: no token, even while disabled.
  app.state().control_state->enabled = false;
  // One path takes POST, one takes GET and one does not exist. All three get the same 200, so the
  // layer answers a preflight before any route is looked up.
  for (const char* path : {"/api/v1/chat", "/api/v1/status", "/nowhere"}) {
    auto r = http_call(port, "OPTIONS", path,
                       "Origin: https://example.com\r\nAccess-Control-Request-Method: POST\r\n"
                       "Access-Control-Request-Headers: x-quorvane-token, content-type\r\n");
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, "") << path;
    EXPECT_EQ(r.header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.header("access-control-allow-methods"), "*");
    EXPECT_EQ(r.header("access-control-allow-headers"), "*");
    EXPECT_EQ(r.header("vary"), "origin, access-control-request-method, access-control-request-headers");
    // nullopt means the header is absent. Browsers do not accept the "*" origin for requests with
    // credentials, so the two do not belong together.
    EXPECT_EQ(r.header("access-control-allow-credentials"), std::nullopt);
    EXPECT_EQ(r.header("access-control-max-age"), std::nullopt);
  }
  app.state().control_state->enabled = true;
  // A web page's request still needs the token; every reply carries the layer's headers.
  auto r = get("/api/v1/status", "Origin: https://example.com\r\n");
  // The Origin header took the place of kAuth, hence 401. With the switch still off this would
  // have been 503, which is why it is turned on again above.
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.header("access-control-allow-origin"), "*");
  // The list of allowed methods belongs to the preflight answer; an ordinary reply carries the
  // origin header without it.
  EXPECT_EQ(r.header("access-control-allow-methods"), std::nullopt);
  EXPECT_EQ(r.header("content-type"), "application/json");
}

TEST_F(ControlApi, UnknownPathsAndMethods) {
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  // A path that fits no route gives 404, a known path with the wrong method 405. A trailing slash
  // or an empty id, as in commands//run, makes a different path and so a 404, while a query string
  // plays no part in the match.
  for (const Case& c : std::vector<Case>{{"GET", "/api/v1/commands/", 404},
                                         {"GET", "/api/v1", 404},
                                         {"GET", "/", 404},
                                         {"POST", "/api/v1/commands//run", 404},
                                         {"GET", "/api/v1/commands/x/run/more", 404},
                                         {"POST", "/api/v1/status", 405},
                                         {"GET", "/api/v1/chat", 405},
                                         {"DELETE", "/api/v1/commands", 405},
                                         {"GET", "/api/v1/giveaways/stop", 405},
                                         {"GET", "/api/v1/status?x=1", 200}}) {
    auto r = http_call(port, c.method, c.path, kAuth);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    if (c.status != 200) {
      EXPECT_EQ(r.body, "") << c.path;  // the server's own, not a ControlError
    }
  }
  // A broken escape in the path parameter is the server's plain refusal, before the gate.
  auto r = post("/api/v1/media/%zz/play", "");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
}

TEST_F(ControlApi, ChatBodyIsReadBeforeTheGate) {
  struct Case {
    const char* name;
    std::string headers;
    std::string body;
    int status;
  };
  // The statuses follow three stages. The content type is checked first (415), so even a good JSON
  // body is refused under text/plain. Then the text must parse (400), and last it must fit the
  // expected shape (422). A repeated key is well-formed JSON and so fails at the last stage.
  const std::vector<Case> cases = {
      {"no content type", "", R"({"message":"hi"})", 415},
      {"text/plain", "Content-Type: text/plain\r\n", R"({"message":"hi"})", 415},
      {"form", "Content-Type: application/x-www-form-urlencoded\r\n", "message=hi", 415},
      {"not well-formed", kJson, R"({"message":)", 400},
      {"trailing text", kJson, R"({"message":"hi"} x)", 400},
      {"no message", kJson, R"({"text":"hi"})", 422},
      {"message not text", kJson, R"({"message":5})", 422},
      {"message twice", kJson, R"({"message":"a","message":"b"})", 422},
      {"not an object", kJson, "5", 422},
  };
  for (const auto& c : cases) {
    auto r = post("/api/v1/chat", c.headers, c.body);  // no token: the body is refused first
    EXPECT_EQ(r.status, c.status) << c.name;
    // The gate answers in JSON, so plain text shows that the refusal came from reading the body.
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << c.name;
  }
  // Readable bodies reach the gate.
  for (const std::string& ct : {std::string("application/json; charset=utf-8"),
                                std::string("application/ld+json"), std::string("Application/JSON")}) {
    // No token is sent, so 401 is the sign that the body was accepted. A charset parameter, a
    // +json suffix and capitals in the media type all count as JSON.
    EXPECT_EQ(post("/api/v1/chat", "Content-Type: " + ct + "\r\n", R"({"message":"hi"})").status, 401) << ct;
  }
  EXPECT_EQ(post("/api/v1/chat", kJson, R"(["hi"])").status, 401);
}

TEST_F(ControlApi, ChatRoute) {
  // There is no session yet either, so this answer also shows that the text is checked before the
  // session.
  expect_reply(post("/api/v1/chat", kAuth + kJson, R"({"message":" \t\n "})"), 400,
               R"({"error":"Message is empty"})", "blank");
  expect_reply(post("/api/v1/chat", kAuth + kJson, R"({"message":"hi"})"), 400,
               R"({"error":"Bot is not connected."})", "no session");

  auto queue = ChatQueue::make();
  {
    // The block releases the lock before the next request, whose route works with the same
    // chat_tx.
    std::lock_guard lock(app.state().chat_tx_mutex);
    app.state().chat_tx = queue.sender;
  }
  // The unknown key "other" is ignored, and the text is trimmed before it is queued.
  expect_reply(post("/api/v1/chat", kAuth + kJson, R"({"message":"  hello there \n","other":1})"), 200,
               R"({"ok":true})", "queued");
  EXPECT_EQ(queue.receiver.try_receive(), "hello there");
  ASSERT_EQ(activity().size(), 1u);
  // The "(Stream Deck)" mark goes into the log entry's detail alone; the text taken from the queue
  // above does not have it, so viewers never see it.
  EXPECT_NE(
      activity()[0].payload.find(
          R"J("kind":"chat","title":"Bot message","detail":"hello there (Stream Deck)","path":"/","entityId":null)J"),
      std::string::npos)
      << activity()[0].payload;

  // The one-element array form is a chat body too.
  EXPECT_EQ(post("/api/v1/chat", kAuth + kJson, R"(["x"])").status, 200);
  EXPECT_EQ(queue.receiver.try_receive(), "x");

  // Closing the receiver leaves the sender in chat_tx. The route still finds a session and fails
  // at the send, which gives 500, not the 400 for a missing session.
  queue.receiver.close();  // the chat task has ended
  expect_reply(post("/api/v1/chat", kAuth + kJson, R"({"message":"late"})"), 500,
               R"({"error":"channel closed"})", "closed");
  // The two entries are those of "hello there" and "x"; the failed send added none.
  EXPECT_EQ(activity().size(), 2u);

  // After a disconnect there is no session to post to.
  expect_reply(post("/api/v1/bot/disconnect"), 200, R"({"ok":true})", "disconnect");
  // The same request gave 500 before the disconnect. The change to 400 shows that disconnecting
  // removed the dead sender from the state.
  expect_reply(post("/api/v1/chat", kAuth + kJson, R"({"message":"hi"})"), 400,
               R"({"error":"Bot is not connected."})", "after disconnect");
}

TEST_F(ControlApi, ReadRoutes) {
  // An empty table is a normal result: 200 with an empty array, not 404.
  expect_reply(get("/api/v1/commands"), 200, "[]", "no commands");
  expect_reply(get("/api/v1/automations"), 200, "[]", "no automations");
  expect_reply(get("/api/v1/giveaways"), 200, "[]", "no giveaways");
  expect_reply(get("/api/v1/media"), 200, "[]", "no media");

  // beta goes in before Alpha, yet the reply below lists alpha first and in lower case, so neither
  // the order of insertion nor the name's original case survives.
  with_db([](sqlite::Connection& conn) {
    ChatCommand b{"c2", "beta", "", "", false, "everyone", 0, 0, std::nullopt};
    ChatCommand a{"c1", "Alpha", "", "hi", true, "everyone", 0, 0, std::nullopt};
    EXPECT_TRUE(db_upsert_command(conn, b).ok());
    EXPECT_TRUE(db_upsert_command(conn, a).ok());
    EXPECT_TRUE(db_upsert_automation(conn, Automation{"a1", "Raid hi", "raid", "chat", "hi", true, 0}).ok());
    Giveaway g;
    g.id = "g1";
    g.title = "Keys";
    g.enabled = false;
    EXPECT_TRUE(db_upsert_giveaway(conn, g).ok());
    MediaClip m;
    m.id = "m1";
    m.name = "Horn";
    m.mediaType = "sound";
    m.fileName = "m1.mp3";
    EXPECT_TRUE(db_upsert_media(conn, m).ok());
    return 0;
  });
  expect_reply(get("/api/v1/commands"), 200,
               R"([{"id":"c1","name":"alpha","enabled":true},{"id":"c2","name":"beta","enabled":false}])",
               "commands");
  expect_reply(get("/api/v1/automations"), 200,
               R"([{"id":"a1","name":"Raid hi","enabled":true,"triggerType":"raid"}])", "automations");
  expect_reply(get("/api/v1/giveaways"), 200,
               R"([{"id":"g1","title":"Keys","enabled":false,"active":false}])", "giveaways");
  expect_reply(get("/api/v1/media"), 200, R"([{"id":"m1","name":"Horn"}])", "media");

  expect_reply(
      get("/api/v1/status"), 200,
      R"({"ok":true,"connected":false,"connecting":false,"channel":null,"version":"0.1.8","controlEnabled":true})",
      "status");
  {
    // The status route must read bot_status afresh at each request: the same call that gave a null
    // channel above now gives "streamer".
    std::lock_guard lock(app.state().status_mutex);
    app.state().bot_status.channel = "streamer";
    app.state().bot_status.connected = true;
  }
  expect_reply(
      get("/api/v1/status"), 200,
      R"({"ok":true,"connected":true,"connecting":false,"channel":"streamer","version":"0.1.8","controlEnabled":true})",
      "status connected");

  // A failing query answers 500 with the database's text.
  app.exec("DROP TABLE media_clips");
  auto r = get("/api/v1/media");
  EXPECT_EQ(r.status, 500);
  // Looks for the message inside the body, so the wrapping around the database's text is left
  // open.
  EXPECT_NE(r.body.find("no such table: media_clips"), std::string::npos) << r.body;
}

TEST_F(ControlApi, MediaPlayRoute) {
  expect_reply(post("/api/v1/media/nope/play"), 404, R"({"error":"Media clip not found"})", "unknown");
  with_db([](sqlite::Connection& conn) {
    MediaClip m;
    // The space in the id makes the test depend on decoding: the path carries it as %20, and
    // without decoding the lookup would miss.
    m.id = "clip one";
    m.name = "Horn";
    m.mediaType = "gif";
    m.fileName = "x.gif";
    return db_upsert_media(conn, m).ok();
  });
  // The id is decoded from the path and compared as it is; no overlay page is open, and that is fine.
  expect_reply(post("/api/v1/media/clip%20one/play"), 200, R"({"ok":true})", "played");
  // One entry after two requests: the 404 above logged nothing.
  ASSERT_EQ(activity().size(), 1u);
  EXPECT_NE(
      activity()[0].payload.find(
          R"J("kind":"media","title":"Horn","detail":"Played gif on overlay (Stream Deck)","path":"/media","entityId":"clip one")J"),
      std::string::npos)
      << activity()[0].payload;
  // "Horn" is the clip's name, and the route finds clips by id alone.
  expect_reply(post("/api/v1/media/Horn/play"), 404, R"({"error":"Media clip not found"})", "by name");
  // With the table gone the lookup itself fails, and that must come out as 500 and not pass for an
  // unknown clip's 404.
  app.exec("DROP TABLE media_clips");
  EXPECT_EQ(post("/api/v1/media/clip%20one/play").status, 500);
}

TEST_F(ControlApi, RunRoutesPassTheOperationsFailures) {
  // Unlike the media route, which answers 404 for an unknown id, these three pass on the
  // operation's own message with 400.
  expect_reply(post("/api/v1/commands/none/run"), 400, R"({"error":"Command not found"})", "command");
  expect_reply(post("/api/v1/automations/none/run"), 400, R"({"error":"Automation not found"})",
               "automation");
  expect_reply(post("/api/v1/giveaways/none/start"), 400, R"({"error":"Giveaway not found."})", "giveaway");
  EXPECT_TRUE(app.app().events_named("giveaway-updated").empty());
}

TEST_F(ControlApi, StopWithoutAnOpenRun) {
  // Stopping with nothing open still succeeds and sends one giveaway-updated event, but writes no
  // activity entry. Drawing in the same state is an error.
  expect_reply(post("/api/v1/giveaways/stop"), 200, R"({"ok":true})", "stop");
  EXPECT_EQ(app.app().events_named("giveaway-updated").size(), 1u);
  EXPECT_TRUE(activity().empty());
  auto r = post("/api/v1/giveaways/draw");
  EXPECT_EQ(r.status, 400);  // no open giveaway
}

TEST_F(ControlApi, DisconnectAlwaysSucceeds) {
  // The body has no JSON content type and is not JSON, yet the reply is 200: this route does not
  // parse it.
  expect_reply(post("/api/v1/bot/disconnect", kAuth, "ignored"), 200, R"({"ok":true})", "disconnect");
  EXPECT_EQ(app.app().events_named("status-changed").size(), 1u);
}

TEST_F(ControlApi, KeepAliveAndLimits) {
  // Two requests on one connection.
  std::string two = "GET /api/v1/status HTTP/1.1\r\nHost: x\r\n" + kAuth +
                    "\r\nGET /api/v1/status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + kAuth + "\r\n";
  auto r = raw_http(port, two);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("HTTP/1.1 200"), std::string::npos);  // the second reply follows the first body

  // The server's own refusals carry the cross-origin fields too, so a web page sees their status: a body
  // over 64 KiB (refused from its announced length, before it is read), header fields over 8 KiB, and what is
  // not HTTP.
  struct Case {
    std::string request;
    int status;
  };
  // 64 KiB is 65536 bytes, so the announced 65537 is one too many; no body follows, so the 413 has
  // to come from the header. The 9000 letters go past the 8192 bytes of 8 KiB.
  const std::vector<Case> cases = {
      {"POST /api/v1/chat HTTP/1.1\r\nHost: x\r\n" + kJson + "Content-Length: 65537\r\nConnection: close\r\n\r\n",
       413},
      {"GET /api/v1/status HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') +
           "\r\nConnection: close\r\n\r\n",
       431},
      {"NOT HTTP\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    auto refused = raw_http(port, c.request);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.header("access-control-allow-origin"), "*") << c.status;
    EXPECT_EQ(refused.header("vary"), "origin, access-control-request-method, access-control-request-headers")
        << c.status;
  }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// Holds a loopback port, as another program would.
struct HeldPort {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port = 0;
  HeldPort() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // addr's port is still 0 from the zero initialisation, so bind lets the system choose one, and
    // getsockname then writes the chosen port back into addr. The listen call makes the port truly
    // taken for a second listener.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot hold a port");
    }
    port = ntohs(addr.sin_port);
  }
  ~HeldPort() { ::close(fd); }
};

// app and done are held by reference and must outlive the coroutine; control is shared. The
// promise is fulfilled once run_control_server returns, which is how the test notices that the
// server gave up.
boost::asio::awaitable<void> serve_then(AppHandle& app, std::shared_ptr<ControlState> control,
                                        std::promise<void>& done) {
  co_await run_control_server(app, std::move(control));
  done.set_value();
}

TEST(ControlServer, PortInUseIsPrintedOnceAndTheApiIsNotRunning) {
  HeldPort held;
  testing::RecordingAppHandle app;
  auto control = new_control_state(held.port, true, "t");
  std::promise<void> done;
  ::testing::internal::CaptureStderr();
  // Capturing has to start before the spawn, because the message may be printed as soon as the
  // coroutine runs.
  app.runtime().spawn(serve_then(app, control, done));
  const bool ended = done.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Fetched before the assertion on ended, so that the capture is finished even when the wait
  // timed out and the test stops there.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_EQ(printed, "control API: control API bind 127.0.0.1:" + std::to_string(held.port) +
                         ": Address already in use\n");
  // The switch is on, but without a bound port the API does not count as running. The connection
  // port falls back to the configured one.
  EXPECT_EQ(control->listening_port.load(), 0);
  EXPECT_FALSE(control_running(*control));
  EXPECT_EQ(control_connection_port(*control), held.port);
}

}  // namespace
}  // namespace quorvane
