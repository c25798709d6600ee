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

// Registration, one function per owner of command logic.
void register_app_commands(CommandTable& table);
void register_record_commands(CommandTable& table);
void register_auth_commands(CommandTable& table);
void register_backup_commands(CommandTable& table);
void register_import_commands(CommandTable& table);
void register_chat_commands(CommandTable& table);
void register_engine_commands(CommandTable& table);
void register_giveaway_commands(CommandTable& table);
void register_streamdeck_commands(CommandTable& table);
void register_media_commands(CommandTable& table);

inline constexpr std::string_view kNullReply = "null";

}  // namespace quorvane
