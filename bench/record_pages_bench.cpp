// The record pages with thousands of records, in the real window: the GTK + WebKitGTK shell at its default
// size (1180×760) showing the stored UI, whose calls are answered here from fixed records (no core, no
// database), as many of each kind as asked. Run it under scripts/test-session.sh (virtual display, D-Bus
// session):
//
//   bash scripts/test-session.sh build/bench/record_pages_bench [--records 5000] [--few 5] [--repeat 3]
//        [--pages commands,timers,giveaways,automations,media,variables] [--clicks 3] [--keys 3]
//        [--screenshots DIR] [--tasks] [--key-every 150] [--rest 0]
//
// Two cases, each run --repeat times over every page: --few records of each kind, then --records of each
// kind (commands, timers, giveaways, automations, media clips, variables; the winner history as many as the
// page asks for, at most that). Every record has text of the lengths people type (responses and messages of
// 40 to 200 characters, some links, some clips named by commands and automations).
//
// For each page, starting from the dashboard at rest, with the main thread watched by a chain of zero-delay
// timeouts (WebKitGTK reports no "longtask" entries; the bench prints what it offers): a gap between two
// timeouts is the time the page could not have answered input.
//   first rows    from the click on the sidebar link to the frame that first shows rows of the page's list
//   input         from when the page answers any input within 100 ms: the end of the last task longer than
//                 100 ms, or the first rows when later
//   all rows      to the frame that shows every row of the list
//   key press     while the page opens and fills, a key that does nothing there (Shift) is pressed in the
//   waits         window every --key-every ms, as fast typing would: from when GTK hands the press to the view
//                 to when the page's keydown handler runs (the longest wait of each opening, and how many
//                 waited over 100 ms)
//   longest task  the longest gap of the probe from the click until the page has rested for a second (the
//                 median and the worst of the repeats); with the number of gaps over 100 ms and over 50 ms,
//                 and the sum of each gap's time beyond 50 ms (the blocking time)
//   at rest       with --rest, the page once every row is shown, watched for that many seconds: the longest
//                 task and how many over 100 ms (memory upkeep, collections)
//   switch        (commands, timers) from a click on a row's "On" switch to the end of the frame that draws
//                 it in its new state; --clicks rows, each clicked twice (off and on again)
//   editor        from a click on the first row's "Edit" to the end of the frame showing the dialog, then
//                 from each of --keys letters typed into its first field to the end of the next frame
//   find          the window's own find (WebKit's find controller) of the list's last record, from the
//                 search to its answer
//   leaving       from a click on the sidebar's dashboard link, the page's list complete, to the dashboard's
//                 heading, and the longest task from the click until the dashboard has rested
// Figures are the median of the repeats (for clicks and keys, the median and the worst of all), with the load
// average beside each case. A first round over the pages with the few records is not counted (the page's
// code is compiled and the compositor started on first use). With --screenshots, a picture of the virtual
// display (ImageMagick's import) of each page once it has rested, for looking at the page as drawn. With
// --tasks, for each page opened: when each task over 100 ms began (from the click, and on the wall clock, to
// find it in a system-wide profile such as `perf record -k CLOCK_REALTIME`) and how long it took, the key
// presses' waits, each key of the editor, and the tasks over 50 ms at rest.
//
// On this machine's virtual display WebKit draws with Skia on the CPU through Mesa's llvmpipe: the first use
// of a drawing program compiles it with LLVM on Skia's worker threads, and the frame waits for it while the
// page's own thread is idle. An editor key that waited over half a second, once in a while, was that when
// profiled, not the page.


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_window.hpp"
#include "shell/gtk/desktop_shell_gtk.hpp"
#include "shell/gtk_test_support.hpp"

