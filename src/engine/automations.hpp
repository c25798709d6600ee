#pragma once
// Automations: a Twitch event (trigger) tied to one action, and the on-demand runners the UI and the Stream
// Deck use. Every function here takes the locks it needs itself; call it holding none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"

#include "util/result.hpp"

namespace quorvane {

class AppHandle;

// Runs every enabled automation whose trigger equals `trigger`, in name order. Reports nothing.
void run_event_automations(AppHandle& app, std::string_view trigger, std::string_view source);

// The seven trigger names the system fires itself.
bool is_known_trigger(std::string_view trigger);

// Performs one automation's action (its activity entry first), whether or not it is enabled.
void run_automation_action(AppHandle& app, const Automation& automation, std::string_view source);

// The first automation with exactly this id, or nothing.
const Automation* find_automation_by_id(const std::vector<Automation>& list, std::string_view id);
// The first enabled automation at or after `from`; list.size() when there is none.
std::size_t next_enabled_automation(const std::vector<Automation>& list, std::size_t from);

// Runs one automation's action with the source "Stream Deck" (the UI's test button and the control API).
Status run_automation_by_id(AppHandle& app, std::string_view id);

// Runs one chat command for the Stream Deck: its clip, its activity entry and its response; no permission
// check and no cooldown.
Status run_command_by_id(AppHandle& app, std::string_view id);

// Plays a clip found by exact id, else by trimmed id or name (ASCII case ignored). Answers the played clip's
// name, or nothing when no clip was found.
std::optional<std::string> play_media_clip(AppHandle& app, std::string_view key);

}  // namespace quorvane
