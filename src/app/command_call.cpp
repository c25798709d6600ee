/*
 * Reads a command's arguments by key and turns what cannot be read into a CallError. The typed
 * getters look their key up through find or required, then run a JSON reader inside guarded, which
 * passes a json::Error to bad_argument so that the reply names both key and command. The state is
 * fetched from the handle only when asked for.
 */
#include "app/command_call.hpp"

#include "app/app_handle.hpp"
#include "util/json_read.hpp"

namespace quorvane {

CommandCall::CommandCall(std::string name, json::Node args, AppHandle& app)
    : name_(std::move(name)), args_(std::move(args)), app_(&app) {}

AppState& CommandCall::state() {
  // Only a non-null answer is kept, so after a failure the next call asks the handle again.
  if (!state_) state_ = app_->state();
  if (!state_) throw CallError("state not managed for field `state` on command `" + name_ + "`");
  return *state_;
}

const json::Node* CommandCall::find(std::string_view key) const {
  // The last member wins, as it does for any parsed JSON object.
  const json::Node* found = nullptr;
  // No early exit: with a=1 followed by a=2, the pointer ends on 2.
  for (const auto& m : args_.members)
    if (m.key == key) found = &m.value;
  return found;
}

const json::Node* CommandCall::required(std::string_view key) const {
  const json::Node* n = find(key);
  if (!n)
    throw CallError("invalid args `" + std::string(key) + "` for command `" + name_ + "`: command " + name_ +
                    " missing required key " + std::string(key));
  return n;
}

void CommandCall::bad_argument(std::string_view key, const std::string& message) const {
  throw CallError("invalid args `" + std::string(key) + "` for command `" + name_ + "`: " + message);
}

std::string CommandCall::text(std::string_view key) const {
  const json::Node* n = required(key);
  return guarded(key, [&] { return json::read_string(*n); });
}

bool CommandCall::boolean(std::string_view key) const {
  const json::Node* n = required(key);
  return guarded(key, [&] { return json::read_bool(*n); });
}

std::optional<std::int64_t> CommandCall::optional_int(std::string_view key) const {
  const json::Node* n = find(key);
  // A missing key gives nullopt without running the reader; a json::Error on a present value still
  // fails the call.
  if (!n) return std::nullopt;
  return guarded(key, [&] { return json::read_optional_i64(*n); });
}

std::optional<std::string> CommandCall::optional_text(std::string_view key) const {
  const json::Node* n = find(key);
  if (!n) return std::nullopt;
  return guarded(key, [&] { return json::read_optional_string(*n); });
}

std::vector<std::string> CommandCall::text_list(std::string_view key) const {
  const json::Node* n = required(key);
  return guarded(key, [&] { return json::read_string_list(*n); });
}

}  // namespace quorvane
