/*
 * Brings the program up, runs the desktop shell's event loop on the calling thread and ends the
 * process with the loop's exit code. Calls from the page go through the command handler to
 * route_page_command, while set-up runs inside the loop and reaches the tray and window through
 * the ShellSteps callbacks.
 */
#include "shell/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "app/production_services.hpp"
#include "app/setup.hpp"
#include "app/startup_log.hpp"
#include "runtime/runtime.hpp"
#include "shell/app_window.hpp"
#include "shell/served_files.hpp"
#include "shell/shell_app_handle.hpp"
#include "shell/shell_commands.hpp"

namespace quorvane::shell {

void run() {
  append_startup_log("run() starting");

  // The app handle keeps references to the runtime and the shell, so both are declared before it
  // and outlive it.
  Runtime runtime;
  std::unique_ptr<DesktopShell> desktop;
  try {
    desktop = make_desktop_shell();
  } catch (const std::exception& e) {
    throw StartupError(std::string("error while running Quorvane: ") + e.what());
  }
  ShellAppHandle app(*desktop, runtime);

  desktop->set_app_icon(std::string(app_icon_png()));
  // Installed before the window is made, so that the page's first call already finds a handler.
  desktop->set_command_handler([&app, &desktop](std::string_view name, std::string_view args, Responder r) {
    route_page_command(app, desktop->services(), name, args, std::move(r));
  });
  desktop->create_window(main_window_config());

  std::optional<std::string> setup_error;
  const int code = desktop->run([&] {
    ShellSteps steps;
    steps.manage_state = [&app](std::shared_ptr<AppState> state) { app.manage_state(std::move(state)); };
    steps.setup_tray = [&app, &desktop] { return setup_tray(app, *desktop); };
    steps.hook_main_window = [&app, &desktop] { return hook_main_window(app, *desktop); };
    Status status = setup(app, steps, production_services());
    if (!status.ok()) {
      // Only stored here: exit(1) ends the loop and the throw follows once desktop->run() has
      // returned, so this failure does not cross the event loop as an exception.
      setup_error = status.error();
      desktop->exit(1);
    }
  });
  if (setup_error) throw StartupError("error while running Quorvane: " + *setup_error);

  // Only "Quit" leaves the loop. The process ends here with its code: the tasks are abandoned where they are,
  // as nothing of the program's own needs saving or stopping.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // _Exit runs no destructors or atexit handlers, hence the flushes by hand above.
  std::_Exit(code);
}

}  // namespace quorvane::shell
