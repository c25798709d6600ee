#pragma once
// The page bridge's native half in the page: a script that runs in a script world of its own.

namespace quorvane::shell::gtk {

// The script world that holds the native message handler. Page scripts run in the page's own world and cannot
// reach it; only the bridge script below runs here.
inline constexpr const char* kBridgeWorld = "quorvane-bridge";
// The name of the reply-capable message handler in that world.
inline constexpr const char* kBridgeHandler = "quorvane";

// Injected at document start into the top frame of the app's own pages only. It relays the page's invoke
// messages (window.postMessage on its own window, see ui/src/bridge.ts) to the handler, posts the replies
// back, and defines __quorvaneDeliver(batchJson) for the native side to deliver batches of events with.
extern const char* const kBridgeScript;

}  // namespace quorvane::shell::gtk
