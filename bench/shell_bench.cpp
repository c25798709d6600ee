// The desktop program under chat load: the real GTK + WebKitGTK shell showing the real UI on the dashboard,
// over the real core, signed in and connected to the fake Twitch IRC server over TLS. Run it under
// scripts/test-session.sh (virtual display, D-Bus session):
//
//   bash scripts/test-session.sh build/bench/shell_bench [--db FILE] [--phases idle,flood,latency,steady]
//        [--flood-lines 200000] [--latency-seconds 30] [--steady-minutes 20] [--idle-seconds 30]
//        [--page-deadline 900] [--screenshot FILE.png [--theme light] [--width 900] [--screenshot-js CODE]]
//
// --db starts from a copy of a prepared database file (for instance one holding a long giveaway history);
// the bench adds its settings and its stored command to the copy.
//
// Phases, run in the order given, each printing its figures as it ends, with the load average beside them.
// A phase may be given more than once: the first flood meets a page that has rested since it loaded, a
// second one a page whose code and memory are already in use (--phases idle,flood,flood):
//   idle     PSS and RSS of the program and of its web processes, dashboard showing, --idle-seconds after
//            start (the bot has connected by then, as at every start of a set-up program)
//   flood    --flood-lines lines (2 % the stored command "!hello") as fast as the server sends them: lines/s
//            until the core has handled the last line and every reply is back, CPU µs per line of the program
//            and its web processes until the page shows the last line (waiting at most --page-deadline
//            seconds), RSS before and after
//   latency  a steady 1,000 lines/s for --latency-seconds (2 % commands): reply p50/p99 from the server's
//            send to the reply's arrival
//   steady   200 lines/s for --steady-minutes: RSS of the program and the web process every 10 s (start,
//            end, slope after the first two minutes), the CPU share of all processes together
//
// --screenshot takes a picture of the virtual display (ImageMagick's import) once the dashboard shows 60 chat
// lines and a few activity entries, before the phases, in the stored --theme and at the window --width,
// after running --screenshot-js (the body of an async function) in the page; for comparing the look before
// and after a change.
//
// The fake IRC server runs in a child process of its own, so that its TLS work and its buffers count neither
// as the program's CPU nor as its memory. "program" is this process, less the bench's own driver thread
// and the fake Twitch (a few requests at start).

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "app/setup.hpp"
#include "db/database.hpp"
#include "db/queries.hpp"
#include "db/settings_store.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_irc_server.hpp"
#include "fakes/scratch_folder.hpp"
#include "fakes/fake_twitch.hpp"
#include "fakes/free_port.hpp"
#include "platform/credential_store.hpp"
#include "platform/folders.hpp"
#include "runtime/runtime.hpp"
#include "shell/app_window.hpp"
#include "shell/gtk/desktop_shell_gtk.hpp"
#include "shell/served_files.hpp"
#include "shell/shell_app_handle.hpp"
#include "shell/shell_commands.hpp"
#include "shell_bench_proc.hpp"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

constexpr const char* kToken = "benchtoken";
constexpr const char* kChannel = "benchchan";

// ---- Options ------------------------------------------------------------------------------------------

struct Options {
  std::optional<std::filesystem::path> db;
  std::vector<std::string> phases = {"idle", "flood", "latency", "steady"};
  std::uint64_t flood_lines = 200'000;
  int latency_seconds = 30;
  double steady_minutes = 20;
  int idle_seconds = 30;
  int page_deadline_seconds = 900;
  std::optional<std::string> screenshot;
  std::optional<std::string> screenshot_js;
  std::string theme = "dark";
  int width = 0;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--db") {
      o.db = value();
    } else if (arg == "--phases") {
      o.phases.clear();
      std::istringstream in(value());
      for (std::string p; std::getline(in, p, ',');) o.phases.push_back(p);
    } else if (arg == "--flood-lines") {
      o.flood_lines = std::stoull(value());
    } else if (arg == "--latency-seconds") {
      o.latency_seconds = std::stoi(value());
    } else if (arg == "--steady-minutes") {
      o.steady_minutes = std::stod(value());
    } else if (arg == "--idle-seconds") {
      o.idle_seconds = std::stoi(value());
    } else if (arg == "--page-deadline") {
      o.page_deadline_seconds = std::stoi(value());
    } else if (arg == "--screenshot") {
      o.screenshot = value();
    } else if (arg == "--screenshot-js") {
      o.screenshot_js = value();
    } else if (arg == "--theme") {
      o.theme = value();
    } else if (arg == "--width") {
      o.width = std::stoi(value());
    } else {
      throw std::runtime_error("unknown option " + arg);
    }
  }
  return o;
}

