// The real program under the test session (virtual display, D-Bus session), with configuration folders of its
// own: start-up log, window "main", close-to-hide, and the tray menu driven as a tray host drives it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "child_process.hpp"
#include "fake_tray_host.hpp"
#include "x11_windows.hpp"

namespace quorvane::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until `file` holds `text` or the process has ended, watching the folder for writes.
bool wait_for_text(const fs::path& file, const std::string& text, ChildProcess& child,
                   std::chrono::seconds limit) {
  const int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, file.parent_path().c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool found = false;
  for (;;) {
    found = read_file(file).find(text) != std::string::npos;
    if (found || !child.running()) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{watch, POLLIN, 0}, {child.exit_fd(), POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) > 0 && (fds[0].revents & POLLIN)) {
      char buf[4096];
      (void)!read(watch, buf, sizeof buf);
    }
  }
  close(watch);
  return found;
}

// The program is started in a network namespace of its own where the test may make one (as root): the page
// asks a public web-font service for its fonts, and no test reaches outside this machine.
std::vector<std::string> command_line() {
  const std::string binary = QUORVANE_BINARY;
  if (geteuid() == 0 && std::system("unshare --net true >/dev/null 2>&1") == 0)
    return {"/usr/bin/unshare",
            "--net",
            "--",
            "/bin/sh",
            "-c",
            "ip link set lo up 2>/dev/null; exec \"$0\"",
            binary};
  return {binary};
}

class QuorvaneBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Inside the test session's own temporary home, which the session removes at its end.
    const char* session_home = std::getenv("HOME");
    std::string tmpl = std::string(session_home ? session_home : "/tmp") + "/quorvane-app-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    home = tmpl;
    for (const char* d : {"config/Quorvane", "data", "cache"}) fs::create_directories(home / d);
  }
  // WebKit's helper processes may still be writing their caches as the program ends; they stop on their own
  // and whatever they leave goes with the session's home.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  ChildProcess start() {
    return ChildProcess(command_line(), {{"XDG_CONFIG_HOME", (home / "config").string()},
                                         {"XDG_DATA_HOME", (home / "data").string()},
                                         {"XDG_CACHE_HOME", (home / "cache").string()},
                                         {"NO_AT_BRIDGE", "1"}});
  }

  fs::path home;
};

TEST_F(QuorvaneBinary, StartsHidesOnCloseAndQuitsFromTheTray) {
  testing::X11Windows x11;
  testing::FakeTrayHost tray_host;
  ChildProcess app = start();

  // Start-up log: one line per step, in order, each stamped with the local time.
  const fs::path log = home / "config" / "Quorvane" / "startup.log";
  ASSERT_TRUE(wait_for_text(log, "setup complete", app, 60s)) << read_file(log);
  std::vector<std::string> texts;
  std::istringstream lines(read_file(log));
  const std::regex line(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d) (.*))");
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    texts.push_back(m[3]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"run() starting", "setup begin", "tray ok", "window hooks ok",
                                             "setup complete"}));

  // Window "main": title, size, minimum size, centred, shown.
  auto window = x11.find(app.pid(), "main", 30s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(x11.wait_viewable(*window, true, 30s));
  EXPECT_EQ(x11.title(*window), "Quorvane");
  const auto g = x11.geometry(*window);
  EXPECT_EQ(g.width, 1180);
  EXPECT_EQ(g.height, 760);
  EXPECT_EQ(g.x, (x11.screen_width() - 1180) / 2);
  EXPECT_EQ(g.y, (x11.screen_height() - 760) / 2);
  EXPECT_EQ(x11.min_size(*window), std::make_pair(900, 600));

  // The tray icon registered with the host, with its menu.
  auto item = tray_host.wait_for_item(app.pid(), 30s);
  ASSERT_TRUE(item);
  EXPECT_EQ(tray_host.item_property(*item, "Title"), "Quorvane");
  const fs::path icon = fs::path(tray_host.item_property(*item, "IconThemePath")) /
                        (tray_host.item_property(*item, "IconName") + ".png");
  EXPECT_TRUE(fs::exists(icon)) << icon;
  const auto menu = tray_host.menu(*item);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].first, "Show Quorvane");
  EXPECT_EQ(menu[1].first, "Quit");

  // A close request hides the window; the program keeps running.
  x11.request_close(*window);
  ASSERT_TRUE(x11.wait_viewable(*window, false, 30s));
  EXPECT_TRUE(app.running());

  // "Show Quorvane" brings it back; "Quit" ends the program with code 0.
  tray_host.click(*item, menu[0].second);
  EXPECT_TRUE(x11.wait_viewable(*window, true, 30s));
  tray_host.click(*item, menu[1].second);
  EXPECT_EQ(app.wait_exit(30s), 0);
}

TEST_F(QuorvaneBinary, ADatabaseThatCannotBeOpenedEndsTheRunThroughTheCrashGuard) {
  fs::create_directories(home / "config" / "Quorvane" / "quorvane.db");  // a folder where the file should be
  ChildProcess app = start();
  EXPECT_EQ(app.wait_exit(60s), 1);
  const std::string crash = read_file(home / "config" / "Quorvane" / "crash.log");
  EXPECT_TRUE(crash.starts_with("Quorvane panic: error while running Quorvane: ")) << crash;
  EXPECT_TRUE(crash.ends_with("\n")) << crash;
  const std::string log = read_file(home / "config" / "Quorvane" / "startup.log");
  EXPECT_NE(log.find(" setup begin\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" db open failed: "), std::string::npos) << log;
  EXPECT_EQ(log.find("setup complete"), std::string::npos) << log;
}

}  // namespace
}  // namespace quorvane::shell
