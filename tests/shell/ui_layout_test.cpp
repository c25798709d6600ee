// The stored UI in a real WebKitWebView (the engine the program shows it in), at the main window's default
// and minimum sizes: record pages whose records hold long words keep every switch and action in view, with
// no sideways scrolling; with a word of 300 letters in every stored text, no page or editor is wider than
// the window, in either theme; a drop-down is drawn like the other fields, and its open list follows the
// page's theme. The page's calls are answered here with fixed records; the page's requests for outside fonts
// go to a local port that refuses them.

#include <cairo.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtk_test_support.hpp"
#include "shell/app_window.hpp"
#include "shell/gtk/desktop_shell_gtk.hpp"

namespace quorvane::shell {
namespace {

using nlohmann::json;
using testing::RefusingProxy;
using testing::run_js;
using testing::run_until;
using testing::wait_loaded;

// What the page's calls are answered with: a few records of each kind, one of them with a long link and one
// with a long name. Any other call is refused, which the page shows as nothing.
constexpr const char* kAnswers = R"JSON({
  "get_status": {"connected": false, "connecting": false, "botLogin": null, "channel": "layoutchannel",
    "live": false, "lastError": null, "chatLines": 0, "setupComplete": true, "adsListening": false,
    "adsError": null},
  "get_settings": {"clientId": "layoutclient", "channel": "layoutchannel", "botLogin": "",
    "accountMode": "streamer", "setupComplete": true, "confirmGiveawayEntry": true, "timersLiveOnly": false,
    "theme": "dark", "streamDeckControlEnabled": false, "streamDeckControlPort": 1920, "streamDeckToken": "",
    "streamerAdsAuthorized": false},
  "get_overlay_info": {"url": "http://127.0.0.1:1919/", "port": 1919, "running": true},
  "list_media": [{"id": "m1", "name": "Airhorn", "mediaType": "sound", "fileName": "a.mp3", "durationMs": 3000,
    "volume": 80, "overlayX": 0, "overlayY": 0, "overlayW": 16, "overlayH": 9, "alwaysShow": false,
    "chromaKey": "", "chromaTolerance": 48}],
  "list_commands": [
    {"id": "c1", "name": "discord", "aliases": "", "response": "Join us at ${discord}", "enabled": true,
     "permission": "everyone", "globalCooldown": 5, "userCooldown": 15, "mediaId": null},
    {"id": "c2", "name": "playlist", "aliases": "",
     "response": "Tonight's playlist: https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M?si=4c2f0e8a9b7d4e1fa3b5c6d7e8f90123&pt=abcdef",
     "enabled": true, "permission": "everyone", "globalCooldown": 5, "userCooldown": 15, "mediaId": "m1"},
    {"id": "c3", "name": "thisisaverylongnamethatkeepsgoingandgoingwithoutanyspacesatall", "aliases": "",
     "response": "hi", "enabled": true, "permission": "everyone", "globalCooldown": 5, "userCooldown": 15,
     "mediaId": null}],
  "list_timers": [
    {"id": "t1", "name": "Hydrate", "message": "Drink some water, chat!", "intervalMins": 15, "minChatLines": 0,
     "enabled": true, "liveOnly": false},
    {"id": "t2", "name": "Socials",
     "message": "Follow everywhere: https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M?si=4c2f0e8a9b7d4e1fa3b5c6d7e8f90123&pt=abcdef",
     "intervalMins": 30, "minChatLines": 0, "enabled": false, "liveOnly": false},
    {"id": "t3", "name": "thisisaverylongnamethatkeepsgoingandgoingwithoutanyspacesatall", "message": "short",
     "intervalMins": 5, "minChatLines": 0, "enabled": true, "liveOnly": false}],
  "list_giveaways": [
    {"id": "g1", "title": "Merch drop", "prize": "Hoodie", "entryCommand": "!enter", "drawCommand": "!pickwinner",
     "durationMins": null, "winnerCount": 1, "eligibility": "everyone", "excludeMods": false,
     "confirmEntry": false, "announceTemplate": "Congratulations ${winner}!", "enabled": true},
    {"id": "g2", "title": "thisisaverylongnamethatkeepsgoingandgoingwithoutanyspacesatall",
     "prize": "https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M?si=4c2f0e8a9b7d4e1fa3b5c6d7e8f90123&pt=abcdef",
     "entryCommand": "!thisisaverylongnamethatkeepsgoingandgoingwithoutanyspacesatall",
     "drawCommand": "!pickwinner", "durationMins": 10, "winnerCount": 1, "eligibility": "everyone",
     "excludeMods": false, "confirmEntry": false, "announceTemplate": "Congratulations ${winner}!",
     "enabled": true}],
  "get_active_giveaway": null,
  "list_giveaway_history": [
    {"runId": "r1", "giveawayId": "g2", "title": "thisisaverylongnamethatkeepsgoingandgoingwithoutanyspacesatall",
     "prize": "Hoodie", "startedAt": "2025-01-01T18:00:00Z", "endsAt": null, "entryCount": 42,
     "winners": [{"userId": "1", "login": "luckyviewer"}, {"userId": "2", "login": "second_place"}]}],
  "list_automations": [
    {"id": "a1", "name": "Welcome", "triggerType": "subscribe", "actionType": "chat", "actionPayload": "Thanks!",
     "enabled": true, "cooldownSecs": 0},
    {"id": "a2", "name": "Raid", "triggerType": "raid", "actionType": "chat",
     "actionPayload": "Raiders: https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M?si=4c2f0e8a9b7d4e1fa3b5c6d7e8f90123&pt=abcdef",
     "enabled": true, "cooldownSecs": 0},
    {"id": "a3", "name": "thisisaverylongnamethatkeepsgoingandgoingwithoutanyspacesatall", "triggerType": "cheer",
     "actionType": "play_media", "actionPayload": "m1", "enabled": false, "cooldownSecs": 0}],
  "list_variables": [
    {"id": "v1", "name": "discord", "value": "discord.gg/quorvane"},
    {"id": "v2", "name": "playlist",
     "value": "https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M?si=4c2f0e8a9b7d4e1fa3b5c6d7e8f90123&pt=abcdef"},
    {"id": "v3", "name": "thisisaverylongnamethatkeepsgoingandgoingwithoutanyspacesatall", "value": "x"}]
})JSON";

