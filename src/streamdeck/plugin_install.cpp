/*
 * Installs the bundled Stream Deck plugin by copying its folder over any earlier one, and keeps
 * the control API's settings in step with it. Token, port and on/off setting live in the database,
 * while the running server works from the shared control state, so changes are written to the
 * database first and then to that state. Both commands get their token from
 * ensure_control_settings before they write the connection file, which carries the token and port
 * to the plugin. Each ends by building a new status from the disk, the database and the control
 * state.
 */
#include "streamdeck/plugin_install.hpp"

#include <mutex>
#include <system_error>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "db/settings_store.hpp"
#include "streamdeck/connection_file.hpp"
#include "streamdeck/plugin_paths.hpp"
#include "util/uuid.hpp"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kResourcesPluginFolder = "streamdeck";
// The folder of the native project, for the development locations of the bundled plugin.
constexpr std::string_view kProjectFolder = "quorvane";

bool holds_manifest(const fs::path& folder) {
  // The error code overload makes an unreadable folder count as one without a manifest instead of
  // throwing.
  std::error_code ec;
  return fs::is_regular_file(folder / kStreamDeckManifestFile, ec);
}

// A settings read in which an error counts as a missing key.
std::optional<std::string> setting_or_none(AppState& state, std::string_view key) {
  auto value = get_setting(state.db.conn, key);
  return value.ok() ? *value : std::nullopt;
}

}  // namespace

Status copy_dir_recursive(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return fail(ec.message());
  fs::directory_iterator it(source, ec);
  if (ec) return fail(ec.message());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(ec.message());
    const fs::directory_entry& entry = *it;
    const fs::path to = target / entry.path().filename();
    std::error_code kind_ec;
    // A link to a folder is not entered, so links that form a circle cannot cause endless
    // recursion. It goes on to copy_file, which reports an error for a source that is not a
    // regular file once links are followed.
    if (entry.is_directory(kind_ec) && !entry.is_symlink(kind_ec)) {
      if (auto copied = copy_dir_recursive(entry.path(), to); !copied) return copied;
      continue;
    }
    fs::create_directories(to.parent_path(), ec);
    if (ec) return fail(ec.message());
    fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("copy " + entry.path().string() + ": " + ec.message());
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if it had
  // finished and the error shows only here.
  if (ec) return fail(ec.message());
  return {};
}

Result<std::string> ensure_control_settings(AppState& state) {
  std::string token;
  bool created = false;
  {
    // The lock spans the read and the writes, so two callers under it cannot both find the token
    // missing and store different ones.
    std::lock_guard lock(state.db.mutex);
    auto stored = get_setting(state.db.conn, settings_key::stream_deck_token);
    if (!stored) return std::move(stored).take_error();
    token = stored->value_or("");
    // An empty stored token counts as none.
    if (token.empty()) {
      token = new_uuid_v4_simple();
      created = true;
      if (auto w = set_setting(state.db.conn, settings_key::stream_deck_token, token); !w)
        return std::move(w).take_error();
      if (auto w = set_setting(state.db.conn, settings_key::stream_deck_control_enabled, "1"); !w) {
        return std::move(w).take_error();
      }
      auto port = get_setting(state.db.conn, settings_key::stream_deck_control_port);
      if (!port) return std::move(port).take_error();
      // A missing key stays missing: every reader falls back to 1920 anyway.
      if (*port && (*port)->empty()) {
        if (auto w = set_setting(state.db.conn, settings_key::stream_deck_control_port, "1920"); !w) {
          return std::move(w).take_error();
        }
      }
    }
  }
  // The database lock is released: the token lock is never taken together with it.
  set_control_token(*state.control_state, token);
  // Only a fresh token switches the API on. With a stored token the flag stays as it is, so a
  // caller that wants the API on regardless has to set it, as both commands below do.
  if (created) state.control_state->enabled.store(true);
  return token;
}

// With resources in /opt/res and cwd /work/build, the folders searched are /opt/res/streamdeck,
// /work/build/resources/streamdeck, /work/build/quorvane/resources/streamdeck and
// /work/quorvane/resources/streamdeck, each followed by the plugin folder's name. The paths are
// only put together here; the caller tests them.
std::vector<fs::path> bundled_plugin_candidates(const std::optional<fs::path>& resources,
                                                const fs::path& cwd) {
  const fs::path relative = fs::path("resources") / "streamdeck" / kStreamDeckPluginFolderName;
  std::vector<fs::path> out;
  if (resources) out.push_back(*resources / kResourcesPluginFolder / kStreamDeckPluginFolderName);
  out.push_back(cwd / relative);
  out.push_back(cwd / kProjectFolder / relative);
  out.push_back(cwd.parent_path() / kProjectFolder / relative);
  return out;
}

