// The overlay server over loopback: one push fanned out to 50 connected pages (time until the last page has
// it; goal under 5 ms), and serving a 200 MB media file (MB/s, goal at least 1,000; resident memory growth,
// goal under 5 MB).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "overlay/overlay_media.hpp"
#include "overlay/overlay_server.hpp"
#include "runtime/runtime.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 50;
// 200 shifted left by 20 bits is 209,715,200 bytes, so the size is 200 MiB.
constexpr std::uint64_t kFileBytes = 200ull << 20;

// Reads one number from the process's own status. The field must include its colon: for "VmRSS:" a
// line such as "VmRSS:  5120 kB" gives 5120, as stoull skips the leading blanks and stops at the
// unit. Answers 0 when no line starts with the field.
std::uint64_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field)));
  }
  return 0;
}

// The server on a free port with a scratch media folder, for the whole run.
struct Fixture {
  Fixture() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/quorvane-overlay-bench-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    dir = pattern;
    overlay = quorvane::new_overlay_state(dir, 0);
    auto bound = quorvane::OverlayServer::bind(runtime.executor(), overlay, 0);
    if (!bound) std::abort();
    server = *bound;
    // The server is passed as a parameter, not captured: the coroutine frame keeps its own copy of
    // a parameter, while a capture would die with the temporary lambda.
    runtime.spawn([](std::shared_ptr<quorvane::OverlayServer> s) -> asio::awaitable<void> {
      co_await s->serve();
    }(server));
  }
  // The server is closed while the runtime still runs, and the folder is removed only after the
  // runtime has been stopped.
  ~Fixture() {
    server->close();
    runtime.stop();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  tcp::endpoint endpoint() const { return {asio::ip::make_address_v4("127.0.0.1"), server->port()}; }

  quorvane::Runtime runtime;
  fs::path dir;
  std::shared_ptr<quorvane::OverlayState> overlay;
  std::shared_ptr<quorvane::OverlayServer> server;
};

Fixture& fixture() {
  // Built on the first call and shared by both benchmarks; destroyed at program exit.
  static Fixture f;
  return f;
}

// 50 pages on one client thread; each counts the texts it received and notes when the last one came.
struct Pages {
  explicit Pages(const tcp::endpoint& at) {
    for (int i = 0; i < kPages; ++i) {
      auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(io);
      beast::get_lowest_layer(*ws).connect(at);
      ws->handshake("127.0.0.1", "/ws");
      sockets.push_back(std::move(ws));
    }
    // Every read is queued before the thread starts, since io.run() returns at once when there is
    // no work.
    for (auto& ws : sockets) read_next(*ws);
    thread = std::thread([this] { io.run(); });
  }
  ~Pages() {
    io.stop();
    thread.join();
  }

  void read_next(websocket::stream<beast::tcp_stream>& ws) {
    // The handler holds the buffer, which keeps it alive until the read completes. Each message
    // gets a fresh one.
    auto buffer = std::make_shared<beast::flat_buffer>();
    ws.async_read(*buffer, [this, &ws, buffer](beast::error_code ec, std::size_t) {
      if (ec) return;
      {
        // The count and the time change under one lock, so a waiter sees them together.
        std::lock_guard lock(mutex);
        ++received;
        last = Clock::now();
      }
      done.notify_all();
      read_next(ws);
    });
  }

  // Waits until `total` texts have arrived across all pages; answers when the last came.
  Clock::time_point wait_for(std::uint64_t total) {
    std::unique_lock lock(mutex);
    // The predicate also covers texts that arrived before the wait began.
    done.wait(lock, [&] { return received >= total; });
    return last;
  }

  // Declared before the sockets, so it is destroyed after the streams that use it.
  asio::io_context io;
  std::vector<std::unique_ptr<websocket::stream<beast::tcp_stream>>> sockets;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable done;
  std::uint64_t received = 0;
  Clock::time_point last;
};

void BM_PushToFiftyPages(benchmark::State& state) {
  Fixture& f = fixture();
  Pages pages(f.endpoint());
  quorvane::MediaClip clip;
  clip.id = "0b7c6f1e-5d2a-4c3b-9a8e-7f6d5c4b3a21";
  clip.name = "Air horn";
  clip.mediaType = "sound";
  clip.fileName = clip.id + ".mp3";
  clip.durationMs = 8000;
  clip.volume = 80;
  std::uint64_t expected = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    quorvane::push_media_to_overlay(*f.overlay, clip);
    // The pages' count is never reset, so the target grows too: the third push waits for 150
    // texts.
    expected += kPages;
    const auto last = pages.wait_for(expected);
    // The time ends at the last arrival noted on the client thread, which leaves out waking this
    // one.
    state.SetIterationTime(std::chrono::duration<double>(last - started).count());
  }
  state.counters["pages"] = kPages;
}
BENCHMARK(BM_PushToFiftyPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_Serve200MBFile(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path file = f.dir / "big.mp4";
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, 'v');
    for (std::uint64_t i = 0; i < (kFileBytes >> 20); ++i) out.write(block.data(), block.size());
  }
  asio::io_context io;
  // Allocated and filled before the first memory reading, so it doesn't count as growth.
  std::vector<char> sink(1 << 20);
  const std::uint64_t rss_before = status_kib("VmRSS:");
  std::uint64_t peak_growth = 0;
  for (auto _ : state) {
    tcp::socket socket(io);
    socket.connect(f.endpoint());
    const std::string req = "GET /media/big.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    asio::write(socket, asio::buffer(req));
    std::uint64_t got = 0;
    beast::error_code ec;
    for (;;) {
      const std::size_t n = socket.read_some(asio::buffer(sink), ec);
      // Counts the response headers as well as the body. The closed connection ends the loop
      // through ec.
      got += n;
      if (ec) break;
    }
    if (got < kFileBytes) state.SkipWithError("short answer");
    const std::uint64_t rss = status_kib("VmRSS:");
    // Compared first because the unsigned difference would wrap if memory had shrunk. Readings are
    // taken after each download, and client and server share this process.
    peak_growth = std::max(peak_growth, rss > rss_before ? rss - rss_before : 0);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["rss_growth_KiB"] = static_cast<double>(peak_growth);
  fs::remove(file);
}
BENCHMARK(BM_Serve200MBFile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
