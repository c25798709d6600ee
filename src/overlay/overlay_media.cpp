/*
 * Turns a stored clip into a payload with bounded values, writes that as JSON and hands the one
 * text to the broadcast channel that the page sockets subscribe to.
 */
#include "overlay/overlay_media.hpp"

#include <algorithm>

#include "util/json_write.hpp"

namespace quorvane {

OverlayMedia overlay_media_for(const MediaClip& clip) {
  const bool visual = clip.mediaType == "gif" || clip.mediaType == "image" || clip.mediaType == "video";
  OverlayMedia m;
  m.id = clip.id;
  m.name = clip.name;
  m.mediaType = clip.mediaType;
  m.url = "/media/" + clip.fileName;
  m.durationMs = std::max<std::int64_t>(clip.durationMs, 500);
  // The stored volume is a percentage: 50 becomes 0.5, while 150 would give 1.5 and is held at
  // 1.0.
  m.volume = std::clamp(static_cast<double>(clip.volume) / 100.0, 0.0, 1.0);
  m.gridX = clip.overlayX;
  m.gridY = clip.overlayY;
  m.gridW = clip.overlayW;
  m.gridH = clip.overlayH;
  // Both conditions must hold: a "gif" stored with the flag set is still sent as false.
  m.alwaysShow = clip.alwaysShow && clip.mediaType == "image";
  // A clip of another type sends an empty key even if one is stored; its tolerance is still sent,
  // clamped.
  m.chromaKey = visual ? clip.chromaKey : std::string();
  m.chromaTolerance = std::clamp<std::int64_t>(clip.chromaTolerance, 0, 120);
  return m;
}

std::string overlay_media_json(const OverlayMedia& m) {
  json::Value v = json::Value::object();
  v["id"] = m.id;
  v["name"] = m.name;
  v["mediaType"] = m.mediaType;
  v["url"] = m.url;
  v["durationMs"] = m.durationMs;
  v["volume"] = m.volume;
  v["gridX"] = m.gridX;
  v["gridY"] = m.gridY;
  v["gridW"] = m.gridW;
  v["gridH"] = m.gridH;
  v["alwaysShow"] = m.alwaysShow;
  v["chromaKey"] = m.chromaKey;
  v["chromaTolerance"] = m.chromaTolerance;
  return json::write_compact(v);
}

void broadcast_overlay_media(const OverlayState& overlay, const OverlayMedia& media) {
  // With no page connected the send fails and the alert is dropped, as intended.
  (void)overlay.sender.send(overlay_media_json(media));
}

void push_media_to_overlay(const OverlayState& overlay, const MediaClip& clip) {
  broadcast_overlay_media(overlay, overlay_media_for(clip));
}

}  // namespace quorvane
