// The stored UI in a real WebKitWebView (the engine the program shows it in), at the main window's default
// and minimum sizes: record pages whose records hold long words keep every switch and action in view, with
// no sideways scrolling, and a drop-down is drawn like the other fields. The page's calls are answered here
// with fixed records; the page's requests for outside fonts go to a local port that refuses them.

#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gtk_test_support.hpp"
#include "shell/app_window.hpp"
#include "shell/gtk/desktop_shell_gtk.hpp"

namespace quorvane::shell {
namespace {

using nlohmann::json;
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

// Runs inside the page: goes to a record page through the sidebar, waits for its rows and reports what lies
// outside the window or outside its table, and which short words were broken over lines.
constexpr const char* kMeasureRecordPage = R"JS(
  const want = JSON.parse(arg);
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const rows = () => document.querySelectorAll('.record-table tbody tr');
  // The previous page's rows stay until the new page has drawn its own: only rows that were not there
  // before the click count.
  const before = new Set(rows());
  const fresh = () => [...rows()].filter((row) => !before.has(row)).length;
  document.querySelector(`.sidebar a[href="${want.path}"]`).click();
  for (const end = Date.now() + 15000; location.pathname !== want.path || fresh() !== want.rows; await frame())
    if (Date.now() > end) return { problems: [`${fresh()} rows instead of ${want.rows}`] };
  await frame();
  await frame();

  const problems = [];
  const root = document.scrollingElement;
  if (root.scrollWidth > innerWidth) problems.push(`the page is ${root.scrollWidth} px wide`);
  for (const wrap of document.querySelectorAll('.record-table-wrap'))
    if (wrap.scrollWidth > wrap.clientWidth)
      problems.push(`a table scrolls sideways (${wrap.scrollWidth} px in ${wrap.clientWidth} px)`);
  for (const row of rows()) {
    const name = row.cells[0].innerText.trim().slice(0, 20);
    const right = Math.min(innerWidth, row.closest('.record-table-wrap').getBoundingClientRect().right);
    const outside = [...row.querySelectorAll('button')].filter((control) => {
      const r = control.getBoundingClientRect();
      return r.left < 0 || r.right > right + 0.5;
    });
    if (outside.length) {
      const end = Math.round(outside.at(-1).getBoundingClientRect().right);
      problems.push(`row "${name}": ${outside.map((c) => c.getAttribute('aria-label') ?? c.textContent)} ` +
                    `end at ${end} px, the view at ${Math.round(right)} px`);
    }
    for (const cell of row.cells)
      if (cell.scrollWidth > cell.clientWidth + 0.5)
        problems.push(`row "${name}": a cell overflows (${cell.scrollWidth} px in ${cell.clientWidth} px)`);
  }
  // A word that fits is never broken: its text lies on one line.
  for (const word of want.whole) {
    const shown = [...document.querySelectorAll('.shell-main *')].find((el) => el.textContent.trim() === word);
    if (!shown) {
      problems.push(`"${word}" is not shown`);
      continue;
    }
    const tops = [];
    const walker = document.createTreeWalker(shown, NodeFilter.SHOW_TEXT);
    for (let text; (text = walker.nextNode()); ) {
      const range = document.createRange();
      range.selectNodeContents(text);
      tops.push(...[...range.getClientRects()].map((r) => r.top));
    }
    if (Math.max(...tops) - Math.min(...tops) > 2) problems.push(`"${word}" is broken over lines`);
  }
  return { problems };
)JS";

struct RecordPage {
  const char* path;
  int rows;
  std::vector<std::string> whole;  // short words shown on the page
};

// A TCP port on 127.0.0.1 that is bound and never listens: every connection to it is refused at once.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class UiLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display: run under scripts/test-session.sh";
    ASSERT_NE(refusing.port(), 0);
    // Every http and https request of the page (the web fonts) goes to a proxy that refuses it.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(refusing.port());
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(webkit_web_context_get_default()),
        WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);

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

  RefusingPort refusing;
  const json replies = json::parse(kAnswers);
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
      const std::string result = run_js(view, kMeasureRecordPage, want.dump());
      const json measured = json::parse(result, nullptr, false);
      ASSERT_TRUE(measured.is_object()) << result;
      EXPECT_TRUE(measured["problems"].empty())
          << page.path << " at " << size.width << "×" << size.height << ":\n"
          << measured["problems"].dump(2);
    }
  }
}

// The colours of some pixels of the view as it is drawn now, each as 0xRRGGBB; none when a point lies
// outside the view.
std::vector<unsigned> pixels_at(WebKitWebView* view, const std::vector<std::pair<int, int>>& points) {
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* shot = static_cast<Shot*>(data);
        shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        shot->done = true;
      },
      &shot);
  std::vector<unsigned> colours;
  if (!run_until([&] { return shot.done; }) || !shot.surface) return colours;
  cairo_surface_flush(shot.surface);
  const unsigned char* data = cairo_image_surface_get_data(shot.surface);
  const int stride = cairo_image_surface_get_stride(shot.surface);
  for (const auto& [x, y] : points) {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(shot.surface) ||
        y >= cairo_image_surface_get_height(shot.surface)) {
      colours.clear();
      break;
    }
    // ARGB32 in native byte order; the page is opaque there, so premultiplying changes nothing.
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    colours.push_back(*pixel & 0xffffffu);
  }
  cairo_surface_destroy(shot.surface);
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

}  // namespace
}  // namespace quorvane::shell
