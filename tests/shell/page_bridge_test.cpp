// The page bridge on a real WebKitWebView under the test session's virtual display: a page of the app's
// origin calls commands and hears events, in batches; frames and other origins get nowhere.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/startup_log.hpp"
#include "child_process.hpp"
#include "gtk_test_support.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/desktop_shell_gtk.hpp"
#include "shell/served_files.hpp"

namespace quorvane::shell {
namespace {

using testing::run_js;
using testing::run_until;
using testing::wait_loaded;

// A page that speaks the bridge's message protocol the way ui/src/bridge.ts does, exposed to the test as
// invoke() and listen(); window.batches counts the batches that arrived and their sizes.
constexpr std::string_view kTestPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge test</title></head><body><script>
const CHANNEL = 'quorvane-bridge';
let nextId = 1;
const pending = new Map();
const listeners = new Map();
addEventListener('message', (e) => {
  if (e.source !== window) return;
  const m = e.data;
  if (!m || m.channel !== CHANNEL) return;
  if (m.kind === 'reply') {
    const p = pending.get(m.id);
    if (p) { pending.delete(m.id); m.ok ? p.resolve(JSON.parse(m.json)) : p.reject(m.value); }
  } else if (m.kind === 'events') {
    const pairs = JSON.parse(m.batch);
    batches.push(pairs.length);
    for (const [event, payload] of pairs)
      for (const h of listeners.get(event) ?? []) h(JSON.parse(payload));
  }
});
window.batches = [];
window.invoke = (name, args) => new Promise((resolve, reject) => {
  const id = nextId++;
  pending.set(id, { resolve, reject });
  postMessage({ channel: CHANNEL, kind: 'invoke', id, name, args }, '*');
});
window.listen = (event, h) => {
  if (!listeners.has(event)) listeners.set(event, []);
  listeners.get(event).push(h);
};
</script></body></html>)HTML";

const EmbeddedFile kTestFiles[] = {{"/index.html", "text/html", kTestPage}};

const char* kErrorText = "Bot is not connected. “quoted” \"x\" \\ </script>\nline ✓";

struct Call {
  std::string name;
  std::string args;
};

// WebKit starts the pages' web processes as children of this program (through its sandbox's helper when
// it uses one). Comm names are cut to 15 characters.
std::vector<pid_t> web_processes() {
  return testing::descendants_named(getpid(), "WebKitWebProces");
}

// Only the page's own web process runs here, and it has finished starting (its page has loaded): WebKit
// aborts the whole program when one dies before it has reported its pid.
std::vector<pid_t> kill_web_processes() {
  const auto pids = web_processes();
  for (pid_t pid : pids) EXPECT_EQ(kill(pid, SIGKILL), 0) << pid;
  return pids;
}

// The texts of the lines of a start-up log; each line must carry its local time stamp.
std::vector<std::string> startup_log_texts(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d (.*))");
  std::vector<std::string> texts;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, line)) << l;
    texts.push_back(m[2]);
  }
  return texts;
}

class PageBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display: run under scripts/test-session.sh";
    gtk::GtkDesktopShell::Options options;
    options.serve = [](std::string_view path) { return serve_path(kTestFiles, path); };
    options.open_external = [this](const std::string& url) { opened.push_back(url); };
    // The start-up log's own writer, into a file of this test's: tests may run side by side in one session.
    std::string name = (std::filesystem::temp_directory_path() / "quorvane-startup-log-XXXXXX").string();
    const int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    close(fd);
    log_file = name;
    options.log = [this](const std::string& line) {
      append_startup_log_to(log_file, line);
      ++ends;
    };
    shell = std::make_unique<gtk::GtkDesktopShell>(std::move(options));
    shell->set_command_handler([this](std::string_view name, std::string_view args, Responder responder) {
      {
        std::lock_guard lock(mutex);
        calls.push_back({std::string(name), std::string(args)});
      }
      if (name == "echo") {
        // Replies from another thread, as the long commands do from the runtime.
        workers.emplace_back([responder, args = std::string(args)] { responder.resolve(args); });
      } else if (name == "hold") {
        // Answered when the test says so.
        held.push_back(responder);
      } else {
        responder.reject(kErrorText);
      }
    });
    WindowConfig config;
    config.label = "main";
    config.title = "bridge test";
    config.width = 400;
    config.height = 300;
    config.page = "/";
    shell->create_window(config);
    view = shell->page("main")->view();
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer n) {
                       if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(n);
                     }),
                     &loads);
    ASSERT_TRUE(run_until([&] { return loads == 1; }));
  }

  void TearDown() override {
    for (auto& t : workers) t.join();
    g_signal_handlers_disconnect_by_data(view, &loads);
    held.clear();
    shell.reset();
    std::error_code ignored;
    std::filesystem::remove(log_file, ignored);
  }

  std::vector<std::string> call_names() {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.name);
    return names;
  }

  std::unique_ptr<gtk::GtkDesktopShell> shell;
  WebKitWebView* view = nullptr;
  std::mutex mutex;
  std::vector<Call> calls;
  std::vector<std::thread> workers;
  std::vector<Responder> held;
  std::vector<std::string> opened;
  int loads = 0;  // of the main window's page, finished
  std::filesystem::path log_file;
  int ends = 0;  // lines written to it
};

