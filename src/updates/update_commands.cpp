// The update check and the dismissal of an offered version.

#include <chrono>

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "updates/update_check.hpp"
#include "updates/update_check_async.hpp"

namespace quorvane {

namespace {

boost::asio::awaitable<Reply> check_for_update_command(CommandCall& call) {
  AppState& state = call.state();
  // The client is a local of this coroutine, so it stays alive in the frame across the co_await
  // below, as the asynchronous check requires.
  std::unique_ptr<HttpClient> http = state.services.new_http_client();
  auto info = co_await check_for_update_async(state.db, *http, state.services.update_endpoints,
                                              std::chrono::system_clock::now());
  // The failure leaves here, before `*info` is read, because a failed result holds no answer to
  // write as JSON.
  if (!info.ok()) co_return std::move(info).take_error();
  co_return update_info_to_json(*info);
}

Reply dismiss_update_command(CommandCall& call) {
  AppState& state = call.state();
  return null_or_error(dismiss_update(state.db, call.text("version")));
}

}  // namespace

void register_update_commands(CommandTable& table) {
  // The coroutine is registered through task, the plain function through at_once.
  table.task("check_for_update", check_for_update_command);
  table.at_once("dismiss_update", dismiss_update_command);
}

}  // namespace quorvane