// ---- A line protocol between the bench and its fake IRC server process ---------------------------------

class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  void send(const std::string& line) {
    const std::string out = line + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
      if (n <= 0) throw std::runtime_error("the fake IRC process went away");
      done += static_cast<std::size_t>(n);
    }
  }
  std::string receive() {
    for (;;) {
      if (auto at = buffer_.find('\n'); at != std::string::npos) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return line;
      }
      char chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the fake IRC process went away");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

std::int64_t ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The i-th chat line of the run: every `command_every`-th one is the stored command.
std::string chat_user(std::uint64_t i) {
  return "viewer" + std::to_string(i % 500);
}
std::string chat_text(std::uint64_t i, std::uint64_t command_every) {
  if (command_every != 0 && i % command_every == 0) return "!hello";
  return "just some ordinary chat going by, message " + std::to_string(i);
}

// The fake Twitch IRC server's process. Commands, one per line:
//   join                          → "ok" once the bot has joined
//   flood FIRST COUNT EVERY       → sends the lines as fast as it can; "done {start ns} {last reply ns}"
//                                   once every reply is back
//   paced FIRST COUNT RATE EVERY  → RATE lines/s; "done {commands} {answered} {p50 µs} {p99 µs} {max µs}"
//   quit
int run_irc_process(int fd) {
  Channel control(fd);
  testing::FakeIrcServer irc;
  std::mutex mutex;
  std::condition_variable changed;
  bool joined = false;
  std::vector<Clock::time_point> replies;
  irc.on_line([&](std::string_view line) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    if (line.starts_with("JOIN ")) joined = true;
    if (line.starts_with("PRIVMSG ")) replies.push_back(now);
    changed.notify_all();
  });
  auto wait_replies = [&](std::size_t count, std::chrono::seconds deadline) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, deadline, [&] { return replies.size() >= count; });
    return replies.size();
  };
  control.send("port " + std::to_string(irc.port()));

  for (;;) {
    std::istringstream in(control.receive());
    std::string what;
    in >> what;
    if (what == "quit") return 0;
    if (what == "join") {
      std::unique_lock lock(mutex);
      const bool ok = changed.wait_for(lock, std::chrono::seconds(60), [&] { return joined; });
      lock.unlock();
      control.send(ok ? "ok" : "fail");
    } else if (what == "flood") {
      std::uint64_t first = 0, count = 0, every = 0;
      in >> first >> count >> every;
      std::size_t base;
      {
        std::lock_guard lock(mutex);
        base = replies.size();
      }
      // Made beforehand, so that the server sends at its own pace.
      std::vector<std::string> chunks;
      std::string chunk;
      std::uint64_t commands = 0;
      for (std::uint64_t i = first; i < first + count; ++i) {
        if (every != 0 && i % every == 0) ++commands;
        chunk += testing::fake_privmsg(chat_user(i), kChannel, chat_text(i, every));
        chunk += "\r\n";
        if (chunk.size() > 256 * 1024) chunks.push_back(std::move(chunk)), chunk.clear();
      }
      chunks.push_back(std::move(chunk));
      const auto start = Clock::now();
      for (std::string& c : chunks) irc.send(std::move(c));
      const std::size_t got = wait_replies(base + commands, std::chrono::seconds(900)) - base;
      std::int64_t last = 0;
      {
        std::lock_guard lock(mutex);
        if (!replies.empty()) last = ns(replies.back());
      }
      control.send("done " + std::to_string(ns(start)) + " " + std::to_string(last) + " " +
                   std::to_string(got) + " " + std::to_string(commands));
    } else if (what == "paced") {
      std::uint64_t first = 0, count = 0, rate = 0, every = 0;
      in >> first >> count >> rate >> every;
      std::size_t base;
      {
        std::lock_guard lock(mutex);
        base = replies.size();
      }
      std::vector<Clock::time_point> sent;
      const auto start = Clock::now();
      for (std::uint64_t n = 0; n < count; ++n) {
        const std::uint64_t i = first + n;
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(n * 1'000'000'000ull / rate));
        if (every != 0 && i % every == 0) sent.push_back(Clock::now());
        irc.send_line(testing::fake_privmsg(chat_user(i), kChannel, chat_text(i, every)));
      }
      const std::size_t answered = wait_replies(base + sent.size(), std::chrono::seconds(120)) - base;
      std::vector<double> latencies;
      {
        std::lock_guard lock(mutex);
        for (std::size_t k = 0; k < sent.size() && base + k < replies.size(); ++k)
          latencies.push_back(std::chrono::duration<double, std::micro>(replies[base + k] - sent[k]).count());
      }
      std::sort(latencies.begin(), latencies.end());
      auto at = [&](double q) {
        return latencies.empty() ? -1.0 : latencies[std::min(latencies.size() - 1,
                                                             static_cast<std::size_t>(q * latencies.size()))];
      };
      std::ostringstream out;
      out << "done " << sent.size() << " " << answered << " " << at(0.5) << " " << at(0.99) << " "
          << (latencies.empty() ? -1.0 : latencies.back());
      control.send(out.str());
    }
  }
}