namespace {

using namespace quorvane;
using nlohmann::json;
using shell::testing::RefusingProxy;
using shell::testing::run_js;
using shell::testing::run_until;
using shell::testing::wait_loaded;

// ---- Options ------------------------------------------------------------------------------------------

struct Options {
  int records = 5000;
  int few = 5;
  int repeat = 3;
  int clicks = 3;
  int keys = 3;
  int rest = 0;  // seconds
  std::vector<std::string> pages = {"commands", "timers", "giveaways", "automations", "media", "variables"};
  std::optional<std::string> screenshots;
  bool tasks = false;
  int key_every = 150;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--records") {
      o.records = std::stoi(value());
    } else if (arg == "--few") {
      o.few = std::stoi(value());
    } else if (arg == "--repeat") {
      o.repeat = std::max(1, std::stoi(value()));
    } else if (arg == "--clicks") {
      o.clicks = std::stoi(value());
    } else if (arg == "--keys") {
      o.keys = std::stoi(value());
    } else if (arg == "--rest") {
      o.rest = std::stoi(value());
    } else if (arg == "--pages") {
      o.pages.clear();
      std::istringstream in(value());
      for (std::string p; std::getline(in, p, ',');) o.pages.push_back(p);
    } else if (arg == "--screenshots") {
      o.screenshots = value();
    } else if (arg == "--key-every") {
      o.key_every = std::max(10, std::stoi(value()));
    } else if (arg == "--tasks") {
      o.tasks = true;
    } else {
      throw std::runtime_error("unknown option " + arg);
    }
  }
  if (o.records < 1 || o.few < 1) throw std::runtime_error("--records and --few need at least one record");
  return o;
}

// ---- The records ----------------------------------------------------------------------------------------

// A fixed sequence, so that every run draws the same records.
class Dice {
 public:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  int in(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }

 private:
  std::uint64_t state_ = 0x5eed;
};

constexpr const char* kWords[] = {
    "thanks", "for",    "the",    "follow",  "chat",      "join",    "our",     "discord",  "server",
    "today",  "stream", "starts", "every",   "friday",    "evening", "with",    "games",    "and",
    "music",  "drink",  "some",   "water",   "remember",  "to",      "stretch", "hype",     "train",
    "is",     "coming", "soon",   "${user}", "welcome",   "back",    "raid",    "incoming", "check",
    "out",    "merch",  "store",  "link",    "below",     "sub",     "goal",    "almost",   "reached",
    "thank",  "you",    "all",    "lurkers", "${channel}"};
constexpr const char* kLink = "https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M?si=4c2f0e8a9b7d4e1f";

// Words up to a length between lo and hi characters; now and then a link among them.
std::string sentence(Dice& dice, int lo, int hi) {
  const std::size_t target = static_cast<std::size_t>(dice.in(lo, hi));
  std::string text;
  while (text.size() < target) {
    if (!text.empty()) text += ' ';
    text += dice.in(0, 24) == 0 ? kLink : kWords[dice.next() % std::size(kWords)];
  }
  return text;
}

std::string numbered(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%04d", prefix, n);
  return buf;
}

// What the page's calls are answered with, as JSON text per command.
struct Answers {
  std::map<std::string, std::string, std::less<>> replies;
  json history;                             // every run; the page asks for a number of them
  std::map<std::string, std::string> last;  // page → the text of its list's last record, for the find
};

