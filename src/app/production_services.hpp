#pragma once
// The outside world of the real program: the operating system's stores and the addresses fixed in the build.

#include "app/services.hpp"

namespace quorvane {

Services production_services();

}  // namespace quorvane
