#!/usr/bin/env bash
# The web UI's Node side.
#   ui.sh install          installs ui/node_modules with `npm ci` from the committed lock file, when missing or
#                          older than the lock file
#   ui.sh build OUT_DIR    installs as above, type-checks and builds the UI into OUT_DIR
#   ui.sh test             installs as above and runs the UI's unit tests
set -euo pipefail
ui="$(cd "$(dirname "$0")/../ui" && pwd)"

install() {
  bash "$ui/../scripts/npm-install.sh" "$ui" "building the UI"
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
