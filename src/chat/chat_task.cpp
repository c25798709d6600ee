#include "chat/chat_task.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <mutex>
#include <optional>
#include <random>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "chat/chat_commands.hpp"
#include "chat/irc_lines.hpp"
#include "chat/irc_parse.hpp"
#include "chat/irc_transport.hpp"
#include "engine/automations.hpp"
#include "util/json_write.hpp"
#include "util/text.hpp"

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

// A JSON string as write_compact writes one. The texts come from a line already checked to be UTF-8, so
// only the quote, the backslash and the control characters need escaping.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (u < 0x20) {
          out.append("\\u00").push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// The "chat-message" payload: {"message": text, "user": display name}. Written by hand: it goes out for
// every chat line.
std::string chat_message_json(const ChatMessage& m) {
  std::string out;
  out.reserve(m.text.size() + m.display_name.size() + 32);
  out.append("{\"message\":");
  append_json_string(out, m.text);
  out.append(",\"user\":");
  append_json_string(out, m.display_name);
  out.push_back('}');
  return out;
}

// One incoming line: PING, a chat message, a user notice, or anything else (ignored). The error text of a
// failed write ends the session.
asio::awaitable<Status> handle_line(ChatSession& s, std::string_view line) {
  if (auto pong = pong_for(line)) co_return co_await send_irc_line(s.stream, *pong);

  if (std::optional<ChatMessage> message = parse_privmsg(line)) {
    {
      std::lock_guard lock(s.state.status_mutex);
      ++s.state.bot_status.chatLines;
    }
    s.app.emit("chat-message", chat_message_json(*message));
    if (message->bits > 0) run_event_automations(s.app, "cheer", message->display_name);
    std::optional<std::string> reply =
        handle_chat_command(s.app, *message, s.channel, s.cooldowns, unix_now());
    // Written at once on this connection, before anything queued meanwhile.
    if (reply) co_return co_await send_irc_line(s.stream, privmsg_line(s.target, *reply));
    co_return Status{};
  }

  if (std::optional<UserNotice> notice = parse_usernotice(line))
    run_event_automations(s.app, notice->trigger, notice->display_name);
  co_return Status{};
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
        if (auto line = stream.lines().next_line()) {
          if (!*line) co_return line->error();
          if (Status handled = co_await handle_line(s, **line); !handled) co_return handled.error();
          break;
        }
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
