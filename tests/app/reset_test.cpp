/*
 * Runs the reset_app command on an application that has something in each place a reset must
 * reach: database rows, media files, stored tokens, the control API and a bot session. SetUp
 * builds that state and clears the recorded events, so what the tests see afterwards comes from
 * the reset. One test lets the reset succeed; the other makes the database refuse the delete and
 * checks which effects remain and which do not happen. Shared fields of AppState are touched only
 * under their own mutex, held for a short scope.
 */
#include "app/reset.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "db/db_fixture.hpp"
#include "db/record_json.hpp"
#include "fakes/test_app.hpp"
#include "runtime/task_harness.hpp"

namespace quorvane {
namespace {

using testing::InvokeReply;
using testing::TestApp;

// SetUp writes a value under each of these entries, so finding none afterwards shows that the
// reset removed it.
constexpr std::string_view kTokenEntries[] = {"twitch_access_token", "twitch_refresh_token",
                                              "twitch_ads_access_token", "twitch_ads_refresh_token"};

// An application in use: records and settings stored, a clip with its file and other files in the media
// folder, tokens stored, the control API on, and a bot session running.
class Reset : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t_.invoke("upsert_timer", R"({"timer":{"id":"t1","name":"t","message":"m","intervalMins":5,
                                             "minChatLines":0,"enabled":true,"liveOnly":false}})")
                    .ok);
    ASSERT_TRUE(t_.invoke("upsert_media", R"({"clip":{"id":"m1","name":"c","mediaType":"sound",
                                             "fileName":"clip.mp3","durationMs":0,"volume":80}})")
                    .ok);
    ASSERT_TRUE(t_.invoke("upsert_giveaway", R"({"gw":{"id":"g1","title":"G","prize":"P",
        "entryCommand":"!enter","drawCommand":"!draw","durationMins":null,"winnerCount":1,
        "eligibility":"everyone","excludeMods":false,"confirmEntry":false,"announceTemplate":"",
        "enabled":true}})")
                    .ok);
    // The run is stored as open so that the failure test can see it turn to closed.
    t_.exec(
        "INSERT INTO giveaway_runs (id, giveaway_id, status, started_at) "
        "VALUES ('r1', 'g1', 'open', '2025-01-01T00:00:00+00:00')");
    t_.store_setting("setup_complete", "1");
    t_.store_setting("channel", "chan");
    t_.store_setting("stream_deck_control_enabled", "1");
    t_.store_setting("stream_deck_token", "control-token");

    // clip.mp3 belongs to the stored clip, stray.txt to no record, and keep.txt lies in a
    // subfolder. A reset removes files directly in the media folder whether or not a record names
    // them, but leaves subfolders alone.
    touch(t_.media_dir() / "clip.mp3");
    touch(t_.media_dir() / "stray.txt");
    std::filesystem::create_directories(t_.media_dir() / "sub");
    touch(t_.media_dir() / "sub" / "keep.txt");

    for (std::string_view entry : kTokenEntries) ASSERT_TRUE(t_.credentials().write(entry, "secret").ok());

    AppState& state = t_.state();
    // The settings above were stored after the application was set up, so the running control
    // state has to be brought in line with them by hand.
    state.control_state->enabled = true;
    set_control_token(*state.control_state, "control-token");
    {
      std::lock_guard lock(state.status_mutex);
      // Nearly every field gets a value that differs from its cleared one, so a field the reset
      // forgets shows up in the comparison.
      state.bot_status = BotStatus{true, true, "bot", "chan", true, "boom", 42, false, true, "ads off"};
    }
    ChatQueue queue = ChatQueue::make();
    // The fixture keeps the receiving end while the sender moves into the state, so it can observe
    // the sender being dropped.
    receiver_.emplace(std::move(queue.receiver));
    {
      std::lock_guard lock(state.chat_tx_mutex);
      state.chat_tx.emplace(std::move(queue.sender));
    }
    {
      std::lock_guard lock(state.bot_stop_mutex);
      // watcher_ was created from stop_ before this move and goes on observing the same flag.
      state.bot_stop.emplace(std::move(stop_));
    }
    // Drops events recorded while preparing, so the tests can check the exact list that the reset
    // sends.
    t_.app().clear();
  }

  static void touch(const std::filesystem::path& file) { std::ofstream(file) << "data"; }
  // The table name is pasted into the SQL text, so it must be a fixed name from the tests.
  std::string count(std::string_view table) {
    std::lock_guard lock(t_.state().db.mutex);
    return testing::scalar(t_.state().db.conn, "SELECT COUNT(*) FROM " + std::string(table));
  }
  bool media_exists(const char* name) const { return std::filesystem::exists(t_.media_dir() / name); }

  // What a reset does whether or not emptying the tables succeeds.
  void expect_session_and_secrets_gone() {
    EXPECT_FALSE(media_exists("clip.mp3"));
    EXPECT_FALSE(media_exists("stray.txt"));
    EXPECT_TRUE(media_exists("sub/keep.txt"));
    for (std::string_view entry : kTokenEntries) {
      auto stored = t_.credentials().read(entry);
      ASSERT_TRUE(stored.ok());
      EXPECT_EQ(*stored, std::nullopt) << entry;
    }
    AppState& state = t_.state();
    {
      std::lock_guard lock(state.status_mutex);
      // The last two fields, the ads listener's flag and error, keep their values from SetUp; the
      // rest return to their empty values.
      EXPECT_EQ(state.bot_status, (BotStatus{false, false, {}, {}, false, {}, 0, false, true, "ads off"}));
    }
    EXPECT_TRUE(watcher_.is_raised());
    {
      std::lock_guard lock(state.bot_stop_mutex);
      EXPECT_FALSE(state.bot_stop.has_value());
    }
    {
      std::lock_guard lock(state.chat_tx_mutex);
      EXPECT_FALSE(state.chat_tx.has_value());
    }
    // With the sender gone the queue ends, so receive yields nullopt instead of a message.
    EXPECT_EQ(testing::run(t_.app().runtime(), receiver_->receive()), std::nullopt);
  }

  // The running control API: on with its token, or off with none.
  void expect_control(bool enabled, std::string_view token) {
    EXPECT_EQ(t_.state().control_state->enabled.load(), enabled);
    EXPECT_EQ(control_token(*t_.state().control_state), token);
  }

  TestApp t_;
  // Must stay above watcher_: members are initialised in declaration order, and watcher_ is made
  // by calling watch() on this one.
  StopFlag stop_;
  StopWatcher watcher_ = stop_.watch();
  std::optional<ChatReceiver> receiver_;
};

