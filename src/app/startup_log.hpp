#pragma once
// startup.log and crash.log in the application data folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane {

// Appends "{local RFC 3339 time} {text}\n" to startup.log. Never fails towards its caller; any thread.
void append_startup_log(std::string_view text);

// The same into an explicit file (for tests and for the path above).
void append_startup_log_to(const std::filesystem::path& file, std::string_view text);

// Writes "Quorvane panic: {message}\n" to crash.log (replacing it) and, followed by one more line feed, to
// standard error. The folder is not created here. Failures are ignored.
void write_crash_log(std::string_view message);
void write_crash_log_to(const std::filesystem::path& file, std::string_view message);

}  // namespace quorvane