// Shared by the scripts below, which run inside the page: waiting a frame or for a condition, going to a
// page through the sidebar, and what lies wrong in the layout as it is now.
constexpr const char* kPrelude = R"JS(
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const until = async (done, what) => {
    for (const end = Date.now() + 15000; !done(); await frame())
      if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
    await frame();
    await frame();
  };
  const rows = () => document.querySelectorAll('.record-body [role="row"]');
  const firstCell = (row) => row.querySelector('[role="cell"]');
  const buttonNamed = (text, within = document) =>
    [...within.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  // Goes to `path` through the sidebar and waits until `ready()` holds for what the new page drew: the
  // previous page's elements stay until the new page has drawn its own.
  const go = async (path, ready) => {
    const here = location.pathname === path;
    const before = new Set(here ? [] : document.querySelectorAll('.shell-main *'));
    const fresh = (selector) => [...document.querySelectorAll(selector)].filter((el) => !before.has(el));
    if (!here) document.querySelector(`.sidebar a[href="${path}"]`).click();
    await until(() => location.pathname === path && ready(fresh), `${path} to be drawn`);
  };
  const describe = (el) =>
    `${el.tagName.toLowerCase()}${[...el.classList].map((c) => '.' + c).join('')} ` +
    `"${(el.innerText ?? el.textContent).trim().slice(0, 24)}"`;

  // The page is never wider than the window; no box holds content that sticks out of it or scrolls it
  // sideways (form fields scroll their own text, and a text cut with an ellipsis is cut on purpose); every
  // row's switch and buttons lie inside the window and inside the row's table or list, and a table's cells
  // under their column's headings; and each of the short words `whole` is shown on one line.
  const layoutProblems = (whole = []) => {
    const problems = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > innerWidth) problems.push(`the page is ${root.scrollWidth} px wide`);
    for (const el of document.querySelectorAll('#root *')) {
      if (el.matches('input, textarea, select, option')) continue;
      const style = getComputedStyle(el);
      if (style.display === 'inline' || style.display === 'contents' || el.clientWidth === 0) continue;
      if (style.overflowX === 'hidden' || style.overflowX === 'clip') continue;
      if (el.scrollWidth > el.clientWidth + 1)
        problems.push(`${describe(el)}: ${el.scrollWidth} px of content in ${el.clientWidth} px`);
    }
    for (const row of document.querySelectorAll('.record-body [role="row"], .media-row, .import-item')) {
      const name = (firstCell(row) ?? row).innerText.trim().slice(0, 20);
      const box = row.closest('.record-table-wrap, .media-list, .import-items').getBoundingClientRect();
      const right = Math.min(innerWidth, box.right);
      const outside = [...row.querySelectorAll('button, input')].filter((control) => {
        const r = control.getBoundingClientRect();
        return r.left < Math.max(0, box.left) - 0.5 || r.right > right + 0.5;
      });
      if (outside.length) {
        const end = Math.round(outside.at(-1).getBoundingClientRect().right);
        problems.push(`row "${name}": ${outside.map((c) => c.getAttribute('aria-label') ?? c.textContent)} ` +
                      `end at ${end} px, the view at ${Math.round(right)} px`);
      }
      // A table's cells lie under their column's heading.
      if (row.closest('[role="table"]') && !layoutChecks.cellsUnderHeadings(row))
        problems.push(`row "${name}": its cells are not under the headings`);
    }
    problems.push(...layoutChecks.wordProblems(whole, '#root *'));
    return problems;
  };
)JS";

