#include "shell/shell_app_handle.hpp"

#include "shell/app_window.hpp"

namespace quorvane::shell {

void ShellAppHandle::emit(std::string_view event, std::string payload_json) {
  shell_.emit(event, std::move(payload_json));
}

// The window work is carried to the main thread: callers may be tasks on the runtime.
void ShellAppHandle::show_main_window() {
  shell_.post([&shell = shell_] {
    shell.show_window(kMainWindow);
    shell.focus_window(kMainWindow);
  });
}

void ShellAppHandle::hide_main_window() {
  shell_.post([&shell = shell_] { shell.hide_window(kMainWindow); });
}

void ShellAppHandle::exit(int code) {
  shell_.post([&shell = shell_, code] { shell.exit(code); });
}

std::shared_ptr<AppState> ShellAppHandle::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void ShellAppHandle::manage_state(std::shared_ptr<AppState> state) {
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
}

}  // namespace quorvane::shell
