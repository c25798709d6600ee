#pragma once
// The overlay's shared handle: the media folder, the sending side of the media broadcast and the port. Built
// once at set-up; read-only afterwards, but for the listening flag.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "runtime/broadcast.hpp"

namespace quorvane {

struct OverlayState {
  std::filesystem::path media_dir;
  BroadcastSender sender;  // each overlay page subscribes its own receiver
  std::uint16_t port = 0;
  // Whether the overlay server listens on the port: set when it has bound it, cleared when it stops. The
  // only field that changes after set-up.
  std::atomic<bool> listening{false};
};

// A fresh broadcast channel of capacity 64 with no receiver. Cannot fail.
std::shared_ptr<OverlayState> new_overlay_state(std::filesystem::path media_dir, std::uint16_t port);

}  // namespace quorvane