Answers make_answers(int n) {
  Dice dice;
  Answers a;
  json clips = json::array(), commands = json::array(), timers = json::array(), giveaways = json::array(),
       automations = json::array(), variables = json::array();
  const char* types[] = {"sound", "image", "gif", "video"};
  const char* permissions[] = {"everyone", "everyone", "sub", "vip", "mod", "broadcaster"};
  const char* triggers[] = {"subscribe", "raid", "cheer", "ad_start", "ad_end", "stream_online"};
  for (int i = 1; i <= n; ++i) {
    const std::string type = types[i % 4];
    clips.push_back({{"id", numbered("clip-", i)},
                     {"name", numbered("Clip ", i) + " " + sentence(dice, 6, 30)},
                     {"mediaType", type},
                     {"fileName", numbered("f", i) + (type == "sound"   ? ".mp3"
                                                      : type == "video" ? ".mp4"
                                                                        : ".png")},
                     {"durationMs", dice.in(5, 120) * 100},
                     {"volume", dice.in(20, 100)},
                     {"overlayX", dice.in(0, 8)},
                     {"overlayY", dice.in(0, 4)},
                     {"overlayW", dice.in(1, 8)},
                     {"overlayH", dice.in(1, 5)},
                     {"alwaysShow", type == "image" && i % 8 == 1},
                     {"chromaKey", type != "sound" && i % 5 == 0 ? "#00FF00" : ""},
                     {"chromaTolerance", 64}});
  }
  for (int i = 1; i <= n; ++i) {
    const json media = i % 10 == 0 ? json(numbered("clip-", dice.in(1, n))) : json(nullptr);
    commands.push_back({{"id", numbered("cmd-id-", i)},
                        {"name", numbered("cmd", i)},
                        {"aliases", i % 3 == 0 ? numbered("c", i) + "," + numbered("alias", i) : ""},
                        {"response", i % 10 == 0 && dice.in(0, 1) ? "" : sentence(dice, 40, 200)},
                        {"enabled", i % 7 != 0},
                        {"permission", permissions[i % 6]},
                        {"globalCooldown", 5},
                        {"userCooldown", 15},
                        {"mediaId", media}});
    timers.push_back({{"id", numbered("timer-id-", i)},
                      {"name", numbered("Timer ", i) + " " + sentence(dice, 4, 20)},
                      {"message", sentence(dice, 40, 200)},
                      {"intervalMins", dice.in(5, 60)},
                      {"minChatLines", dice.in(0, 10)},
                      {"enabled", i % 4 != 0},
                      {"liveOnly", i % 2 == 0}});
    giveaways.push_back(
        {{"id", numbered("gw-id-", i)},
         {"title", numbered("Giveaway ", i) + " " + sentence(dice, 4, 30)},
         {"prize", i % 6 == 0 ? "" : sentence(dice, 8, 40)},
         {"entryCommand", numbered("!enter", i)},
         {"drawCommand", "!pickwinner"},
         {"durationMins", i % 3 == 0 ? json(nullptr) : json(dice.in(1, 30))},
         {"winnerCount", dice.in(1, 3)},
         {"eligibility", i % 2 ? "everyone" : "sub"},
         {"excludeMods", false},
         {"confirmEntry", false},
         {"announceTemplate", "🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)"},
         {"enabled", true}});
    const bool media_action = i % 4 == 0;
    automations.push_back(
        {{"id", numbered("auto-id-", i)},
         {"name", numbered("Automation ", i) + " " + sentence(dice, 4, 24)},
         {"triggerType", triggers[i % 6]},
         {"actionType", media_action ? "play_media" : "chat"},
         {"actionPayload", media_action ? numbered("clip-", dice.in(1, n)) : sentence(dice, 30, 160)},
         {"enabled", i % 5 != 0},
         {"cooldownSecs", 0}});
    variables.push_back(
        {{"id", numbered("var-id-", i)}, {"name", numbered("var", i)}, {"value", sentence(dice, 10, 120)}});
  }
  a.history = json::array();
  for (int i = 1; i <= std::min(n, 200); ++i) {
    json winners = json::array();
    for (int w = 0, count = dice.in(1, 3); w < count; ++w)
      winners.push_back(
          {{"userId", std::to_string(1000 + w)}, {"login", numbered("viewer_", dice.in(1, 9999))}});
    char started[32];
    std::snprintf(started, sizeof started, "2025-%02d-%02dT18:%02d:00Z", 1 + i % 12, 1 + i % 28, i % 60);
    a.history.push_back({{"runId", numbered("run-", i)},
                         {"giveawayId", numbered("gw-id-", i)},
                         {"title", giveaways[static_cast<std::size_t>(i - 1)]["title"]},
                         {"prize", giveaways[static_cast<std::size_t>(i - 1)]["prize"]},
                         {"startedAt", started},
                         {"endsAt", nullptr},
                         {"entryCount", dice.in(1, 400)},
                         {"winners", winners}});
  }
  a.replies["get_status"] =
      json{{"connected", false},    {"connecting", false},  {"botLogin", nullptr}, {"channel", "benchchan"},
           {"live", false},         {"lastError", nullptr}, {"chatLines", 0},      {"setupComplete", true},
           {"adsListening", false}, {"adsError", nullptr}}
          .dump();
  a.replies["get_settings"] =
      json{{"clientId", "benchclient"},     {"channel", "benchchan"}, {"botLogin", ""},
           {"accountMode", "streamer"},     {"setupComplete", true},  {"confirmGiveawayEntry", true},
           {"timersLiveOnly", false},       {"theme", "dark"},        {"streamDeckControlEnabled", false},
           {"streamDeckControlPort", 1920}, {"streamDeckToken", ""},  {"streamerAdsAuthorized", false}}
          .dump();
  a.replies["get_overlay_info"] =
      json{{"url", "http://127.0.0.1:1919/"}, {"port", 1919}, {"running", true}}.dump();
  a.replies["get_active_giveaway"] = "null";
  a.replies["list_media"] = clips.dump();
  a.replies["list_commands"] = commands.dump();
  a.replies["list_timers"] = timers.dump();
  a.replies["list_giveaways"] = giveaways.dump();
  a.replies["list_automations"] = automations.dump();
  a.replies["list_variables"] = variables.dump();
  // Each list is shown ordered by name, and the numbers are written with their zeros: the last one made is
  // the list's last row.
  a.last["commands"] = commands.back()["name"];
  a.last["timers"] = timers.back()["name"];
  a.last["giveaways"] = giveaways.back()["title"];
  a.last["automations"] = automations.back()["name"];
  a.last["media"] = clips.back()["name"];
  a.last["variables"] = variables.back()["name"];
  return a;
}

