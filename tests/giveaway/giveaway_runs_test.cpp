/*
 * Drives giveaway runs through their life in a test database: a saved definition is started,
 * viewers enter, winners are drawn, and the result is announced and listed in history. The fixture
 * supplies the clock and the random source through its seams, so times and draws come out the same
 * on each run. A typical test calls add_giveaway, start and enter in that order, because entries
 * attach to whatever run is open at that moment. Results are checked both through the returned
 * values and through raw SQL, which shows what was really stored.
 */
#include <gtest/gtest.h>

#include <random>

#include "db/db_fixture.hpp"
#include "db/queries.hpp"
#include "db/settings_store.hpp"
#include "giveaway/giveaway_runs.hpp"

namespace quorvane {
namespace {

using testing::scalar;

class GiveawayRunsTest : public testing::DbTest {
 protected:
  GiveawayRunsTest() {
    now_ = *parse_rfc3339("2026-03-01T12:00:00+00:00");
    // The seams capture this and read the fixture's members at each call, so a test that advances
    // now_ or reseeds random_ changes what the very next engine call sees.
    seams_.now = [this] { return now_; };
    seams_.random_below = [this](std::uint64_t bound) {
      // The distribution includes both ends, so bound - 1 keeps the result below bound: a bound of
      // 3 gives 0, 1 or 2. The bound must be at least 1, since 0 - 1 wraps around to the largest
      // 64-bit value.
      return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random_);
    };
  }
  Giveaway add_giveaway(
      std::string title, std::int64_t winners = 1, std::optional<std::int64_t> duration = {},
      std::string tmpl = "🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)") {
    Giveaway g;
    g.title = std::move(title);
    g.prize = "a mug";
    g.entryCommand = "!enter";
    g.drawCommand = "!draw";
    g.durationMins = duration;
    g.winnerCount = winners;
    g.eligibility = "everyone";
    g.announceTemplate = std::move(tmpl);
    auto saved = db_upsert_giveaway(conn(), g);
    EXPECT_TRUE(saved.ok());
    // The saved copy is returned, not g, because g never gets an id here and the tests start runs
    // by id.
    return *saved;
  }
  void start(const Giveaway& g) { ASSERT_TRUE(start_giveaway_run(conn(), g.id, seams_).ok()); }
  std::string open_run() { return scalar(conn(), "SELECT id FROM giveaway_runs WHERE status = 'open'"); }
  // Adds viewers u0 to u(n-1) to the open run. Each add must report a new entry, so a second call
  // on the same run would fail at u0; start a new run first.
  void enter(int n) {
    const std::string run = open_run();
    for (int i = 0; i < n; ++i) {
      auto added = add_giveaway_entry(conn(), run, "u" + std::to_string(i), "user" + std::to_string(i), "t");
      ASSERT_TRUE(added.ok() && *added);
    }
  }
  std::vector<std::string> logins(const std::vector<GiveawayWinner>& w) {
    std::vector<std::string> out;
    for (const auto& x : w) out.push_back(x.login);
    return out;
  }

