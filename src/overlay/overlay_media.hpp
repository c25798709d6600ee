#pragma once
// The media payload pushed to every connected overlay page, and the one way to push it.

#include <cstdint>
#include <string>

#include "db/records.hpp"
#include "overlay/overlay_state.hpp"

namespace quorvane {

struct OverlayMedia {
  std::string id;
  std::string name;
  std::string mediaType;
  std::string url;  // "/media/{fileName}", relative to the overlay server
  std::int64_t durationMs = 500;
  double volume = 0.0;  // 0.0 to 1.0
  std::int64_t gridX = 0;
  std::int64_t gridY = 0;
  std::int64_t gridW = 0;
  std::int64_t gridH = 0;
  bool alwaysShow = false;
  std::string chromaKey;
  std::int64_t chromaTolerance = 0;

  bool operator==(const OverlayMedia&) const = default;
};

// The payload for a stored clip: duration at least 500 ms, volume in 0..1, persistence only for "image",
// a key colour only for "gif", "image" and "video", tolerance in 0..120. Pure.
OverlayMedia overlay_media_for(const MediaClip& clip);

// The payload's compact JSON text, keys in declaration order.
std::string overlay_media_json(const OverlayMedia& media);

// Any thread; never waits. Sends the payload to every page connected now; with none it is dropped.
void broadcast_overlay_media(const OverlayState& overlay, const OverlayMedia& media);
void push_media_to_overlay(const OverlayState& overlay, const MediaClip& clip);

}  // namespace quorvane
