#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "util/uuid.hpp"

namespace quorvane {

namespace {

Error os_error(int err) {
  return fail(std::generic_category().message(err));
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  if (path.filename().empty()) return os_error(EISDIR);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // Hidden, and unique without a lock: a crash at worst leaves this stray beside the real file.
  const std::filesystem::path temp =
      folder / ("." + path.filename().string() + "." + new_uuid_v4_simple().substr(0, 12) + ".tmp");

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  Status status = write_all(fd, bytes);
  if (status && ::fsync(fd) != 0) status = os_error(errno);
  if (::close(fd) != 0 && status) status = os_error(errno);
  if (status && ::rename(temp.c_str(), path.c_str()) != 0) status = os_error(errno);
  if (!status) {
    ::unlink(temp.c_str());
    return status;
  }
  // Make the rename itself durable; the file is complete either way, so a failure here is not reported.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace quorvane
