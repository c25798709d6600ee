#pragma once
// Backups: everything the user configured for the bot (commands, timers, giveaway definitions, automations
// and custom variables) as one ZIP file holding the JSON document backup.json, and the way back into the
// database. Media clips, settings, tokens, giveaway runs and timer state are not part of a backup.
//
// Reading is bounded (see the limits in backup_file.cpp) and never touches the disk beyond the file itself.
// A restore is all or nothing: it runs in one transaction.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "db/records.hpp"
#include "util/json_node.hpp"
#include "util/result.hpp"
#include "util/time_text.hpp"

namespace quorvane {

inline constexpr std::uint32_t kBackupVersion = 2;
inline constexpr std::string_view kBackupEntryName = "backup.json";
inline constexpr std::string_view kMissingBackupText = "Invalid backup: missing backup.json";

// The document inside the archive. Written with every list in the order the list queries give; read with
// `variables` optional (older files lack it) and `version` not checked.
struct BackupFile {
  std::uint32_t version = kBackupVersion;
  std::string exported_at;  // RFC 3339, UTC
  std::vector<ChatCommand> commands;
  std::vector<ChatTimer> timers;
  std::vector<Giveaway> giveaways;
  std::vector<Automation> automations;
  std::vector<CustomVariable> variables;
};

// ---- The document ----

// Pretty JSON: two spaces per level, the keys version, exported_at, commands, timers, giveaways, automations,
// variables in this order, no newline after the closing brace.
std::string backup_document_text(const BackupFile& file);

// Reads the document by the strict rules (errors name line and column, e.g. "missing field `timers` at line 3
// column 1"). The throwing form serves callers that compose errors themselves.
BackupFile read_backup_document(const json::Node& n);
Result<BackupFile> backup_document_from_text(std::string_view text);

// ---- The file ----

// The whole archive: one entry backup.json, deflated at level 6, dated 1980-01-01 00:00:00, mode 0100644.
Result<std::string> backup_archive_bytes(const BackupFile& file);

// The document of the first entry named backup.json (at the root or in a folder, letter case counting), or
// kMissingBackupText; otherwise the operating system's, the ZIP reader's or the JSON reader's text.
Result<BackupFile> read_backup_file(const std::filesystem::path& path);
// The same over the bytes of an archive.
Result<BackupFile> read_backup_bytes(std::string_view archive);

// ---- The commands ----

// Holding the database lock throughout, loads every list and writes the archive to `path` through a
// temporary file in the same folder, so a failure never leaves a partial backup under that name.
Status export_backup(Database& db, const std::filesystem::path& path, SystemTime now);

// The counts of the file's lists and its export time. Reads the file only.
Result<BackupPreview> preview_backup(const std::filesystem::path& path);
BackupPreview backup_preview_of(const BackupFile& file);

struct RestoreChoice {
  bool commands = true;
  bool timers = true;
  bool giveaways = true;
  bool automations = true;
  bool variables = true;
  // Replace: delete every record of an included kind, then store the file's records with their own ids.
  // Merge (false): store the file's records beside the existing ones, each under a new id.
  bool replace = false;
};

// Holding the database lock throughout, reads the file and stores the chosen kinds in one transaction: on any
// failure nothing has changed. `skipped` is always 0.
Result<ImportResult> restore_backup(Database& db, const std::filesystem::path& path,
                                    const RestoreChoice& choice);

// The database step of a restore, in its own transaction (the caller holds the database lock).
Result<ImportResult> restore_backup_records(sqlite::Connection& conn, const BackupFile& file,
                                            const RestoreChoice& choice);

}  // namespace quorvane
