/*
 * Checks how the settings form travels between the settings table, the credential store and the
 * running control state. Tests put raw text into the table or save a filled form, then look at the
 * parsed form, the stored text, the live control state and the plugin's connection file. The
 * fixture gives each test a new database and control state, so a case depends only on what it
 * stored itself. Reading and saving normalise differently, so both directions are pinned.
 */
#include "app/app_settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "db/db_fixture.hpp"
#include "db/settings_store.hpp"
#include "streamdeck/connection_file.hpp"
#include "streamdeck/roaming_fixture.hpp"

namespace quorvane {
namespace {

using testing::read_file;

class SettingsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = open_database(dir_.path() / "quorvane.db");
    ASSERT_TRUE(conn.ok()) << conn.error();
    // The database is held in an optional because it can only be built once opening has succeeded.
    // A failed ASSERT returns from SetUp before this line and leaves db_ empty.
    db_.emplace(std::move(conn).value());
  }

  void store(std::string_view key, std::string_view value) {
    ASSERT_TRUE(set_setting(db_->conn, key, value).ok());
  }
  std::optional<std::string> stored(std::string_view key) { return get_setting(db_->conn, key).value(); }

  // An ASSERT cannot be used in a function that returns a value, so a failed read is recorded here
  // and the test goes on with a default form.
  AppSettings read() {
    auto s = get_settings(*db_, credentials_);
    EXPECT_TRUE(s.ok()) << s.error();
    return s.ok() ? *s : AppSettings{};
  }

  // The spaces and capitals show which fields a save normalises: clientId is kept as typed, while
  // channel and botLogin are lower-cased.
  static AppSettings form() {
    AppSettings s;
    s.clientId = " Client ";
    s.channel = "MyChannel";
    s.botLogin = "BotLogin";
    s.accountMode = "bot";
    s.setupComplete = true;
    s.confirmGiveawayEntry = false;
    s.timersLiveOnly = true;
    s.theme = "light";
    s.streamDeckControlEnabled = true;
    s.streamDeckControlPort = 2000;
    s.streamDeckToken = "new-token";
    return s;
  }

  testing::RoamingFolder roaming_;
  testing::ScratchDir dir_;
  std::optional<Database> db_;
  MemoryCredentialStore credentials_;
  // Port, enabled flag and token all differ from form(), so a test can tell whether a save reached
  // the running state or left it alone.
  std::shared_ptr<ControlState> control_ = new_control_state(1920, false, "old-token");
};

TEST_F(SettingsForm, EmptyStoreGivesTheDefaults) {
  AppSettings expected;
  // Set by hand because this is what an absent account_mode row must read as, whatever the struct
  // itself starts with.
  expected.accountMode = "streamer";
  EXPECT_EQ(read(), expected);

  ASSERT_TRUE(credentials_.write("twitch_ads_access_token", "tok").ok());
  expected.streamerAdsAuthorized = true;
  EXPECT_EQ(read(), expected);

  credentials_.set_locked(true);  // a locked store is not unlocked for this: "not authorized"
  expected.streamerAdsAuthorized = false;
  EXPECT_EQ(read(), expected);
  credentials_.set_locked(false);

  credentials_.fail_with("store locked");  // a failing store only means "not authorized"
  expected.streamerAdsAuthorized = false;
  EXPECT_EQ(read(), expected);
}

// The rows share one database and each overwrites its key, so a check looks at one field only. The
// flags have different fallbacks: "true" does not switch setup_complete on, while "false" does not
// switch confirm_giveaway_entry off, which takes "0". A port that does not parse or does not fit
// 16 bits becomes 1920: 65536 is one above the largest, 65535. "+80" parses as 80, and a stored
// "0" is read back as 0 although a save would not write it.
TEST_F(SettingsForm, StoredTextsReadByTheirRules) {
  struct Case {
    const char* key;
    const char* value;
    bool (*check)(const AppSettings&);
  };
  const Case cases[] = {
      {"theme", "Light", [](const AppSettings& s) { return s.theme == "dark"; }},
      {"theme", "light", [](const AppSettings& s) { return s.theme == "light"; }},
      {"setup_complete", "true", [](const AppSettings& s) { return !s.setupComplete; }},
      {"setup_complete", "1", [](const AppSettings& s) { return s.setupComplete; }},
      {"confirm_giveaway_entry", "false", [](const AppSettings& s) { return s.confirmGiveawayEntry; }},
      {"confirm_giveaway_entry", "0", [](const AppSettings& s) { return !s.confirmGiveawayEntry; }},
      {"timers_live_only", "1", [](const AppSettings& s) { return s.timersLiveOnly; }},
      {"stream_deck_control_enabled", "yes",
       [](const AppSettings& s) { return !s.streamDeckControlEnabled; }},
      {"stream_deck_control_port", "1920 ",
       [](const AppSettings& s) { return s.streamDeckControlPort == 1920; }},
      {"stream_deck_control_port", "-1",
       [](const AppSettings& s) { return s.streamDeckControlPort == 1920; }},
      {"stream_deck_control_port", "65536",
       [](const AppSettings& s) { return s.streamDeckControlPort == 1920; }},
      {"stream_deck_control_port", "", [](const AppSettings& s) { return s.streamDeckControlPort == 1920; }},
      {"stream_deck_control_port", "+80", [](const AppSettings& s) { return s.streamDeckControlPort == 80; }},
      {"stream_deck_control_port", "0", [](const AppSettings& s) { return s.streamDeckControlPort == 0; }},
      {"account_mode", "anything", [](const AppSettings& s) { return s.accountMode == "anything"; }},
      {"channel", " MixedCase ", [](const AppSettings& s) { return s.channel == " MixedCase "; }},
  };
  for (const Case& c : cases) {
    store(c.key, c.value);
    EXPECT_TRUE(c.check(read())) << c.key << " = \"" << c.value << '"';
  }
}

