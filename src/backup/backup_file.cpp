// The backup archive: writing it (export) and finding and reading its document (preview, restore).

#include <mutex>

#include "backup/backup.hpp"
#include "db/queries.hpp"
#include "platform/atomic_file.hpp"
#include "util/zip_archive.hpp"

namespace quorvane {

namespace {

// A backup holds one document; 10,000 commands make about 3 MiB of it.
constexpr zip::Limits kBackupLimits{
    .max_entries = 4096, .max_entry_bytes = 32u << 20, .max_total_bytes = 32u << 20};

// The first matching entry decides: when it cannot be read or parsed, its error is the answer and
// later entries are not tried.
Result<BackupFile> read_backup_archive(zip::Reader& archive) {
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const std::string& path = archive.path(i);
    // Resource forks are passed over even if their name fits, so one cannot stand in for the
    // document.
    if (zip::is_resource_fork(path) || !zip::path_names(path, kBackupEntryName)) continue;
    auto text = archive.read_text(i);
    if (!text) return std::move(text).take_error();
    return backup_document_from_text(*text);
  }
  return fail(std::string(kMissingBackupText));
}

// Moves a query's list into `into`, or its failure into `error`. The bool lets export_backup chain
// the queries with ||: each query runs only after the one before it succeeded, and `error` holds
// the first failure.
template <class T>
bool load(Result<std::vector<T>> listed, std::vector<T>& into, Error& error) {
  if (!listed) {
    error = std::move(listed).take_error();
    return false;
  }
  into = std::move(listed).value();
  return true;
}

}  // namespace

Result<std::string> backup_archive_bytes(const BackupFile& file) {
  const std::string document = backup_document_text(file);
  return zip::write_single_entry(zip::EntryToWrite{.name = std::string(kBackupEntryName), .bytes = document});
}

Result<BackupFile> read_backup_file(const std::filesystem::path& path) {
  auto archive = zip::Reader::open_file(path, kBackupLimits);
  if (!archive) return std::move(archive).take_error();
  return read_backup_archive(*archive);
}

Result<BackupFile> read_backup_bytes(std::string_view bytes) {
  auto archive = zip::Reader::open_memory(bytes, kBackupLimits);
  if (!archive) return std::move(archive).take_error();
  return read_backup_archive(*archive);
}

Status export_backup(Database& db, const std::filesystem::path& path, SystemTime now) {
  // Held until the file is in place, so the backup is one consistent picture of the records.
  std::lock_guard lock(db.mutex);
  // `version` is not set below, as it already defaults to kBackupVersion.
  BackupFile file;
  file.exported_at = rfc3339_utc(now);
  Error error;
  if (!load(db_list_commands(db.conn), file.commands, error) ||
      !load(db_list_timers(db.conn), file.timers, error) ||
      !load(db_list_giveaways(db.conn), file.giveaways, error) ||
      !load(db_list_automations(db.conn), file.automations, error) ||
      !load(db_list_variables(db.conn), file.variables, error))
    return error;
  // The archive is built completely in memory before `path` is touched, so a failed query or
  // compression leaves an earlier backup there as it was.
  auto bytes = backup_archive_bytes(file);
  if (!bytes) return std::move(bytes).take_error();
  return write_file_replacing(path, *bytes);
}

Result<BackupPreview> preview_backup(const std::filesystem::path& path) {
  // Reads the complete document although only counts are returned, so a file that previews has
  // passed the same reader a restore uses. The database can still refuse its records later.
  auto file = read_backup_file(path);
  if (!file) return std::move(file).take_error();
  return backup_preview_of(*file);
}

}  // namespace quorvane
