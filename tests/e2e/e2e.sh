#!/usr/bin/env bash
# The browser tests' Node side.
#   e2e.sh install   installs tests/e2e/node_modules with `npm ci` from the committed lock file, when missing or
#                    older than the lock file
#   e2e.sh test      installs as above and runs the browser tests; QUORVANE_TEST_HOST names the built
#                    quorvane_test_host, QUORVANE_E2E_OUT the folder for screenshots (CTest sets both)
# Several build folders may run this at once: the install step holds a lock on the lock file.
set -euo pipefail
dir="$(cd "$(dirname "$0")" && pwd)"

install() {
  if ! command -v npm >/dev/null; then
    echo "npm is missing: Node.js 20.19 or newer is needed for the browser tests." >&2
    exit 1
  fi
  (
    flock 9
    stamp="$dir/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
      (cd "$dir" && npm ci --no-audit --no-fund)
    fi
  ) 9<"$dir/package-lock.json"
}

case "${1:-}" in
  install)
    install
    ;;
  test)
    install
    cd "$dir"
    exec node --test --test-concurrency=3 --test-timeout=120000 specs/
    ;;
  *)
    echo "usage: e2e.sh install | test" >&2
    exit 2
    ;;
esac
