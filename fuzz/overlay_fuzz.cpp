// The media route's two readers of outside input: the Range header and the served-id rule. Input: eight bytes
// of file size (little-endian), then the text, used as the Range value and as the id. Oracles: a usable range
// always lies inside the file, a value that is not a "bytes=" range (or holds a control byte) always means
// the whole file, and an id that passes never names anything outside the media folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "media/byte_range.hpp"
#include "media/media_serving.hpp"

namespace {

void check_range(std::string_view header, std::uint64_t size) {
  using Kind = quorvane::ByteRangeAnswer::Kind;
  const auto answer = quorvane::read_byte_range(header, size);
  if (answer.kind == Kind::range && !(answer.first <= answer.last && answer.last < size)) std::abort();
  bool printable = true;
  for (unsigned char c : header) printable = printable && (c == '\t' || (c >= 0x20 && c <= 0x7e));
  if ((!printable || !header.starts_with("bytes=")) && answer.kind != Kind::whole) std::abort();
  if (quorvane::read_byte_range(std::nullopt, size).kind != Kind::whole) std::abort();
}

void check_id(std::string_view id) {
  if (!quorvane::is_valid_media_id(id)) return;
  if (id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) std::abort();
  const std::filesystem::path folder = "/data/Quorvane/media";
  const std::filesystem::path named = (folder / std::filesystem::path(std::string(id))).lexically_normal();
  // Inside the folder, or the folder itself (the id "." names no file).
  const std::filesystem::path rel = named.lexically_relative(folder);
  if (rel.empty() || *rel.begin() == "..") std::abort();
  if (rel.has_parent_path()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t file_size = 0;
  const std::size_t head = size < 8 ? size : 8;
  for (std::size_t i = 0; i < head; ++i) file_size |= static_cast<std::uint64_t>(data[i]) << (8 * i);
  const std::string_view text(reinterpret_cast<const char*>(data) + head, size - head);
  check_range(text, file_size);
  check_range(text, file_size % 2048);  // small files too, where suffixes and ends get clamped
  check_id(text);
  return 0;
}