// What every script below starts with: the layout checks shared with the browser tests, then kPrelude.
std::string prelude() {
  static const std::string text = [] {
    std::ifstream in(QUORVANE_LAYOUT_CHECKS_JS);
    std::ostringstream checks;
    checks << in.rdbuf();
    if (!in || checks.str().empty()) throw std::runtime_error("cannot read " QUORVANE_LAYOUT_CHECKS_JS);
    return checks.str() + kPrelude;
  }();
  return text;
}

// Goes to a record page, waits for its rows and reports the layout's problems.
constexpr const char* kMeasureRecordPage = R"JS(
  const want = JSON.parse(arg);
  await go(want.path, (fresh) => fresh('.record-body [role="row"]').length === want.rows);
  return { problems: layoutProblems(want.whole) };
)JS";

struct RecordPage {
  const char* path;
  int rows;
  std::vector<std::string> whole;  // short words shown on the page
};

class UiLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display: run under scripts/test-session.sh";
    ASSERT_TRUE(offline.ready());

    shell = std::make_unique<gtk::GtkDesktopShell>(
        gtk::GtkDesktopShell::Options{.serve = {}, .open_external = [](const std::string&) {}, .log = {}});
    shell->set_command_handler([this](std::string_view name, std::string_view, Responder responder) {
      const auto found = replies.find(name);
      if (found == replies.end()) return responder.reject("not answered in this test");
      responder.resolve(found->dump());
    });
    shell->create_window(main_window_config());
    view = shell->page(kMainWindow)->view();
    ASSERT_TRUE(wait_loaded(view));
    // The shell is up once the sidebar is.
    ASSERT_EQ(run_js(view, R"JS(
      for (const end = Date.now() + 15000; !document.querySelector('.sidebar a[href="/commands"]');)
        if (Date.now() > end) return false; else await new Promise((r) => requestAnimationFrame(r));
      return true;
    )JS"),
              "true");
  }

  void TearDown() override { shell.reset(); }

  // Resizes the window and waits until the page has the new size.
  void resize(int width, int height) {
    gtk_window_resize(shell->window(kMainWindow), width, height);
    const std::string size = run_js(view, R"JS(
      const [w, h] = JSON.parse(arg);
      for (const end = Date.now() + 15000; innerWidth !== w || innerHeight !== h;)
        if (Date.now() > end) break; else await new Promise((r) => requestAnimationFrame(r));
      return [innerWidth, innerHeight];
    )JS",
                                    json::array({width, height}).dump());
    ASSERT_EQ(size, json::array({width, height}).dump());
  }

  // Every stop of the long-word tour in `theme`, at both window sizes (defined below).
  void tour(const std::string& theme);
  // Two chat lines and two activity entries, one of each with long words.
  void emit_chat_and_activity();

  RefusingProxy offline;  // the page's web fonts are refused
  json replies = json::parse(kAnswers);
  std::unique_ptr<gtk::GtkDesktopShell> shell;
  WebKitWebView* view = nullptr;
};

struct Size {
  int width;
  int height;
};
const Size kSizes[] = {{1180, 760}, {900, 600}};