TEST_F(PageBridge, InvokeResolvesWithTheValueAndRejectsWithTheExactErrorText) {
  const std::string result = run_js(view, R"JS(
    const value = await invoke('echo', { a: [1, 'two', null], b: { c: true } });
    const error = await invoke('get_status', {}).then(() => 'resolved', (e) => e);
    return [value, error];
  )JS");
  const auto json = nlohmann::json::parse(result);
  EXPECT_EQ(json[0], nlohmann::json::parse(R"({"a":[1,"two",null],"b":{"c":true}})"));
  EXPECT_EQ(json[1], kErrorText);
  std::lock_guard lock(mutex);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, R"({"a":[1,"two",null],"b":{"c":true}})");
  EXPECT_EQ(calls[1].args, "{}");
}

TEST_F(PageBridge, EventsEmittedFromAWorkerThreadReachListenersInOrder) {
  ASSERT_EQ(run_js(view, R"JS(
    window.seen = [];
    window.three = new Promise((resolve) => listen('activity-log', (p) => {
      seen.push(p);
      if (seen.length === 3) resolve(seen);
    }));
    return true;
  )JS"),
            "true");
  std::thread emitter([this] {
    for (int i = 1; i <= 3; ++i)
      shell->emit("activity-log", R"({"id":)" + std::to_string(i) + R"(,"title":"</script>\"'`${x}"})");
  });
  emitter.join();
  const auto seen = nlohmann::json::parse(run_js(view, "return await three;"));
  ASSERT_EQ(seen.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i]["id"], i + 1);
    EXPECT_EQ(seen[i]["title"], "</script>\"'`${x}");
  }
}

TEST_F(PageBridge, ABurstReachesThePageInOrderInFewBatchesAtMostFiveASecond) {
  ASSERT_EQ(run_js(view, R"JS(
    window.seen = [];
    window.heard = (n) => new Promise((resolve) => {
      const check = () => (seen.length >= n ? resolve(seen.length) : setTimeout(check, 5));
      check();
    });
    listen('activity-log', (p) => seen.push(p.n));
    return true;
  )JS"),
            "true");
  auto emit = [this](int from, int to, std::chrono::microseconds gap) {
    for (int n = from; n < to; ++n) {
      shell->emit("activity-log", R"({"n":)" + std::to_string(n) + "}");
      if (gap.count() > 0) std::this_thread::sleep_for(gap);
    }
  };

  // Emitted while the main loop is not running: it all goes in one call.
  std::thread(emit, 0, 2000, std::chrono::microseconds(0)).join();
  EXPECT_EQ(run_js(view, "return await heard(2000);"), "2000");
  EXPECT_EQ(run_js(view, "return batches.length;"), "1");

  // A steady stream for about a second: batches, not calls per event, and no more than five a second.
  run_js(view, "batches.length = 0; return true;");
  const auto start = std::chrono::steady_clock::now();
  std::thread stream(emit, 2000, 7000, std::chrono::microseconds(200));
  EXPECT_EQ(run_js(view, "return await heard(7000);"), "7000");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stream.join();
  const int batches = std::stoi(run_js(view, "return batches.length;"));
  EXPECT_GT(batches, 1);
  EXPECT_LE(batches, 5 * seconds + 2) << "over " << seconds << " s";
  const auto seen = nlohmann::json::parse(run_js(view, "return seen;"));
  ASSERT_EQ(seen.size(), 7000u);
  for (int n = 0; n < 7000; ++n) ASSERT_EQ(seen[n], n);
}