  SystemTime now_;
  // A fixed seed makes every test begin with the same random sequence.
  std::mt19937_64 random_{7};
  EngineSeams seams_;
};

TEST_F(GiveawayRunsTest, StartClosesTheOpenRunAndStoresTheTimes) {
  const Giveaway a = add_giveaway("A", 1, 15);
  const Giveaway b = add_giveaway("B");
  start(a);
  auto active = load_active_run(conn());
  ASSERT_TRUE(active.ok() && *active);
  EXPECT_EQ((*active)->giveaway, a);
  EXPECT_EQ((*active)->status, "open");
  EXPECT_EQ((*active)->startedAt, "2026-03-01T12:00:00+00:00");
  // 15 minutes after the 12:00 start. The second giveaway has no duration, so its run has no end
  // time.
  EXPECT_EQ((*active)->endsAt, "2026-03-01T12:15:00+00:00");
  EXPECT_EQ((*active)->entryCount, 0);
  EXPECT_TRUE((*active)->winners.empty());
  EXPECT_EQ(scalar(conn(), "SELECT winners_json FROM giveaway_runs"), "[]");

  // Moves the clock on so that the two runs do not share a start time.
  now_ += std::chrono::seconds(1);
  start(b);
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM giveaway_runs WHERE status = 'open'"), "1");
  EXPECT_EQ((*load_active_run(conn()))->giveaway.id, b.id);
  EXPECT_EQ((*load_active_run(conn()))->endsAt, std::nullopt);

  // An unknown id still closes the open run.
  EXPECT_EQ(start_giveaway_run(conn(), "nope", seams_).error(), "Giveaway not found.");
  EXPECT_EQ(*load_active_run(conn()), std::nullopt);
}

// An end time that cannot be stored is refused before anything changes, the open run included.
TEST_F(GiveawayRunsTest, DurationBounds) {
  const Giveaway open = add_giveaway("Open");
  start(open);
  // The first two values lie just one minute outside the limits; the INT64 extremes would overflow
  // if the duration were converted to smaller units before being checked.
  for (std::int64_t d : {kMaxGiveawayDurationMins + 1, -kMaxGiveawayDurationMins - 1, INT64_MAX, INT64_MIN}) {
    const Giveaway g = add_giveaway("Long", 1, d);
    EXPECT_EQ(start_giveaway_run(conn(), g.id, seams_).error(), "Giveaway duration is too long.") << d;
    EXPECT_EQ((*load_active_run(conn()))->giveaway.id, open.id);
  }
  // The limit itself is accepted, and a negative duration within it counts as storable, although
  // the end then lies before the start.
  const Giveaway edge = add_giveaway("Edge", 1, -kMaxGiveawayDurationMins);
  start(edge);
  EXPECT_TRUE((*load_active_run(conn()))->endsAt.has_value());
}

TEST_F(GiveawayRunsTest, LoadingARunWhoseGiveawayIsGone) {
  // With foreign keys enforced, the insert below would be refused, as no giveaway has the id
  // 'gone'; enforcement has to be off first.
  exec("PRAGMA foreign_keys = OFF");
  exec("INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) VALUES ('r', 'gone', 'open', 't')");
  EXPECT_EQ(load_active_run(conn()).error(), "Giveaway definition missing.");
}

// One seed gives one draw; winnerCount below 1 draws one, above the entrants draws them all.
TEST_F(GiveawayRunsTest, DrawCountsAndReproducibility) {
  struct Case {
    std::int64_t winner_count;
    int entrants;
    std::size_t drawn;
  };
  for (const Case& c : {Case{0, 3, 1}, Case{-4, 3, 1}, Case{1, 3, 1}, Case{2, 5, 2}, Case{9, 4, 4}}) {
    SCOPED_TRACE(c.winner_count);
    const Giveaway g = add_giveaway("G", c.winner_count);
    std::vector<std::vector<std::string>> draws;
    for (int round = 0; round < 2; ++round) {
      // Both rounds begin from the same random state and the same entrants, while each has its own
      // run. Equal draws therefore mean that the result, order included, depends on seed and
      // entrants and not on the run.
      random_.seed(99);
      start(g);
      enter(c.entrants);
      auto drawn = draw_winners(conn(), seams_);
      ASSERT_TRUE(drawn.ok()) << drawn.error();
      EXPECT_EQ(drawn->giveaway.id, g.id);
      EXPECT_EQ(drawn->winners.size(), c.drawn);
      draws.push_back(logins(drawn->winners));
    }
    EXPECT_EQ(draws[0], draws[1]);
  }
}

TEST_F(GiveawayRunsTest, DrawStoresTheWinnersAndTheLastDrawSetting) {
  const Giveaway g = add_giveaway("G", 2);
  start(g);
  enter(3);
  auto drawn = draw_winners(conn(), seams_);
  ASSERT_TRUE(drawn.ok());
  const auto& w = drawn->winners;
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(scalar(conn(), "SELECT status FROM giveaway_runs"), "closed");
  // The stored text is compared character by character, so key order counts: userId comes before
  // login, and winners stay in drawn order.
  EXPECT_EQ(scalar(conn(), "SELECT winners_json FROM giveaway_runs"),
            R"([{"userId":")" + w[0].userId + R"(","login":")" + w[0].login + R"("},{"userId":")" +
                w[1].userId + R"(","login":")" + w[1].login + R"("}])");
  // The setting keeps only the winners' logins, and its entryCount is 3, the number of entrants,
  // not the 2 who won.
  EXPECT_EQ(*get_setting(conn(), settings_key::last_giveaway_draw),
            R"({"at":"2026-03-01T12:00:00+00:00","entryCount":3,"runId":")" + drawn->runId +
                R"(","winners":[")" + w[0].login + R"(",")" + w[1].login + R"("]})");
  // The first draw closed the run, so a repeated draw finds nothing open and cannot replace the
  // winners.
  EXPECT_EQ(draw_winners(conn(), seams_).error(), "No open giveaway.");
}

TEST_F(GiveawayRunsTest, DrawWithoutEntriesKeepsTheRunOpenAndAFilledOpenRunAnswersItsWinners) {
  const Giveaway g = add_giveaway("G");
  start(g);
  EXPECT_EQ(draw_winners(conn(), seams_).error(), "No one has entered yet.");
  EXPECT_EQ(scalar(conn(), "SELECT status FROM giveaway_runs"), "open");
  // Puts winners into a run that is still open. "zed" is not among the two viewers who enter next,
  // so getting him back shows that the stored list was used and no new draw took place.
  exec(R"(UPDATE giveaway_runs SET winners_json = '[{"userId":"9","login":"zed"}]')");
  enter(2);
  auto drawn = draw_winners(conn(), seams_);
  ASSERT_TRUE(drawn.ok());
  EXPECT_EQ(logins(drawn->winners), std::vector<std::string>{"zed"});
  EXPECT_EQ(scalar(conn(), "SELECT status FROM giveaway_runs"), "open");  // written nothing
}