TEST_F(UiLayout, RecordPagesWithLongWordsKeepTheirActionsInView) {
  const RecordPage pages[] = {
      // path, rows, short words
      {"/commands", 3, {"!discord", "Airhorn", "everyone"}},
      {"/timers", 3, {"Hydrate", "Socials"}},
      {"/giveaways", 3, {"!pickwinner", "Hoodie", "Manual", "@luckyviewer"}},
      {"/automations", 3, {"Welcome", "subscribe"}},
      {"/variables", 3, {"${discord}", "discord.gg/quorvane"}},
  };
  for (const Size& size : kSizes) {
    resize(size.width, size.height);
    for (const RecordPage& page : pages) {
      const json want = {{"path", page.path}, {"rows", page.rows}, {"whole", page.whole}};
      const std::string result = run_js(view, prelude() + kMeasureRecordPage, want.dump());
      const json measured = json::parse(result, nullptr, false);
      ASSERT_TRUE(measured.is_object()) << result;
      EXPECT_TRUE(measured["problems"].empty())
          << page.path << " at " << size.width << "×" << size.height << ":\n"
          << measured["problems"].dump(2);
    }
  }
}

// A word of 300 letters: records come from backups and imports unchecked, so any stored text may be one.
const std::string kLongWord = [] {
  std::string word;
  while (word.size() < 300) word += "longword";
  word.resize(300);
  return word;
}();

// The answers with a long word in every text that the pages show from a record, a status, a setting, a
// giveaway run, the Stream Deck status, an update or an import preview; beside the short records, which
// keep their short words whole.
json long_word_answers(const std::string& theme) {
  const std::string& w = kLongWord;
  json a = json::parse(kAnswers);
  a["get_status"] = {{"connected", true}, {"connecting", false},   {"botLogin", w},
                     {"channel", w},      {"live", true},          {"lastError", w},
                     {"chatLines", 3},    {"setupComplete", true}, {"adsListening", false},
                     {"adsError", w}};
  a["get_settings"] = {{"clientId", w},
                       {"channel", w},
                       {"botLogin", w},
                       {"accountMode", "bot"},
                       {"setupComplete", true},
                       {"confirmGiveawayEntry", true},
                       {"timersLiveOnly", false},
                       {"theme", theme},
                       {"streamDeckControlEnabled", true},
                       {"streamDeckControlPort", 1920},
                       {"streamDeckToken", w},
                       {"streamerAdsAuthorized", true}};
  a["get_app_version"] = w;
  a["check_for_update"] = {{"currentVersion", w},
                           {"latestVersion", w},
                           {"updateAvailable", true},
                           {"dismissed", true},
                           {"downloadUrl", "https://downloads.invalid/" + w},
                           {"notes", w}};
  a["shell:autostart_is_enabled"] = false;
  a["get_streamdeck_status"] = {
      {"installed", true},      {"installPath", "/" + w}, {"controlEnabled", true}, {"controlPort", 1920},
      {"controlRunning", true}, {"hasToken", true},       {"supported", true},      {"message", w}};
  a["list_commands"].push_back({{"id", "c4"},
                                {"name", w},
                                {"aliases", w},
                                {"response", w},
                                {"enabled", true},
                                {"permission", w},
                                {"globalCooldown", 5},
                                {"userCooldown", 15},
                                {"mediaId", w}});
  a["list_timers"].push_back({{"id", "t4"},
                              {"name", w},
                              {"message", w},
                              {"intervalMins", 5},
                              {"minChatLines", 0},
                              {"enabled", true},
                              {"liveOnly", false}});
  const json giveaway = {{"id", "g3"},
                         {"title", w},
                         {"prize", w},
                         {"entryCommand", w},
                         {"drawCommand", w},
                         {"durationMins", nullptr},
                         {"winnerCount", 1},
                         {"eligibility", w},
                         {"excludeMods", false},
                         {"confirmEntry", false},
                         {"announceTemplate", w},
                         {"enabled", true}};
  a["list_giveaways"].push_back(giveaway);
  a["get_active_giveaway"] = {{"giveaway", giveaway},    {"runId", "r2"}, {"status", w},
                              {"startedAt", w},          {"endsAt", w},   {"entryCount", 7},
                              {"winners", json::array()}};
  a["list_giveaway_history"].push_back(
      {{"runId", "r2"},
       {"giveawayId", "g3"},
       {"title", w},
       {"prize", w},
       {"startedAt", w},
       {"endsAt", w},
       {"entryCount", 7},
       {"winners", {{{"userId", w}, {"login", w}}, {{"userId", "3"}, {"login", "third"}}}}});
  a["draw_giveaway"] = {{{"userId", w}, {"login", w}}, {{"userId", "3"}, {"login", "third"}}};
  a["list_automations"].push_back({{"id", "a4"},
                                   {"name", w},
                                   {"triggerType", w},
                                   {"actionType", w},
                                   {"actionPayload", w},
                                   {"enabled", true},
                                   {"cooldownSecs", 0}});
  a["list_automations"].push_back({{"id", "a5"},
                                   {"name", w},
                                   {"triggerType", "cheer"},
                                   {"actionType", "play_media"},
                                   {"actionPayload", "m2"},
                                   {"enabled", true},
                                   {"cooldownSecs", 0}});
  // An armed ad-break trigger: the ad-break panel shows the status's error.
  a["list_automations"].push_back({{"id", "a6"},
                                   {"name", "Midroll"},
                                   {"triggerType", "ad_start"},
                                   {"actionType", "chat"},
                                   {"actionPayload", "Stretch!"},
                                   {"enabled", true},
                                   {"cooldownSecs", 0}});
  a["list_variables"].push_back({{"id", "v4"}, {"name", w}, {"value", w}});
  const auto clip = [&](const char* id, const std::string& type, const std::string& key) {
    return json{{"id", id},
                {"name", w},
                {"mediaType", type},
                {"fileName", w},
                {"durationMs", 3000},
                {"volume", 80},
                {"overlayX", 0},
                {"overlayY", 0},
                {"overlayW", 8},
                {"overlayH", 4},
                {"alwaysShow", false},
                {"chromaKey", key},
                {"chromaTolerance", 48}};
  };
  a["list_media"].push_back(clip("m2", "image", w));
  a["list_media"].push_back(clip("m3", w, ""));
  a["shell:open_file"] = "/tmp/streamelements-export.zip";
  a["parse_streamelements_zip"] = {
      {"commands",
       {{{"id", "sc1"}, {"name", w}, {"response", w}, {"enabled", true}},
        {{"id", "sc2"}, {"name", "hello"}, {"response", "hi"}, {"enabled", true}}}},
      {"timers", {{{"id", "st1"}, {"name", w}, {"message", w}, {"interval", 5}, {"enabled", true}}}},
      {"variables", {{{"id", "sv1"}, {"name", w}, {"value", w}}}},
      {"automations",
       {{{"id", "sa1"}, {"name", w}, {"triggerType", w}, {"actionPayload", w}, {"enabled", true}}}}};
  return a;
}