// ---- The pages --------------------------------------------------------------------------------------------

struct Page {
  std::string name;
  std::string path;
  std::string rows;  // the element that holds the rows of the page's list
  bool switches;
};

const Page kPages[] = {
    {"commands", "/commands", R"([role="table"][aria-label="Commands"] > .record-body)", true},
    {"timers", "/timers", R"([role="table"][aria-label="Timers"] > .record-body)", true},
    {"giveaways", "/giveaways", R"([role="table"][aria-label="Giveaways"] > .record-body)", false},
    {"automations", "/automations", R"([role="table"][aria-label="Automations"] > .record-body)", false},
    {"media", "/media", R"([role="list"][aria-label="Media"])", false},
    {"variables", "/variables", R"([role="table"][aria-label="Variables"] > .record-body)", false},
};

// Shared by the scripts below: the probe of the main thread and the end of a frame.
constexpr const char* kPrelude = R"JS(
  const now = () => performance.now();
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // Runs `check` in the next frame's animation callback and answers once that frame has been drawn (a
  // message posted from the callback is handled after the frame's rendering).
  const afterFrame = (check) => new Promise((resolve) => requestAnimationFrame(() => {
    const seen = check ? check() : undefined;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve({ seen, at: now() });
    channel.port2.postMessage(null);
  }));
  // A chain of zero-delay timeouts: a gap between two of them is a task (script, style, layout, drawing)
  // that kept the page from answering input.
  const probe = () => {
    const p = { gaps: [], running: true, last: now() };
    const tick = () => {
      const t = now();
      if (t - p.last > 16) p.gaps.push([p.last, t]);
      p.last = t;
      if (p.running) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    return p;
  };
  // Waits until the probe has seen no task over 50 ms for `ms`, at most until `deadline`.
  const rested = async (p, ms, deadline) => {
    for (;;) {
      await sleep(25);
      const lastLong = p.gaps.filter(([a, b]) => b - a > 50).map(([, b]) => b).pop() ?? 0;
      if (now() - Math.max(lastLong, p.started ?? 0) >= ms || now() > deadline) return;
    }
  };
  const summary = (p, from) => {
    const gaps = p.gaps.filter(([, b]) => b > from).map(([a, b]) => [Math.max(a, from), b]);
    const long = gaps.filter(([a, b]) => b - a > 50);
    const over100 = gaps.filter(([a, b]) => b - a > 100);
    return {
      longest: Math.max(0, ...gaps.map(([a, b]) => b - a)),
      longCount: long.length,
      over100: over100.length,
      blocking: long.reduce((sum, [a, b]) => sum + (b - a - 50), 0),
      lastOver100End: over100.length ? over100.at(-1)[1] : from,
    };
  };
  const rowsOf = (selector) => document.querySelector(selector)?.querySelectorAll('[role="row"], [role="listitem"]') ?? [];
)JS";

// Goes to the dashboard and waits until it rests.
constexpr const char* kToDashboard = R"JS(
  const p = probe();
  await sleep(50);
  const t0 = now();
  p.started = t0;
  let shown = 0;
  if (location.pathname !== '/') {
    document.querySelector('.sidebar a[href="/"]').click();
    for (const end = now() + 15000; document.querySelector('.page h1')?.textContent !== 'Dashboard'; await sleep(10))
      if (now() > end) return { error: 'no dashboard' };
    shown = now() - t0;
  }
  await rested(p, 500, now() + 10000);
  p.running = false;
  return { shown, longest: summary(p, t0).longest };
)JS";

