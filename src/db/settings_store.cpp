/*
 * Reads and writes single rows of the settings table as text, and turns a stored port's text into
 * a number. The database functions prepare a statement on the caller's connection and return
 * failures; no defaults are applied here.
 */
#include "db/settings_store.hpp"

namespace quorvane {

Result<std::optional<std::string>> get_setting(sqlite::Connection& conn, std::string_view key) {
  auto stmt = sqlite::Statement::prepare(conn, "SELECT value FROM settings WHERE key = ?1");
  if (!stmt) return std::move(stmt).take_error();
  if (auto bound = stmt->bind_all(key); !bound) return std::move(bound).take_error();
  auto row = stmt->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<std::string>();
  sqlite::RowReader reader(*stmt);
  std::string value = reader.text(0);
  // A value that is not text reads as "" and sets the reader's error, so without this check it
  // would pass for an empty setting.
  if (!reader.ok()) return reader.take_error();
  return std::optional<std::string>(std::move(value));
}

Status set_setting(sqlite::Connection& conn, std::string_view key, std::string_view value) {
  auto stmt = sqlite::Statement::prepare(conn,
                                         "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) "
                                         "DO UPDATE SET value = excluded.value");
  if (!stmt) return std::move(stmt).take_error();
  if (auto bound = stmt->bind_all(key, value); !bound) return bound;
  return stmt->run();
}

// "+0080" gives 80, a lone "+" gives none, and "70000" passes 7000 but is refused at the last
// digit.
std::optional<std::uint16_t> parse_port_setting(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Stops before a long run of digits could wrap around.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace quorvane
