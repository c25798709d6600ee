#pragma once
// The browser test host's application handle: events go to the pages' event streams, tasks run on a
// runtime of its own, and there is no window to show or hide.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::testing {

class HostAppHandle final : public AppHandle {
 public:
  using Sink = std::function<void(std::string_view event, std::string payload_json)>;

  void connect(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
  }

  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    if (sink_) sink_(event, std::move(payload_json));
  }
  void show_main_window() override {}
  void hide_main_window() override {}
  void exit(int) override {}
  Runtime& runtime() override { return runtime_; }
  std::shared_ptr<AppState> state() const override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void set_state(std::shared_ptr<AppState> state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }

  // Ends every task and stops emitting; before the event streams' server goes away.
  void stop() {
    runtime_.stop();
    connect(nullptr);
  }

 private:
  mutable std::mutex mutex_;
  Sink sink_;
  std::shared_ptr<AppState> state_;
  Runtime runtime_;
};

}  // namespace quorvane::testing