// Opens a record page from the sidebar and follows it until every row is shown and the page has rested.
// Started here and collected with kCollect: following a long list may take longer than one call may wait.
constexpr const char* kOpenPage = R"JS(
  const want = JSON.parse(arg);
  window.__benchOpened = null;
  (async () => {
    const p = probe();
    // When each key press sent by the bench reached the page, on the clock of the bench's sending (ms).
    const keysSeen = [];
    const seeKey = () => keysSeen.push(performance.timeOrigin + now());
    addEventListener('keydown', seeKey, true);
    await sleep(50);
    const t0 = now();
    p.started = t0;
    document.querySelector(`.sidebar a[href="${want.path}"]`).click();
    let first = null, all = null;
    for (const end = t0 + 120000; ; ) {
      const frame = await afterFrame(() => rowsOf(want.rows).length);
      if (frame.seen > 0 && first === null) first = { at: frame.at, rows: frame.seen };
      if (frame.seen >= want.expect) { all = frame.at; break; }
      if (now() > end) break;
    }
    await rested(p, 1000, now() + 15000);
    p.running = false;
    removeEventListener('keydown', seeKey, true);
    const s = summary(p, t0);
    window.__benchOpened = {
      firstRows: first ? first.at - t0 : null,
      rowsAtFirst: first ? first.rows : 0,
      input: first ? Math.max(first.at, s.lastOver100End) - t0 : null,
      allRows: all === null ? null : all - t0,
      rows: rowsOf(want.rows).length,
      longest: s.longest,
      longCount: s.longCount,
      over100: s.over100,
      blocking: s.blocking,
      keysSeen,
      // [ms from the click, length, wall clock in ms] of each task over 100 ms
      over100At: p.gaps.filter(([a, b]) => b > t0 && b - a > 100).map(([a, b]) => [Math.round(a - t0), Math.round(b - a), Math.round(performance.timeOrigin + a)]),
    };
  })();
  return true;
)JS";

// Waits up to 20 s for what kOpenPage found; null while it is still following the page.
constexpr const char* kCollect = R"JS(
  for (const end = now() + 20000; window.__benchOpened === null && now() < end; ) await sleep(100);
  return window.__benchOpened;
)JS";

// Watches the page at rest, every row shown, for `seconds`: each task over 50 ms [length], as kCollect.
constexpr const char* kRest = R"JS(
  const want = JSON.parse(arg);
  window.__benchOpened = null;
  (async () => {
    const p = probe();
    const t0 = now();
    await sleep(want.seconds * 1000);
    p.running = false;
    window.__benchOpened = p.gaps.filter(([a, b]) => a >= t0 && b - a > 50).map(([a, b]) => Math.round(b - a));
  })();
  return true;
)JS";

// Clicks the "On" switch of some rows, twice each (so that every record ends as it began).
constexpr const char* kClickSwitches = R"JS(
  const want = JSON.parse(arg);
  const times = [];
  for (const i of [...want.rowIndexes, ...want.rowIndexes]) {
    const sw = () => rowsOf(want.rows)[i]?.querySelector('[role="switch"]');
    if (!sw()) return { error: `no switch in row ${i}` };
    const was = sw().getAttribute('aria-checked');
    const p = probe();
    await sleep(30);
    const t0 = now();
    p.started = t0;
    sw().click();
    let frame;
    do frame = await afterFrame(() => sw()?.getAttribute('aria-checked') !== was);
    while (!frame.seen && now() - t0 < 10000);
    times.push(frame.at - t0);
    await rested(p, 300, now() + 10000);
    p.running = false;
  }
  return { times };
)JS";

// Opens the first row's editor, types into its first field and cancels.
constexpr const char* kEditor = R"JS(
  const want = JSON.parse(arg);
  const dialog = () => document.querySelector('[role="dialog"]');
  const edit = [...(rowsOf(want.rows)[0]?.querySelectorAll('button') ?? [])].find((b) => b.textContent === 'Edit');
  if (!edit) return { error: 'no Edit button' };
  const p = probe();
  await sleep(30);
  let t0 = now();
  p.started = t0;
  edit.click();
  let frame;
  do frame = await afterFrame(() => dialog() !== null);
  while (!frame.seen && now() - t0 < 10000);
  const open = frame.at - t0;
  const keys = [];
  const input = dialog()?.querySelector('input[type="text"], input:not([type])');
  if (!input) return { error: 'no field in the editor' };
  for (let k = 0; k < want.keys; ++k) {
    await sleep(100);
    t0 = now();
    input.value += 'x';
    input.dispatchEvent(new InputEvent('input', { bubbles: true, data: 'x', inputType: 'insertText' }));
    frame = await afterFrame();
    keys.push(frame.at - t0);
  }
  const cancel = [...dialog().querySelectorAll('button')].find((b) => b.textContent === 'Cancel');
  cancel.click();
  for (const end = now() + 10000; dialog() && now() < end; ) await afterFrame();
  await rested(p, 300, now() + 10000);
  p.running = false;
  return { open, keys };
)JS";

