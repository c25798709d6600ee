/*
 * Runs tables of inputs through the functions that decide how media is served and imported, with
 * no server or file involved. One turns a Range header and a file size into the whole file, a
 * single range or a refusal; the others judge ids and map names or extensions to types. Ranges are
 * inclusive at both ends, so a file of 1000 bytes ends at 999.
 */
#include "media/byte_range.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "media/media_serving.hpp"

namespace quorvane {
namespace {

using Kind = ByteRangeAnswer::Kind;

TEST(ByteRange, ReadsOneRangeAsTheServerAnswersIt) {
  struct Case {
    std::optional<std::string> header;
    std::uint64_t size;
    ByteRangeAnswer want;
  };
  // A default answer means the whole file, which is also what a header that is ignored leads to,
  // such as one with another unit or a capital B.
  const ByteRangeAnswer whole{};
  const ByteRangeAnswer bad{Kind::unsatisfiable, 0, 0};
  // A suffix counts from the end: -100 of 1000 starts at 900, and -2000 is clipped to start at 0.
  // The largest 64-bit number is accepted as an end and clipped to 999, while one more is refused
  // instead of wrapping round to 0.
  const Case cases[] = {
      {std::nullopt, 1000, whole},
      {"bytes=0-", 1000, {Kind::range, 0, 999}},
      {"bytes=-100", 1000, {Kind::range, 900, 999}},
      {"bytes=-2000", 1000, {Kind::range, 0, 999}},
      {"bytes=-1000", 1000, {Kind::range, 0, 999}},
      {"bytes=500-9999", 1000, {Kind::range, 500, 999}},
      {"bytes=999-999", 1000, {Kind::range, 999, 999}},
      {"bytes=1000-", 1000, bad},
      {"bytes=5-3", 1000, bad},
      {"bytes=abc", 1000, bad},
      {"bytes=0-1, 5-6", 1000, {Kind::range, 0, 1}},
      {"bytes=  +5-+6  ", 1000, {Kind::range, 5, 6}},
      {"bytes=++5-6", 1000, bad},
      {"bytes=5 - 6", 1000, bad},
      {"bytes=-0", 1000, bad},
      {"bytes=-", 1000, bad},
      {"bytes=", 1000, bad},
      {"bytes=,0-1", 1000, bad},
      {"bytes=0-18446744073709551615", 1000, {Kind::range, 0, 999}},
      {"bytes=18446744073709551616-", 1000, bad},
      {"bytes=0-18446744073709551616", 1000, bad},
      {"items=0-5", 1000, whole},
      {"Bytes=0-5", 1000, whole},
      {"bytes=0-5\x01", 1000, whole},
      {"bytes=0-\t5", 1000, bad},
      {"bytes=-1", 0, bad},
      {"bytes=0-", 0, bad},
      {std::nullopt, 0, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("<none>") + " of " + std::to_string(c.size));
    const ByteRangeAnswer got =
        read_byte_range(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt, c.size);
    EXPECT_EQ(got, c.want);
  }
}

TEST(MediaIds, OnlyPlainFileNamesPass) {
  for (const char* ok : {"3f1c2a4e-0000-4000-8000-000000000000.mp3", "abc", "A_b-9.x", "."}) {
    EXPECT_TRUE(is_valid_media_id(ok)) << ok;
  }
  // Two dots in a row are refused anywhere in the id, although a single dot passes above.
  for (const char* bad : {"", "..", "..abc", "a..b", "a/b", "a\\b", "a b", "%2e", "a:b", "ü"}) {
    EXPECT_FALSE(is_valid_media_id(bad)) << bad;
  }
  // The length is given because a view made from the bare literal would stop at the zero byte and
  // see just "a".
  EXPECT_FALSE(is_valid_media_id(std::string_view("a\0b", 3)));
}

TEST(MediaTypes, ByExtensionInLowerCase) {
  const std::pair<const char*, const char*> served[] = {
      {"a.mp3", "audio/mpeg"},
      {"a.WAV", "audio/wav"},
      {"a.ogg", "audio/ogg"},
      {"a.m4a", "audio/mp4"},
      {"a.mp4", "video/mp4"},
      {"a.webm", "video/webm"},
      {"a.MOV", "video/quicktime"},
      {"a.gif", "image/gif"},
      {"a.png", "image/png"},
      {"a.jpg", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.webp", "image/webp"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "application/octet-stream"},
      {"noext", "application/octet-stream"},
  };
  for (const auto& [file, type] : served) EXPECT_EQ(media_content_type(file), type) << file;

  // These are bare extensions without a dot. An unknown one has no type here, whereas serving
  // falls back to application/octet-stream.
  const std::pair<const char*, std::optional<std::string_view>> imported[] = {
      {"MP3", "sound"}, {"wav", "sound"},  {"ogg", "sound"},  {"m4a", "sound"},      {"gif", "gif"},
      {"png", "image"}, {"jpg", "image"},  {"JPEG", "image"}, {"webp", "image"},     {"svg", "image"},
      {"mp4", "video"}, {"webm", "video"}, {"mov", "video"},  {"txt", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [ext, type] : imported) EXPECT_EQ(media_type_for_extension(ext), type) << ext;
}

}  // namespace
}  // namespace quorvane
