// The StreamElements export reader fed whole archives: the three record files and the alert walk over every
// alert file, as the preview reads them. Never a crash, and never more memory than the reader's limits.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "seimport/seimport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto archive = quorvane::open_export_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (archive.ok()) (void)quorvane::streamelements_preview(*archive);
  return 0;
}