// ---- Running ----------------------------------------------------------------------------------------------

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double worst(const std::vector<double>& v) {
  return v.empty() ? std::nan("") : *std::max_element(v.begin(), v.end());
}

json run_page(WebKitWebView* view, const char* body, const json& arg) {
  const std::string text = run_js(view, std::string(kPrelude) + body, arg.dump());
  json result = json::parse(text, nullptr, false);
  if (result.is_discarded() || (result.is_object() && result.contains("error")))
    throw std::runtime_error("the page answered " + text);
  return result;
}

// Waits for what a script started with run_page left for kCollect, at most `seconds`.
json collect(WebKitWebView* view, int seconds, const std::string& what) {
  json result;
  for (int waited = 0; (result = run_page(view, kCollect, json::object())).is_null(); waited += 20)
    if (waited > seconds) throw std::runtime_error(what);
  return result;
}

// The window's own find: searches for `text` and answers the time to the answer, or a negative time when
// nothing was found.
double find_in_page(WebKitWebView* view, const std::string& text) {
  WebKitFindController* find = webkit_web_view_get_find_controller(view);
  struct Answer {
    bool done = false;
    bool found = false;
  } answer;
  const gulong found =
      g_signal_connect(find, "found-text", G_CALLBACK(+[](WebKitFindController*, guint, gpointer a) {
                         static_cast<Answer*>(a)->found = true;
                         static_cast<Answer*>(a)->done = true;
                       }),
                       &answer);
  const gulong failed = g_signal_connect(
      find, "failed-to-find-text",
      G_CALLBACK(+[](WebKitFindController*, gpointer a) { static_cast<Answer*>(a)->done = true; }), &answer);
  const auto t0 = std::chrono::steady_clock::now();
  webkit_find_controller_search(find, text.c_str(), WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE, 10);
  run_until([&] { return answer.done; });
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  webkit_find_controller_search_finish(find);
  g_signal_handler_disconnect(find, found);
  g_signal_handler_disconnect(find, failed);
  return answer.found ? ms : -ms;
}

// Presses and releases a key that does nothing on the page (Shift) in the window every 50 ms while it lives,
// as a person typing would: GTK hands each to the view, WebKit queues it until the page has taken the one
// before. `sent` holds when each press was handed over (ms, on the clock of performance.timeOrigin).
class KeyPresser {
 public:
  KeyPresser(WebKitWebView* view, guint every_ms) : view_(GTK_WIDGET(view)) {
    gtk_widget_grab_focus(view_);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(view_)), GDK_KEY_Shift_L,
                                          &keys, &count) &&
        count > 0)
      keycode_ = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    source_ = g_timeout_add(every_ms, +[](gpointer self) -> gboolean {
      static_cast<KeyPresser*>(self)->press();
      return G_SOURCE_CONTINUE;
    }, this);
  }
  ~KeyPresser() { g_source_remove(source_); }
  KeyPresser(const KeyPresser&) = delete;
  KeyPresser& operator=(const KeyPresser&) = delete;

  const std::vector<double>& sent() const { return sent_; }

 private:
  void press() {
    sent_.push_back(static_cast<double>(g_get_real_time()) / 1000.0);
    send(GDK_KEY_PRESS);
    send(GDK_KEY_RELEASE);
  }

  void send(GdkEventType type) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view_)));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = GDK_KEY_Shift_L;
    e->key.hardware_keycode = keycode_;
    e->key.is_modifier = TRUE;
    if (type == GDK_KEY_RELEASE) e->key.state = GDK_SHIFT_MASK;
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(view_))));
    gtk_widget_event(view_, e);
    gdk_event_free(e);
  }

  GtkWidget* view_;
  guint16 keycode_ = 50;
  guint source_ = 0;
  std::vector<double> sent_;
};

struct Figures {
  std::vector<double> first, input, all, longest, over100, long_count, blocking, switches, open, keys, find;
  std::vector<double> key_delay, keys_over100;  // per opening: the longest wait of a key press, and how many over 100 ms
  std::vector<double> rest_longest, rest_over100;  // per opening, at rest: the longest task, and how many over 100 ms
  std::vector<double> leave, leave_longest;  // per leaving: the time to the dashboard, and the longest task
  int rows_at_first = 0;
  int rows = 0;
  bool found = true;
};

std::string ms(double v) {
  if (std::isnan(v)) return "—";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f ms", v);
  return buf;
}

