#pragma once
// The application handle of the real program: events, window and exit go to the desktop shell, tasks to the
// runtime, and the state is what set-up hands over.

#include <memory>
#include <mutex>

#include "app/app_handle.hpp"
#include "shell/desktop_shell.hpp"

namespace quorvane::shell {

class ShellAppHandle final : public AppHandle {
 public:
  ShellAppHandle(DesktopShell& shell, Runtime& runtime) : shell_(shell), runtime_(runtime) {}

  void emit(std::string_view event, std::string payload_json) override;
  void show_main_window() override;
  void hide_main_window() override;
  void exit(int code) override;
  Runtime& runtime() override { return runtime_; }
  std::shared_ptr<AppState> state() const override;

  // Set-up's "managed state" step. Main thread.
  void manage_state(std::shared_ptr<AppState> state);

 private:
  DesktopShell& shell_;
  Runtime& runtime_;
  mutable std::mutex mutex_;
  std::shared_ptr<AppState> state_;  // guarded by mutex_
};

}  // namespace quorvane::shell
