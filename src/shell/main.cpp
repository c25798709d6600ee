// The entry point: the whole run under the crash guard.

#include "app/setup.hpp"
#include "shell/run.hpp"

int main() {
  return quorvane::run_with_crash_guard(quorvane::shell::run);
}