void report(const std::string& page, int n, const Figures& f) {
  std::ostringstream out;
  out << page << " (" << n << "): first rows " << ms(median(f.first)) << " (" << f.rows_at_first
      << " rows), input " << ms(median(f.input)) << ", all rows " << ms(median(f.all)) << " (" << f.rows
      << "), longest task " << ms(median(f.longest)) << " / worst " << ms(worst(f.longest))
      << " (over 100 ms " << median(f.over100) << ", over 50 ms " << median(f.long_count) << ", blocking "
      << ms(median(f.blocking)) << ")";
  out << ", key press waits " << ms(median(f.key_delay)) << " / worst " << ms(worst(f.key_delay)) << " (over 100 ms "
      << median(f.keys_over100) << ")";
  if (!f.switches.empty())
    out << ", switch " << ms(median(f.switches)) << " / worst " << ms(worst(f.switches));
  out << ", editor opens " << ms(median(f.open)) << ", key " << ms(median(f.keys)) << " / worst "
      << ms(worst(f.keys)) << ", find " << ms(median(f.find)) << (f.found ? "" : " NOT FOUND");
  if (!f.leave.empty())
    out << ", leaving " << ms(median(f.leave)) << " / worst " << ms(worst(f.leave)) << " (longest task "
        << ms(median(f.leave_longest)) << " / worst " << ms(worst(f.leave_longest)) << ")";
  if (!f.rest_longest.empty())
    out << ", at rest " << ms(median(f.rest_longest)) << " / worst " << ms(worst(f.rest_longest)) << " (over 100 ms "
        << median(f.rest_over100) << ")";
  std::cout << out.str() << std::endl;
}

