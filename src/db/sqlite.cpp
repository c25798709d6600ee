#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <climits>
#include <iterator>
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
  }
  return *this;
}

void Connection::drop_cached_statements() {
  for (auto& entry : cached_) sqlite3_finalize(entry.second);
  cached_.clear();
}

std::string Connection::last_error() const {
  return sqlite3_errmsg(db_);
}

Status Connection::exec(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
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
    if (it->first != sql) continue;
    Statement reused(&conn, it->second, std::move(it->first));
    conn.cached_.erase(std::next(it).base());
    return reused;
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(conn.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(conn.last_error());
  }
  if (stmt == nullptr) return fail("SQL text holds no statement");
  return Statement(&conn, stmt, std::string(sql));
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  // Reset at once, so that no read lock or half-run statement outlives its owner.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  if (conn_ != nullptr && conn_->handle() == sqlite3_db_handle(stmt_) &&
      conn_->cached_.size() < kMaxCachedStatements) {
    conn_->cached_.emplace_back(std::move(sql_), stmt_);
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
