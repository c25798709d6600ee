// The backup document (backup.json, as found inside a backup archive) fed any text, without the archive
// around it. Besides never crashing and staying within the reader's limits:
//   - a document that reads writes in the backup's own layout and reads back equal;
//   - that written text is stable: writing what it reads gives the same text again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backup/backup.hpp"
#include "fuzz_support.hpp"

namespace {

bool same(const quorvane::BackupFile& a, const quorvane::BackupFile& b) {
  return a.version == b.version && a.exported_at == b.exported_at && a.commands == b.commands &&
         a.timers == b.timers && a.giveaways == b.giveaways && a.automations == b.automations &&
         a.variables == b.variables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = quorvane::backup_document_from_text(quorvane::fuzz::as_text(data, size));
  if (!file.ok()) return 0;
  const std::string written = quorvane::backup_document_text(*file);
  const auto again = quorvane::backup_document_from_text(written);
  quorvane::fuzz::require(again.ok() && same(*again, *file), "a backup document does not read back",
                          written + (again.ok() ? "" : " / " + again.error()));
  quorvane::fuzz::require(quorvane::backup_document_text(*again) == written,
                          "the backup document is not stable", written);
  const auto preview = quorvane::backup_preview_of(*again);
  quorvane::fuzz::require(
      preview.commands == file->commands.size() && preview.exportedAt == file->exported_at,
      "the preview does not count the document");
  return 0;
}
