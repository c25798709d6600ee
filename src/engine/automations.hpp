#pragma once
// Automations: a Twitch event (trigger) tied to one action, and the on-demand runners the UI and the Stream
// Deck use. Every function here takes the locks it needs itself; call it holding none.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvane {

class AppHandle;

// Runs every enabled automation whose trigger equals `trigger`, in name order. Reports nothing.
void run_event_automations(AppHandle& app, std::string_view trigger, std::string_view source);

// Runs one automation's action with the source "Stream Deck" (the UI's test button and the control API).
Status run_automation_by_id(AppHandle& app, std::string_view id);

// Runs one chat command for the Stream Deck: its clip, its activity entry and its response; no permission
// check and no cooldown.
Status run_command_by_id(AppHandle& app, std::string_view id);

// Plays a clip found by exact id, else by trimmed id or name (ASCII case ignored). Answers the played clip's
// name, or nothing when no clip was found.
std::optional<std::string> play_media_clip(AppHandle& app, std::string_view key);

}  // namespace quorvane
