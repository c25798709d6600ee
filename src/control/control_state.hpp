#pragma once
// The control API's shared state: whether it answers, the token callers must send, and the port its server
// was started on. Shared between the application state and the control server task; request handlers on
// worker threads and UI commands touch it at the same time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quorvane {

class ControlState {
 public:
  ControlState(std::uint16_t port, bool enabled, std::string token)
      : enabled(enabled), port(port), token_(std::move(token)) {}

  // Read and written without a lock; a request that reads it just before a change is answered the old way.
  std::atomic<bool> enabled;
  // The port the control server binds; a port saved later takes effect at the next start.
  const std::uint16_t port;
  // The port the server really listens on (the same as `port` unless that is 0); 0 while no listener runs,
  // also for good when binding failed. Written once by the server task.
  std::atomic<std::uint16_t> listening_port{0};

 private:
  friend std::string control_token(const ControlState& state);
  friend void set_control_token(ControlState& state, std::string token);

  // Held only to copy the token out or put a new one in; never together with the database or status lock.
  mutable std::mutex token_mutex_;
  std::string token_;
};

std::shared_ptr<ControlState> new_control_state(std::uint16_t port, bool enabled, std::string token);

// A copy of the current token; empty when none is set.
std::string control_token(const ControlState& state);

// Replaces the token; requests are checked against the new one from then on.
void set_control_token(ControlState& state, std::string token);

// The port a connection file should name: the one the server listens on, else the one it was told to bind.
std::uint16_t control_connection_port(const ControlState& state);

// Whether the control API answers requests: enabled and its listener running.
bool control_running(const ControlState& state);

}  // namespace quorvane
