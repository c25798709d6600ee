// Importing media files and test-playing clips on the overlay.

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "db/record_json.hpp"
#include "media/media_import.hpp"

namespace quorvane {

namespace {

// A task: copying a large video must not hold up the window's thread.
boost::asio::awaitable<Reply> import_media_command(CommandCall& call) {
  AppState& state = call.state();
  auto clip = import_media(state, call.text("path"), call.optional_text("name"));
  if (!clip) co_return std::move(clip).take_error();
  co_return media_clip_to_json(*clip);
}

Reply test_media_command(CommandCall& call) {
  return null_or_error(test_media(call.state(), call.app(), call.text("id")));
}

}  // namespace

void register_media_commands(CommandTable& table) {
  table.task("import_media", import_media_command);
  table.at_once("test_media", test_media_command);
}

}  // namespace quorvane