// ---- The program's side ---------------------------------------------------------------------------------

// A signed-in, set-up program whose channel is the bench's, with the stored command "!hello".
void prepare_database(const std::optional<std::filesystem::path>& prepared, const std::string& theme) {
  const std::filesystem::path file = app_data_dir() / "quorvane.db";
  std::filesystem::create_directories(file.parent_path());
  if (prepared) std::filesystem::copy_file(*prepared, file, std::filesystem::copy_options::overwrite_existing);
  auto conn = open_database(file);
  if (!conn) throw std::runtime_error("opening the database: " + conn.error());
  const std::pair<const char*, std::string> settings[] = {
      {"setup_complete", "1"},
      {"client_id", "benchclient"},
      {"channel", kChannel},
      {"bot_login", "benchbot"},
      {"account_mode", "bot"},
      {"theme", theme},
      {"overlay_port", std::to_string(testing::free_loopback_port())},
      {"stream_deck_control_port", std::to_string(testing::free_loopback_port())},
  };
  for (const auto& [key, value] : settings)
    if (Status s = set_setting(*conn, key, value); !s) throw std::runtime_error(s.error());
  auto commands = db_list_commands(*conn);
  if (!commands) throw std::runtime_error(commands.error());
  ChatCommand hello{"", "hello", "", "Hi ${user}, welcome to the stream!", true, "everyone", 0, 0,
                    std::nullopt};
  for (const ChatCommand& c : *commands)
    if (c.name == "hello") hello.id = c.id;
  if (auto stored = db_upsert_command(*conn, hello); !stored) throw std::runtime_error(stored.error());
}

struct Bench {
  Options options;
  Channel& irc;
  pid_t irc_pid;
  shell::gtk::GtkDesktopShell& desktop;
  shell::ShellAppHandle& app;
  Clock::time_point started;
  std::uint64_t next_line = 1;  // line numbers of the run, so that the page's last line names one
  int floods = 0;               // floods run so far
  clockid_t driver_clock{};
  // CPU of this process's threads that are not the program (the driver, the fake Twitch); sampled with
  // every measurement.
  std::function<double()> not_program;

  void say(const std::string& text) {
    std::cout << text << "  [load " << bench::load_average() << "]" << std::endl;
  }

  std::vector<bench::ProcSample> tree(bool pss = false) {
    auto all = bench::sample_tree(pss);
    // The fake IRC server's process is no part of the program.
    std::erase_if(all, [&](const bench::ProcSample& s) { return s.pid == irc_pid; });
    return all;
  }

  bench::Groups cpu() { return bench::cpu_groups(tree(), not_program()); }

