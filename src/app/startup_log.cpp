#include "app/startup_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/folders.hpp"
#include "util/time_text.hpp"

namespace quorvane {

namespace {

// Writes every byte, retrying short and interrupted writes; stops at any other error.
void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::filesystem::path crash_log_path() {
  // The folder is not made here: the first start-up log line has made it already.
  return roaming_app_data_dir().value_or(".") / "Quorvane" / "crash.log";
}

}  // namespace

void append_startup_log_to(const std::filesystem::path& file, std::string_view text) {
  std::string line = rfc3339_local_now();
  line += ' ';
  line += text;
  line += '\n';
  // One open, one whole-line write, one close per call: lines from the main thread and from tasks never
  // interleave within a line. O_APPEND keeps each write at the end.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, line);
  ::close(fd);
}

void append_startup_log(std::string_view text) {
  append_startup_log_to(app_data_dir() / "startup.log", text);
}

void write_crash_log_to(const std::filesystem::path& file, std::string_view message) {
  std::string text = "Quorvane panic: ";
  text += message;
  text += '\n';
  int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    write_all(fd, text);
    ::close(fd);
  }
  text += '\n';
  write_all(STDERR_FILENO, text);
}

void write_crash_log(std::string_view message) {
  write_crash_log_to(crash_log_path(), message);
}

}  // namespace quorvane
