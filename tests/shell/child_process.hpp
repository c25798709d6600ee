#pragma once
// A program started by a test, with its own environment; ended (SIGKILL) when the object goes away if it is
// still running.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell::testing {

class ChildProcess {
 public:
  // Starts `argv` with the test's environment, changed by `env` (name → value).
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits for the end; the exit code, or none when it did not exit normally in time (or was killed).
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  // A file descriptor that becomes readable when the process ends.
  int exit_fd() const { return pidfd_; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

// The running processes below `root` (its children, theirs, and so on) whose name (/proc/PID/comm, at most
// 15 characters) is `name`.
std::vector<pid_t> descendants_named(pid_t root, std::string_view name);

}  // namespace quorvane::shell::testing