  // Runs `body` as an async function in the page's own world and answers its result as JSON.
  std::string page_eval(const std::string& body) {
    auto done = std::make_shared<std::promise<std::string>>();
    auto answer = done->get_future();
    desktop.post([this, body, done] {
      auto* page = desktop.page(shell::kMainWindow);
      if (!page) return done->set_value("null");
      auto* box = new std::shared_ptr<std::promise<std::string>>(done);
      webkit_web_view_call_async_javascript_function(
          page->view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
          +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<std::promise<std::string>>> box(
                static_cast<std::shared_ptr<std::promise<std::string>>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
              (*box)->set_value("null");
              if (error) g_error_free(error);
              return;
            }
            char* json = jsc_value_to_json(value, 0);
            (*box)->set_value(json ? json : "null");
            g_free(json);
            g_object_unref(value);
          },
          box);
    });
    if (answer.wait_for(std::chrono::seconds(120)) != std::future_status::ready) return "null";
    return answer.get();
  }

  // Polls the page until `body` answers `want`; false after the deadline.
  bool page_until(const std::string& body, const std::string& want, std::chrono::seconds deadline) {
    const auto until = Clock::now() + deadline;
    while (Clock::now() < until) {
      if (page_eval(body) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::uint64_t chat_lines() {
    auto state = app.state();
    std::lock_guard lock(state->status_mutex);
    return state->bot_status.chatLines;
  }

  void wait_ready() {
    // The dashboard shows, and it shows the bot connected to the fake server.
    const std::string shown =
        "return document.querySelector('.chat-peek') !== null && "
        "[...document.querySelectorAll('.tile-value')].some((e) => e.textContent === 'Connected');";
    irc.send("join");
    if (irc.receive() != "ok") throw std::runtime_error("the bot did not join the fake server");
    if (!page_until(shown, "true", std::chrono::seconds(60)))
      throw std::runtime_error(
          "the dashboard did not show the bot connected; it shows " +
          page_eval("return [...document.querySelectorAll('.tile-value, .sidebar-foot')].map((e) => e.textContent);"));
  }

  static std::string mib(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MiB", v);
    return buf;
  }

  std::string memory_line(const bench::Groups& rss) {
    return "program " + mib(rss.program) + ", web process " + mib(rss.web) + ", network process " +
           mib(rss.network) + (rss.other > 0 ? ", other " + mib(rss.other) : "");
  }

  // RSS with its anonymous part (heaps; the rest is mapped files such as the libraries) beside it.
  std::string rss_line(const std::vector<bench::ProcSample>& t) {
    const auto rss = bench::rss_groups(t);
    const auto anon = bench::anon_groups(t);
    return "program " + mib(rss.program) + " (anonymous " + mib(anon.program) + "), web process " + mib(rss.web) +
           " (anonymous " + mib(anon.web) + "), network process " + mib(rss.network) +
           (rss.other > 0 ? ", other " + mib(rss.other) : "");
  }

  void idle() {
    // CPU while nothing happens: the last ten seconds before the sample.
    const auto until = started + std::chrono::seconds(options.idle_seconds);
    std::this_thread::sleep_until(until - std::chrono::seconds(10));
    const auto cpu_before = cpu();
    std::this_thread::sleep_until(until);
    const bench::Groups idle_cpu = cpu() - cpu_before;
    const auto t = tree(true);
    const auto pss = bench::pss_groups(t);
    const auto rss = bench::rss_groups(t);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.1f MiB", pss.total());
    say("idle " + std::to_string(options.idle_seconds) + " s after start: PSS total " + buf + " (" +
        memory_line(pss) + ")");
    say("idle RSS: " + memory_line(rss));
    std::snprintf(buf, sizeof buf, "idle CPU over the last 10 s: %.1f %% of one core (program %.1f, web process %.1f)",
                  10 * idle_cpu.total(), 10 * idle_cpu.program, 10 * idle_cpu.web);
    say(buf);
  }

  // What the page's chat peek shows last.
  std::string last_line_check(std::uint64_t i, std::uint64_t every) {
    const std::string want = chat_user(i) + ": " + chat_text(i, every);
    return "const l = document.querySelector('.chat-peek .chat-line:last-child');"
           "return l !== null && l.textContent === " +
           std::string("'") + want + "';";
  }

  void flood() {
    ++floods;
    const std::string label = floods == 1 ? "flood" : "flood " + std::to_string(floods);
    const std::uint64_t n = options.flood_lines;
    const std::uint64_t every = 50;
    const std::uint64_t first = next_line;
    next_line += n;
    const std::uint64_t lines_before = chat_lines();
    const auto rss_before = tree();
    const auto cpu_before = cpu();
    const auto x_before = bench::sample_x_server();

    irc.send("flood " + std::to_string(first) + " " + std::to_string(n) + " " + std::to_string(every));
    // The core has handled the last line when the chat-line count has reached it.
    Clock::time_point core_done{};
    for (;;) {
      if (chat_lines() >= lines_before + n) {
        core_done = Clock::now();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::istringstream done(irc.receive());
    std::string word;
    std::int64_t start_ns = 0, last_reply_ns = 0;
    std::uint64_t replies = 0, commands = 0;
    done >> word >> start_ns >> last_reply_ns >> replies >> commands;
    const auto cpu_core_done = cpu();
    const double core_s = static_cast<double>(std::max(ns(core_done), last_reply_ns) - start_ns) / 1e9;

    const bool caught_up = page_until(last_line_check(first + n - 1, every), "true",
                                     std::chrono::seconds(options.page_deadline_seconds));
    const auto page_done = Clock::now();
    const auto cpu_after = cpu();
    const auto rss_after = tree();
    const auto x_after = bench::sample_x_server();

    char buf[512];
    std::snprintf(buf, sizeof buf, "%s: %llu lines (%llu commands, %llu replies) in %.2f s: %.0f lines/s",
                  label.c_str(), static_cast<unsigned long long>(n), static_cast<unsigned long long>(commands),
                  static_cast<unsigned long long>(replies), core_s, static_cast<double>(n) / core_s);
    say(buf);
    const double page_s = std::chrono::duration<double>(page_done - Clock::time_point(std::chrono::nanoseconds(start_ns))).count();
    std::snprintf(buf, sizeof buf, "%s: the page showed the last line %.2f s after the start%s", label.c_str(),
                  page_s,
                  caught_up ? "" : " (NOT within the deadline)");
    say(buf);
    auto per_line = [&](const bench::Groups& a, const bench::Groups& b) {
      const bench::Groups d = b - a;
      const double k = 1e6 / static_cast<double>(n);
      std::snprintf(buf, sizeof buf,
                    "%.2f µs/line (program %.2f, web process %.2f, network process %.2f, other %.2f)",
                    d.total() * k, d.program * k, d.web * k, d.network * k, d.other * k);
      return std::string(buf);
    };
    say(label + " CPU until the core was done: " + per_line(cpu_before, cpu_core_done));
    say(label + " CPU until the page showed the last line: " + per_line(cpu_before, cpu_after));
    if (!x_before.empty() && !x_after.empty()) {
      std::snprintf(buf, sizeof buf, "%s CPU of the X server (not counted above): %.2f µs/line", label.c_str(),
                    (x_after[0].cpu_s - x_before[0].cpu_s) * 1e6 / static_cast<double>(n));
      say(buf);
    }
    say(label + " RSS before: " + rss_line(rss_before));
    say(label + " RSS after:  " + rss_line(rss_after));
    std::this_thread::sleep_for(std::chrono::seconds(10));
    say(label + " RSS 10 s later: " + rss_line(tree()));
  }

  void latency() {
    const std::uint64_t rate = 1000, every = 50;
    const std::uint64_t count = rate * static_cast<std::uint64_t>(options.latency_seconds);
    const std::uint64_t first = next_line;
    next_line += count;
    irc.send("paced " + std::to_string(first) + " " + std::to_string(count) + " " + std::to_string(rate) + " " +
             std::to_string(every));
    std::istringstream done(irc.receive());
    std::string word;
    std::uint64_t commands = 0, answered = 0;
    double p50 = 0, p99 = 0, max = 0;
    done >> word >> commands >> answered >> p50 >> p99 >> max;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "latency at %llu lines/s for %d s: %llu of %llu commands answered; reply p50 %.0f µs, p99 %.0f "
                  "µs, max %.0f µs",
                  static_cast<unsigned long long>(rate), options.latency_seconds,
                  static_cast<unsigned long long>(answered), static_cast<unsigned long long>(commands), p50, p99,
                  max);
    say(buf);
  }

  void steady() {
    const std::uint64_t rate = 200, every = 50;
    const double seconds = options.steady_minutes * 60;
    const auto count = static_cast<std::uint64_t>(seconds * static_cast<double>(rate));
    const std::uint64_t first = next_line;
    next_line += count;
    struct Point {
      double t;
      bench::Groups rss;
      bench::Groups anon;
    };
    std::vector<Point> points;
    auto sample = [&](double t) {
      const auto all = tree();
      points.push_back({t, bench::rss_groups(all), bench::anon_groups(all)});
      return all;
    };
    const auto cpu_before = cpu();
    const auto x_before = bench::sample_x_server();
    const auto start = Clock::now();
    irc.send("paced " + std::to_string(first) + " " + std::to_string(count) + " " + std::to_string(rate) + " " +
             std::to_string(every));
    // Sampled every 10 s while the lines go; the answer comes once they have all been sent.
    std::atomic<bool> sending{true};
    std::thread sampler([&] {
      for (int k = 0; sending.load(); ++k) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        const auto all = sample(t);
        if (k % 6 == 0) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "steady t=%4.0f s RSS: ", t);
          say(buf + rss_line(all));
        }
        const auto next = start + std::chrono::seconds(10 * (k + 1));
        while (sending.load() && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    const std::string done = irc.receive();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const auto cpu_after = cpu();
    const auto x_after = bench::sample_x_server();
    sending = false;
    sampler.join();
    sample(wall);

    const bench::Groups d = cpu_after - cpu_before;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "steady %llu lines/s for %.0f s: CPU share of all processes %.1f %% of one core (program %.1f, "
                  "web process %.1f, network process %.1f, other %.1f)",
                  static_cast<unsigned long long>(rate), wall, 100 * d.total() / wall, 100 * d.program / wall,
                  100 * d.web / wall, 100 * d.network / wall, 100 * d.other / wall);
    say(buf);
    if (!x_before.empty() && !x_after.empty()) {
      std::snprintf(buf, sizeof buf, "steady CPU share of the X server (not counted above): %.1f %%",
                    100 * (x_after[0].cpu_s - x_before[0].cpu_s) / wall);
      say(buf);
    }
    // Least squares over the samples after the first two minutes, in MiB per 10 minutes.
    auto slope = [&](auto field, bool anonymous = false) {
      double n = 0, st = 0, sv = 0, stt = 0, stv = 0;
      for (const Point& p : points) {
        if (p.t < 120) continue;
        const double v = field(anonymous ? p.anon : p.rss);
        n += 1, st += p.t, sv += v, stt += p.t * p.t, stv += p.t * v;
      }
      if (n < 2) return std::nan("");
      return (n * stv - st * sv) / (n * stt - st * st) * 600;
    };
    std::snprintf(buf, sizeof buf,
                  "steady RSS program: start %.1f MiB, end %.1f MiB, slope after 2 min %+.2f MiB per 10 min",
                  points.front().rss.program, points.back().rss.program,
                  slope([](const bench::Groups& g) { return g.program; }));
    say(buf);
    std::snprintf(buf, sizeof buf,
                  "steady RSS web process: start %.1f MiB, end %.1f MiB, slope after 2 min %+.2f MiB per 10 min",
                  points.front().rss.web, points.back().rss.web,
                  slope([](const bench::Groups& g) { return g.web; }));
    say(buf);
    std::snprintf(buf, sizeof buf,
                  "steady RSS web process, its anonymous part: start %.1f MiB, end %.1f MiB, slope after 2 min "
                  "%+.2f MiB per 10 min",
                  points.front().anon.web, points.back().anon.web,
                  slope([](const bench::Groups& g) { return g.web; }, true));
    say(buf);
    std::snprintf(buf, sizeof buf,
                  "steady RSS network process: start %.1f MiB, end %.1f MiB, slope after 2 min %+.2f MiB per 10 min",
                  points.front().rss.network, points.back().rss.network,
                  slope([](const bench::Groups& g) { return g.network; }));
    say(buf);
    say("steady answer: " + done);
  }

  void screenshot() {
    if (options.width > 0)
      desktop.post([this] {
        if (GtkWindow* w = desktop.window(shell::kMainWindow)) gtk_window_resize(w, options.width, 760);
      });
    const std::uint64_t every = 10, count = 60;
    const std::uint64_t first = next_line;
    next_line += count;
    irc.send("paced " + std::to_string(first) + " " + std::to_string(count) + " 100 " + std::to_string(every));
    irc.receive();
    if (!page_until(last_line_check(first + count - 1, every), "true", std::chrono::seconds(60)))
      throw std::runtime_error("the page did not show the lines for the screenshot");
    if (options.screenshot_js) say("screenshot script answered " + page_eval(*options.screenshot_js));
    // Let the page settle (scroll, fonts, a slow compositor) before the picture.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const std::string command = "import -window root '" + *options.screenshot + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("import failed");
    say("screenshot: " + *options.screenshot);
  }

  void run() {
    driver_clock = [] {
      clockid_t c{};
      pthread_getcpuclockid(pthread_self(), &c);
      return c;
    }();
    wait_ready();
    say("ready: dashboard showing, bot connected");
    if (options.screenshot) screenshot();
    for (const std::string& phase : options.phases) {
      if (phase == "idle") idle();
      if (phase == "flood") flood();
      if (phase == "latency") latency();
      if (phase == "steady") steady();
    }
  }
};

int run_bench(const Options& options) {
  const auto started = Clock::now();
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
  // Before any thread exists: the fake server's process is a plain copy of this one.
  const pid_t irc_pid = ::fork();
  if (irc_pid < 0) throw std::runtime_error("fork");
  if (irc_pid == 0) {
    ::close(sv[0]);
    ::signal(SIGPIPE, SIG_IGN);
    std::_Exit(run_irc_process(sv[1]));
  }
  ::close(sv[1]);
  Channel irc(sv[0]);
  std::istringstream hello(irc.receive());
  std::string word;
  std::uint16_t irc_port = 0;
  hello >> word >> irc_port;

  prepare_database(options.db, options.theme);

  testing::FakeTwitch twitch;
  twitch.accept_token(kToken, {.user_id = "4242", .login = "benchbot", .display_name = "BenchBot"});
  auto credentials = std::make_shared<MemoryCredentialStore>();
  if (!credentials->write(credential_entry::twitch_access_token, kToken).ok())
    throw std::runtime_error("storing the token");

  Services services;
  services.credentials = credentials;
  services.new_http_client = testing::FakeTwitch::http_clients();
  // The update check goes to the fake too, which does not know the manifest: the page ignores the failure.
  services.update_endpoints = {twitch.server().url("/Quorvane/version.json"),
                               twitch.server().url("/Quorvane/downloads.html")};
  services.twitch_endpoints = twitch.endpoints();
  services.irc_endpoint = IrcEndpoint{"localhost", irc_port, testing::fake_test_ca_file()};
  services.eventsub.url = "ws://127.0.0.1:1/ws";
  services.ad_triggers = false;

  Runtime runtime;
  shell::gtk::GtkDesktopShell desktop;
  shell::ShellAppHandle app(desktop, runtime);
  desktop.set_app_icon(std::string(shell::app_icon_png()));
  desktop.set_command_handler([&app, &desktop](std::string_view name, std::string_view args, Responder r) {
    shell::route_page_command(app, desktop.services(), name, args, std::move(r));
  });
  desktop.create_window(shell::main_window_config());
  // The page's web fonts come from a public service; here every outside request ends at a closed local port.
  // (Set before the loop runs: the page has not asked for anything yet.)
  {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(
            webkit_web_view_get_context(desktop.page(shell::kMainWindow)->view())),
        WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }

  Bench bench{options, irc, irc_pid, desktop, app, started, 1, 0, {}, {}};
  bench.not_program = [&bench] { return bench::clock_s(bench.driver_clock); };
  std::thread driver;
  std::exception_ptr failure;
  const int code = desktop.run([&] {
    ShellSteps steps;
    steps.manage_state = [&app](std::shared_ptr<AppState> state) { app.manage_state(std::move(state)); };
    steps.setup_tray = [&app, &desktop] { return shell::setup_tray(app, desktop); };
    steps.hook_main_window = [&app, &desktop] { return shell::hook_main_window(app, desktop); };
    if (Status s = setup(app, steps, std::move(services)); !s) throw std::runtime_error("set-up: " + s.error());
    driver = std::thread([&] {
      try {
        bench.run();
      } catch (...) {
        failure = std::current_exception();
      }
      desktop.post([&desktop] { desktop.exit(0); });
    });
  });
  if (driver.joinable()) driver.join();
  irc.send("quit");
  ::waitpid(irc_pid, nullptr, 0);
  if (failure) std::rethrow_exception(failure);
  return code;
}

int run_bench_and_leave(const Options& options) {
  int code = 1;
  {
    testing::ScratchFolder scratch("quorvane-shell-bench");
    try {
      code = run_bench(options);
    } catch (const std::exception& e) {
      std::cerr << "shell_bench: " << e.what() << std::endl;
    }
  }
  std::cout.flush();
  std::cerr.flush();
  // The program's tasks are abandoned where they are, as the program itself does at "Quit".
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  try {
    return run_bench_and_leave(parse_options(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "shell_bench: " << e.what() << std::endl;
    return 2;
  }
}
