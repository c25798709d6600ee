#include "chat/chat_task.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "chat/chat_batch.hpp"
#include "chat/chat_commands.hpp"
#include "chat/irc_lines.hpp"
#include "chat/irc_transport.hpp"
#include "db/record_cache.hpp"
#include "util/json_write.hpp"

namespace quorvane {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

// What one chat session works with; lives in the task's frame.
struct ChatSession {
  AppHandle& app;
  AppState& state;
  IrcStream& stream;
  std::string channel;  // as configured: handed to the command engine
  std::string target;   // "#" + the channel lower-cased
  CommandCooldowns cooldowns;
};

// Lines that follow a giveaway entry within this gap of each other join its batch, for at most this long
// after it or until the batch holds this many lines; their entries are then written with one commit. A
// burst of entries arriving faster than the disk commits is thus written in few commits, while a lone entry
// waits no more than the gap.
constexpr auto kBurstGap = std::chrono::milliseconds(2);
constexpr auto kBurstTime = std::chrono::milliseconds(20);
constexpr std::size_t kBurstLines = 1000;

// Every whole line the stream holds, into the batch. A line that is not UTF-8 stops there: its error. The
// lines of one read are taken as of one look for other programs' commits to the database file: each sees
// what was committed before it arrived, for the cost of one look per read rather than one per line.
std::optional<std::string> take_lines(IrcStream& stream, ChatBatch& batch, ChatLineContext& ctx) {
  std::optional<OtherWritersChecked> checked;
  while (auto line = stream.lines().next_line()) {
    if (!*line) return line->error();
    if (!checked) checked.emplace(ctx.state.db);
    batch.add(ctx, **line);
  }
  return std::nullopt;
}

// Reads on while the batch holds a giveaway entry and more lines keep arriving (see kBurstGap). A read that
// ends the stream is left in `ended` for the loop; a line that is not UTF-8 stops gathering with its error.
asio::awaitable<std::optional<std::string>> gather_burst(IrcStream& stream, ChatBatch& batch,
                                                         ChatLineContext& ctx,
                                                         std::optional<IrcStream::ReadOutcome>& ended) {
  const auto deadline = std::chrono::steady_clock::now() + kBurstTime;
  asio::steady_timer gap(co_await asio::this_coro::executor);
  while (batch.has_entry() && !ended && batch.size() < kBurstLines) {
    if (auto outcome = stream.take_read()) {
      if (outcome->kind != IrcStream::ReadOutcome::Kind::bytes) {
        ended = std::move(outcome);
        break;
      }
      if (auto bad = take_lines(stream, batch, ctx)) co_return bad;
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    stream.start_read();  // may fail at once (a line over the cap): taken above on the next round
    gap.expires_after(std::min<std::chrono::steady_clock::duration>(kBurstGap, deadline - now));
    auto woke = co_await (stream.read_finished() || gap.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (woke.index() == 1) break;  // nothing more within the gap (a read that ends later is the loop's)
  }
  co_return std::nullopt;
}

// Writes the lines in their order, each as send_irc_line writes it, in one write: a batch's answers cost one
// write, not one each.
asio::awaitable<Status> send_irc_lines(IrcStream& stream, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += irc_wire_line(line);
  co_return co_await stream.write(std::move(bytes));
}

// Connects, logs in and serves the three sources. Nothing when the session ended without an error (stop
// signal, end of stream), else the error text.
asio::awaitable<std::optional<std::string>> serve(AppHandle& app, AppState& state, std::string token,
                                                  std::string nick, std::string channel, ChatReceiver& queue,
                                                  const StopWatcher& stop) {
  // The stop signal ends every wait of the stream (connect, handshake, writes), not only the loop's.
  auto opened = co_await open_irc_stream(state.services.irc_endpoint, stop);
  if (!opened) co_return opened.error();
  IrcStream& stream = **opened;

  ChatSession s{app, state, stream, channel, channel_target(channel), {}};
  for (const std::string& line : login_lines(token, nick, s.target)) {
    if (Status sent = co_await send_irc_line(stream, line); !sent) co_return sent.error();
  }

  // When several sources are ready at once, one is picked at random, so that none can starve the others.
  std::minstd_rand pick(std::random_device{}());
  bool queue_open = true;
  std::optional<std::string> queued;                   // taken off the queue, not yet written
  std::optional<IrcStream::ReadOutcome> stream_ended;  // the end of the stream or a read error, once seen

  // Whether the reading side has something to serve: a whole line, or its end. Keeps a read in flight
  // otherwise.
  auto read_ready = [&] {
    if (stream.lines().has_line() || stream_ended) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (auto outcome = stream.take_read()) {
        if (outcome->kind != IrcStream::ReadOutcome::Kind::bytes) {
          stream_ended = std::move(outcome);
          return true;
        }
        if (stream.lines().has_line()) return true;
      }
      stream.start_read();  // may fail at once (a line over the cap): taken on the second attempt
    }
    return false;
  };

  for (;;) {
    const bool reading = read_ready();
    if (queue_open && !queued) queued = queue.try_receive();
    const bool stopping = stop.is_raised();

    enum class Source { stop, queue, read };
    Source ready[3];
    int count = 0;
    if (stopping) ready[count++] = Source::stop;
    if (queued) ready[count++] = Source::queue;
    if (reading) ready[count++] = Source::read;

    if (count == 0) {
      if (queue_open) {
        auto woke = co_await (stream.read_finished() || queue.ready() || stop.wait_raised());
        if (woke.index() == 1 && !(queued = queue.try_receive())) queue_open = false;  // every sender is gone
      } else {
        co_await (stream.read_finished() || stop.wait_raised());
      }
      continue;
    }

    switch (count == 1 ? ready[0] : ready[pick() % count]) {
      case Source::stop:
        co_return std::nullopt;
      case Source::queue: {
        std::string text = std::move(*queued);
        queued.reset();
        if (Status sent = co_await send_irc_line(stream, privmsg_line(s.target, text)); !sent)
          co_return sent.error();
        break;
      }
      case Source::read: {
        // Every whole line read so far is handled as one batch (and a burst of giveaway entries gathered
        // first); the answers are written in the order of their lines. A line that is not UTF-8 ends the
        // session once the lines before it are handled.
        ChatLineContext ctx{s.app, s.state, s.channel, s.target, s.cooldowns};
        ChatBatch batch;
        std::optional<std::string> bad_line = take_lines(stream, batch, ctx);
        if (!bad_line) bad_line = co_await gather_burst(stream, batch, ctx, stream_ended);
        if (!batch.empty() || bad_line) {
          if (std::vector<std::string> out = batch.handle(ctx); !out.empty())
            if (Status sent = co_await send_irc_lines(stream, out); !sent) co_return sent.error();
          if (bad_line) co_return *bad_line;
          break;
        }
        if (!stream_ended) break;  // only lines that are ignored
        if (stream_ended->kind == IrcStream::ReadOutcome::Kind::error) co_return stream_ended->error;
        co_return std::nullopt;  // the server closed the connection
      }
    }
  }
}

// The end of the task, whatever ended it. A session that is no longer the current one (its stop signal was
// raised, or dropped when a newer session replaced it) leaves the status to whoever ended or replaced it.
void finish(AppState& state, AppHandle& app, const StopWatcher& stop,
            const std::optional<std::string>& error) {
  std::lock_guard lock(state.status_mutex);
  if (!stop.is_raised()) {
    state.bot_status.connected = false;
    state.bot_status.connecting = false;
    if (error) {
      state.bot_status.lastError = *error;
      app.emit("bot-error", json::write_compact(json::Value(*error)));
    }
  }
  app.emit("status-changed", status_to_json(clone_status(state.bot_status)));
}

}  // namespace

asio::awaitable<Status> send_irc_line(IrcStream& stream, std::string_view line) {
  co_return co_await stream.write(irc_wire_line(line));
}

asio::awaitable<void> run_chat_task(AppHandle& app, std::string token, std::string nick, std::string channel,
                                    ChatReceiver queue, StopWatcher stop) {
  std::shared_ptr<AppState> state = app.state();
  if (!state) co_return;
  std::optional<std::string> error =
      co_await serve(app, *state, std::move(token), std::move(nick), std::move(channel), queue, stop);
  finish(*state, app, stop, error);
}

}  // namespace quorvane