// One stop of the tour: a script that brings the page into the state to measure (it may throw), and the
// short words that must stay whole there. Where `after_events` is set, chat lines and activity entries are
// emitted once `script` has run, and that script waits for them.
struct Stop {
  const char* name;
  const char* script;
  std::vector<std::string> whole;
  const char* after_events = nullptr;
};

// The record pages' long rows are the ones whose first cell starts with the long word; their editors are
// measured too.
constexpr const char* kOpenLongEditor = R"JS(
  const long = [...rows()].find((row) => firstCell(row).innerText.trim().startsWith('longword'));
  buttonNamed('Edit', long).click();
  await until(() => document.querySelector('[role="dialog"]'), 'the editor');
)JS";

const Stop kTour[] = {
    {"dashboard",
     R"JS(await go('/', (fresh) => fresh('.tile-value.lit').length === 2);)JS",
     {"Connected", "LIVE"},
     R"JS(
      await until(() => document.querySelectorAll('.chat-line').length === 2 &&
                        document.querySelectorAll('.activity-row').length === 2, 'chat and activity');
    )JS"},
    {"commands",
     R"JS(await go('/commands', (fresh) => fresh('.record-body [role="row"]').length === 4);)JS",
     {"!discord", "Airhorn", "everyone"}},
    {"command editor", kOpenLongEditor, {}},
    {"timers",
     R"JS(await go('/timers', (fresh) => fresh('.record-body [role="row"]').length === 4);)JS",
     {"Hydrate", "Socials"}},
    {"timer editor", kOpenLongEditor, {}},
    {"giveaways",
     R"JS(
      await go('/giveaways', (fresh) => fresh('.record-body [role="row"]').length === 5);
      buttonNamed('Pick winner now').click();
      await until(() => document.querySelector('.toast'), 'the winners');
    )JS",
     {"!pickwinner", "Hoodie", "Manual", "@luckyviewer", "@third"}},
    {"giveaway editor",
     R"JS(
      document.querySelector('.toast').click();
      const long = [...document.querySelectorAll('[aria-label="Giveaways"] [role="row"]')].find((row) =>
        firstCell(row)?.innerText.trim().startsWith('longword'));
      buttonNamed('Edit', long).click();
      await until(() => document.querySelector('[role="dialog"]'), 'the editor');
    )JS",
     {}},
    {"automations",
     R"JS(
      await go('/automations', (fresh) => fresh('.record-body [role="row"]').length === 6 && fresh('.ad-panel').length);
    )JS",
     {"Welcome", "subscribe", "ad_start"}},
    {"automation editor", kOpenLongEditor, {}},
    {"automation editor with clips",
     R"JS(
      const clip = [...rows()].find((row) => row.innerText.includes('play media: longword'));
      buttonNamed('Edit', clip).click();
      await until(() => document.querySelector('[role="dialog"] select'), 'the editor');
    )JS",
     {}},
    {"media",
     R"JS(await go('/media', (fresh) => fresh('.media-row').length === 3);)JS",
     {"Airhorn", "sound"}},
    {"media editor",
     R"JS(
      const long = [...document.querySelectorAll('.media-row')].find((row) =>
        row.innerText.includes('image'));
      buttonNamed('Edit', long).click();
      await until(() => document.querySelector('[role="dialog"] .placement-grid, [role="dialog"] img'),
                  'the editor');
    )JS",
     {}},
    {"variables",
     R"JS(await go('/variables', (fresh) => fresh('.record-body [role="row"]').length === 4);)JS",
     {"${discord}", "discord.gg/quorvane"}},
    {"variable editor", kOpenLongEditor, {}},
    {"settings",
     R"JS(
      await go('/settings', (fresh) => fresh('details.collapsible').length >= 4);
      for (const section of document.querySelectorAll('details.collapsible')) section.open = true;
      buttonNamed('Choose ZIP').click();
      await until(() => document.querySelectorAll('.import-item').length === 5, 'the import preview');
    )JS",
     {"!hello", "hi"}},
};

