#pragma once
// One call of a command as its handler sees it: the application handle and state, and the page's arguments
// read by key with the argument types of the command table.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_node.hpp"

namespace quorvane {

class AppHandle;
struct AppState;

// An input that cannot be read; the dispatcher replies its text and the command does not run.
class CallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandCall {
 public:
  CommandCall(std::string name, json::Node args, AppHandle& app);

  const std::string& name() const { return name_; }
  AppHandle& app() const { return *app_; }

  // The managed state; a CallError naming the command when set-up has not installed it.
  AppState& state();

  std::string text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<std::int64_t> optional_int(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;

  // A record in its object or array form, read by `read` (one of the throwing record readers).
  template <class R>
  R record(std::string_view key, R (*read)(const json::Node&)) const {
    const json::Node* n = required(key);
    return guarded(key, [&] { return read(*n); });
  }

 private:
  const json::Node* find(std::string_view key) const;
  const json::Node* required(std::string_view key) const;
  [[noreturn]] void bad_argument(std::string_view key, const std::string& message) const;

  template <class F>
  auto guarded(std::string_view key, F&& f) const -> decltype(f()) {
    try {
      return f();
    } catch (const json::Error& e) {
      bad_argument(key, e.what());
    }
  }

  std::string name_;
  json::Node args_;
  AppHandle* app_;
  std::shared_ptr<AppState> state_;  // kept alive for the call once asked for
};

}  // namespace quorvane
