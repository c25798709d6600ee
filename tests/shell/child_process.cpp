/*
 * Starts a program with a merged environment, follows its end through a pidfd, and searches /proc
 * for the processes below a given one. The exit status can be collected from the kernel once only,
 * so running() and wait_exit() both store it in status_ and look there first; they may be called
 * in any order and repeatedly.
 */
#include "child_process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

extern char** environ;

namespace quorvane::shell::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Merging through a map lets a value from `env` replace the inherited one, so no name appears
  // twice in the child's environment.
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> env_text;
  for (const auto& [k, v] : merged) env_text.push_back(k + "=" + v);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers lead into the strings of env_text, which must be complete by now: a later
  // push_back could move them.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + argv[0]);
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw std::runtime_error("pidfd_open failed");
}

ChildProcess::~ChildProcess() {
  if (running()) {
    kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay behind as a zombie of the test process.
    wait_exit(std::chrono::seconds(10));
  }
  if (pidfd_ >= 0) close(pidfd_);
}

bool ChildProcess::running() {
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds limit) {
  if (!status_) {
    pollfd p{pidfd_, POLLIN, 0};
    // On a timeout nothing is stored and the child runs on, so the caller may wait again. Once the
    // pidfd is readable, the waitpid below finds the ended child without blocking.
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    status_ = status;
  }
  if (!WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

// Takes one snapshot of /proc as a parent-to-children map, then walks it from `root`, which is not
// itself reported. Processes with other names are still descended into, so a match below a
// differently named helper is found.
std::vector<pid_t> descendants_named(pid_t root, std::string_view name) {
  std::multimap<pid_t, pid_t> children;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string dir = entry.path().filename().string();
    if (dir.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(dir);
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read from the last ')'.
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    // Also skips a process that ended between the listing and the read, whose line is empty. For
    // "12 (a (b)) S 7", open is 3 and close is 9, giving the name "a (b)" and the parent 7.
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    char state = 0;
    pid_t ppid = 0;
    // A process that has ended but is not reaped yet is no longer running.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || state == 'Z') continue;
    children.emplace(ppid, pid);
    names[pid] = stat.substr(open + 1, close - open - 1);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
      if (names[it->second] == name) found.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return found;
}

}  // namespace quorvane::shell::testing
