/*
 * Checks how media clips are brought into their allowed ranges, stored, found and deleted. The
 * first three tests call normalize_media_clip directly with tables of inputs and expected outputs.
 * The database tests then show that an upsert returns and stores the normalised clip, that a
 * lookup takes a name or an id, and that a delete also clears the link held by chat commands.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/db_fixture.hpp"
#include "db/queries.hpp"

namespace quorvane {
namespace {

using testing::DbTest;
using testing::scalar;

// Builds a clip whose volume and duration already lie within the limits, so a test sees changes
// only in the fields it sets itself. The id is left for the upsert.
MediaClip clip(std::string name, std::string type = "image") {
  MediaClip m;
  m.name = std::move(name);
  m.mediaType = std::move(type);
  m.fileName = "f.png";
  m.durationMs = 5000;
  m.volume = 80;
  return m;
}

TEST(NormalizeMediaClip, KeepsTheRectangleOnTheGrid) {
  struct Case {
    std::int64_t x, y, w, h;
    std::int64_t ex, ey, ew, eh;
  };
  // The grid is 16 wide and 9 high. The size is limited first, to at least 1, because the position
  // may go no further than grid minus size: x 15 with width 4 becomes 16 - 4 = 12. In the last row
  // height becomes 1, so y ends at 9 - 1 = 8; the extreme values also show that the sums must not
  // overflow.
  const Case cases[] = {
      {15, -3, 20, 0, 0, 0, 16, 1},
      {15, 2, 4, 5, 12, 2, 4, 5},
      {4, 2, 8, 5, 4, 2, 8, 5},
      {INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN, 0, 8, 16, 1},
  };
  for (const Case& c : cases) {
    MediaClip m = clip("n");
    m.overlayX = c.x, m.overlayY = c.y, m.overlayW = c.w, m.overlayH = c.h;
    const MediaClip out = normalize_media_clip(m);
    EXPECT_EQ(out.overlayX, c.ex);
    EXPECT_EQ(out.overlayY, c.ey);
    EXPECT_EQ(out.overlayW, c.ew);
    EXPECT_EQ(out.overlayH, c.eh);
  }
}

TEST(NormalizeMediaClip, LimitsVolumeAndDuration) {
  // Volume is held between 0 and 100. Duration has a floor of 500 and no ceiling, so INT64_MAX
  // passes unchanged.
  const std::int64_t cases[][4] = {
      // volume in, duration in, volume out, duration out
      {150, 100, 100, 500},
      {-5, INT64_MIN, 0, 500},
      {50, INT64_MAX, 50, INT64_MAX},
  };
  for (const auto& c : cases) {
    MediaClip m = clip("n");
    m.volume = c[0];
    m.durationMs = c[1];
    const MediaClip out = normalize_media_clip(m);
    EXPECT_EQ(out.volume, c[2]);
    EXPECT_EQ(out.durationMs, c[3]);
  }
}

TEST(NormalizeMediaClip, ChromaKeyAndToleranceFollowTheType) {
  struct Case {
    const char* type;
    bool always_show;
    const char* key;
    std::int64_t tolerance;
    bool e_always_show;
    const char* e_key;
    std::int64_t e_tolerance;
  };
  // A key loses blanks and leading "#" marks, three digits are doubled, and letters become
  // capitals: "abc" gives "#AABBCC". A malformed key turns empty but keeps its tolerance, which is
  // limited to 0 to 120. For "sound" the key is dropped and the tolerance goes back to 64; "Image"
  // fares the same, as types are matched with their case.
  const Case cases[] = {
      {"sound", true, "#00FF00", 10, false, "", 64},
      {"video", true, " #0f0 ", 500, false, "#00FF00", 120},
      {"gif", false, "##12ab9f", -1, false, "#12AB9F", 0},
      {"image", true, "#12345", 50, true, "", 50},
      {"image", false, "#xyz", 50, false, "", 50},
      {"image", false, "abc", 50, false, "#AABBCC", 50},
      {"Image", true, "abc", 500, false, "", 64},
  };
  for (const Case& c : cases) {
    MediaClip m = clip("n", c.type);
    m.alwaysShow = c.always_show;
    m.chromaKey = c.key;
    m.chromaTolerance = c.tolerance;
    const MediaClip out = normalize_media_clip(m);
    EXPECT_EQ(out.alwaysShow, c.e_always_show) << c.type << " " << c.key;
    EXPECT_EQ(out.chromaKey, c.e_key) << c.type << " " << c.key;
    EXPECT_EQ(out.chromaTolerance, c.e_tolerance) << c.type << " " << c.key;
  }
}

TEST_F(DbTest, MediaUpsertStoresTheNormalisedClip) {
  MediaClip m = clip("  Airhorn  ", "video");
  m.volume = 150;
  m.durationMs = 100;
  m.chromaKey = "0f0";
  auto saved = db_upsert_media(conn(), m);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->name, "Airhorn");
  EXPECT_EQ(saved->volume, 100);
  EXPECT_EQ(saved->durationMs, 500);
  EXPECT_EQ(saved->chromaKey, "#00FF00");
  // The test sets no position, yet the row must hold "center".
  EXPECT_EQ(scalar(conn(), "SELECT overlay_position FROM media_clips"), "center");
  auto listed = db_list_media(conn());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0], *saved);

  // A name that is blank after trimming is refused before anything is stored, so the count stays
  // at 1.
  auto blank = db_upsert_media(conn(), clip("   "));
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "Media name is required");
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM media_clips"), "1");
}

TEST_F(DbTest, FindMediaByNameOrId) {
  auto horn = db_upsert_media(conn(), clip("AIRHORN"));
  auto umlaut = db_upsert_media(conn(), clip("ÄRGER"));
  ASSERT_TRUE(horn.ok() && umlaut.ok());
  std::string upper_id = horn->id;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper_id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // The key is trimmed, and case is ignored for ASCII letters only, so "ärger" does not find
  // "ÄRGER". The normalisers for command words and variable names do fold such letters.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {" Airhorn ", horn->id},
      {upper_id, horn->id},
      {"ärger", std::nullopt},
      {"nothing", std::nullopt},
  };
  for (const auto& [key, id] : cases) {
    auto found = db_find_media(conn(), key);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found->has_value() ? std::optional<std::string>((*found)->id) : std::nullopt, id) << key;
  }
}

TEST_F(DbTest, AClipEarlierInTheTableMatchingByNameWins) {
  auto first = db_upsert_media(conn(), clip("shared-key"));
  ASSERT_TRUE(first.ok());
  MediaClip second = clip("other");
  // The second clip's id equals the first clip's name, so one key matches both rows. A lookup that
  // tried ids before names would return the second.
  second.id = "shared-key";
  ASSERT_TRUE(db_upsert_media(conn(), second).ok());
  auto found = db_find_media(conn(), "shared-key");
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ((*found)->id, first->id);
}

TEST_F(DbTest, DeletingAClipUnlinksItsCommands) {
  auto saved = db_upsert_media(conn(), clip("horn"));
  ASSERT_TRUE(saved.ok());
  ChatCommand cmd;
  cmd.name = "horn";
  cmd.mediaId = saved->id;
  ASSERT_TRUE(db_upsert_command(conn(), cmd).ok());

  auto deleted = db_delete_media(conn(), saved->id);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(*deleted, saved.value());
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM media_clips"), "0");
  // The link is cleared to an empty text, not to NULL, and the command list reads that as no
  // media.
  EXPECT_EQ(scalar(conn(), "SELECT media_id FROM commands"), "");
  EXPECT_EQ((*db_list_commands(conn()))[0].mediaId, std::nullopt);

  // Deleting an id that is gone succeeds and returns no clip.
  auto again = db_delete_media(conn(), saved->id);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, std::nullopt);
}

}  // namespace
}  // namespace quorvane
