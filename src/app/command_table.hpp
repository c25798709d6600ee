#pragma once
// The table of the page's commands. Each subsystem registers the rows whose logic it owns; a name with no row
// is not a command (the shell answers that it was not found).

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/command_call.hpp"
#include "util/result.hpp"

namespace quorvane {

// A reply: the value as JSON text ("null" for none), or the error text.
using Reply = Result<std::string>;

struct Command {
  // Runs to completion inside the dispatch call.
  std::function<Reply(CommandCall&)> at_once;
  // Runs as a task on the runtime and replies when it finishes: every command that waits on the network or
  // on the credential store (D-Bus, perhaps an unlock prompt), so that the window's thread never does.
  std::function<boost::asio::awaitable<Reply>(CommandCall&)> task;
};

class CommandTable {
 public:
  void at_once(std::string name, std::function<Reply(CommandCall&)> run);
  void task(std::string name, std::function<boost::asio::awaitable<Reply>(CommandCall&)> run);
  const Command* find(std::string_view name) const;

 private:
  std::map<std::string, Command, std::less<>> rows_;
};

// Every row of every subsystem, built once.
const CommandTable& command_table();

inline constexpr std::string_view kNullReply = "null";

// The reply of a command whose value is nothing: "null", or the error text.
inline Reply null_or_error(Status s) {
  if (!s.ok()) return std::move(s).take_error();
  return std::string(kNullReply);
}

// The reply of a command whose value is a record or a list of records (written by the record's `to_json`),
// or the error text.
template <class T>
Reply json_or_error(Result<T> r) {
  if (!r.ok()) return std::move(r).take_error();
  return to_json(r.value());
}

}  // namespace quorvane