TEST_F(PageBridge, AChatFloodIntoABusyPageKeepsTheNewestLinesAndEveryOtherEvent) {
  ASSERT_EQ(run_js(view, R"JS(
    window.lines = [];
    window.entries = [];
    window.done = new Promise((resolve) => listen('activity-log', (p) => {
      entries.push(p.n);
      if (p.n === 10) resolve();
    }));
    listen('chat-message', (p) => lines.push(p.message));
    return true;
  )JS"),
            "true");
  // The page's thread is busy for a while (a batch in it waits) while the core floods the chat.
  std::thread flood([this] {
    for (int i = 1; i <= 100'000; ++i) {
      shell->emit("chat-message", R"({"message":"m)" + std::to_string(i) + R"(","user":"u"})");
      if (i % 10'000 == 0) shell->emit("activity-log", R"({"n":)" + std::to_string(i / 10'000) + "}");
    }
  });
  run_js(view, "const until = Date.now() + 700; while (Date.now() < until); return true;");
  flood.join();
  EXPECT_LE(shell->queued_events(), 41u + 10u);

  run_js(view, "await done; return true;");
  const auto entries = nlohmann::json::parse(run_js(view, "return entries;"));
  EXPECT_EQ(entries, nlohmann::json({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  const auto lines = nlohmann::json::parse(run_js(view, "return lines;"));
  const int batches = std::stoi(run_js(view, "return batches.length;"));
  EXPECT_EQ(lines.back(), "m100000");
  EXPECT_LE(lines.size(), 41u * static_cast<std::size_t>(batches));
  EXPECT_LT(lines.size(), 100'000u);
}

TEST_F(PageBridge, AChatFloodBeforeAPageHasLoadedStaysBoundedAndTheLoadedPageHearsWhatFollows) {
  WindowConfig late;
  late.label = "late";
  late.title = "late";
  late.width = 300;
  late.height = 200;
  late.page = "/";
  shell->create_window(late);
  WebKitWebView* late_view = shell->page("late")->view();
  // The new page has not even started loading: the main loop has not run since.
  std::thread([this] {
    for (int i = 1; i <= 200'000; ++i)
      shell->emit("chat-message", R"({"message":"early )" + std::to_string(i) + R"(","user":"u"})");
  }).join();
  EXPECT_LE(shell->queued_events(), 41u);

  ASSERT_TRUE(wait_loaded(late_view));
  ASSERT_EQ(run_js(late_view, R"JS(
    window.heard = new Promise((resolve) => listen('chat-message', (p) => resolve(p.message)));
    return true;
  )JS"),
            "true");
  shell->emit("chat-message", R"({"message":"after","user":"u"})");
  EXPECT_EQ(run_js(late_view, "return await heard;"), R"("after")");
}

TEST_F(PageBridge, FramesInsideThePageAreNotRelayed) {
  // The frame's call is handled (or not) before the page's own call goes out: the handler sees calls in
  // order.
  const std::string result = run_js(view, R"JS(
    const heard = new Promise((r) => addEventListener('message', (e) => { if (e.data?.name === 'from_frame') r(); }));
    const frame = document.createElement('iframe');
    frame.srcdoc = "<script>parent.postMessage({channel: 'quorvane-bridge', kind: 'invoke', id: 1, " +
                   "name: 'from_frame', args: {}}, '*');<\/script>";
    document.body.append(frame);
    await heard;
    return await invoke('echo', { after: 'frame' });
  )JS");
  EXPECT_EQ(result, R"({"after":"frame"})");
  EXPECT_EQ(call_names(), std::vector<std::string>{"echo"});
}

TEST_F(PageBridge, APageOfAnotherOriginCannotReachTheHandler) {
  // Another view with the very same content manager, hence the same handler, showing a foreign page.
  GtkWidget* offscreen = gtk_offscreen_window_new();
  auto* foreign = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                               shell->page("main")->content_manager(), nullptr));
  gtk_container_add(GTK_CONTAINER(offscreen), GTK_WIDGET(foreign));
  gtk_widget_show_all(offscreen);
  webkit_web_view_load_html(foreign, "<p>elsewhere</p>", "https://foreign.test/");
  ASSERT_TRUE(wait_loaded(foreign));

  const std::string page_side = run_js(foreign, R"JS(
    const heard = new Promise((r) => addEventListener('message', () => r()));
    const direct = typeof window.webkit;
    postMessage({ channel: 'quorvane-bridge', kind: 'invoke', id: 1, name: 'from_foreign', args: {} }, '*');
    await heard;
    return direct;
  )JS");
  EXPECT_EQ(page_side, R"("undefined")");
  // The bridge script was never put into the foreign page's bridge world.
  EXPECT_EQ(run_js(foreign, "return typeof globalThis.__quorvaneDeliver;", "", gtk::kBridgeWorld),
            R"("undefined")");
  EXPECT_EQ(run_js(view, "return typeof globalThis.__quorvaneDeliver;", "", gtk::kBridgeWorld),
            R"("function")");
  EXPECT_TRUE(call_names().empty());
  gtk_widget_destroy(offscreen);
}

TEST_F(PageBridge, TheWindowNeverLeavesTheAppOrigin) {
  // Script run by the test counts as a user gesture, like a click.
  run_js(view, "location.href = 'file:///etc/passwd'; return true;");
  run_js(view, "location.href = 'https://example.test/page'; return true;");
  run_js(view, "window.open('mailto:someone@example.test'); return true;");
  ASSERT_TRUE(run_until([&] { return opened.size() >= 2; }));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/page", "mailto:someone@example.test"}));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "quorvane://app/");
  // The page is still the app's own and still answers.
  EXPECT_EQ(run_js(view, "return await invoke('echo', {});"), "{}");
}

// The web process that shows the page is ended from outside (killed, out of memory): the window loads the
// page again in a new one by itself, and the fresh page hears events and gets answers.
TEST_F(PageBridge, AKilledWebProcessIsReplacedAndTheFreshPageHearsEventsAndGetsAnswers) {
  // A call in flight when the process dies; its answer comes after the page has gone. The page has gone
  // to a route of its own.
  ASSERT_EQ(run_js(view, R"JS(
    history.pushState(null, '', '/commands?x=1');
    invoke('hold', {});
    window.before = true;
    return true;
  )JS"),
            "true");
  ASSERT_TRUE(run_until([&] { return held.size() == 1; }));

  const auto killed = kill_web_processes();
  ASSERT_FALSE(killed.empty());
  ASSERT_TRUE(run_until([&] { return ends == 1; }));
  // Emitted while there is no page: the fresh page reads the state at its start and never hears it.
  std::thread([this] { shell->emit("activity-log", R"({"n":1})"); }).join();
  ASSERT_TRUE(run_until([&] { return loads == 2; }));
  EXPECT_EQ(startup_log_texts(log_file),
            std::vector<std::string>{"web process ended (crashed); reloading the page"});
  held[0].resolve(R"("too late")");

  // A fresh page, in a process of its own, on the route the old one was on.
  EXPECT_EQ(run_js(view, "return typeof window.before;"), R"("undefined")");
  EXPECT_EQ(run_js(view, "return location.pathname + location.search;"), R"("/commands?x=1")");
  const auto now = web_processes();
  EXPECT_FALSE(now.empty());
  for (pid_t pid : now) EXPECT_EQ(std::count(killed.begin(), killed.end(), pid), 0) << pid;

  ASSERT_EQ(run_js(view, R"JS(
    window.seen = [];
    window.heard = new Promise((resolve) => listen('activity-log', (p) => {
      seen.push(p.n);
      if (p.n === 2) resolve(seen);
    }));
    return true;
  )JS"),
            "true");
  std::thread([this] { shell->emit("activity-log", R"({"n":2})"); }).join();
  EXPECT_EQ(run_js(view, "return await heard;"), "[2]");
  EXPECT_EQ(run_js(view, "return await invoke('echo', { fresh: true });"), R"({"fresh":true})");
}

// A page that keeps losing its web process does not keep the program relaunching it: the first end reloads
// at once, the next one soon after waits.
TEST_F(PageBridge, AWebProcessThatEndsAgainSoonAfterItsReloadIsReplacedAfterAWait) {
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(run_until([&] { return loads == 2; }));
  ASSERT_FALSE(kill_web_processes().empty());
  ASSERT_TRUE(run_until([&] { return loads == 3; }));
  EXPECT_EQ(startup_log_texts(log_file),
            (std::vector<std::string>{"web process ended (stopped by the program); reloading the page",
                                      "web process ended (crashed); reloading the page in 1 s"}));
  EXPECT_EQ(run_js(view, "return await invoke('echo', { third: 'process' });"), R"({"third":"process"})");
}

}  // namespace
}  // namespace quorvane::shell