int run_bench(const Options& options) {
  // Every http and https request of the page (the web fonts) is refused.
  const RefusingProxy offline;
  if (!offline.ready()) throw std::runtime_error("no port for the refusing proxy");

  std::unique_ptr<Answers> answers = std::make_unique<Answers>(make_answers(options.few));
  shell::gtk::GtkDesktopShell desktop({.serve = {}, .open_external = [](const std::string&) {}, .log = {}});
  desktop.set_command_handler([&](std::string_view name, std::string_view args, Responder responder) {
    if (name == "list_giveaway_history") {
      const json a = json::parse(args, nullptr, false);
      const std::size_t limit = a.is_object() && a.contains("limit") ? a["limit"].get<std::size_t>() : 50;
      const auto& h = answers->history;
      return responder.resolve(
          json(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(std::min(limit, h.size()))).dump());
    }
    if (name.starts_with("upsert_")) {
      // The saved record is the one sent.
      const json a = json::parse(args, nullptr, false);
      if (a.is_object() && a.size() == 1) return responder.resolve(a.begin()->dump());
    }
    const auto found = answers->replies.find(name);
    if (found == answers->replies.end()) return responder.reject("not answered in this bench");
    responder.resolve(found->second);
  });
  desktop.create_window(shell::main_window_config());
  WebKitWebView* view = desktop.page(shell::kMainWindow)->view();
  if (!wait_loaded(view)) throw std::runtime_error("the page did not load");
  if (run_js(view, R"JS(
        for (const end = Date.now() + 15000; !document.querySelector('.sidebar a[href="/commands"]');)
          if (Date.now() > end) return false; else await new Promise((r) => requestAnimationFrame(r));
        return true;
      )JS") != "true")
    throw std::runtime_error("the shell did not show");
  std::cout << "window " << run_js(view, "return [innerWidth, innerHeight];")
            << ", entry types offered: " << run_js(view, "return PerformanceObserver.supportedEntryTypes;")
            << std::endl;

  // One round of every page with the few records first, not counted: the first dialog starts the
  // compositor, and the page's code is compiled on its first runs.
  for (const int n : {0, options.few, options.records}) {
    const bool warm_up = n == 0;
    answers = std::make_unique<Answers>(make_answers(warm_up ? options.few : n));
    if (!warm_up)
      std::cout << "-- " << n << " records of each kind; load average " << load_average() << std::endl;
    std::map<std::string, Figures> figures;
    // Back on the dashboard from the page opened last, if any: the leaving figures of that page.
    std::string last_opened;
    const auto to_dashboard = [&] {
      const json left = run_page(view, kToDashboard, json::object());
      if (!last_opened.empty() && !warm_up) {
        figures[last_opened].leave.push_back(left["shown"]);
        figures[last_opened].leave_longest.push_back(left["longest"]);
      }
      last_opened.clear();
    };
    for (int r = 0; r < (warm_up ? 1 : options.repeat); ++r) {
      for (const std::string& name : options.pages) {
        const auto page =
            std::find_if(std::begin(kPages), std::end(kPages), [&](const Page& p) { return p.name == name; });
        if (page == std::end(kPages)) throw std::runtime_error("no page " + name);
        to_dashboard();
        last_opened = name;
        Figures& f = figures[name];
        const int expect = warm_up ? options.few : n;
        json opened;
        std::vector<double> sent;
        {
          run_page(view, kOpenPage, {{"path", page->path}, {"rows", page->rows}, {"expect", expect}});
          const KeyPresser presser(view, static_cast<guint>(options.key_every));
          opened = collect(view, 300, name + ": the page did not rest in 5 minutes");
          sent = presser.sent();
        }
        {
          // The i-th press seen is the i-th sent: WebKit hands key events to the page in order.
          const json& seen = opened["keysSeen"];
          double longest = 0;
          int over = 0;
          for (std::size_t i = 0; i < std::min(sent.size(), seen.size()); ++i) {
            const double wait = seen[i].get<double>() - sent[i];
            longest = std::max(longest, wait);
            over += wait > 100;
          }
          if (seen.empty()) throw std::runtime_error(name + ": no key press reached the page");
          f.key_delay.push_back(longest);
          f.keys_over100.push_back(over);
          if (options.tasks && !warm_up)
            std::cout << "   " << name << " (" << n << "): " << seen.size() << " key presses, the longest wait "
                      << ms(longest) << ", " << over << " over 100 ms" << std::endl;
        }
        if (opened["firstRows"].is_null()) throw std::runtime_error(name + ": no rows shown");
        f.first.push_back(opened["firstRows"]);
        f.input.push_back(opened["input"]);
        if (!opened["allRows"].is_null()) f.all.push_back(opened["allRows"]);
        f.longest.push_back(opened["longest"]);
        f.long_count.push_back(opened["longCount"]);
        f.over100.push_back(opened["over100"]);
        if (options.tasks && !warm_up)
          std::cout << "   " << name << " (" << n
                    << "): tasks over 100 ms [from the click, length]: " << opened["over100At"].dump()
                    << std::endl;
        f.blocking.push_back(opened["blocking"]);
        f.rows_at_first = opened["rowsAtFirst"];
        f.rows = opened["rows"];
        if (options.rest > 0 && !warm_up) {
          run_page(view, kRest, {{"seconds", options.rest}});
          const json gaps = collect(view, options.rest + 60, name + ": the rest did not end");
          double longest = 0;
          double over = 0;
          for (const double gap : gaps) {
            longest = std::max(longest, gap);
            over += gap > 100;
          }
          f.rest_longest.push_back(longest);
          f.rest_over100.push_back(over);
          if (options.tasks)
            std::cout << "   " << name << " (" << n << "): at rest for " << options.rest
                      << " s, tasks over 50 ms: " << gaps.dump() << std::endl;
        }
        if (page->switches && options.clicks > 0) {
          json rows = json::array();
          for (int i = 0; i < std::min(options.clicks, expect); ++i) rows.push_back(i);
          const json clicked = run_page(view, kClickSwitches, {{"rows", page->rows}, {"rowIndexes", rows}});
          for (const auto& t : clicked["times"]) f.switches.push_back(t);
        }
        const json edited = run_page(view, kEditor, {{"rows", page->rows}, {"keys", options.keys}});
        f.open.push_back(edited["open"]);
        for (const auto& t : edited["keys"]) f.keys.push_back(t);
        if (options.tasks && !warm_up)
          std::cout << "   " << name << " (" << n << "): editor keys [ms]: " << edited["keys"].dump() << std::endl;
        const double found = find_in_page(view, answers->last.at(name));
        f.found = f.found && found >= 0;
        f.find.push_back(std::abs(found));
        if (options.screenshots && r == 0 && !warm_up) {
          const std::string file = *options.screenshots + "/" + name + "-" + std::to_string(n) + ".png";
          const std::string command = "import -window root '" + file + "'";
          if (std::system(command.c_str()) != 0) throw std::runtime_error("import failed");
        }
      }
    }
    to_dashboard();
    if (warm_up) continue;
    for (const std::string& name : options.pages) report(name, n, figures[name]);
    std::cout << "   load average after: " << load_average() << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (!std::getenv("DISPLAY"))
      throw std::runtime_error("needs a display: run under scripts/test-session.sh");
    return run_bench(parse_options(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "record_pages_bench: " << e.what() << std::endl;
    return 1;
  }
}
