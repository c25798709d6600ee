/*
 * Calls the window description and the tray, icon and close handlers directly, with a
 * RecordingAppHandle in place of the running application. The handler tests pass in events and
 * then read back from the handle how often the window was shown or hidden and whether an exit was
 * requested.
 */
#include <gtest/gtest.h>

#include "fakes/recording_app_handle.hpp"
#include "shell/app_window.hpp"

namespace quorvane::shell {
namespace {

TEST(AppWindow, MainWindowIsDescribedAsTheAppShowsIt) {
  WindowConfig c = main_window_config();
  EXPECT_EQ(c.label, "main");
  EXPECT_EQ(c.title, "Quorvane");
  EXPECT_EQ(std::make_pair(c.width, c.height), std::make_pair(1180, 760));
  EXPECT_EQ(std::make_pair(c.min_width, c.min_height), std::make_pair(900, 600));
  EXPECT_TRUE(c.centered);
  EXPECT_EQ(c.page, "/");
}

TEST(AppWindow, TrayMenuShowsOrQuits) {
  testing::RecordingAppHandle app;
  on_tray_menu_event(app, "show");
  // An id that is neither menu entry must change nothing: the count stays at 1 and no exit code
  // appears.
  on_tray_menu_event(app, "other");
  EXPECT_EQ(app.shown(), 1);
  EXPECT_FALSE(app.exit_code());
  on_tray_menu_event(app, "quit");
  EXPECT_EQ(app.exit_code(), 0);
}

TEST(AppWindow, OnlyAReleasedLeftClickOnTheIconShowsTheWindow) {
  using K = TrayIconEvent::Kind;
  struct Case {
    TrayIconEvent event;
    int shown;
  };
  // The five cases after the first differ from it in exactly one field, so a failure points at the
  // condition that no longer holds. Each gets a fresh handle, which keeps the counts apart.
  for (const Case& c : std::initializer_list<Case>{
           {{K::click, MouseButton::left, ButtonState::released}, 1},
           {{K::click, MouseButton::left, ButtonState::pressed}, 0},
           {{K::click, MouseButton::right, ButtonState::released}, 0},
           {{K::click, MouseButton::middle, ButtonState::released}, 0},
           {{K::double_click, MouseButton::left, ButtonState::released}, 0},
           {{K::enter, MouseButton::left, ButtonState::released}, 0},
       }) {
    testing::RecordingAppHandle app;
    on_tray_icon_event(app, c.event);
    EXPECT_EQ(app.shown(), c.shown) << static_cast<int>(c.event.kind) << static_cast<int>(c.event.button)
                                    << static_cast<int>(c.event.state);
  }
}

TEST(AppWindow, CloseRequestHidesInstead) {
  testing::RecordingAppHandle app;
  WindowEvent event;
  on_main_window_event(app, event);
  EXPECT_TRUE(event.prevent_close);
  EXPECT_EQ(app.hidden(), 1);
  EXPECT_FALSE(app.exit_code());
}

}  // namespace
}  // namespace quorvane::shell
