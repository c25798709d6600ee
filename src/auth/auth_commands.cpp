// The Twitch account's commands: the two device-code logins, logout and the app-name check.

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "auth/app_name_check.hpp"
#include "auth/device_login.hpp"
#include "auth/token_upkeep.hpp"
#include "db/record_json.hpp"

namespace quorvane {

namespace {

namespace asio = boost::asio;

// The state as a shared handle, for the login task that outlives the call.
std::shared_ptr<AppState> shared_state(CommandCall& call) {
  call.state();  // fails the call when set-up has not installed the state
  return call.app().state();
}

asio::awaitable<Reply> start_device_login_command(CommandCall& call) {
  std::vector<std::string> scopes = call.text_list("scopes");
  co_return json_or_error(co_await start_device_login(call.app(), shared_state(call), std::move(scopes)));
}

asio::awaitable<Reply> start_streamer_ads_login_command(CommandCall& call) {
  co_return json_or_error(co_await start_streamer_ads_login(call.app(), shared_state(call)));
}

// On the runtime: deleting the stored tokens talks to the credential store, which may ask to be unlocked.
asio::awaitable<Reply> logout_command(CommandCall& call) {
  logout(call.state());
  co_return std::string(kNullReply);
}

asio::awaitable<Reply> check_app_name_command(CommandCall& call) {
  std::string name = call.text("name");
  auto checked = co_await check_app_name(call.state(), std::move(name));
  if (!checked.ok()) co_return std::move(checked).take_error();
  co_return app_name_check_to_json(*checked);
}

}  // namespace

void register_auth_commands(CommandTable& table) {
  table.task("start_device_login", start_device_login_command);
  table.task("start_streamer_ads_login", start_streamer_ads_login_command);
  table.task("logout", logout_command);
  table.task("check_app_name", check_app_name_command);
}

}  // namespace quorvane
