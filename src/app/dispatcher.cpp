/*
 * Finds a command by name, runs it and sends its outcome back through a Responder. dispatch_invoke
 * turns the argument text into a CommandCall, then runs the handler on the spot or spawns run_task
 * on the runtime; both ways end in send_reply. Copies of a Responder share one atomic flag, which
 * lets a single reply through whichever thread comes first.
 */
#include "app/dispatcher.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/app_handle.hpp"
#include "app/command_table.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {

struct Responder::Shared {
  Send send;
  std::atomic<bool> replied{false};

  // exchange gives back the previous value, so the first caller sees false and wins; later ones
  // see true and lose, even when two threads race.
  bool claim() { return !replied.exchange(true); }
  ~Shared() {
    // Runs when the last copy of the Responder goes. After a normal reply the claim fails and
    // nothing is sent.
    if (claim() && send) send(false, "the command ended without a reply");
  }
};

Responder::Responder(Send send) : shared_(std::make_shared<Shared>()) {
  shared_->send = std::move(send);
}

void Responder::resolve(std::string value_json) const {
  if (shared_->claim()) shared_->send(true, std::move(value_json));
}

void Responder::reject(std::string error_text) const {
  if (shared_->claim()) shared_->send(false, std::move(error_text));
}

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

namespace {

void send_reply(const Responder& responder, Reply reply) {
  if (reply.ok())
    responder.resolve(std::move(reply).value());
  else
    responder.reject(reply.error());
}

// Arguments arrive as JSON text; they are values already parsed by the page, so errors name no position.
json::Node parse_args(std::string_view args_json, const std::string& name) {
  // Empty text counts as a call without arguments, the same as "{}".
  if (args_json.empty()) return json::parse_value("{}");
  try {
    json::Node args = json::parse_value(args_json);
    if (!args.is_object()) throw CallError("invalid args for command `" + name + "`: expected a JSON object");
    return args;
  } catch (const json::Error& e) {
    throw CallError("invalid args for command `" + name + "`: " + e.what());
  }
}

// The call and the responder are taken by value, so the coroutine frame keeps them alive across
// every suspension.
boost::asio::awaitable<void> run_task(const Command& command, std::shared_ptr<CommandCall> call,
                                      Responder responder) {
  // A placeholder: it is replaced by the command's reply or by the text of the caught exception
  // before send_reply runs.
  Reply reply = fail("");
  try {
    reply = co_await command.task(*call);
  } catch (const CallError& e) {
    reply = fail(e.what());
  } catch (const std::exception& e) {
    reply = fail(e.what());
  }
  send_reply(responder, std::move(reply));
}

}  // namespace

bool dispatch_invoke(AppHandle& app, std::string_view name, std::string_view args_json,
                     const Responder& responder) {
  // The name is looked up before the arguments are parsed, so an unknown name gives false even
  // when its arguments are malformed.
  const Command* command = command_table().find(name);
  if (!command) return false;
  std::string command_name(name);
  try {
    auto call = std::make_shared<CommandCall>(command_name, parse_args(args_json, command_name), app);
    if (command->at_once) {
      send_reply(responder, command->at_once(*call));
    } else {
      // The task keeps a reference to the table row, so the row must stay in place and unchanged
      // until the task ends.
      app.runtime().spawn(run_task(*command, std::move(call), responder));
    }
  } catch (const CallError& e) {
    responder.reject(e.what());
  } catch (const std::exception& e) {
    // Logic that throws (not expected) still answers the page instead of leaving it waiting.
    responder.reject(e.what());
  }
  return true;
}

// A row holds one handler and leaves the other empty; dispatch_invoke picks the path by testing
// at_once. Registering a name again replaces its row.
void CommandTable::at_once(std::string name, std::function<Reply(CommandCall&)> run) {
  rows_[std::move(name)] = Command{std::move(run), nullptr};
}

void CommandTable::task(std::string name, std::function<boost::asio::awaitable<Reply>(CommandCall&)> run) {
  rows_[std::move(name)] = Command{nullptr, std::move(run)};
}

// The pointer leads into the table itself and is null for an unknown name.
const Command* CommandTable::find(std::string_view name) const {
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace quorvane