// The view as it is drawn now (what lies in the window, or the whole document), or null.
cairo_surface_t* snapshot(WebKitWebView* view, WebKitSnapshotRegion region = WEBKIT_SNAPSHOT_REGION_VISIBLE) {
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(
      view, region, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* shot = static_cast<Shot*>(data);
        shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        shot->done = true;
      },
      &shot);
  if (!run_until([&] { return shot.done; })) return nullptr;
  return shot.surface;
}

void save_view(WebKitWebView* view, const std::string& path) {
  if (cairo_surface_t* surface = snapshot(view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT)) {
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
  }
}

// The colours of some pixels of the view as it is drawn now, each as 0xRRGGBB; none when a point lies
// outside the view.
std::vector<unsigned> pixels_at(WebKitWebView* view, const std::vector<std::pair<int, int>>& points) {
  std::vector<unsigned> colours;
  cairo_surface_t* surface = snapshot(view);
  if (!surface) return colours;
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (const auto& [x, y] : points) {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
        y >= cairo_image_surface_get_height(surface)) {
      colours.clear();
      break;
    }
    // ARGB32 in native byte order; the page is opaque there, so premultiplying changes nothing.
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    colours.push_back(*pixel & 0xffffffu);
  }
  cairo_surface_destroy(surface);
  return colours;
}

TEST_F(UiLayout, ADropDownIsDrawnLikeTheTextFields) {
  for (const Size& size : kSizes) {
    resize(size.width, size.height);
    const std::string result = run_js(view, R"JS(
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      if (location.pathname !== '/commands') document.querySelector('.sidebar a[href="/commands"]').click();
      const newButton = () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'New command');
      for (const end = Date.now() + 15000; !newButton(); await frame()) if (Date.now() > end) return 'no button';
      if (!document.querySelector('[role="dialog"]')) newButton().click();
      for (const end = Date.now() + 15000; !document.querySelector('[role="dialog"] select'); await frame())
        if (Date.now() > end) return 'no editor';
      await frame();
      await frame();
      const box = (el) => {
        const r = el.getBoundingClientRect();
        return { left: Math.round(r.left), top: Math.round(r.top), height: Math.round(r.height) };
      };
      const dialog = document.querySelector('[role="dialog"]');
      return { text: box(dialog.querySelector('input[type="text"]')), select: box(dialog.querySelector('select')) };
    )JS");
    const json boxes = json::parse(result, nullptr, false);
    ASSERT_TRUE(boxes.is_object()) << result;
    const json& text = boxes["text"];
    const json& select = boxes["select"];
    const std::string where = std::to_string(size.width) + "×" + std::to_string(size.height);
    EXPECT_EQ(select["height"], text["height"]) << where << ": " << result;
    EXPECT_EQ(select["left"], text["left"]) << where << ": " << result;
    // Inside the border, beside the text: the field's own background in both.
    const auto inside = [](const json& b) {
      return std::pair<int, int>(b["left"].get<int>() + 5, b["top"].get<int>() + b["height"].get<int>() / 2);
    };
    const auto colours = pixels_at(view, {inside(text), inside(select)});
    ASSERT_EQ(colours.size(), 2u) << where;
    EXPECT_EQ(colours[1], colours[0])
        << where << std::hex << ": select 0x" << colours[1] << ", text field 0x" << colours[0];
  }
}

