/*
 * Checks the engine from the inside out: pure timer rules from tables, then whole passes for
 * timers, giveaway draws and the live check, and last the loop's own schedule with its sleep held
 * by a gate. The fixtures build on each other, with AutoDrawTest and LiveCheckTest adding their
 * setup to EngineLoopTest. What one tick() records, such as a firing time or the live flag,
 * decides what the next one does, so the order of ticks, clock moves and status changes is part of
 * each case. posted() empties the queue as it reads, while activities() keeps growing until
 * clear_events().
 */
#include <gtest/gtest.h>

#include "engine/engine_fixture.hpp"
#include "fakes/fake_twitch.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "platform/credential_store.hpp"

#include <thread>

namespace quorvane {
namespace {

using testing::Activity;
using testing::EngineTest;
using namespace std::chrono_literals;

// A timer is due once the minutes since its last firing reach the interval. A missing or
// unreadable last time counts as due, so a damaged row can't silence a timer for good.
TEST(TimerRules, DueTest) {
  const SystemTime now = *parse_rfc3339("2026-03-01T12:00:00+00:00");
  struct Case {
    std::optional<std::string> last;
    std::int64_t interval;
    bool due;
  };
  // From 11:50 to 12:00 is exactly 10 minutes, so the limit itself is due, and a firing one
  // nanosecond later falls one nanosecond short. With a last time of 12:05 and an interval of -10,
  // the due time is 11:55, already past. The two extreme intervals don't fit in nanoseconds once
  // converted from minutes, so they have to be settled without that multiplication overflowing.
  const Case cases[] = {
      {std::nullopt, 10, true},
      {"damaged", 10, true},
      {"2026-03-01T11:50:00+00:00", 10, true},  // exactly one interval ago
      {"2026-03-01T11:50:00.000000001+00:00", 10, false},
      {"2026-03-01T12:00:00+00:00", 0, true},
      {"2026-03-01T12:05:00+00:00", -10, true},
      {"2026-03-01T11:00:00+00:00", INT64_MAX, false},  // past the clock's range: never due, no overflow
      {"2026-03-01T11:00:00+00:00", INT64_MIN, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(timer_is_due(c.last, c.interval, now), c.due) << c.last.value_or("none") << " " << c.interval;
}

// The lines counted since the last firing must reach the minimum. The counter is unsigned and the
// stored value signed, so the difference can fall outside both 64-bit types.
TEST(TimerRules, ChatLinesTest) {
  struct Case {
    std::uint64_t lines;
    std::int64_t at_fire, min;
    bool ok;
  };
  // With 10 lines now and 6 at the last firing, 4 is short of 5; with 11 it is enough. A minimum
  // of 0 passes even when the counter stands below the stored value, as in {0, 5, 0}. UINT64_MAX
  // against -1 differs by 2^64, which would wrap to 0 in 64-bit arithmetic and wrongly fail.
  const Case cases[] = {
      {3, 0, 0, true},
      {0, 5, 0, true},
      {4, 0, 5, false},
      {5, 0, 5, true},
      {10, 6, 5, false},
      {11, 6, 5, true},
      {0, INT64_MIN, 5, true},  // no wrap-around
      {UINT64_MAX, -1, INT64_MAX, true},
      {0, INT64_MAX, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(timer_has_chat_lines(c.lines, c.at_fire, c.min), c.ok)
        << c.lines << " " << c.at_fire << " " << c.min;
}

class EngineLoopTest : public EngineTest {
 protected:
  EngineLoopTest() : EngineTest(tls_options()) {}
  static testing::TestApp::Options tls_options() { return {.tls = true}; }

  // The defaults give an enabled timer that is due every 10 minutes, live or not, with no line
  // minimum. Mind the order of the two flags: live_only comes before enabled here, but after it in
  // ChatTimer, and swapping them would still compile.
  ChatTimer add_timer(std::string name, std::string message, std::int64_t interval = 10,
                      std::int64_t min_lines = 0, bool live_only = false, bool enabled = true) {
    return save(db_upsert_timer,
                ChatTimer{"", std::move(name), std::move(message), interval, min_lines, enabled, live_only});
  }
  // Sets both fields at once, so a call that names only the live flag also puts the line count
  // back to 0.
  void set_status(bool live, std::uint64_t lines = 0) {
    std::lock_guard lock(state().status_mutex);
    state().bot_status.live = live;
    state().bot_status.chatLines = lines;
  }
};

TEST_F(EngineLoopTest, TimersPostWhenDueInNameOrderAndRecordTheirFiring) {
  connect_chat();
  save(db_upsert_variable, CustomVariable{"", "discord", "d.gg"});
  {
    std::lock_guard lock(state().status_mutex);
    state().bot_status.channel = "Chan";
  }
  // A timer has no triggering user, so ${user} and ${login} become empty and leave two spaces: "B
  // Chan d.gg". This timer is stored before "A" but posts after it, which shows that the name
  // decides the order.
  const ChatTimer b = add_timer("b", "B ${user}${login} ${channel} ${discord}");
  const ChatTimer a = add_timer("A", "  A  ");
  add_timer("c off", "C", 10, 0, false, /*enabled=*/false);
  // The 7 has no effect on whether these timers post, as their minimum is 0. It is there to be
  // found in lines_at_fire afterwards.
  set_status(false, 7);
  tick();
  EXPECT_EQ(posted(), (std::vector<std::string>{"  A  ", "B  Chan d.gg"}));
  EXPECT_EQ(activities(),
            (std::vector<Activity>{{"timer", "A", "Posted timer message to chat", "/timers", a.id},
                                   {"timer", "b", "Posted timer message to chat", "/timers", b.id}}));
  EXPECT_EQ(scalar("SELECT last_fired_at FROM timer_state WHERE timer_id = '" + a.id + "'"),
            "2026-03-01T12:00:00+00:00");
  EXPECT_EQ(scalar("SELECT lines_at_fire FROM timer_state WHERE timer_id = '" + a.id + "'"), "7");

  // 599 seconds is one short of the interval. The extra second below reaches exactly 10 minutes,
  // and both enabled timers post again.
  world().advance(10min - 1s);
  tick();
  EXPECT_TRUE(posted().empty());
  world().advance(1s);
  tick();
  EXPECT_EQ(posted().size(), 2u);
}

TEST_F(EngineLoopTest, ADamagedOrMissingFiringTimeIsDueAndRewritten) {
  connect_chat();
  const ChatTimer t = add_timer("T", "x");
  test_app().exec("INSERT INTO timer_state VALUES ('" + t.id + "', 'garbage', 0)");
  tick();
  EXPECT_EQ(posted().size(), 1u);
  EXPECT_EQ(scalar("SELECT last_fired_at FROM timer_state"), "2026-03-01T12:00:00+00:00");
  // The clock hasn't moved since the last post, so only the NULL can make the timer due again.
  test_app().exec("UPDATE timer_state SET last_fired_at = NULL");
  tick();
  EXPECT_EQ(posted().size(), 1u);
}

// The clock stands still between the ticks: zero minutes have passed, and that already meets an
// interval of zero.
TEST_F(EngineLoopTest, ZeroIntervalPostsEveryTick) {
  connect_chat();
  add_timer("T", "x", 0);
  tick();
  tick();
  EXPECT_EQ(posted().size(), 2u);
}

TEST_F(EngineLoopTest, LiveOnlyRules) {
  connect_chat();
  add_timer("live only", "L", 10, 0, /*live_only=*/true);
  add_timer("any", "N");
  set_status(false);
  tick();
  EXPECT_EQ(posted(), std::vector<std::string>{"N"});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM timer_state"), "1");  // the skipped timer is not recorded

  // The setting holds back every timer, including the one without its own live-only flag. Both are
  // due after the 10 minutes, so nothing but the setting keeps the queue empty.
  test_app().store_setting("timers_live_only", "1");
  world().advance(10min);
  tick();
  EXPECT_TRUE(posted().empty());

  // No time passes before this tick. A skipped timer gets no firing record, so both are still due
  // and post the moment the stream is live.
  set_status(true);
  tick();
  EXPECT_EQ(posted(), (std::vector<std::string>{"N", "L"}));
}

TEST_F(EngineLoopTest, MinimumChatLinesSinceTheLastPost) {
  connect_chat();
  // An interval of 0 takes time out of the test and leaves the line count to decide. The first
  // post needs 5 lines counted from 0 and records 5; after that 9 - 5 = 4 is too few and 10 - 5 =
  // 5 is enough.
  add_timer("T", "x", 0, 5);
  set_status(false, 4);
  tick();
  EXPECT_TRUE(posted().empty());
  set_status(false, 5);
  tick();
  EXPECT_EQ(posted().size(), 1u);
  set_status(false, 9);
  tick();
  EXPECT_TRUE(posted().empty());
  set_status(false, 10);
  tick();
  EXPECT_EQ(posted().size(), 1u);
}

TEST_F(EngineLoopTest, ADueTimerWithoutABotIsRecordedButNotPosted) {
  const ChatTimer t = add_timer("T", "x");
  tick();
  EXPECT_TRUE(activities().empty());
  EXPECT_EQ(scalar("SELECT last_fired_at FROM timer_state WHERE timer_id = '" + t.id + "'"),
            "2026-03-01T12:00:00+00:00");
  // The clock is still at 12:00, the time just recorded, so the timer isn't due even though chat
  // is now connected.
  connect_chat();
  tick();
  EXPECT_TRUE(posted().empty());  // next due a whole interval later
}

// ---- Giveaway auto-draw ----

class AutoDrawTest : public EngineLoopTest {
 protected:
  // No duration means a run without an end time, and 0 means one that ends as it starts. With one
  // winner and one entrant the outcome doesn't depend on the random draw.
  Giveaway add_giveaway(std::optional<std::int64_t> duration) {
    Giveaway g;
    g.title = "Mug";
    g.prize = "a mug";
    g.entryCommand = "!enter";
    g.drawCommand = "!draw";
    g.durationMins = duration;
    g.winnerCount = 1;
    g.eligibility = "everyone";
    g.announceTemplate = "Won: ${winner} ${prize} (${entries})";
    return save(db_upsert_giveaway, g);
  }
  // The run is started with the application's engine seams, so its end time follows the fake
  // clock. A failed ASSERT leaves only this helper, not the test that called it.
  void start(const Giveaway& g) {
    std::lock_guard lock(state().db.mutex);
    ASSERT_TRUE(start_giveaway_run(conn(), g.id, state().services.engine).ok());
  }
  // Needs a run that is still open. The database mutex is already held here, which is why the id
  // comes from scalar_unlocked() and not from scalar(), which would lock it again.
  void enter(const std::string& user) {
    std::lock_guard lock(state().db.mutex);
    ASSERT_TRUE(add_giveaway_entry(conn(),
                                   scalar_unlocked("SELECT id FROM giveaway_runs WHERE status = 'open'"),
                                   user, user, "t")
                    .ok());
  }
  // The caller must hold the database mutex, and the query must return a row with text in its
  // first column.
  std::string scalar_unlocked(const std::string& sql) {
    auto stmt = sqlite::Statement::prepare(conn(), sql);
    EXPECT_TRUE(stmt.ok() && *stmt->step());
    sqlite::RowReader r(*stmt);
    return r.text(0);
  }
};

TEST_F(AutoDrawTest, AnEndedRunIsDrawnOnTheNextTickAndAnnounced) {
  connect_chat();
  const Giveaway g = add_giveaway(10);
  start(g);
  enter("ann");
  tick();  // not ended yet
  EXPECT_EQ(events("giveaway-updated"), 0u);

  // The run started at 12:00 with 10 minutes, so the clock now stands exactly on its end, and that
  // moment already counts as ended.
  world().advance(10min);
  tick();
  EXPECT_EQ(activities(),
            (std::vector<Activity>{{"giveaway", "Mug", "Auto-drew winner(s): @ann", "/giveaways", g.id}}));
  EXPECT_EQ(posted(), std::vector<std::string>{"Won: @ann a mug (1)"});
  EXPECT_EQ(events("giveaway-updated"), 1u);
  tick();
  EXPECT_EQ(events("giveaway-updated"), 1u);  // closed: nothing more
}

TEST_F(AutoDrawTest, AnEndedRunWithoutEntriesIsTriedQuietlyEveryTick) {
  const Giveaway g = add_giveaway(0);
  start(g);
  tick();
  tick();
  EXPECT_TRUE(activities().empty());
  EXPECT_EQ(events("giveaway-updated"), 0u);
  // enter() looks for an open run, so this also shows that the two empty draws left the run open.
  enter("bob");
  tick();
  EXPECT_EQ(activities().size(), 1u);  // drawn once someone entered; no bot, so nothing posted
}

TEST_F(AutoDrawTest, ARunWithoutEndTimeIsNeverDrawn) {
  const Giveaway g = add_giveaway(std::nullopt);
  start(g);
  enter("ann");
  world().advance(std::chrono::hours(24 * 365));
  tick();
  EXPECT_EQ(scalar("SELECT status FROM giveaway_runs"), "open");
}

// ---- Live check ----

class LiveCheckTest : public EngineLoopTest {
 protected:
  // Meets every condition of the live check: a client id, a channel, a stored token that
  // validates, and a connected bot. Tests then take one away or change the reply. The two
  // automations make a transition visible, since the title in the activity log tells which trigger
  // ran.
  LiveCheckTest() {
    test_app().store_setting("client_id", "cid");
    test_app().store_setting("channel", "Chan Ö");
    (void)test_app().credentials().write(credential_entry::twitch_access_token, "tok");
    test_app().server().on("GET", "/oauth2/validate", testing::FakeTwitch::validated({}));
    save(db_upsert_automation, Automation{"", "Online", "stream_online", "other", "", true, 0});
    save(db_upsert_automation, Automation{"", "Offline", "stream_offline", "other", "", true, 0});
    std::lock_guard lock(state().status_mutex);
    state().bot_status.connected = true;
  }
  // The newest reply replaces the one before and serves every later pass until it is changed
  // again.
  void reply(testing::FakeReply r) { test_app().server().on("GET", "/helix/streams", std::move(r)); }
  bool live() {
    std::lock_guard lock(state().status_mutex);
    return state().bot_status.live;
  }
  std::vector<std::string> automation_titles() {
    std::vector<std::string> out;
    for (const Activity& a : activities()) out.push_back(a.title);
    return out;
  }
};

TEST_F(LiveCheckTest, TransitionsFireTheStreamAutomationsOnce) {
  reply(testing::FakeTwitch::streams(true));
  tick();
  EXPECT_TRUE(live());
  EXPECT_EQ(events("status-changed"), 1u);
  EXPECT_EQ(automation_titles(), std::vector<std::string>{"Online"});
  auto request = test_app().server().requests().back();
  // The channel is encoded byte by byte in UTF-8: the space becomes %20 and "Ö" becomes %C3%96.
  EXPECT_EQ(request.target, "/helix/streams?user_login=Chan%20%C3%96");
  EXPECT_EQ(request.header("Client-Id"), "cid");
  EXPECT_EQ(request.header("Authorization"), "Bearer tok");
  // The reply is the same and live is already true, so this pass finds no change and emits
  // nothing.
  tick();
  EXPECT_EQ(events("status-changed"), 1u);

  clear_events();
  reply(testing::FakeTwitch::streams(false));
  tick();
  tick();
  EXPECT_FALSE(live());
  EXPECT_EQ(events("status-changed"), 1u);
  EXPECT_EQ(automation_titles(), std::vector<std::string>{"Offline"});
  EXPECT_EQ(activities()[0].detail, "other · trigger stream_offline · Chan Ö");
}

// Only a success reply with a "data" list speaks about the stream; anything else leaves live as it was, so no
// false stream_offline runs while the stream is up.
TEST_F(LiveCheckTest, FailedRepliesChangeNothing) {
  reply(testing::FakeTwitch::streams(true));
  tick();
  ASSERT_TRUE(live());
  clear_events();
  // The 429 and 500 replies carry a well-formed empty list on purpose: code that looked at the
  // body without the status would take them for "offline". The 200 replies cover the other half, a
  // good status without a usable list.
  const testing::FakeReply failures[] = {
      testing::FakeReply::json(401,
                               R"({"error":"Unauthorized","status":401,"message":"Invalid OAuth token"})"),
      testing::FakeReply::json(429, R"({"data":[]})"),
      testing::FakeReply::json(500, R"({"data":[]})"),
      testing::FakeReply::json(503, "{}"),
      testing::FakeReply::json(200, "not json"),
      testing::FakeReply::json(200, R"({"data":null})"),
      testing::FakeReply::json(200, R"({"data":{}})"),
      testing::FakeReply::json(200, R"([])"),
      testing::FakeReply::json(200, R"({})"),
  };
  // Live is set once before the loop and not restored between cases, so a reply that wrongly
  // turned it off would fail the cases after it too.
  for (const auto& f : failures) {
    SCOPED_TRACE(std::to_string(f.status) + " " + f.body);
    reply(f);
    tick();
    EXPECT_TRUE(live());
  }
  EXPECT_EQ(events("status-changed"), 0u);
  EXPECT_TRUE(activities().empty());
}

// Each tick lacks exactly one condition, and the earlier one is put back first, so each is shown
// to be enough to stop the check. The reply says live, so a request that slipped through would
// also flip the flag.
TEST_F(LiveCheckTest, SkippedWhileDisconnectedOrUnconfiguredOrSignedOut) {
  reply(testing::FakeTwitch::streams(true));
  {
    std::lock_guard lock(state().status_mutex);
    state().bot_status.connected = false;
  }
  tick();
  {
    std::lock_guard lock(state().status_mutex);
    state().bot_status.connected = true;
  }
  test_app().store_setting("client_id", "");
  tick();
  test_app().store_setting("client_id", "cid");
  (void)test_app().credentials().remove(credential_entry::twitch_access_token);
  tick();
  EXPECT_FALSE(live());
  for (const auto& r : test_app().server().requests()) EXPECT_NE(r.path, "/helix/streams");
}

// The result has three states: true for a list with an element, false for an empty list, and no
// value when the reply says nothing about the stream, as with an error status or a failed
// connection.
TEST(LiveReply, OnlyASuccessWithADataListCounts) {
  auto ok = [](int status, std::string body) -> Result<HttpResponse> {
    return HttpResponse{status, {}, std::move(body)};
  };
  EXPECT_EQ(live_from_streams_reply(ok(200, R"({"data":[{}]})")), true);
  EXPECT_EQ(live_from_streams_reply(ok(200, R"({"data":[]})")), false);
  EXPECT_EQ(live_from_streams_reply(ok(401, R"({"data":[]})")), std::nullopt);
  EXPECT_EQ(live_from_streams_reply(Result<HttpResponse>(fail("Couldn't connect to server"))), std::nullopt);
  EXPECT_EQ(percent_encode("a-Z_0.~ /%é"), "a-Z_0.~%20%2F%25%C3%A9");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The loop's schedule through its sleep seam: the first pass runs before any wait, then each wait lasts what
// is left of the 5-second period, and a pass follows each wait.
TEST(EngineSchedule, FirstPassAtOnceThenEveryPeriod) {
  // Holds each sleep the loop asks for, in order, until the test lets it end: opened = 1 releases
  // the wait at index 0 only. The mutex guards both fields, which the runtime and the test thread
  // share.
  struct Gate {
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits;
    int opened = 0;  // waits allowed to end
  };
  auto gate = std::make_shared<Gate>();
  // The gate is passed as a parameter and not captured, because a coroutine keeps its parameters
  // in its own frame, while captures live in the lambda object and may be gone when it resumes.
  // The lock is dropped before each co_await so that the test can open the gate in between.
  auto wait_for_gate = [](std::shared_ptr<Gate> g, std::size_t index) -> boost::asio::awaitable<void> {
    for (;;) {
      {
        std::lock_guard lock(g->mutex);
        if (static_cast<std::size_t>(g->opened) > index) co_return;
      }
      co_await sleep_for(std::chrono::milliseconds(2));
    }
  };
  testing::TestApp::Options options;
  // A plain function that records the wait when it is called and only then returns the coroutine,
  // so the length is visible to the test before the wait ends. The index is taken before the push
  // and is this wait's own place in the list.
  options.engine.sleep = [gate, wait_for_gate](std::chrono::milliseconds d) {
    std::size_t index;
    {
      std::lock_guard lock(gate->mutex);
      index = gate->waits.size();
      gate->waits.push_back(d);
    }
    return wait_for_gate(gate, index);
  };
  // TestApp is used directly because EngineTest would overwrite the sleep seam set above.
  testing::TestApp app(options);
  auto waits = [&] {
    std::lock_guard lock(gate->mutex);
    return gate->waits;
  };
  // Gives up after 5000 polls of 2 ms, about 10 seconds, so a stalled loop fails the test and
  // doesn't hang it.
  auto wait_count = [&](std::size_t n) {
    for (int i = 0; i < 5000 && waits().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return waits().size() >= n;
  };
  ASSERT_TRUE(wait_count(1));  // the first pass ran at once, then the loop waits

  std::string timer_id;
  {
    // The timer is stored while the loop is held in its first wait, so the first pass can't have
    // fired it. Its interval of 0 makes it due in whichever pass comes next.
    std::lock_guard lock(app.state().db.mutex);
    auto saved = db_upsert_timer(app.state().db.conn, ChatTimer{"", "T", "x", 0, 0, true, false});
    ASSERT_TRUE(saved.ok());
    timer_id = saved->id;
  }
  auto fired = [&] {
    std::lock_guard lock(app.state().db.mutex);
    auto last = db_timer_last_fired_at(app.state().db.conn, timer_id);
    return last.ok() && last->has_value();
  };
  EXPECT_FALSE(fired());
  {
    std::lock_guard lock(gate->mutex);
    gate->opened = 1;
  }
  // The loop asks for its second wait only after the second pass is done, so the firing record is
  // complete when it is read below.
  ASSERT_TRUE(wait_count(2));  // one more pass, then the next wait
  EXPECT_TRUE(fired());
  // The waits keep to one schedule of 5-second marks from the start (this sleep returned early, so the second
  // wait reaches for the 10-second mark), rather than waiting 5 seconds after each pass.
  const auto w = waits();
  // If the second pass ends 50 ms after the start, the wait to the 10-second mark is 9950 ms,
  // while a fixed pause after each pass would give at most 5000. This relies on the gate opening
  // before the first 5-second mark.
  EXPECT_GT(w[0], std::chrono::milliseconds(0));
  EXPECT_LE(w[0], std::chrono::milliseconds(5000));
  EXPECT_GT(w[1], std::chrono::milliseconds(5000));
  EXPECT_LE(w[1], std::chrono::milliseconds(10000));
}

}  // namespace
}  // namespace quorvane
