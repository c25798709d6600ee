#include "streamdeck/connection_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

#include "streamdeck/plugin_paths.hpp"

namespace quorvane {

namespace {

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

// Writes `text` to a fresh owner-only file beside `target` and renames it over `target`, so the token is
// never readable by others, not even for a moment, and a reader never sees half a file.
Status replace_file_privately(const std::filesystem::path& target, std::string_view text) {
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());  // creates the file with mode 0600
  if (fd < 0) return fail(errno_text(errno));
  int error = 0;
  std::size_t written = 0;
  while (error == 0 && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return fail(errno_text(error));
  }
  return {};
}

}  // namespace

std::string connection_file_text(std::uint16_t port, std::string_view token) {
  nlohmann::ordered_json doc;
  doc["baseUrl"] = "http://127.0.0.1:" + std::to_string(port);
  doc["token"] = std::string(token);
  doc["port"] = port;
  // A token that is not valid UTF-8 could never pass the control API's header check anyway; replacing the bad
  // bytes keeps the writer from throwing.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<std::filesystem::path> write_connection_file(std::uint16_t port, std::string_view token) {
  auto plugins = streamdeck_plugin_dir();
  if (!plugins) return fail("Stream Deck is not supported on this OS (Windows and macOS only).");
  const std::filesystem::path folder = *plugins / kStreamDeckPluginFolderName;
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return fail("Plugin is not installed yet.");
  const std::filesystem::path file = folder / kStreamDeckConnectionFile;
  if (auto written = replace_file_privately(file, connection_file_text(port, token)); !written) {
    return std::move(written).take_error();
  }
  return file;
}

}  // namespace quorvane