// The order of the two events is part of the check: the cleared status is announced before
// app-reset.
TEST_F(Reset, ErasesEverythingAndAnnouncesIt) {
  EXPECT_EQ(t_.invoke("reset_app"), (InvokeReply{true, "null"}));
  expect_session_and_secrets_gone();
  expect_control(false, "");
  for (const char* table : {"settings", "timers", "media_clips", "giveaways", "giveaway_runs"})
    EXPECT_EQ(count(table), "0") << table;

  auto events = t_.app().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "status-changed");
  EXPECT_EQ(
      events[0].payload,
      R"({"connected":false,"connecting":false,"botLogin":null,"channel":null,"live":false,"lastError":null,"chatLines":0,"setupComplete":false,"adsListening":true,"adsError":"ads off"})");
  EXPECT_EQ(events[1].name, "app-reset");
  EXPECT_EQ(events[1].payload, "null");

  AppSettings defaults;
  // Set explicitly because this is the mode that get_settings must report once the settings table
  // is empty.
  defaults.accountMode = "streamer";
  EXPECT_EQ(t_.invoke("get_settings"), (InvokeReply{true, to_json(defaults)}));
  EXPECT_EQ(
      t_.invoke("get_status").payload,
      R"({"connected":false,"connecting":false,"botLogin":null,"channel":null,"live":false,"lastError":null,"chatLines":0,"setupComplete":false,"adsListening":true,"adsError":"ads off"})");
}

TEST_F(Reset, AFailedEmptyingRepliesItsErrorAndKeepsTheRows) {
  // The trigger aborts the delete of any settings row with its own message. It fires per row, so
  // it needs the settings that SetUp stored; on an empty table the delete would succeed.
  t_.exec(
      "CREATE TRIGGER keep_settings BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'settings are "
      "locked'); END");
  // The database's message reaches the caller unchanged.
  EXPECT_EQ(t_.invoke("reset_app"), (InvokeReply{false, "settings are locked"}));
  expect_session_and_secrets_gone();
  // The stored settings still enable the control API with its token, and the running API agrees.
  EXPECT_EQ(t_.setting("stream_deck_control_enabled"), "1");
  EXPECT_EQ(t_.setting("stream_deck_token"), "control-token");
  expect_control(true, "control-token");
  // Timers and clips keep their rows although only the settings table refused the delete, while
  // the clip's file is already gone.
  EXPECT_EQ(count("timers"), "1");
  EXPECT_EQ(count("media_clips"), "1");
  EXPECT_EQ(t_.setting("setup_complete"), "1");
  {
    std::lock_guard lock(t_.state().db.mutex);
    // Closing the open run is not undone by the failed emptying.
    EXPECT_EQ(testing::scalar(t_.state().db.conn, "SELECT status FROM giveaway_runs WHERE id = 'r1'"),
              "closed");
  }
  // A failed reset announces nothing, although the bot session has ended.
  EXPECT_TRUE(t_.app().events().empty());
}

}  // namespace
}  // namespace quorvane