TEST_F(SettingsForm, AFailedReadFailsTheWholeForm) {
  // X'00' is a blob literal, and SQLite stores a blob as a blob even in a text column. Reading it
  // as text is then an error, which must reach the caller instead of turning into the default
  // theme.
  ASSERT_TRUE(db_->conn.exec("INSERT INTO settings VALUES ('theme', X'00')").ok());
  auto s = get_settings(*db_, credentials_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Invalid column type Blob at index: 0, name: value");
}

// The inputs are picked to be changed on the way in. "LIGHT" is not exactly "light" and is stored
// as "dark", " MyChannel " is lower-cased but keeps its spaces, and port 0 is replaced by 1920.
TEST_F(SettingsForm, SaveWritesEveryKeyByItsRules) {
  AppSettings s = form();
  s.theme = "LIGHT";
  s.channel = " MyChannel ";
  s.streamDeckControlPort = 0;
  ASSERT_TRUE(save_settings(*db_, *control_, s).ok());
  EXPECT_EQ(stored("client_id"), " Client ");
  EXPECT_EQ(stored("channel"), " mychannel ");
  EXPECT_EQ(stored("bot_login"), "botlogin");
  EXPECT_EQ(stored("account_mode"), "bot");
  EXPECT_EQ(stored("setup_complete"), "1");
  EXPECT_EQ(stored("confirm_giveaway_entry"), "0");
  EXPECT_EQ(stored("timers_live_only"), "1");
  EXPECT_EQ(stored("theme"), "dark");
  EXPECT_EQ(stored("stream_deck_control_enabled"), "1");
  EXPECT_EQ(stored("stream_deck_control_port"), "1920");
  EXPECT_EQ(stored("stream_deck_token"), "new-token");
  EXPECT_TRUE(control_->enabled.load());
  EXPECT_EQ(control_token(*control_), "new-token");

  // What comes back is the form with just the four normalised fields replaced; the others must
  // survive the round trip unchanged.
  AppSettings back = form();
  back.theme = "dark";
  back.channel = " mychannel ";
  back.botLogin = "botlogin";
  back.streamDeckControlPort = 1920;
  EXPECT_EQ(read(), back);
}

// Three different tokens show the source of each value: the empty one in the form overwrites
// neither the table's nor the running state's, and the connection file takes its token from the
// running state.
TEST_F(SettingsForm, AnEmptyTokenKeepsTheStoredOneAndTheFileGetsTheRunningPort) {
  store("stream_deck_token", "stored-token");
  roaming_.install_plugin();
  AppSettings s = form();
  s.streamDeckToken = "";
  s.streamDeckControlPort = 2000;  // saved, but the server keeps listening on 1920 until the next start
  ASSERT_TRUE(save_settings(*db_, *control_, s).ok());
  EXPECT_EQ(stored("stream_deck_token"), "stored-token");
  EXPECT_EQ(stored("stream_deck_control_port"), "2000");
  EXPECT_EQ(control_token(*control_), "old-token");
  EXPECT_EQ(read_file(roaming_.connection_file()), connection_file_text(1920, "old-token"));
}

TEST_F(SettingsForm, TheConnectionFileIsWrittenOnlyWhenEnabledAndInstalled) {
  struct Case {
    bool enabled;
    bool installed;
    bool file;
  };
  const Case cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
  for (const Case& c : cases) {
    // Clears the plugin folder of the previous round, so a connection file found below was written
    // by this save.
    std::filesystem::remove_all(roaming_.plugin_folder());
    if (c.installed) roaming_.install_plugin();
    // Starts from the opposite value, so the flag only matches afterwards if the save really set
    // it.
    control_->enabled.store(!c.enabled);
    AppSettings s = form();
    s.streamDeckControlEnabled = c.enabled;
    ASSERT_TRUE(save_settings(*db_, *control_, s).ok());
    EXPECT_EQ(control_->enabled.load(), c.enabled);
    EXPECT_EQ(std::filesystem::exists(roaming_.connection_file()), c.file)
        << "enabled " << c.enabled << ", installed " << c.installed;
  }
}

TEST_F(SettingsForm, AFailedWriteStopsAndLeavesTheControlStateAlone) {
  // RAISE(ABORT) undoes only the statement that fired the trigger. Rows written by earlier
  // statements therefore stay, which makes the order of the writes visible below.
  ASSERT_TRUE(db_->conn
                  .exec("CREATE TRIGGER no_theme BEFORE INSERT ON settings WHEN NEW.key = 'theme' "
                        "BEGIN SELECT RAISE(ABORT, 'theme refused'); END")
                  .ok());
  auto saved = save_settings(*db_, *control_, form());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "theme refused");
  EXPECT_EQ(stored("timers_live_only"), "1");  // written before the failure
  // This key comes after the theme, so it was never written. The control state changes only once
  // the writes have succeeded, hence the flag and token below are still the old ones.
  EXPECT_EQ(stored("stream_deck_control_enabled"), std::nullopt);
  EXPECT_FALSE(control_->enabled.load());
  EXPECT_EQ(control_token(*control_), "old-token");
}

}  // namespace
}  // namespace quorvane
