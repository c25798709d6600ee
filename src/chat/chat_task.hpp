#pragma once
// The chat task of one bot session: the IRC connection over TLS, its login, and the loop that serves the
// session's stop signal, its outgoing-chat queue and the lines from Twitch until one of them ends it. It
// never reconnects.

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "runtime/chat_queue.hpp"
#include "runtime/stop_flag.hpp"
#include "util/result.hpp"

namespace quorvane {

class AppHandle;
class IrcStream;

// Started detached by the bot session (runs on its own strand of the runtime). Connects to the IRC endpoint
// of the application's services, writes the login lines (PASS oauth:{token}, NICK {nick}, JOIN #{channel},
// the last two lower-cased) and serves its three sources. When it ends it clears connected and connecting, on
// an error also sets lastError and emits "bot-error", and emits "status-changed" — unless its session is no
// longer the current one (its stop signal was raised or replaced), whose status it then leaves alone.
boost::asio::awaitable<void> run_chat_task(AppHandle& app, std::string token, std::string nick,
                                           std::string channel, ChatReceiver queue, StopWatcher stop);

// Writes one line and its CR LF (CR, LF and NUL inside the line become spaces); the write error's text on
// failure.
boost::asio::awaitable<Status> send_irc_line(IrcStream& stream, std::string_view line);

}  // namespace quorvane
