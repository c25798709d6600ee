#!/usr/bin/env bash
# The browser tests' Node side.
#   e2e.sh install   installs tests/e2e/node_modules with `npm ci` from the committed lock file, when missing or
#                    older than the lock file
#   e2e.sh test      installs as above and runs the browser tests; QUORVANE_TEST_HOST names the built
#                    quorvane_test_host, QUORVANE_E2E_OUT the folder for screenshots (CTest sets both)
set -euo pipefail
dir="$(cd "$(dirname "$0")" && pwd)"

install() {
  bash "$dir/../../scripts/npm-install.sh" "$dir" "the browser tests"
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
