#pragma once
// ZIP archives (libzip) for the backup file and the StreamElements export.
//
// Reading is bounded, because the archives are files the user picked and may come from anywhere: the number
// of entries, each entry's declared and actually unpacked size, and the bytes unpacked over the reader's
// life are capped, and reading stops at the cap instead of trusting the sizes the archive declares. Entries
// are only ever read into memory, never extracted to disk. Entries are addressed by index; their paths are
// read once, when the archive is opened, so they can be matched by name without opening any entry.
//
// Writing builds a whole archive of one deflated entry in memory; the caller decides where the bytes go.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

struct zip;

namespace quorvane::zip {

struct Limits {
  std::size_t max_entries = 4096;
  std::uint64_t max_entry_bytes = 8u << 20;   // one entry, declared or unpacked
  std::uint64_t max_total_bytes = 64u << 20;  // everything unpacked through one reader
};

class Reader {
 public:
  // Opens the file for reading (an error is the operating system's text; a folder is refused as one) and
  // reads the archive's directory (an error is the ZIP reader's text).
  static Result<Reader> open_file(const std::filesystem::path& path, const Limits& limits);
  // The same over bytes in memory, which must outlive the reader.
  static Result<Reader> open_memory(std::string_view bytes, const Limits& limits);

  ~Reader();
  Reader(Reader&& other) noexcept;
  Reader& operator=(Reader&&) = delete;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::size_t size() const { return paths_.size(); }
  // The entry's stored path with every "\" turned into "/", as archives made on Windows sometimes hold.
  const std::string& path(std::size_t index) const { return paths_[index]; }

  // The whole content of an entry as UTF-8 text. Fails, naming the entry, when it is encrypted, uses a
  // compression method the reader lacks, is larger than the limits, is damaged or is not valid UTF-8.
  Result<std::string> read_text(std::size_t index);

 private:
  Reader(::zip* archive, std::vector<std::string> paths, const Limits& limits)
      : archive_(archive), paths_(std::move(paths)), limits_(limits) {}
  static Result<Reader> from_archive(::zip* archive, const Limits& limits);

  ::zip* archive_ = nullptr;
  std::vector<std::string> paths_;
  Limits limits_;
  std::uint64_t total_read_ = 0;
};

// True when `path` names the file `name`: equal to it, or ending with "/" followed by it. Letter case
// counts.
bool path_names(std::string_view path, std::string_view name);

// True for the litter macOS leaves in archives: anything under a folder named __MACOSX, and AppleDouble files
// (names beginning "._"). They carry resource forks, not the files they are named after.
bool is_resource_fork(std::string_view path);

// One entry of an archive to write, with the metadata stored for it.
struct EntryToWrite {
  std::string name;
  std::string_view bytes;
  int deflate_level = 6;
  std::uint16_t dos_date = 0x0021;  // 1980-01-01
  std::uint16_t dos_time = 0;       // 00:00:00
  std::uint32_t unix_mode = 0100644;
};

// A whole archive holding one deflated entry, without comments or ZIP64 records. An error is the ZIP
// writer's text.
Result<std::string> write_single_entry(const EntryToWrite& entry);

}  // namespace quorvane::zip