void UiLayout::emit_chat_and_activity() {
  const std::string& w = kLongWord;
  shell->emit("chat-message", json{{"user", w}, {"message", w}}.dump());
  shell->emit("chat-message", json{{"user", "viewer"}, {"message", "hello"}}.dump());
  shell->emit("activity-log", json{{"id", "e1"},
                                   {"at", w},
                                   {"kind", w},
                                   {"title", w},
                                   {"detail", w},
                                   {"path", "/commands"},
                                   {"entityId", w}}
                                  .dump());
  shell->emit("activity-log", json{{"id", "e2"},
                                   {"at", "2025-01-01T18:00:00Z"},
                                   {"kind", "command"},
                                   {"title", "!discord"},
                                   {"detail", "viewer"},
                                   {"path", "/commands"},
                                   {"entityId", "c1"}}
                                  .dump());
}

// Every page and editor, with a long word in every stored text, at both window sizes. With QUORVANE_UI_SHOTS
// naming a folder, the view at each stop is saved there as a PNG to look at.
void UiLayout::tour(const std::string& theme) {
  // The page starts again on the long answers, in the theme stored as the page stores it (the settings page
  // applies the same one again).
  replies = long_word_answers(theme);
  ASSERT_EQ(run_js(view, "localStorage.setItem('Quorvane-theme', arg); return true;", theme), "true");
  webkit_web_view_reload(view);
  ASSERT_TRUE(wait_loaded(view));
  ASSERT_EQ(run_js(view, prelude() + R"JS(
    await until(() => document.querySelector('.sidebar a[href="/commands"]'), 'the shell');
    return document.documentElement.getAttribute('data-theme');
  )JS"),
            json(theme).dump());
  const char* shots = std::getenv("QUORVANE_UI_SHOTS");
  for (const Size& size : kSizes) {
    resize(size.width, size.height);
    const std::string where = theme + " " + std::to_string(size.width) + "x" + std::to_string(size.height);
    for (const Stop& stop : kTour) {
      std::string script = prelude() + stop.script;
      if (stop.after_events) {
        // The dashboard collects chat and activity only while it is shown: they come once it is.
        ASSERT_EQ(run_js(view, script + "return true;"), "true") << where << ", " << stop.name;
        emit_chat_and_activity();
        script = prelude() + stop.after_events;
      }
      const std::string result = run_js(
          view, script + "return { problems: layoutProblems(JSON.parse(arg)) };", json(stop.whole).dump());
      const json measured = json::parse(result, nullptr, false);
      ASSERT_TRUE(measured.is_object()) << where << ", " << stop.name << ": " << result;
      EXPECT_TRUE(measured["problems"].empty()) << where << ", " << stop.name << ":\n"
                                                << measured["problems"].dump(2);
      if (shots) save_view(view, std::string(shots) + "/" + where + " " + stop.name + ".png");
      // An editor closes before the next stop.
      run_js(view, R"JS(
        const cancel = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Cancel');
        cancel?.click();
        return true;
      )JS");
    }
  }
}

TEST_F(UiLayout, LongStoredWordsFitEveryPageInTheDarkTheme) {
  tour("dark");
}

TEST_F(UiLayout, LongStoredWordsFitEveryPageInTheLightTheme) {
  tour("light");
}

// The open list of a drop-down: WebKit shows it as a GTK popup window of the UI process, attached to the
// view. Opens the drop-down `selector` with a click and answers that popup once it is mapped, or null.
GtkWidget* open_drop_down(WebKitWebView* view, const std::string& selector) {
  const json at = json::parse(run_js(view, prelude() + R"JS(
    const select = document.querySelector(arg);
    const r = select.getBoundingClientRect();
    return { x: Math.round(r.left + 20), y: Math.round(r.top + r.height / 2) };
  )JS",
                                     selector),
                              nullptr, false);
  if (!at.is_object()) return nullptr;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(window));
  press->button.send_event = TRUE;
  press->button.time = GDK_CURRENT_TIME;
  press->button.x = at["x"].get<int>();
  press->button.y = at["y"].get<int>();
  press->button.button = 1;
  gdk_event_set_device(press,
                       gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_main_do_event(press);
  gdk_event_free(press);

  GtkWidget* popup = nullptr;
  run_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (gtk_window_get_attached_to(GTK_WINDOW(w->data)) == GTK_WIDGET(view) &&
          gtk_widget_get_mapped(GTK_WIDGET(w->data)))
        popup = GTK_WIDGET(w->data);
    g_list_free(windows);
    return popup != nullptr;
  });
  return popup;
}

