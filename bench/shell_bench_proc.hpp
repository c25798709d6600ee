#pragma once
// What the desktop shell benchmark reads of the processes it measures, from /proc: this process and every
// process below it (WebKit's web and network processes). CPU times in seconds, memory in MiB.

#include <dirent.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::bench {

struct ProcSample {
  pid_t pid = 0;
  std::string name;  // /proc/<pid>/comm, cut to 15 bytes: "WebKitWebProces", "WebKitNetworkPr", …
  double cpu_s = 0;  // user + system time so far
  double rss_mib = 0;
  double anon_mib = 0;  // the anonymous part of the RSS: heaps, not mapped files such as the libraries
  double pss_mib = 0;  // read only when asked: smaps_rollup walks every mapping
};

namespace proc_detail {

inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The number of a "Key:   123 kB" line, in kB.
inline double kib_field(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::strtod(line.c_str() + key.size() + 1, nullptr);
  return 0;
}

struct Stat {
  pid_t ppid = 0;
  double cpu_s = 0;
  bool ok = false;
};

inline Stat read_stat(pid_t pid) {
  const std::string text = read_text("/proc/" + std::to_string(pid) + "/stat");
  Stat out;
  // The name in brackets may hold spaces; the fields after it are plain.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return out;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  long long ppid = 0;
  fields >> state >> ppid;
  std::string skip;
  for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp … cmajflt
  unsigned long long utime = 0, stime = 0;
  fields >> utime >> stime;
  static const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  out.ppid = static_cast<pid_t>(ppid);
  out.cpu_s = static_cast<double>(utime + stime) / tick;
  out.ok = static_cast<bool>(fields);
  return out;
}

inline std::vector<pid_t> all_pids() {
  std::vector<pid_t> pids;
  if (DIR* dir = ::opendir("/proc")) {
    while (dirent* e = ::readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (end && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(dir);
  }
  return pids;
}

inline ProcSample sample(pid_t pid, const Stat& stat, bool with_pss) {
  const std::string base = "/proc/" + std::to_string(pid);
  ProcSample s;
  s.pid = pid;
  s.name = read_text(base + "/comm");
  while (!s.name.empty() && s.name.back() == '\n') s.name.pop_back();
  s.cpu_s = stat.cpu_s;
  const std::string status = read_text(base + "/status");
  s.rss_mib = kib_field(status, "VmRSS") / 1024.0;
  s.anon_mib = kib_field(status, "RssAnon") / 1024.0;
  if (with_pss) s.pss_mib = kib_field(read_text(base + "/smaps_rollup"), "Pss") / 1024.0;
  return s;
}

}  // namespace proc_detail

// This process and all its descendants, this process first. Its own CPU time is the precise one of the
// process clock.
inline std::vector<ProcSample> sample_tree(bool with_pss = false) {
  using namespace proc_detail;
  std::map<pid_t, Stat> stats;
  for (pid_t pid : all_pids()) {
    Stat s = read_stat(pid);
    if (s.ok) stats[pid] = s;
  }
  const pid_t self = ::getpid();
  std::vector<pid_t> order{self};
  for (std::size_t i = 0; i < order.size(); ++i)
    for (const auto& [pid, s] : stats)
      if (s.ppid == order[i]) order.push_back(pid);
  std::vector<ProcSample> out;
  for (pid_t pid : order) out.push_back(sample(pid, stats[pid], with_pss));
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  out.front().cpu_s = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  return out;
}

// The X server of this display ($DISPLAY), outside the tree: the Xvfb whose arguments name the display.
inline std::vector<ProcSample> sample_x_server() {
  using namespace proc_detail;
  std::vector<ProcSample> out;
  const char* display = std::getenv("DISPLAY");
  if (!display) return out;
  for (pid_t pid : all_pids()) {
    const std::string base = "/proc/" + std::to_string(pid);
    if (read_text(base + "/comm") != "Xvfb\n") continue;
    const std::string args = read_text(base + "/cmdline");  // NUL-separated
    if (args.find(std::string(1, '\0') + display + std::string(1, '\0')) == std::string::npos) continue;
    Stat s = read_stat(pid);
    if (s.ok) out.push_back(sample(pid, s, false));
  }
  return out;
}

inline double clock_s(clockid_t clock) {
  timespec ts{};
  if (::clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The tree grouped as the report shows it: "program" (this process, less the threads that are not the
// program: the fakes and the bench's driver), "web" (WebKitWebProcess), "network" (WebKitNetworkProcess),
// "other" (anything else below, e.g. a sandbox helper).
struct Groups {
  double program = 0;
  double web = 0;
  double network = 0;
  double other = 0;
  double total() const { return program + web + network + other; }
  Groups operator-(const Groups& o) const {
    return {program - o.program, web - o.web, network - o.network, other - o.other};
  }
};

template <typename Field>
Groups group(const std::vector<ProcSample>& tree, Field field) {
  Groups g;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const double v = field(tree[i]);
    if (i == 0)
      g.program += v;
    else if (tree[i].name.rfind("WebKitWebProces", 0) == 0)
      g.web += v;
    else if (tree[i].name.rfind("WebKitNetworkPr", 0) == 0)
      g.network += v;
    else
      g.other += v;
  }
  return g;
}

inline Groups cpu_groups(const std::vector<ProcSample>& tree, double program_less) {
  Groups g = group(tree, [](const ProcSample& s) { return s.cpu_s; });
  g.program -= program_less;
  return g;
}
inline Groups rss_groups(const std::vector<ProcSample>& tree) {
  return group(tree, [](const ProcSample& s) { return s.rss_mib; });
}
inline Groups anon_groups(const std::vector<ProcSample>& tree) {
  return group(tree, [](const ProcSample& s) { return s.anon_mib; });
}
inline Groups pss_groups(const std::vector<ProcSample>& tree) {
  return group(tree, [](const ProcSample& s) { return s.pss_mib; });
}

inline std::string load_average() {
  std::string text = proc_detail::read_text("/proc/loadavg");
  // "1.23 4.56 7.89 r/t pid": the three averages.
  std::istringstream in(text);
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace quorvane::bench
