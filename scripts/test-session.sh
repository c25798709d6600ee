#!/usr/bin/env bash
# Runs a command the way the tests need it: a temporary HOME and XDG folders (no test touches the user's
# files), a private D-Bus session with an unlocked keyring (the Secret Service), and a virtual X display.
set -euo pipefail

if [ "${QUORVANE_IN_TEST_SESSION:-}" != "1" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache"
  export XDG_RUNTIME_DIR="$tmp/runtime" QUORVANE_IN_TEST_SESSION=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" "$@"
fi

# Inside the session: unlock a fresh keyring so that Secret Service lookups never prompt.
echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
exec "$@"
