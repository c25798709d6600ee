#pragma once
// How the record queries normalise what the user typed before it is stored. Pure functions.

#include <string>
#include <string_view>

#include "db/records.hpp"

namespace quorvane {

// A giveaway's entry or draw word: trimmed, lower-cased, and given a leading "!" when not empty and lacking
// one. " !Enter " and "Enter" give "!enter"; a word of blanks gives "".
std::string normalize_command_word(std::string_view word);

// A variable's name as used between "${" and "}": "${Viewer_Count}" gives "viewer_count", "$$x}}" gives "x".
std::string normalize_variable_name(std::string_view name);

// A command's name: trimmed, every leading "!" removed, lower-cased; a blank after the "!" stays.
std::string normalize_command_name(std::string_view name);

// A colour key as "#RRGGBB" with upper-case digits: "abc" gives "#AABBCC", "##12ab9f" gives "#12AB9F",
// anything that is not three or six hexadecimal digits gives "".
std::string normalize_chroma_key(std::string_view key);

// Limits the rectangle to the 16 x 9 grid, the volume to 0-100 and the duration to at least 500 ms, and
// settles the always-show flag and the colour key by the clip's type. The name is trimmed; an empty name is
// the caller's to refuse.
MediaClip normalize_media_clip(MediaClip clip);

}  // namespace quorvane
