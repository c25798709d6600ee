/*
 * Checks how a stored MediaClip becomes the message an overlay page receives. Most cases start
 * from clip_of, change one field, pass the clip through overlay_media_for and compare the
 * resulting fields or their JSON text. The last test leaves the conversion aside and pushes a clip
 * into a state that has no subscriber.
 */
#include "overlay/overlay_media.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

MediaClip clip_of(std::string type) {
  MediaClip c;
  c.id = "id-1";
  c.name = "Horn \"loud\"";
  c.mediaType = std::move(type);
  c.fileName = "id-1.mp3";
  c.durationMs = 8000;
  c.volume = 80;
  c.overlayX = -2, c.overlayY = 20, c.overlayW = 30, c.overlayH = 0;
  c.chromaKey = "#00FF00";
  c.chromaTolerance = 48;
  return c;
}

TEST(OverlayMediaPayload, NormalisesDurationVolumeAndTolerance) {
  // Durations have a floor of 500 ms and no rounding above it, so 499 becomes 500 while 501 stays
  // 501.
  const std::pair<std::int64_t, std::int64_t> durations[] = {
      {0, 500}, {499, 500}, {500, 500}, {501, 501}, {-7, 500}};
  for (auto [stored, sent] : durations) {
    MediaClip c = clip_of("sound");
    c.durationMs = stored;
    EXPECT_EQ(overlay_media_for(c).durationMs, sent) << stored;
  }
  // Volume is stored in percent and sent as a fraction, held to 0..1: 80 gives 0.8, 250 gives 1.0
  // and -5 gives 0.0.
  const std::pair<std::int64_t, double> volumes[] = {{80, 0.8}, {100, 1.0}, {0, 0.0}, {250, 1.0}, {-5, 0.0}};
  for (auto [stored, sent] : volumes) {
    MediaClip c = clip_of("sound");
    c.volume = stored;
    EXPECT_DOUBLE_EQ(overlay_media_for(c).volume, sent) << stored;
  }
  // Tolerance is held to 0..120, both ends included.
  const std::pair<std::int64_t, std::int64_t> tolerances[] = {{-1, 0}, {48, 48}, {500, 120}, {120, 120}};
  for (auto [stored, sent] : tolerances) {
    MediaClip c = clip_of("image");
    c.chromaTolerance = stored;
    EXPECT_EQ(overlay_media_for(c).chromaTolerance, sent) << stored;
  }
}

TEST(OverlayMediaPayload, PersistenceAndKeyFollowTheExactType) {
  struct Case {
    const char* type;
    bool always_show;
    const char* key;
  };
  // alwaysShow is set on every clip below, yet survives for "image" alone. The key is kept for the
  // three visual types and emptied otherwise; "Image" shows that the match is case-sensitive.
  const Case cases[] = {
      {"image", true, "#00FF00"}, {"gif", false, "#00FF00"}, {"video", false, "#00FF00"},
      {"sound", false, ""},       {"Image", false, ""},      {"", false, ""},
  };
  for (const Case& c : cases) {
    MediaClip clip = clip_of(c.type);
    clip.alwaysShow = true;
    const OverlayMedia m = overlay_media_for(clip);
    EXPECT_EQ(m.alwaysShow, c.always_show) << c.type;
    EXPECT_EQ(m.chromaKey, c.key) << c.type;
    // Grid values pass unchanged; the page clamps them.
    EXPECT_EQ(m.gridX, -2);
    EXPECT_EQ(m.gridY, 20);
    EXPECT_EQ(m.gridW, 30);
    EXPECT_EQ(m.gridH, 0);
  }
}

TEST(OverlayMediaPayload, IsOneCompactObjectInKeyOrder) {
  MediaClip c = clip_of("video");
  EXPECT_EQ(
      overlay_media_json(overlay_media_for(c)),
      R"({"id":"id-1","name":"Horn \"loud\"","mediaType":"video","url":"/media/id-1.mp3","durationMs":8000,)"
      R"("volume":0.8,"gridX":-2,"gridY":20,"gridW":30,"gridH":0,"alwaysShow":false,"chromaKey":"#00FF00",)"
      R"("chromaTolerance":48})");
  // A whole volume must still be written with its decimal part, as 1.0 and not 1.
  c.volume = 100;
  EXPECT_NE(overlay_media_json(overlay_media_for(c)).find(R"("volume":1.0,)"), std::string::npos)
      << overlay_media_json(overlay_media_for(c));
}

TEST(OverlayMediaPayload, WithNoPageConnectedAPushIsDropped) {
  auto overlay = new_overlay_state("/nonexistent", 0);
  push_media_to_overlay(*overlay, clip_of("sound"));  // nothing waits, nothing fails
  BroadcastReceiver late = overlay->sender.subscribe();
  // send answers the number of receivers it reached, here the one that has just subscribed.
  EXPECT_EQ(overlay->sender.send("x").value(), 1u);  // only what comes after subscribing
}

}  // namespace
}  // namespace quorvane
