#pragma once
// The application handle: what the native logic needs of the desktop shell. The real implementation lives
// with the shell; tests and headless tools use a recording one.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvane {

struct AppState;
class Runtime;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Emits an event to every page with a JSON payload. Callable from any thread, also while the caller holds a
  // lock of AppState: it only queues the payload and never blocks. Failures are ignored.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // Window "main". Callable from any thread; the shell carries the work to its own thread.
  virtual void show_main_window() = 0;
  virtual void hide_main_window() = 0;

  // Ends the process with this exit code (the tray's "Quit").
  virtual void exit(int code) = 0;

  // The one asynchronous runtime of the process, on which every task runs.
  virtual Runtime& runtime() = 0;

  // The managed application state; null until set-up has installed it.
  virtual std::shared_ptr<AppState> state() const = 0;

  // The folder of what is packaged with the program: "resources" beside the running executable.
  virtual Result<std::filesystem::path> resource_dir() const;
};

}  // namespace quorvane
