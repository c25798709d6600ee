#pragma once
// The chat task's TLS connection to the IRC server, behind a small interface so that only irc_transport.cpp
// compiles Asio's SSL streams.
//
// The stream owns the line buffer its reads fill. At most one read is in flight; it stays in flight while the
// owner waits on other things (the outgoing queue, the stop signal), so nothing read is ever lost to a
// cancelled wait. Every member runs on the executor of the coroutine that opened the stream (one strand).

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat/irc_endpoint.hpp"
#include "chat/irc_lines.hpp"
#include "runtime/stop_flag.hpp"
#include "util/result.hpp"

namespace quorvane {

class IrcStream {
 public:
  // What a finished read brought: bytes (already in lines()), the end of the stream, or an error text.
  struct ReadOutcome {
    enum class Kind { bytes, end, error };
    Kind kind = Kind::bytes;
    std::string error;
  };

  virtual ~IrcStream() = default;

  // The lines read so far.
  virtual IrcLineBuffer& lines() = 0;

  // Starts reading more bytes into lines() unless a read is in flight or an outcome is waiting to be taken.
  // Views into lines() must not be held across this call.
  virtual void start_read() = 0;
  // The outcome of the finished read, taken; nothing while the read is still under way or none was started.
  virtual std::optional<ReadOutcome> take_read() = 0;
  // Completes once the read in flight has finished (at once when an outcome is waiting). Safe to cancel:
  // losing a `||` race loses nothing.
  virtual boost::asio::awaitable<void> read_finished() = 0;

  // Writes all of `bytes` before completing; the write error's text on failure. May run while a read is in
  // flight, one write at a time. The session's stop signal ends it: a peer that stops reading cannot hold
  // the task (it then fails; the stream is done with).
  virtual boost::asio::awaitable<Status> write(std::string bytes) = 0;
};

// Connects to the endpoint over TCP (each resolved address in turn) and runs the TLS handshake with the
// endpoint's host as the server name, verifying the certificate chain and the host name. Fails with
// "IRC connect failed: {e}", "TLS init failed: {e}" or "TLS handshake failed: {e}" (a handshake not done
// within the endpoint's deadline: "TLS handshake failed: Connection timed out"). `stop` ends the TCP
// connect and the handshake (a failure), and every write of the stream made; the name lookup runs to its
// own end (the system resolver's time limits).
boost::asio::awaitable<Result<std::unique_ptr<IrcStream>>> open_irc_stream(const IrcEndpoint& endpoint,
                                                                           const StopWatcher& stop);

}  // namespace quorvane
