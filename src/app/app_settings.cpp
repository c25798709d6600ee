#include "app/app_settings.hpp"

#include <mutex>
#include <optional>
#include <string>

#include "db/settings_store.hpp"
#include "streamdeck/connection_file.hpp"
#include "streamdeck/plugin_paths.hpp"
#include "util/text.hpp"

namespace quorvane {

namespace {

const char* bool_text(bool value) {
  return value ? "1" : "0";
}

}  // namespace

Result<AppSettings> get_settings(Database& db, CredentialStore& credentials) {
  AppSettings s;
  {
    std::lock_guard lock(db.mutex);
    std::optional<std::string> values[11];
    const std::string_view keys[11] = {
        settings_key::client_id,
        settings_key::channel,
        settings_key::bot_login,
        settings_key::account_mode,
        settings_key::setup_complete,
        settings_key::confirm_giveaway_entry,
        settings_key::timers_live_only,
        settings_key::theme,
        settings_key::stream_deck_control_enabled,
        settings_key::stream_deck_control_port,
        settings_key::stream_deck_token,
    };
    for (int i = 0; i < 11; ++i) {
      auto value = get_setting(db.conn, keys[i]);
      if (!value) return std::move(value).take_error();
      values[i] = std::move(*value);
    }
    auto is_one = [](const std::optional<std::string>& v) { return v == "1"; };
    s.clientId = values[0].value_or("");
    s.channel = values[1].value_or("");
    s.botLogin = values[2].value_or("");
    s.accountMode = values[3].value_or("streamer");
    s.setupComplete = is_one(values[4]);
    s.confirmGiveawayEntry = values[5] != "0";
    s.timersLiveOnly = is_one(values[6]);
    s.theme = (values[7] == "light") ? "light" : "dark";
    s.streamDeckControlEnabled = is_one(values[8]);
    s.streamDeckControlPort = (values[9] ? parse_port_setting(*values[9]) : std::nullopt).value_or(1920);
    s.streamDeckToken = values[10].value_or("");
  }
  // The credential store can be slow (it is the operating system's); asking it after the lock is released
  // keeps every other database user from waiting on it. The answer does not depend on the lock.
  s.streamerAdsAuthorized = has_ads_token(credentials);
  return s;
}

Status save_settings(Database& db, ControlState& control, const AppSettings& settings) {
  {
    std::lock_guard lock(db.mutex);
    const std::string port =
        std::to_string(settings.streamDeckControlPort == 0 ? 1920 : settings.streamDeckControlPort);
    const std::pair<std::string_view, std::string> writes[] = {
        {settings_key::client_id, settings.clientId},
        {settings_key::channel, to_lower_unicode(settings.channel)},
        {settings_key::bot_login, to_lower_unicode(settings.botLogin)},
        {settings_key::account_mode, settings.accountMode},
        {settings_key::setup_complete, bool_text(settings.setupComplete)},
        {settings_key::confirm_giveaway_entry, bool_text(settings.confirmGiveawayEntry)},
        {settings_key::timers_live_only, bool_text(settings.timersLiveOnly)},
        {settings_key::theme, settings.theme == "light" ? "light" : "dark"},
        {settings_key::stream_deck_control_enabled, bool_text(settings.streamDeckControlEnabled)},
        {settings_key::stream_deck_control_port, port},
    };
    for (const auto& [key, value] : writes) {
      if (auto written = set_setting(db.conn, key, value); !written) return written;
    }
    // An empty token field means "keep the one I have".
    if (!settings.streamDeckToken.empty()) {
      if (auto written = set_setting(db.conn, settings_key::stream_deck_token, settings.streamDeckToken);
          !written) {
        return written;
      }
    }
  }

  // The database lock is released: the token has its own lock, and the two are never held together.
  control.enabled.store(settings.streamDeckControlEnabled);
  if (!settings.streamDeckToken.empty()) set_control_token(control, settings.streamDeckToken);
  if (settings.streamDeckControlEnabled && streamdeck_plugin_installed()) {
    const std::string token = control_token(control);
    // The port the running server listens on, not the one just saved: the server moves only at the next
    // start.
    if (!token.empty()) (void)write_connection_file(control_connection_port(control), token);
  }
  return {};
}

}  // namespace quorvane
