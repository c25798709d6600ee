#pragma once
// Finding and reading the media files that the overlay server serves at "/media/{id}". No HTTP here: the
// server turns the answers into responses.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvane {

// The served-id rule: one or more ASCII letters, digits, "-", "_" or "." and no "..". Only an id that passes
// is ever joined to the media folder, so it can only name an entry of that folder itself. Pure.
bool is_valid_media_id(std::string_view id);

// The content type served for a file, from its lower-case extension; "application/octet-stream" for any
// other extension and for none. Pure.
std::string_view media_content_type(const std::filesystem::path& file);

// The type of clip an imported file makes, from its extension (compared in lower case): "sound", "gif",
// "image" or "video"; none for an extension we do not import. Pure.
std::optional<std::string_view> media_type_for_extension(std::string_view extension);

struct MediaLookup {
  enum class Kind { invalid_id, not_found, found };
  Kind kind = Kind::not_found;
  std::filesystem::path path;  // when found
};

// The media folder's regular file named exactly `id`, else the first regular file, in the folder's listing
// order, named `id` followed by "." and anything. Symbolic links and other non-regular entries are never
// taken, so a link placed in the folder cannot lead outside it. Blocking file-system calls.
MediaLookup find_media_file(const std::filesystem::path& folder, std::string_view id);

// A media file opened for reading by position: never read whole, so a large video costs one chunk of memory
// per read. Move-only; closes on destruction.
class MediaFile {
 public:
  // Refuses symbolic links and anything but a regular file. The error is the operating system's text.
  static Result<MediaFile> open(const std::filesystem::path& path);

  MediaFile(MediaFile&& other) noexcept;
  MediaFile& operator=(MediaFile&& other) noexcept;
  ~MediaFile();

  std::uint64_t size() const { return size_; }

  // Reads up to `length` bytes at `offset` into `out`; answers the count (0 at the end of the file), or the
  // operating system's error text.
  Result<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t length) const;

 private:
  MediaFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace quorvane
