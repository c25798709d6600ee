#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <climits>
#include <iterator>
#include <optional>
#include <string>

namespace quorvane::sqlite {

namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

// ---- Connection ----

namespace {
constexpr std::size_t kMaxCachedStatements = 64;
}  // namespace

// What the library's callbacks write into, and the counts they keep. Touched only by the thread using the
// connection (the callbacks run inside the library calls it makes).
struct Connection::Writes {
  std::vector<std::string> names;     // table index → the table's name as the library gives it
  std::vector<std::uint64_t> counts;  // per table index
  std::uint64_t everything = 0;       // rollbacks, schema changes, other connections' commits: every table
  WriteSet compiling;                 // seen by the authorizer since it was last taken
  sqlite3_stmt* data_version = nullptr;     // "PRAGMA data_version", compiled on the first look
  std::optional<std::int64_t> last_version;  // what the last look read; none before it or after a failure

  // The index of a table name (ASCII case ignored, as the library compares them); -1 when unknown.
  int find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].size() == name.size() &&
          sqlite3_strnicmp(names[i].data(), name.data(), static_cast<int>(name.size())) == 0)
        return static_cast<int>(i);
    return -1;
  }

  void add_table(const char* name) {
    if (name == nullptr) return;
    int index = find(name);
    if (index < 0) {
      names.emplace_back(name);
      counts.push_back(0);
      index = static_cast<int>(names.size() - 1);
    }
    const auto i = static_cast<std::uint16_t>(index);
    for (std::uint16_t t : compiling.tables)
      if (t == i) return;
    compiling.tables.push_back(i);
  }

  // The authorizer: called while a statement is compiled, once for each thing it will do. Records what it
  // may write; allows everything.
  static int authorize(void* self, int action, const char* first, const char*, const char*, const char*) {
    auto& w = *static_cast<Writes*>(self);
    switch (action) {
      case SQLITE_INSERT:
      case SQLITE_UPDATE:
      case SQLITE_DELETE:
        w.add_table(first);
        break;
      case SQLITE_READ:
      case SQLITE_SELECT:
      case SQLITE_FUNCTION:
      case SQLITE_RECURSIVE:
      case SQLITE_PRAGMA:
      case SQLITE_CREATE_INDEX:
      case SQLITE_CREATE_TEMP_INDEX:
      case SQLITE_DROP_INDEX:
      case SQLITE_DROP_TEMP_INDEX:
      case SQLITE_REINDEX:
      case SQLITE_ANALYZE:
        break;  // no table's rows change
      case SQLITE_TRANSACTION:
      case SQLITE_SAVEPOINT:
        // BEGIN, COMMIT, SAVEPOINT and RELEASE keep what was written; a rollback undoes it.
        if (first != nullptr && sqlite3_stricmp(first, "ROLLBACK") == 0) w.compiling.all = true;
        break;
      default:
        w.compiling.all = true;  // a schema change, an attachment, anything else: every table
        break;
    }
    return SQLITE_OK;
  }

  // Any rollback of a transaction, asked for or forced by an error.
  static void rolled_back(void* self) { ++static_cast<Writes*>(self)->everything; }
};

Connection::Connection() = default;

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cached_(std::move(other.cached_)),
      writes_(std::move(other.writes_)) {
  other.cached_.clear();
}

Connection::Connection(sqlite3* handle) : db_(handle) {
  if (db_ == nullptr) return;
  writes_ = std::make_unique<Writes>();
  sqlite3_set_authorizer(db_, &Writes::authorize, writes_.get());
  sqlite3_rollback_hook(db_, &Writes::rolled_back, writes_.get());
}

WriteSet Connection::take_compiled_writes() {
  if (!writes_) return {};
  return std::exchange(writes_->compiling, WriteSet{});
}

void Connection::note_writes(const WriteSet& set) {
  if (!writes_) return;
  if (set.all) ++writes_->everything;
  for (std::uint16_t t : set.tables) ++writes_->counts[t];
}

// Two ways of telling that the file changed: PRAGMA data_version and the SQLITE_FCNTL_DATA_VERSION file
// control. The file control costs nothing, but it changes with this connection's own commits too (which
// would then throw away every kept read after each of our own writes, a giveaway entry included, where the
// per-table counts know better), and the pager refreshes it only when a read transaction starts, which a
// kept read never does: it would still need a statement to start one. The pragma starts that read
// transaction itself (the shared lock and the check of the file's change counter that every read makes) and
// changes only with the commits of other connections. Once a transaction of this connection has read or
// written, no other connection can commit until it ends, and the pragma answers without touching the file;
// the look is not skipped there all the same, as a commit made between the last look and the start of the
// transaction would then go unseen.
void Connection::follow_other_connections() {
  if (!writes_) return;
  Writes& w = *writes_;
  std::optional<std::int64_t> version;
  if (w.data_version == nullptr) {
    (void)take_compiled_writes();
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &w.data_version, nullptr) != SQLITE_OK) {
      sqlite3_finalize(w.data_version);
      w.data_version = nullptr;
    }
    (void)take_compiled_writes();  // a pragma that only reads: nothing to count
  }
  if (w.data_version != nullptr) {
    if (sqlite3_step(w.data_version) == SQLITE_ROW) version = sqlite3_column_int64(w.data_version, 0);
    sqlite3_reset(w.data_version);  // ends the read transaction it started
  }
  if (!version || version != w.last_version) ++w.everything;
  w.last_version = version;
}

