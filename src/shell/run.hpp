#pragma once
// The program's run: the start-up log's first line, the runtime, the desktop shell with window "main", and
// set-up once the shell's event loop has started.

namespace quorvane::shell {

// Owns the main thread until the tray's "Quit", which ends the process with code 0. A failure of set-up or of
// the shell escapes as an exception for the crash guard.
void run();

}  // namespace quorvane::shell
