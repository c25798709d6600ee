/*
 * Moves the given function to the heap and hands it to GLib, which calls run_once on the thread of
 * the default main context and then destroy, so the copy is freed after its single run.
 */
#include "shell/gtk/main_thread.hpp"

#include <glib.h>

namespace quorvane::shell::gtk {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void invoke_on_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)),
                             destroy);
}

void queue_on_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), destroy);
}

void queue_on_main_after(std::chrono::steady_clock::duration delay, std::function<void()> fn) {
  // Rounding up keeps the wait from being cut short: 1.2 ms becomes 2, and 0.3 ms becomes 1
  // instead of counting as no delay.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  if (ms <= 0) return queue_on_main(std::move(fn));
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), run_once,
                     new std::function<void()>(std::move(fn)), destroy);
}

}  // namespace quorvane::shell::gtk
