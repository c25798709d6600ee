#pragma once
// Carrying work to the GTK main thread (the thread that runs the default main context).

#include <chrono>
#include <functional>

namespace quorvane::shell::gtk {

// Runs `fn` on the main thread: at once when called there, else as soon as the loop gets to it. Any thread.
void invoke_on_main(std::function<void()> fn);

// Runs `fn` on the main thread from the loop, never inside the caller, in order of calls. Any thread.
void queue_on_main(std::function<void()> fn);

// Runs `fn` on the main thread from the loop once `delay` has passed (rounded up to whole milliseconds; none
// or less means as queue_on_main). Any thread.
void queue_on_main_after(std::chrono::steady_clock::duration delay, std::function<void()> fn);

}  // namespace quorvane::shell::gtk
