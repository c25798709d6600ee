#include "app/reset.hpp"

#include <filesystem>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "auth/token_upkeep.hpp"
#include "db/queries.hpp"
#include "giveaway/giveaway_runs.hpp"
#include "media/media_files.hpp"

namespace quorvane {

namespace {

// Removes the regular files of the media folder; subfolders and their contents stay. Failures are ignored.
void remove_media_files(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code entry_ec;
    if (it->is_regular_file(entry_ec) && !entry_ec) std::filesystem::remove(it->path(), entry_ec);
  }
}

}  // namespace

Status reset_app(AppState& state, AppHandle& app) {
  {
    std::lock_guard lock(state.status_mutex);
    BotStatus& s = state.bot_status;
    s.connected = s.connecting = s.live = false;
    s.botLogin.reset();
    s.channel.reset();
    s.lastError.reset();
    s.chatLines = 0;
  }
  {
    std::optional<StopFlag> stop;
    {
      std::lock_guard lock(state.bot_stop_mutex);
      stop.swap(state.bot_stop);
    }
    if (stop) stop->raise();
  }
  // Nothing may stay reachable with the old session: drop the chat sender so a later send_chat answers
  // "Bot is not connected.".
  {
    std::optional<ChatSender> sender;
    std::lock_guard lock(state.chat_tx_mutex);
    sender.swap(state.chat_tx);
  }

  std::vector<MediaClip> clips;
  {
    std::lock_guard lock(state.db.mutex);
    (void)close_open_runs(state.db.conn);
    if (auto listed = db_list_media(state.db.conn); listed.ok()) clips = std::move(listed).value();
  }
  const std::filesystem::path& folder = state.overlay_state->media_dir;
  for (const MediaClip& clip : clips) delete_media_file_in(folder, clip.fileName);
  remove_media_files(folder);

  revoke_stored_tokens(state);

  {
    std::lock_guard lock(state.db.mutex);
    if (Status s = db_reset_all(state.db.conn); !s.ok()) return s;
  }
  // Only now that the stored settings are gone does the running control API follow them (off, no token): a
  // failed reset leaves the API as the settings still describe it.
  state.control_state->enabled = false;
  set_control_token(*state.control_state, "");
  publish_status(state, app);
  app.emit("app-reset", "null");
  return {};
}

}  // namespace quorvane