std::uint64_t Connection::write_generation(std::string_view table) const {
  if (!writes_) return 0;
  const int index = writes_->find(table);
  return writes_->everything + (index < 0 ? 0 : writes_->counts[static_cast<std::size_t>(index)]);
}

Connection::~Connection() {
  drop_cached_statements();
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    drop_cached_statements();
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    cached_ = std::move(other.cached_);
    other.cached_.clear();
    writes_ = std::move(other.writes_);
  }
  return *this;
}

void Connection::drop_cached_statements() {
  for (auto& entry : cached_) sqlite3_finalize(entry.stmt);
  cached_.clear();
  if (writes_) sqlite3_finalize(std::exchange(writes_->data_version, nullptr));
}

std::string Connection::last_error() const {
  return sqlite3_errmsg(db_);
}

Status Connection::exec(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  (void)take_compiled_writes();  // left over from a statement the library compiled again on its own
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  // Every statement of the text was compiled just before it ran: whatever they may have written counts, also
  // when one of them failed.
  note_writes(take_compiled_writes());
  if (rc == SQLITE_OK) return {};
  std::string error = message != nullptr ? std::string(message) : std::string(sqlite3_errstr(rc));
  sqlite3_free(message);
  return fail(std::move(error));
}

std::string invalid_column_type_text(int index, std::string_view column_name, int stored_type) {
  return "Invalid column type " + std::string(type_name(stored_type)) +
         " at index: " + std::to_string(index) + ", name: " + std::string(column_name);
}

// ---- Statement ----

Result<Statement> Statement::prepare(Connection& conn, std::string_view sql) {
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return fail("SQL text too long");
  for (auto it = conn.cached_.rbegin(); it != conn.cached_.rend(); ++it) {
    if (it->sql != sql) continue;
    Statement reused(&conn, it->stmt, std::move(it->sql), std::move(it->writes));
    conn.cached_.erase(std::next(it).base());
    return reused;
  }
  sqlite3_stmt* stmt = nullptr;
  (void)conn.take_compiled_writes();
  const int rc = sqlite3_prepare_v2(conn.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  WriteSet writes = conn.take_compiled_writes();
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(conn.last_error());
  }
  if (stmt == nullptr) return fail("SQL text holds no statement");
  return Statement(&conn, stmt, std::string(sql), std::move(writes));
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  // Reset at once, so that no read lock or half-run statement outlives its owner.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  if (conn_ != nullptr && conn_->handle() == sqlite3_db_handle(stmt_) &&
      conn_->cached_.size() < kMaxCachedStatements) {
    conn_->cached_.push_back(Connection::Cached{std::move(sql_), stmt_, std::move(writes_)});
  } else {
    sqlite3_finalize(stmt_);
  }
}

Status Statement::check_bind(int rc) {
  if (rc == SQLITE_OK) return {};
  return fail(conn_->last_error());
}

Status Statement::bind(int index, std::string_view text) {
  return check_bind(
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

Status Statement::bind(int index, bool value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value ? 1 : 0));
}

Status Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bind_null(index);
}

Status Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Status Statement::bind_null(int index) {
  return check_bind(sqlite3_bind_null(stmt_, index));
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  // Counted after the step, whatever it did: a reader that compares counts afterwards reads again.
  if (!writes_.empty()) conn_->note_writes(writes_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(conn_->last_error());
}

Status Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::move(row).take_error();
    if (!*row) return {};
  }
}

std::int64_t Statement::changes() const {
  return sqlite3_changes64(conn_->handle());
}

// ---- RowReader ----

bool RowReader::expect(int index, int type) {
  if (error_) return false;
  const int stored = sqlite3_column_type(stmt_, index);
  if (stored == type) return true;
  const char* name = sqlite3_column_name(stmt_, index);
  error_ = invalid_column_type_text(index, name != nullptr ? name : "", stored);
  return false;
}

std::string RowReader::text(int index) {
  if (!expect(index, SQLITE_TEXT)) return {};
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  if (data == nullptr) return {};
  return std::string(data, static_cast<std::size_t>(size));
}

std::int64_t RowReader::integer(int index) {
  if (!expect(index, SQLITE_INTEGER)) return 0;
  return sqlite3_column_int64(stmt_, index);
}

std::optional<std::string> RowReader::optional_text(int index) {
  if (!error_ && sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  std::string value = text(index);
  if (error_) return std::nullopt;
  return value;
}

std::optional<std::int64_t> RowReader::optional_integer(int index) {
  if (!error_ && sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  const std::int64_t value = integer(index);
  if (error_) return std::nullopt;
  return value;
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& conn, Kind kind) {
  const bool nested = sqlite3_get_autocommit(conn.handle()) == 0;
  auto status = conn.exec(nested                    ? "SAVEPOINT quorvane_nested"
                          : kind == Kind::Immediate ? "BEGIN IMMEDIATE"
                                                    : "BEGIN");
  if (!status) return std::move(status).take_error();
  return Transaction(&conn, nested);
}

Transaction::~Transaction() {
  // Some failures (a full disk, an I/O error) already end the transaction inside the library; only roll back
  // what is still open.
  if (conn_ == nullptr || sqlite3_get_autocommit(conn_->handle()) != 0) return;
  if (nested_)
    (void)conn_->exec("ROLLBACK TO quorvane_nested; RELEASE quorvane_nested");
  else
    (void)conn_->exec("ROLLBACK");
}

Status Transaction::commit() {
  auto status = conn_->exec(nested_ ? "RELEASE quorvane_nested" : "COMMIT");
  if (status) conn_ = nullptr;
  return status;
}

}  // namespace quorvane::sqlite
