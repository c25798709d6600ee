// The two loopback servers under descriptor pressure. They run in a child process whose descriptor limit is
// lowered to what it holds plus a little; the test, in this process, opens the connections. Whatever the
// pressure, connections the process cannot afford are refused at once (closed, never left waiting), the
// process can still open descriptors for its own work (a keyring lookup needs a wake-up pipe), and both
// servers answer again once the pressure is gone.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "control/control_server.hpp"
#include "control/raw_http.hpp"
#include "fakes/recording_app_handle.hpp"
#include "net/http_server.hpp"
#include "overlay/overlay_client.hpp"
#include "overlay/overlay_server.hpp"
#include "runtime/runtime.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::size_t open_descriptors() {
  std::size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return count - 1;  // the listing's own
}

// Asked of the server process, one byte each; it answers '1' for done or yes.
constexpr char kCanOpen = 'p';   // can it still make a pipe?
constexpr char kUseUp = 'x';     // take every free descriptor, as some other part of the process might
constexpr char kGiveBack = 'r';  // close them again

struct Ports {
  std::uint16_t control = 0;
  std::uint16_t overlay = 0;
};

// The server process: both servers on free ports, the control API switched off (connections come whatever
// the switch says), then the descriptor limit lowered to what it holds plus `slack`.
[[noreturn]] void serve_in_child(int commands, int answers, std::size_t slack) {
  testing::RecordingAppHandle app;
  auto control = new_control_state(0, false, "");
  app.runtime().spawn(run_control_server(app, control));
  auto overlay = OverlayServer::bind(app.runtime().executor(), new_overlay_state("/nonexistent", 0), 0);
  if (!overlay) ::_exit(2);
  app.runtime().spawn([](std::shared_ptr<OverlayServer> s) -> boost::asio::awaitable<void> {
    (void)co_await s->serve();
  }(*overlay));
  while (control->listening_port.load() == 0) std::this_thread::sleep_for(5ms);
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = open_descriptors() + slack;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
  const Ports ports{control->listening_port.load(), (*overlay)->port()};
  if (::write(answers, &ports, sizeof ports) != sizeof ports) ::_exit(4);
  std::vector<int> held;
  for (char command = 0; ::read(commands, &command, 1) == 1;) {
    char answer = '1';
    if (command == kCanOpen) {
      int fds[2];
      if (::pipe(fds) != 0) {
        answer = '0';
      } else {
        ::close(fds[0]);
        ::close(fds[1]);
      }
    } else if (command == kUseUp) {
      for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    } else if (command == kGiveBack) {
      for (int fd : held) ::close(fd);
      held.clear();
    }
    if (::write(answers, &answer, 1) != 1) break;
  }
  ::_exit(0);
}

bool readable_within(int fd, std::chrono::milliseconds deadline) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(deadline.count())) == 1;
}

class ServerProcess {
 public:
  explicit ServerProcess(std::size_t slack) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(from_child[0]);
      serve_in_child(to_child[0], from_child[1], slack);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    commands_ = to_child[1];
    answers_ = from_child[0];
    if (!readable_within(answers_, 10s) || ::read(answers_, &ports_, sizeof ports_) != sizeof ports_)
      throw std::runtime_error("the server process did not start");
  }
  ~ServerProcess() {
    ::close(commands_);  // the server process ends at the end of its commands
    ::close(answers_);
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  const Ports& ports() const { return ports_; }

  bool ask(char command) {
    char answer = 0;
    return ::write(commands_, &command, 1) == 1 && readable_within(answers_, 10s) &&
           ::read(answers_, &answer, 1) == 1 && answer == '1';
  }

  // Still running (it has not died of anything).
  bool alive() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    exited_ = true;
    return false;
  }

 private:
  pid_t pid_ = -1;
  int commands_ = -1;
  int answers_ = -1;
  Ports ports_;
  bool exited_ = false;
};

// `n` connections to 127.0.0.1:`port` that send nothing; added to `out`.
void open_idle(std::uint16_t port, int n, std::vector<int>& out) {
  for (int i = 0; i < n; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "connection " << i;
    out.push_back(fd);
  }
}

// Waits until the servers have closed all but `may_stay` of `fds`, or for at most `deadline`; answers how
// many are still open.
std::size_t still_open_after(const std::vector<int>& fds, std::size_t may_stay,
                             std::chrono::milliseconds deadline) {
  std::vector<bool> closed(fds.size(), false);
  std::size_t open = fds.size();
  const auto end = Clock::now() + deadline;
  while (open > may_stay && Clock::now() < end) {
    std::vector<pollfd> watch;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (!closed[i]) watch.push_back({fds[i], POLLIN | POLLRDHUP, 0});
    if (::poll(watch.data(), watch.size(), 50) <= 0) continue;
    for (std::size_t i = 0, w = 0; i < fds.size(); ++i) {
      if (closed[i]) continue;
      if (watch[w++].revents != 0) {
        closed[i] = true;
        --open;
      }
    }
  }
  return open;
}

// The status of one GET, tried again while the server refuses the connection; 0 when it never answered.
int status_once_answered(std::uint16_t port, const std::string& target) {
  const auto end = Clock::now() + 10s;
  while (Clock::now() < end) {
    if (auto res = testing::http_request(port, "GET", target)) return res->status;
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

TEST(ServerDescriptors, ConnectionsTheProcessCannotAffordAreRefusedNeverFatal) {
  struct Case {
    const char* name;
    std::size_t slack;       // descriptors the server process may open beyond those it holds
    bool used_up_elsewhere;  // the process itself takes every free descriptor before the connections come
    int control_flood;       // idle connections to the control port
    int overlay_flood;       // idle connections to the overlay port
    std::size_t may_stay;    // of those, the servers may keep this many open
  };
  const Case cases[] = {
      // The control API's cap holds, whether the API is enabled or not (here it is off).
      {"idle flood of the control port", kControlMaxConnections + net::kDescriptorReserve + 64, false, 300, 0,
       kControlMaxConnections},
      // Room for 16 connections beside the reserve (2 more for what the process itself may have opened).
      {"a limit below the caps", net::kDescriptorReserve + 16, false, 100, 100, 16 + 2},
      {"descriptors used up elsewhere", 200, true, 3, 3, 0},
  };
  for (const Case& c : cases) {
    ServerProcess server(c.slack);
    const Ports ports = server.ports();
    if (c.used_up_elsewhere) {
      ASSERT_TRUE(server.ask(kUseUp)) << c.name;
    }

    std::vector<int> idle;
    open_idle(ports.control, c.control_flood, idle);
    open_idle(ports.overlay, c.overlay_flood, idle);
    EXPECT_LE(still_open_after(idle, c.may_stay, 5s), c.may_stay) << c.name;
    if (c.used_up_elsewhere) {
      ASSERT_TRUE(server.ask(kGiveBack)) << c.name;
    } else {
      EXPECT_TRUE(server.ask(kCanOpen)) << c.name;
    }
    if (c.overlay_flood == 0) {
      EXPECT_EQ(status_once_answered(ports.overlay, "/"), 200) << c.name << ", under the flood";
    }

    for (int fd : idle) ::close(fd);
    EXPECT_EQ(status_once_answered(ports.overlay, "/"), 200) << c.name;
    EXPECT_EQ(status_once_answered(ports.control, "/api/v1/status"), 503) << c.name;
    EXPECT_TRUE(server.alive()) << c.name;
  }
}

}  // namespace
}  // namespace quorvane
