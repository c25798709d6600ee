#pragma once
// The application's own version, as the build names it: the text the update check compares with the
// published one and get_app_version answers.

#include <string_view>

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION must be defined by the build"
#endif

namespace quorvane {

inline constexpr std::string_view kAppVersion = QUORVANE_VERSION;

}  // namespace quorvane