// Escape closes the list, as it does for the user; WebKit then destroys the popup.
void close_drop_down(GtkWidget* popup) {
  g_object_ref(popup);
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(popup)));
  key->key.send_event = TRUE;
  key->key.time = GDK_CURRENT_TIME;
  key->key.keyval = GDK_KEY_Escape;
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_Escape,
                                        &keys, &n_keys) &&
      n_keys > 0)
    key->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(key);
  gdk_event_free(key);
  run_until([&] { return !gtk_widget_get_mapped(popup); }, std::chrono::seconds(5));
  g_object_unref(popup);
}

// What the list looks like: the colour of its ground (right of the last choice's text) and of the chosen
// row (right of its text; the chosen choice is the first), each as 0xRRGGBB, as GTK draws the popup.
struct ListColours {
  unsigned ground = 0;
  unsigned chosen = 0;
};

ListColours list_colours(GtkWidget* popup) {
  const int width = gtk_widget_get_allocated_width(popup);
  const int height = gtk_widget_get_allocated_height(popup);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(popup, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const auto at = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface) +
                                                   x * 4) &
           0xffffffu;
  };
  const ListColours colours{at(width - 20, height - 6), at(width - 20, 8)};
  cairo_surface_destroy(surface);
  return colours;
}

// The list follows the page's theme as the user switches it on the settings page: the page's field colours
// with the accent on the chosen row; the window's other GTK parts keep the desktop's look.
TEST_F(UiLayout, ADropDownsOpenListFollowsThePagesTheme) {
  struct Case {
    const char* theme;
    unsigned ground;  // the fields' solid panel colour
    unsigned chosen;  // the accent
  };
  const Case cases[] = {{"dark", 0x1a2623, 0x1aae7a}, {"light", 0xffffff, 0x1aae7a}};
  ASSERT_EQ(run_js(view, prelude() + R"JS(
    await go('/settings', (fresh) => fresh('select').length === 1);
    return document.documentElement.getAttribute('data-theme');
  )JS"),
            "\"dark\"");
  // The page saves the theme with the settings; a refused save would put the theme back.
  replies["save_settings"] = nullptr;
  gboolean prefer_dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  for (const Case& c : cases) {
    // "Light mode" switches the page's theme at once.
    ASSERT_EQ(run_js(view, prelude() + R"JS(
      const box = [...document.querySelectorAll('label.check-field')].find((l) => l.textContent.trim() === 'Light mode')
        .querySelector('input');
      if (box.checked !== (arg === 'light')) box.click();
      await until(() => document.documentElement.getAttribute('data-theme') === arg, 'the theme');
      return document.documentElement.getAttribute('data-theme');
    )JS",
                     c.theme),
              json(c.theme).dump());
    GtkWidget* popup = open_drop_down(view, "select");
    ASSERT_NE(popup, nullptr) << c.theme;
    const ListColours seen = list_colours(popup);
    EXPECT_EQ(seen.ground, c.ground) << c.theme << std::hex << ": ground 0x" << seen.ground;
    EXPECT_EQ(seen.chosen, c.chosen) << c.theme << std::hex << ": chosen row 0x" << seen.chosen;
    if (const char* shots = std::getenv("QUORVANE_UI_SHOTS")) {
      // Once the list is on the screen.
      bool drawn = false;
      const gulong id =
          g_signal_connect_after(popup, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) {
                                   *static_cast<bool*>(flag) = true;
                                   return FALSE;
                                 }),
                                 &drawn);
      gtk_widget_queue_draw(popup);
      run_until([&] { return drawn; });
      g_signal_handler_disconnect(popup, id);
      g_spawn_command_line_sync(
          ("import -window root '" + std::string(shots) + "/drop-down " + c.theme + ".png'").c_str(), nullptr,
          nullptr, nullptr, nullptr);
    }
    close_drop_down(popup);
  }
  gboolean prefer_dark_after = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark_after, nullptr);
  EXPECT_EQ(prefer_dark_after, prefer_dark) << "the desktop's light or dark preference is the desktop's";
}

}  // namespace
}  // namespace quorvane::shell
