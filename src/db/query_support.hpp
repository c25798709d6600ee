#pragma once
// Shared steps of the record queries: prepare, bind, step and read rows strictly.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace quorvane::detail {

// Every row read with `read_row(RowReader&)`; the first failure fails the whole list.
template <class T, class ReadRow, class... Args>
Result<std::vector<T>> query_rows(sqlite::Connection& conn, std::string_view sql, ReadRow read_row,
                                  const Args&... args) {
  auto stmt = sqlite::Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto bound = stmt->bind_all(args...); !bound) return std::move(bound).take_error();
  std::vector<T> rows;
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::move(more).take_error();
    if (!*more) return rows;
    sqlite::RowReader reader(*stmt);
    T value = read_row(reader);
    if (!reader.ok()) return reader.take_error();
    rows.push_back(std::move(value));
  }
}

// The first row, or none when there is no row.
template <class T, class ReadRow, class... Args>
Result<std::optional<T>> query_first(sqlite::Connection& conn, std::string_view sql, ReadRow read_row,
                                     const Args&... args) {
  auto stmt = sqlite::Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto bound = stmt->bind_all(args...); !bound) return std::move(bound).take_error();
  auto row = stmt->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<T>();
  sqlite::RowReader reader(*stmt);
  T value = read_row(reader);
  if (!reader.ok()) return reader.take_error();
  return std::optional<T>(std::move(value));
}

// One statement that returns no rows.
template <class... Args>
Status execute(sqlite::Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = sqlite::Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto bound = stmt->bind_all(args...); !bound) return bound;
  return stmt->run();
}

}  // namespace quorvane::detail
