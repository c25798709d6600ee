#pragma once
// Writes ZIP archives byte by byte for tests, including the ones a real tool would refuse to make: any
// compression method number, the encryption flag, sizes that lie, repeated names.
//
//   write_zip(dir / "export.zip", {{"custom-commands.json", R"([{"command":"hi"}])"},
//                                  {"timers.json", "[]", kStored}});

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

struct ZipEntry {
  ZipEntry(std::string name_, std::string bytes_, std::uint16_t method_ = kDeflated, bool encrypted_ = false,
           std::optional<std::uint32_t> declared_size_ = std::nullopt)
      : name(std::move(name_)),
        bytes(std::move(bytes_)),
        method(method_),
        encrypted(encrypted_),
        declared_size(declared_size_) {}

  std::string name;
  std::string bytes;                 // the content before compression
  std::uint16_t method = kDeflated;  // 8 is deflated here; any other number stores the bytes as they are
  bool encrypted = false;            // sets the "encrypted" flag; the bytes are not actually encrypted
  std::optional<std::uint32_t>
      declared_size;  // the uncompressed size written in the headers, if not the real one
};

std::string make_zip(const std::vector<ZipEntry>& entries);
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// Raw deflate (no zlib header), as ZIP stores it.
std::string deflate_raw(const std::string& bytes);

}  // namespace quorvane::testing