TEST_F(GiveawayRunsTest, AnnouncementTexts) {
  // These winners are passed in directly and need not be entrants of the run; the count in the
  // text comes from the run's two stored entries.
  const std::vector<GiveawayWinner> two = {{"1", "alice"}, {"2", "bob"}};
  struct Case {
    std::string tmpl, prize, text;
  };
  const Case cases[] = {
      {"🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)", "a mug",
       "🎉 Congratulations @alice, @bob! You won a mug! (2 entered)"},
      {"No winner here: ${prize} ${entries} ${other}", "a mug", "No winner here: a mug 2 ${other}"},
      {"${prize}", "${entries} keys", "2 keys"},  // replaced in order, so a prize's own placeholder is filled
  };
  for (const Case& c : cases) {
    Giveaway g = add_giveaway("G", 1, {}, c.tmpl);
    // Saving again with the id already set updates the same giveaway, so the run started below
    // uses this prize.
    g.prize = c.prize;
    ASSERT_TRUE(db_upsert_giveaway(conn(), g).ok());
    start(g);
    enter(2);
    EXPECT_EQ(*announce_text(conn(), open_run(), two), c.text);
  }
  EXPECT_EQ(announce_text(conn(), "nope", two).error(), std::string(kNoRowsText));
}

// The announcement belongs to the run that was drawn, even when another run started since.
TEST_F(GiveawayRunsTest, TheAnnouncementNamesTheDrawnRun) {
  const Giveaway mug = add_giveaway("Mug", 1, {}, "Mug: ${winner} (${entries})");
  const Giveaway key = add_giveaway("Key", 1, {}, "Key: ${winner} (${entries})");
  start(mug);
  enter(3);
  auto drawn = draw_winners(conn(), seams_);
  ASSERT_TRUE(drawn.ok());
  now_ += std::chrono::seconds(1);
  // Makes another run the open one before the text is asked for; finding the text by the open run
  // would give "Key:" here.
  start(key);
  EXPECT_EQ(*announce_text(conn(), drawn->runId, drawn->winners),
            "Mug: @" + drawn->winners[0].login + " (3)");
}

TEST_F(GiveawayRunsTest, HistoryHoldsDrawnRunsNewestFirstWithinTheClampedLimit) {
  const Giveaway g = add_giveaway("G");
  for (int i = 0; i < 3; ++i) {
    // Each run gets its own start minute, 12:01 to 12:03, which gives newest-first one definite
    // order.
    now_ += std::chrono::minutes(1);
    start(g);
    enter(1);
    ASSERT_TRUE(draw_winners(conn(), seams_).ok());
  }
  now_ += std::chrono::minutes(1);
  start(g);  // closed without a draw by the next start: not history
  now_ += std::chrono::minutes(1);
  start(g);
  // '2099' sorts after every '2026-...' text, so this closed row is the newest. Its winners are
  // not valid JSON, which makes it take up a place in the limit and then vanish from the result.
  exec("INSERT INTO giveaway_runs VALUES ('bad', '" + g.id + "', 'closed', '2099', NULL, 'not json')");

  auto all = run_history(conn(), 50);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 3u);  // the unreadable row is dropped after the limit
  EXPECT_EQ((*all)[0].startedAt, "2026-03-01T12:03:00+00:00");
  EXPECT_EQ((*all)[2].startedAt, "2026-03-01T12:01:00+00:00");
  EXPECT_EQ((*all)[0].title, "G");
  EXPECT_EQ((*all)[0].entryCount, 1);
  EXPECT_EQ((*all)[0].winners[0].login, "user0");
  EXPECT_EQ(run_history(conn(), 0)->size(), 0u);  // limit 1 takes the unreadable newest row only
  // The limit of 2 covers the unreadable row and the 12:03 run, leaving one.
  EXPECT_EQ(run_history(conn(), 2)->size(), 1u);
  EXPECT_EQ(run_history(conn(), 500)->size(), 3u);
}

TEST_F(GiveawayRunsTest, EntriesAreOncePerViewerAndRun) {
  const Giveaway g = add_giveaway("G");
  start(g);
  EXPECT_EQ(*add_giveaway_entry(conn(), open_run(), "u1", "ann", "t"), true);
  // A repeated entry is an ordinary false, not an error, and the first login stays even when the
  // viewer comes back under a new one.
  EXPECT_EQ(*add_giveaway_entry(conn(), open_run(), "u1", "ann2", "t2"), false);
  EXPECT_EQ(scalar(conn(), "SELECT login FROM giveaway_entries"), "ann");
  EXPECT_EQ(mention_list({{"1", "a"}, {"2", "b"}}), (std::vector<std::string>{"@a", "@b"}));
}

}  // namespace
}  // namespace quorvane
