// The chat commands of the page: connecting the bot and posting a message as the bot.

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "chat/bot_session.hpp"
#include "chat/send_chat.hpp"

namespace quorvane {

namespace {

// A task: fetching the token talks to Twitch and the credential store.
boost::asio::awaitable<Reply> connect_bot_command(CommandCall& call) {
  co_return null_or_error(co_await connect_bot_session(call.app(), call.state()));
}

Reply send_chat_command(CommandCall& call) {
  std::string message = call.text("message");
  return null_or_error(send_chat(call.state(), call.app(), message));
}

}  // namespace

void register_chat_commands(CommandTable& table) {
  table.task("connect_bot", connect_bot_command);
  table.at_once("send_chat", send_chat_command);
}

}  // namespace quorvane
