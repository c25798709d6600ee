/*
 * Runs application start-up and checks what it leaves behind: the lines of startup.log, the
 * installed AppState, the values taken from stored settings and the crash log. The Setup fixture
 * calls setup() with stub shell steps whose results each test picks, then reads the log back from
 * the data folder. The SetupSettings tests instead hand their settings to TestApp when it is
 * constructed, because start-up reads them once. The last test covers the guard that turns an
 * exception into an exit code and a crash log.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "fakes/recording_app_handle.hpp"
#include "fakes/test_app.hpp"
#include "platform/folders.hpp"
#include "streamdeck/roaming_fixture.hpp"
#include "util/time_text.hpp"

namespace quorvane {
namespace {

using testing::InvokeReply;
using testing::read_file;
using testing::TestApp;

// getline drops the line ends, so a text that closes with a newline gives no empty entry at the
// end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Sets the local time zone for one test and puts the old one back.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    // The value is copied at once because the setenv call that follows may invalidate the pointer
    // from getenv.
    if (const char* v = std::getenv("TZ")) saved_ = v;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~LocalZone() {
    // A variable that was not set is removed again, since an empty TZ is not the same as none.
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

class Setup : public ::testing::Test {
 protected:
  Status run_setup(Status tray, bool main_window) {
    ShellSteps shell;
    // The state goes to the recording handle, where tests read it back; a null there means that
    // set-up did not get as far as installing one.
    shell.manage_state = [this](std::shared_ptr<AppState> state) { app_.set_state(std::move(state)); };
    shell.setup_tray = [tray] { return tray; };
    shell.hook_main_window = [main_window] { return main_window; };
    return setup(app_, shell, Services{});
  }
  std::filesystem::path data_dir() const { return app_data_dir(); }
  // The texts of startup.log, each line checked for its time and the single space after it.
  std::vector<std::string> log_texts() {
    std::vector<std::string> texts;
    // Accepts a fraction of 3, 6 or 9 digits or none, and a numeric offset, not "Z". Just one
    // space is matched between time and text, so a second space would become part of the text and
    // fail the comparison.
    static const std::regex line(
        R"re((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d) (.*))re");
    const std::string text = read_file(data_dir() / "startup.log");
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    for (const std::string& l : lines_of(text)) {
      std::smatch m;
      if (!std::regex_match(l, m, line)) {
        ADD_FAILURE() << "line: " << l;
        // A malformed line is reported and skipped, so the remaining lines are still checked.
        continue;
      }
      // The times pile up across calls. Their indexes match the returned texts only after a single
      // call in which each line matched.
      times_.push_back(m[1]);
      texts.push_back(m[2]);
    }
    return texts;
  }

  // As the first member it is created before app_ and destroyed after it, so it outlasts the state
  // that app_ holds.
  testing::RoamingFolder roaming_;
  testing::RecordingAppHandle app_;
  std::vector<std::string> times_;
};

// Neither a failing tray nor a missing main window stops set-up: both leave a line in the log, and
// the state is still installed.
TEST_F(Setup, LogsEachStepInOrder) {
  struct Case {
    Status tray;
    bool main_window;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {Status{}, true, {"setup begin", "tray ok", "window hooks ok", "setup complete"}},
      {fail("no status area"),
       false,
       {"setup begin", "tray setup failed (continuing): no status area", "main window missing",
        "setup complete"}},
  };
  for (const Case& c : cases) {
    // Set-up appends to the log, so lines of the previous case would otherwise be counted in this
    // one.
    std::filesystem::remove(data_dir() / "startup.log");
    // Removes the state of the previous case, so a non-null state afterwards must come from this
    // run.
    app_.set_state(nullptr);
    ASSERT_TRUE(run_setup(c.tray, c.main_window).ok());
    EXPECT_EQ(log_texts(), c.want);
    EXPECT_NE(app_.state(), nullptr);
  }
}

TEST_F(Setup, TheLogIsAppendedToWithTheLocalTime) {
  // In a POSIX TZ text the sign is reversed, so "-5:30" means the offset +05:30.
  LocalZone zone("QVT-5:30");  // five and a half hours east of UTC, without any zone database
  std::filesystem::create_directories(data_dir());
  std::ofstream(data_dir() / "startup.log") << "2020-01-01T00:00:00+00:00 earlier run\n";
  // The two clock readings enclose the logged times. A log time cut to coarser steps than the
  // clock's could fall just before this one and fail the check.
  const auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(run_setup(Status{}, true).ok());
  const auto after = std::chrono::system_clock::now();

  std::vector<std::string> texts = log_texts();
  // One earlier line plus the four of a complete set-up.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "earlier run");
  // Starts at 1 because the earlier line has the offset +00:00 and an old date.
  for (std::size_t i = 1; i < times_.size(); ++i) {
    EXPECT_EQ(times_[i].substr(times_[i].size() - 6), "+05:30") << times_[i];
    auto at = parse_rfc3339(times_[i]);
    ASSERT_TRUE(at.has_value()) << times_[i];
    EXPECT_GE(*at, before);
    EXPECT_LE(*at, after);
  }
}

TEST_F(Setup, ADatabaseThatCannotBeOpenedFailsSetup) {
  // A folder in the place of the database file makes opening it fail.
  std::filesystem::create_directories(data_dir() / "quorvane.db");
  Status s = run_setup(Status{}, true);
  ASSERT_FALSE(s.ok());
  std::vector<std::string> texts = log_texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "setup begin");
  EXPECT_EQ(texts[1], "db open failed: " + s.error());
  EXPECT_FALSE(s.error().empty());
  EXPECT_EQ(app_.state(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "media"));  // nothing after the open ran
}

// One optional plus sign and leading zeros are accepted, so "01919" gives 1919, and 0 is a valid
// port. Spaces, a minus sign, other characters, an empty text and values above 65535 lead to the
// default.
TEST(SetupSettings, PortsFollowThePortRule) {
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::uint16_t> port;  // none: the default
  };
  const Case cases[] = {
      {"8080", 8080}, {"+8080", 8080}, {"01919", 1919}, {"0", 0},      {"65535", 65535},
      {" 8080", {}},  {"8080 ", {}},   {"-8080", {}},   {"65536", {}}, {"80a", {}},
      {"abc", {}},    {"", {}},        {"+", {}},       {"++80", {}},  {std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? '"' + *c.stored + '"' : std::string("missing"));
    TestApp::Options options;
    // Both ports get the same text because one rule applies to both. Their defaults differ, 1919
    // and 1920, so "01919" really being parsed shows in the control port even though it equals the
    // overlay default.
    if (c.stored) options.settings = {{"overlay_port", *c.stored}, {"stream_deck_control_port", *c.stored}};
    options.free_overlay_port = false;
    TestApp t(options);
    const std::uint16_t overlay = c.port.value_or(1919);
    // Whether the server could bind these fixed ports here is not the point: `running` is left out.
    const InvokeReply reply = t.invoke("get_overlay_info");
    ASSERT_TRUE(reply.ok);
    const std::string port = std::to_string(overlay);
    // The comma after the port is part of the prefix, so a longer number that starts with the same
    // digits does not match.
    EXPECT_TRUE(reply.payload.starts_with(R"({"url":"http://127.0.0.1:)" + port + R"(/","port":)" + port + ","))
        << reply.payload;
    EXPECT_EQ(t.state().control_state->port, c.port.value_or(1920));
  }
}

TEST(SetupSettings, TheControlApiStartsEnabledOnlyForExactlyOne) {
  struct Case {
    std::optional<std::string> enabled;
    bool want;
  };
  // The text is compared as it stands: "true", "01" and "1 " all leave the control API off, as
  // does a missing setting.
  const Case cases[] = {{"1", true},   {"true", false}, {"01", false},
                        {"1 ", false}, {"", false},     {std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enabled.value_or("missing"));
    TestApp::Options options;
    if (c.enabled) options.settings = {{"stream_deck_control_enabled", *c.enabled}};
    TestApp t(options);
    EXPECT_EQ(t.state().control_state->enabled.load(), c.want);
  }
}

// Spaces around and inside the token are kept, and a missing token reads as empty.
TEST(SetupSettings, TheTokenIsTakenAsStored) {
  {
    TestApp t({.settings = {{"stream_deck_token", " tok en "}}});
    EXPECT_EQ(control_token(*t.state().control_state), " tok en ");
  }
  TestApp t;
  EXPECT_EQ(control_token(*t.state().control_state), "");
}

TEST(CrashGuard, WritesTheCrashLogAndAnswersTheExitCode) {
  testing::RoamingFolder roaming;
  const std::filesystem::path crash_log = app_data_dir() / "crash.log";
  // The old text is longer than the new one, so a write that did not truncate the file would leave
  // a visible tail.
  std::ofstream(crash_log) << "Quorvane panic: an older, much longer crash text\nwith two lines\n";

  ::testing::internal::CaptureStderr();
  int code = run_with_crash_guard([] { throw StartupError("db open failed: disk full"); });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(read_file(crash_log), "Quorvane panic: db open failed: disk full\n");
  // The standard error output has one more newline than the log file.
  EXPECT_EQ(err, "Quorvane panic: db open failed: disk full\n\n");

  ::testing::internal::CaptureStderr();
  // An int is not a std::exception and has no message, so only the exit code and the start of the
  // log are checked.
  code = run_with_crash_guard([] { throw 42; });
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(read_file(crash_log).rfind("Quorvane panic: ", 0), 0u);

  // Deleted first so that its absence at the end proves a normal run writes no crash log.
  std::filesystem::remove(crash_log);
  bool ran = false;
  EXPECT_EQ(run_with_crash_guard([&] { ran = true; }), 0);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(std::filesystem::exists(crash_log));
}

}  // namespace
}  // namespace quorvane
