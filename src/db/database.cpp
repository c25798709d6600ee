#include "db/database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/folders.hpp"

namespace quorvane {

namespace {

constexpr const char* kCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS commands (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  aliases TEXT NOT NULL DEFAULT '',
  response TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  permission TEXT NOT NULL DEFAULT 'everyone',
  global_cooldown INTEGER NOT NULL DEFAULT 5,
  user_cooldown INTEGER NOT NULL DEFAULT 15
);
CREATE TABLE IF NOT EXISTS timers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  message TEXT NOT NULL,
  interval_mins INTEGER NOT NULL DEFAULT 10,
  min_chat_lines INTEGER NOT NULL DEFAULT 0,
  enabled INTEGER NOT NULL DEFAULT 1,
  live_only INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS giveaways (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  prize TEXT NOT NULL DEFAULT '',
  entry_command TEXT NOT NULL,
  draw_command TEXT NOT NULL DEFAULT '!pickwinner',
  duration_mins INTEGER,
  winner_count INTEGER NOT NULL DEFAULT 1,
  eligibility TEXT NOT NULL DEFAULT 'everyone',
  exclude_mods INTEGER NOT NULL DEFAULT 0,
  confirm_entry INTEGER NOT NULL DEFAULT 0,
  announce_template TEXT NOT NULL DEFAULT '🎉 Congratulations ${winner}! You won ${prize}! (${entries} entered)',
  enabled INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS giveaway_runs (
  id TEXT PRIMARY KEY,
  giveaway_id TEXT NOT NULL,
  status TEXT NOT NULL,
  started_at TEXT NOT NULL,
  ends_at TEXT,
  winners_json TEXT NOT NULL DEFAULT '[]',
  FOREIGN KEY (giveaway_id) REFERENCES giveaways(id)
);
CREATE TABLE IF NOT EXISTS giveaway_entries (
  run_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  login TEXT NOT NULL,
  entered_at TEXT NOT NULL,
  PRIMARY KEY (run_id, user_id)
);
CREATE TABLE IF NOT EXISTS automations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  trigger_type TEXT NOT NULL,
  action_type TEXT NOT NULL,
  action_payload TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  cooldown_secs INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS timer_state (
  timer_id TEXT PRIMARY KEY,
  last_fired_at TEXT,
  lines_at_fire INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS variables (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  value TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS media_clips (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  media_type TEXT NOT NULL,
  file_name TEXT NOT NULL,
  duration_ms INTEGER NOT NULL DEFAULT 5000,
  volume INTEGER NOT NULL DEFAULT 80,
  overlay_position TEXT NOT NULL DEFAULT 'center',
  always_show INTEGER NOT NULL DEFAULT 0,
  overlay_x INTEGER NOT NULL DEFAULT 4,
  overlay_y INTEGER NOT NULL DEFAULT 2,
  overlay_w INTEGER NOT NULL DEFAULT 8,
  overlay_h INTEGER NOT NULL DEFAULT 5,
  chroma_key TEXT NOT NULL DEFAULT '',
  chroma_tolerance INTEGER NOT NULL DEFAULT 48
);
)sql";

// Columns that older files lack. On an up-to-date file each of these fails because the column exists; that
// failure is expected and ignored.
constexpr const char* kAddedColumns[] = {
    "ALTER TABLE commands ADD COLUMN media_id TEXT",
    "ALTER TABLE media_clips ADD COLUMN overlay_position TEXT NOT NULL DEFAULT 'center'",
    "ALTER TABLE media_clips ADD COLUMN always_show INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE media_clips ADD COLUMN overlay_x INTEGER NOT NULL DEFAULT 4",
    "ALTER TABLE media_clips ADD COLUMN overlay_y INTEGER NOT NULL DEFAULT 2",
    "ALTER TABLE media_clips ADD COLUMN overlay_w INTEGER NOT NULL DEFAULT 8",
    "ALTER TABLE media_clips ADD COLUMN overlay_h INTEGER NOT NULL DEFAULT 5",
    "ALTER TABLE media_clips ADD COLUMN chroma_key TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE media_clips ADD COLUMN chroma_tolerance INTEGER NOT NULL DEFAULT 48",
};

// Indexes older files lack, created when missing. The open giveaway run is looked up by its status for
// every chat line the chat path has not kept a copy of, and for the page; without the index that lookup
// reads every run ever started. A failure is ignored like that of a column above: the index speeds reads
// up and changes no result.
constexpr const char* kAddedIndexes[] = {
    "CREATE INDEX IF NOT EXISTS giveaway_runs_by_status ON giveaway_runs (status, started_at)",
};

// Clips from the time of named positions get the matching grid rectangle, but only while their rectangle is
// still the default one (4, 2, 8, 5). 'center' is that default and needs no statement.
struct NamedPosition {
  const char* name;
  int x, y, w, h;
};
constexpr NamedPosition kNamedPositions[] = {
    {"top-left", 0, 0, 5, 3}, {"top", 5, 0, 6, 3},           {"top-right", 11, 0, 5, 3},
    {"left", 0, 3, 5, 3},     {"right", 11, 3, 5, 3},        {"bottom-left", 0, 6, 5, 3},
    {"bottom", 5, 6, 6, 3},   {"bottom-right", 11, 6, 5, 3},
};

// The remap as one batch of UPDATE statements, in the order of the table above.
std::string position_remap_batch() {
  std::string sql;
  for (const NamedPosition& p : kNamedPositions) {
    sql += "UPDATE media_clips SET overlay_x = " + std::to_string(p.x) +
           ", overlay_y = " + std::to_string(p.y) + ", overlay_w = " + std::to_string(p.w) +
           ", overlay_h = " + std::to_string(p.h) + " WHERE overlay_position = '" + p.name +
           "' AND overlay_x = 4 AND overlay_y = 2 AND overlay_w = 8 AND overlay_h = 5;\n";
  }
  return sql;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
    }
    i += len;
  }
  return true;
}

// The file holds the control API's token. Creating it ourselves, owner-only, before the library opens it
// makes every later file SQLite derives from it (the rollback journal) owner-only too. An existing file is
// left as it is; any failure here is left for the library's own open to report.
void create_private_file(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

Status init_schema(sqlite::Connection& conn) {
  if (auto created = conn.exec(kCreateTables); !created) return created;
  for (const char* statement : kAddedColumns) (void)conn.exec(statement);
  for (const char* statement : kAddedIndexes) (void)conn.exec(statement);
  (void)conn.exec(position_remap_batch());
  return {};
}

Result<sqlite::Connection> open_database() {
  return open_database(app_data_dir() / "quorvane.db");
}

Result<sqlite::Connection> open_database(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) return fail("Database path contains a NUL character");
  if (!is_valid_utf8(text)) return fail("Database path is not valid UTF-8");

  create_private_file(text);

  sqlite3* handle = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(text.c_str(), &handle, flags, nullptr);
  // A failed open still hands back a handle (unless memory ran out); the Connection closes it either way.
  sqlite::Connection conn(handle);
  if (rc != SQLITE_OK) {
    std::string message = conn.last_error();
    if ((rc & 0xFF) == SQLITE_CANTOPEN) message += ": " + text;
    return fail(std::move(message));
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, 5000);
  // Debian's library leaves foreign-key enforcement off by default; the schema relies on it being on.
  if (auto fk = conn.exec("PRAGMA foreign_keys = ON"); !fk) return std::move(fk).take_error();

  if (auto schema = init_schema(conn); !schema) return std::move(schema).take_error();
  return conn;
}

}  // namespace quorvane
