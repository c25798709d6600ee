#!/usr/bin/env bash
# The web UI's Node side.
#   ui.sh install          installs ui/node_modules with `npm ci` from the committed lock file, when missing or
#                          older than the lock file
#   ui.sh build OUT_DIR    installs as above, type-checks and builds the UI into OUT_DIR
#   ui.sh test             installs as above and runs the UI's unit tests
# Several build folders may run this at once: the install step holds a lock on ui/.
set -euo pipefail
ui="$(cd "$(dirname "$0")/../ui" && pwd)"

install() {
  if ! command -v npm >/dev/null; then
    echo "npm is missing: Node.js 20.19 or newer is needed to build the UI." >&2
    exit 1
  fi
  (
    flock 9
    stamp="$ui/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$ui/package-lock.json" -nt "$stamp" ]; then
      (cd "$ui" && npm ci --no-audit --no-fund)
    fi
  ) 9>"$ui/.install.lock"
}

case "${1:-}" in
  install)
    install
    ;;
  build)
    out="${2:?usage: ui.sh build OUT_DIR}"
    install
    cd "$ui"
    npx --no-install tsc --noEmit -p .
    npx --no-install vite build --logLevel warn --outDir "$out" --emptyOutDir
    ;;
  test)
    install
    cd "$ui"
    npx --no-install vitest run
    ;;
  *)
    echo "usage: ui.sh install | build OUT_DIR | test" >&2
    exit 2
    ;;
esac
