#pragma once
// A thin RAII layer over the SQLite C API. Every failure carries the library's own message unchanged, because
// that text goes up to the user as it is. Values are read strictly by type: a text column must hold TEXT, an
// integer column INTEGER; anything else fails with an error that names the column.
//
// Nothing here locks: the one connection of the process is used under the application's database lock.
//
// Write tracking: every connection counts, per table, the statements run on it that may have changed the
// table (write_generation), so that a reader can keep what it read and know when to read again. The tables a
// statement may write are taken from the library's authorizer while the statement is compiled, which sees
// every INSERT, UPDATE and DELETE (a DELETE without WHERE and the deletions of a REPLACE included, which the
// library's update hook would miss); the count goes up each time such a statement runs, a compiled
// statement reused from the connection's keep included. A rollback (whole or to a savepoint) and any change
// of the schema count as a write to every table, so nothing read inside a transaction that was undone is
// kept. Other connections to the file (another process: a second copy of the program, the sqlite3 shell) are
// not seen by any of this; follow_other_connections looks for their commits, each of which counts as a
// write to every table.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvane::sqlite {

// The tables one statement may write: indices into the connection's table names, or every table.
struct WriteSet {
  std::vector<std::uint16_t> tables;
  bool all = false;
  bool empty() const { return tables.empty() && !all; }
};

class Connection {
 public:
  Connection();
  // Takes ownership of `handle` (which may be a handle whose open failed) and tracks the writes on it.
  explicit Connection(sqlite3* handle);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }
  bool is_open() const { return db_ != nullptr; }

  // The library's message for the last failure on this connection.
  std::string last_error() const;

  // Runs one or more statements separated by semicolons, stopping at the first failure.
  Status exec(std::string_view sql);

  // A count that changes whenever a statement that may have written `table` ran on this connection (whether
  // or not it changed a row), with every rollback and schema change, and with every commit of another
  // connection that follow_other_connections has seen; it never goes back. Two equal counts mean the table
  // holds what it held, as far as the looks for other connections' commits go.
  std::uint64_t write_generation(std::string_view table) const;

  // Looks whether another connection has committed to the file since the last look, and when it has (or
  // when that cannot be told: the first look, a failed one) counts a write to every table, as which tables
  // it wrote cannot be known. The connection's own commits change nothing here. Outside a transaction it
  // costs one short read transaction on the file (the lock calls and the read of the file's change counter:
  // a few system calls); inside one, next to nothing.
  void follow_other_connections();

 private:
  friend class Statement;
  struct Writes;
  void drop_cached_statements();
  // The tables the statements compiled since the last call may write, taken.
  WriteSet take_compiled_writes();
  void note_writes(const WriteSet& set);

  sqlite3* db_ = nullptr;
  // Compiled statements kept for reuse by their SQL text, reset and unbound, with the tables each may write;
  // the chat path runs the same few queries for every message.
  struct Cached {
    std::string sql;
    sqlite3_stmt* stmt;
    WriteSet writes;
  };
  std::vector<Cached> cached_;
  // On the heap: the library's callbacks hold its address, which must outlive moves of the connection.
  std::unique_ptr<Writes> writes_;
};

// The error naming a stored value whose type does not fit the field it is read into.
std::string invalid_column_type_text(int index, std::string_view column_name, int stored_type);

class Statement {
 public:
  // Prepares one statement, reusing a compiled one of the same text the connection keeps when there is one
  // (a statement returns there, reset and unbound, when it is destroyed).
  static Result<Statement> prepare(Connection& conn, std::string_view sql);

  ~Statement();
  Statement(Statement&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)),
        stmt_(std::exchange(other.stmt_, nullptr)),
        sql_(std::move(other.sql_)),
        writes_(std::move(other.writes_)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1 (?1, ?2, ...).
  Status bind(int index, std::string_view text);
  Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Status bind(int index, std::int64_t value);
  Status bind(int index, bool value);  // stored as 1 or 0
  Status bind(int index, const std::optional<std::string>& value);
  Status bind(int index, const std::optional<std::int64_t>& value);
  Status bind_null(int index);

  // Binds the arguments to ?1, ?2, ... in order.
  template <class... Args>
  Status bind_all(const Args&... args) {
    Status status;
    int index = 1;
    ((status.ok() ? (status = bind(index++, args), 0) : 0), ...);
    return status;
  }

  // Steps once: true when a row is ready to read, false when the statement is done.
  Result<bool> step();

  // Steps until done; rows a statement might produce are skipped.
  Status run();

  // Number of rows the last completed INSERT, UPDATE or DELETE changed on this connection.
  std::int64_t changes() const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  Statement(Connection* conn, sqlite3_stmt* stmt, std::string sql, WriteSet writes)
      : conn_(conn), stmt_(stmt), sql_(std::move(sql)), writes_(std::move(writes)) {}
  Status check_bind(int rc);

  Connection* conn_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;   // the cache key
  WriteSet writes_;   // the tables each run of the statement may write
};

// Reads the current row of a statement column by column. The first failing read is kept and every later read
// gives a default value, so a row is read in one go and checked once at the end.
class RowReader {
 public:
  explicit RowReader(Statement& stmt) : stmt_(stmt.handle()) {}

  std::string text(int index);
  std::int64_t integer(int index);
  std::optional<std::string> optional_text(int index);
  std::optional<std::int64_t> optional_integer(int index);
  // An integer that means true only when it equals 1.
  bool flag(int index) { return integer(index) == 1; }

  bool ok() const { return !error_.has_value(); }
  Error take_error() { return Error{std::move(*error_)}; }

 private:
  bool expect(int index, int type);

  sqlite3_stmt* stmt_;
  std::optional<std::string> error_;
};

// BEGIN ... COMMIT. A guard that is destroyed without a successful commit rolls the transaction back, so a
// group of statements either all take effect or none does. Begun while a transaction is already open (a
// query that guards itself, called inside a larger all-or-nothing batch such as a restore), it is a
// savepoint instead: its commit releases the savepoint and its rollback undoes only its own statements,
// leaving the outer transaction to decide.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at once, so the busy timeout covers it instead of a later lock upgrade
  // failing without waiting.
  enum class Kind { Deferred, Immediate };

  static Result<Transaction> begin(Connection& conn, Kind kind = Kind::Immediate);

  ~Transaction();
  Transaction(Transaction&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)), nested_(other.nested_) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  Status commit();

 private:
  Transaction(Connection* conn, bool nested) : conn_(conn), nested_(nested) {}
  Connection* conn_;
  bool nested_ = false;
};

}  // namespace quorvane::sqlite
