#pragma once
// An AppHandle that records what the logic asked of the shell, for headless tests.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::testing {

struct EmittedEvent {
  std::string name;
  std::string payload;
};

class RecordingAppHandle : public AppHandle {
 public:
  explicit RecordingAppHandle(std::shared_ptr<AppState> state = nullptr) : state_(std::move(state)) {}

  void emit(std::string_view event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), std::move(payload_json)});
    }
    changed_.notify_all();
  }
  void show_main_window() override { count(shown_); }
  void hide_main_window() override { count(hidden_); }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }
  // A runtime of its own, made on first use and stopped with the handle.
  Runtime& runtime() override {
    std::lock_guard lock(mutex_);
    if (!runtime_) runtime_ = std::make_unique<Runtime>();
    return *runtime_;
  }
  std::shared_ptr<AppState> state() const override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void set_state(std::shared_ptr<AppState> state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }
  // The packaged resources folder this handle names; unset: the program's own (beside the test binary).
  Result<std::filesystem::path> resource_dir() const override {
    std::lock_guard lock(mutex_);
    if (resource_dir_) return *resource_dir_;
    return AppHandle::resource_dir();
  }
  void set_resource_dir(std::filesystem::path dir) {
    std::lock_guard lock(mutex_);
    resource_dir_ = std::move(dir);
  }

  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<EmittedEvent> events_named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<EmittedEvent> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Waits until at least `n` events named `name` were emitted; false after the deadline.
  bool wait_for(std::string_view name, std::size_t n = 1,
                std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] {
      std::size_t c = 0;
      for (const auto& e : events_) c += e.name == name;
      return c >= n;
    });
  }
  int shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  int hidden() const {
    std::lock_guard lock(mutex_);
    return hidden_;
  }
  std::optional<int> exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
  }

 private:
  void count(int& counter) {
    std::lock_guard lock(mutex_);
    ++counter;
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<EmittedEvent> events_;
  std::shared_ptr<AppState> state_;
  int shown_ = 0;
  int hidden_ = 0;
  std::optional<int> exit_code_;
  std::optional<std::filesystem::path> resource_dir_;
  // Last member: stopped and joined first, before the recorded state goes away.
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace quorvane::testing
