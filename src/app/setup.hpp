#pragma once
// Start-up: the crash guard around the whole run, and the set-up step that opens the database, builds the
// shared state and starts the long-lived tasks.

#include <functional>
#include <memory>
#include <string>

#include "app/services.hpp"
#include "util/result.hpp"

namespace quorvane {

struct AppState;
class AppHandle;

// The steps of set-up that belong to the desktop shell. Main thread.
struct ShellSteps {
  // Hands the built state to the shell, which makes it reachable through AppHandle::state().
  std::function<void(std::shared_ptr<AppState>)> manage_state;
  // Builds the tray icon; an error is logged and start-up goes on without it.
  std::function<Status()> setup_tray;
  // Installs the close hook on window "main"; false when there is no such window.
  std::function<bool()> hook_main_window;
};

// Runs once on the main thread when the shell's event loop has started. Writes its steps to startup.log.
// An error (the database cannot be opened) fails start-up.
Status setup(AppHandle& app, const ShellSteps& shell, Services services);

// Runs `run` and catches any failure that escapes it: the crash text "Quorvane panic: {message}" goes to
// crash.log and standard error. Answers the process exit code: 0 after a normal return, 1 after a crash.
int run_with_crash_guard(const std::function<void()>& run);

// The fatal failure of start-up; its message ends up in crash.log.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorvane
