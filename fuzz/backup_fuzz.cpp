// The backup reader fed whole archives: the ZIP directory, the search for backup.json, its bounded unpacking
// and the strict reading of the document. Never a crash, and never more memory than the reader's limits.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backup/backup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = quorvane::read_backup_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (file.ok()) (void)quorvane::backup_preview_of(*file);
  return 0;
}
