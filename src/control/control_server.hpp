#pragma once
// The control API's server task.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>

#include "control/control_state.hpp"

namespace quorvane {

class AppHandle;

// Control connections open at once. The plugin needs a few; more are closed at once, so that connections
// that send nothing cannot use up the process's descriptors, whether the API is enabled or not.
inline constexpr std::size_t kControlMaxConnections = 32;

// Serves the control API on 127.0.0.1 at the state's port, whether or not the API is enabled (the gate
// decides per request), and records the port it really listens on in the state; 30 s to send a request or
// take a reply. Runs until the process ends; on a failure to bind or to serve it writes "control API:
// {message}" to standard error once and ends.
boost::asio::awaitable<void> run_control_server(AppHandle& app, std::shared_ptr<ControlState> control);

}  // namespace quorvane