StreamDeckStatus get_streamdeck_status(AppState& state) {
  StreamDeckStatus s;
  const auto plugins = streamdeck_plugin_dir();
  s.supported = plugins.has_value();
  if (plugins) s.installPath = (*plugins / kStreamDeckPluginFolderName).string();
  s.installed = streamdeck_plugin_installed();
  {
    std::lock_guard lock(state.db.mutex);
    // Only the exact text "1" means enabled; a missing key or a failed read compares unequal and
    // gives false.
    s.controlEnabled = setting_or_none(state, settings_key::stream_deck_control_enabled) == "1";
    auto port = setting_or_none(state, settings_key::stream_deck_control_port);
    // A port that is missing, unreadable or not accepted by parse_port_setting shows as 1920. This
    // is the stored setting, which may differ from the port the server is listening on.
    s.controlPort = (port ? parse_port_setting(*port) : std::nullopt).value_or(1920);
    auto token = setting_or_none(state, settings_key::stream_deck_token);
    s.hasToken = token && !token->empty();
  }
  // Whether requests are really answered: enabled and the listener up (a failed bind leaves it down).
  s.controlRunning = control_running(*state.control_state);
  // The first state that matches picks the line, so a missing plugin is reported even when the API
  // is already enabled.
  if (!s.supported) {
    s.message = "Stream Deck integration is available on Windows and macOS.";
  } else if (!s.installed) {
    s.message = "Plugin not installed. Click Install to add Quorvane actions to Stream Deck.";
  } else if (s.controlEnabled) {
    s.message =
        "Installed. Restart Stream Deck if actions don\u2019t appear, then find Quorvane in the action list.";
  } else {
    s.message = "Plugin installed. Enable the control API so Stream Deck can reach Quorvane.";
  }
  return s;
}

// Runs in an order that puts checks before changes: the plugin source is found first, then the old
// folder is removed, the new one copied, the API enabled and the connection file written. That
// file comes last because it needs both the copied folder and the token.
Result<StreamDeckStatus> install_streamdeck_plugin(AppHandle& app, AppState& state) {
  const auto plugins = streamdeck_plugin_dir();
  if (!plugins) return fail("Stream Deck plugin install is only supported on Windows and macOS.");
  std::error_code ec;
  fs::create_directories(*plugins, ec);
  if (ec) return fail("Create Plugins folder: " + ec.message());
  auto resources = app.resource_dir();
  if (!resources) return std::move(resources).take_error();

  std::optional<fs::path> source;
  const fs::path cwd = fs::current_path(ec);
  // When the current folder cannot be read, "." stands in for it, so the relative locations are
  // still tried.
  for (const auto& candidate : bundled_plugin_candidates(*resources, ec ? fs::path(".") : cwd)) {
    if (holds_manifest(candidate)) {
      source = candidate;
      break;
    }
  }
  // Nothing has been removed yet, so an earlier installation survives this refusal.
  if (!source) {
    return fail(
        "Bundled Stream Deck plugin not found. Rebuild the app after building the streamdeck package.");
  }

  const fs::path target = *plugins / kStreamDeckPluginFolderName;
  // An earlier installation is replaced whole, files the user put there included.
  if (fs::exists(fs::symlink_status(target, ec))) {
    // The test above looks at the link itself, so even a dangling link is found, and remove_all
    // deletes a link without touching the folder it points to.
    fs::remove_all(target, ec);
    if (ec) return fail("remove " + target.string() + ": " + ec.message());
  }
  if (auto copied = copy_dir_recursive(*source, target); !copied) return std::move(copied).take_error();

  // A failure from here on is returned, but the copied plugin stays in place.
  auto token = ensure_control_settings(state);
  if (!token) return std::move(token).take_error();
  {
    // Taken only now because ensure_control_settings locks the same mutex itself. The write is
    // needed since that call leaves the enabled setting alone when a token was already stored.
    std::lock_guard lock(state.db.mutex);
    if (auto w = set_setting(state.db.conn, settings_key::stream_deck_control_enabled, "1"); !w) {
      return std::move(w).take_error();
    }
  }
  state.control_state->enabled.store(true);
  set_control_token(*state.control_state, *token);
  // The port the server really listens on, so the plugin reaches it now, not only after a restart.
  auto written = write_connection_file(control_connection_port(*state.control_state), *token);
  if (!written) return std::move(written).take_error();
  return get_streamdeck_status(state);
}

Result<StreamDeckStatus> set_streamdeck_control(AppState& state, bool enabled) {
  if (enabled) {
    auto token = ensure_control_settings(state);
    if (!token) return std::move(token).take_error();
    {
      std::lock_guard lock(state.db.mutex);
      if (auto w = set_setting(state.db.conn, settings_key::stream_deck_control_enabled, "1"); !w) {
        return std::move(w).take_error();
      }
    }
    state.control_state->enabled.store(true);
    // The file is rewritten because token or port may have changed since the installation. A
    // failed write does not fail the command here, unlike in the installation, as the API is
    // already on.
    if (streamdeck_plugin_installed()) {
      (void)write_connection_file(control_connection_port(*state.control_state), *token);
    }
  } else {
    {
      std::lock_guard lock(state.db.mutex);
      if (auto w = set_setting(state.db.conn, settings_key::stream_deck_control_enabled, "0"); !w) {
        return std::move(w).take_error();
      }
    }
    // Reached only once "0" is stored, so a failed write leaves the running API as it was. The
    // token and the connection file are kept, and switching on again uses the same token.
    state.control_state->enabled.store(false);
  }
  return get_streamdeck_status(state);
}

}  // namespace quorvane
