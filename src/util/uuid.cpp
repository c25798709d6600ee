#include "util/uuid.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace quorvane {

namespace {

using Bytes = std::array<std::uint8_t, 16>;

// Reads from /dev/urandom when the kernel lacks getrandom(2) or refuses it.
bool read_urandom(Bytes& out) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fd);
  return done == out.size();
}

// These identifiers double as secrets (the Stream Deck token), so a missing random source is an error rather
// than a reason to fall back to anything predictable.
Bytes random_bytes() {
  Bytes out{};
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      const int err = n < 0 ? errno : EIO;
      if (read_urandom(out)) return out;
      throw std::system_error(err, std::generic_category(), "no random source for a UUID");
    }
  }
  return out;
}

std::string format(bool hyphens) {
  Bytes b = random_bytes();
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0F]);
  }
  return out;
}

}  // namespace

std::string new_uuid_v4() {
  return format(true);
}

std::string new_uuid_v4_simple() {
  return format(false);
}

}  // namespace quorvane
