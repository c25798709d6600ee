/*
 * Finds the file behind a media id and reads it in pieces, and maps extensions to content types
 * and clip types. A request's id is checked first, then looked up in the folder, and the resulting
 * path is opened as a MediaFile. That object owns its descriptor and remembers the size taken at
 * opening, which does not follow later changes to the file.
 */
#include "media/media_serving.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "util/text.hpp"

namespace quorvane {

namespace fs = std::filesystem;

// Neither slash is among the accepted characters and ".." is refused, so an accepted id joined to
// the folder names something directly inside it.
bool is_valid_media_id(std::string_view id) {
  if (id.empty() || id.find("..") != std::string_view::npos) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

namespace {

std::string lower_extension(const fs::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);  // the dot
  return ascii_lower(ext);
}

}  // namespace

// Goes by the name alone, ignoring case, so "A.JPG" is image/jpeg; the content is not looked at.
std::string_view media_content_type(const fs::path& file) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"mp3", "audio/mpeg"},    {"wav", "audio/wav"},   {"ogg", "audio/ogg"},       {"m4a", "audio/mp4"},
      {"mp4", "video/mp4"},     {"webm", "video/webm"}, {"mov", "video/quicktime"}, {"gif", "image/gif"},
      {"png", "image/png"},     {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},     {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
  };
  const std::string ext = lower_extension(file);
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

// Takes the extension without its dot. A gif is a type of its own, not an image, and an empty
// answer makes copy_media_file refuse the import.
std::optional<std::string_view> media_type_for_extension(std::string_view extension) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"mp3", "sound"}, {"wav", "sound"},  {"ogg", "sound"},  {"m4a", "sound"},  {"gif", "gif"},
      {"png", "image"}, {"jpg", "image"},  {"jpeg", "image"}, {"webp", "image"}, {"svg", "image"},
      {"mp4", "video"}, {"webm", "video"}, {"mov", "video"},
  };
  const std::string ext = ascii_lower(extension);
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return std::nullopt;
}

namespace {

// lstat, so that a symbolic link counts as what it is and not as its target.
bool is_plain_regular_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

MediaLookup find_media_file(const fs::path& folder, std::string_view id) {
  if (!is_valid_media_id(id)) return {MediaLookup::Kind::invalid_id, {}};
  const fs::path exact = folder / fs::path(std::string(id));
  // An id that already carries its extension is answered here without scanning the folder.
  if (is_plain_regular_file(exact)) return {MediaLookup::Kind::found, exact};

  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be listed gets the same answer as a search without a match.
  if (ec) return {};
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // The id "ab1" matches "ab1.mp4" but not "ab12.mp4", since a dot must follow it. The length
    // test keeps the index within the name.
    const bool matches =
        name == id || (name.size() > id.size() && name.starts_with(id) && name[id.size()] == '.');
    // With several matches the first in directory order wins, and that order is unspecified.
    if (matches && is_plain_regular_file(it->path())) return {MediaLookup::Kind::found, it->path()};
  }
  return {};
}

Result<MediaFile> MediaFile::open(const fs::path& path) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path, in line with the lstat test
  // in the lookup. O_CLOEXEC keeps the descriptor from programs started later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    return fail(S_ISREG(st.st_mode) ? std::strerror(err) : "not a regular file");
  }
  // O_NONBLOCK only keeps the open from waiting on a FIFO; reads of a regular file never block on it.
  return MediaFile(fd, static_cast<std::uint64_t>(st.st_size));
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
MediaFile::MediaFile(MediaFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

MediaFile& MediaFile::operator=(MediaFile&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MediaFile::~MediaFile() {
  if (fd_ >= 0) ::close(fd_);
}

// pread leaves the file position alone, so reads at different offsets do not disturb one another.
// The answer may be less than length, and 0 means the end of the file.
Result<std::size_t> MediaFile::read_at(std::uint64_t offset, char* out, std::size_t length) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    // A read interrupted by a signal is tried again; other errors are returned.
    if (errno != EINTR) return fail(std::strerror(errno));
  }
}

}  // namespace quorvane
