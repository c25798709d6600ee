#!/usr/bin/env bash
# The Stream Deck plugin's Node side (streamdeck/, bundled into resources/streamdeck/com.quorvane.streamdeck.sdPlugin).
#   streamdeck.sh install   installs streamdeck/node_modules with `npm ci` from the committed lock file, when
#                           missing or older than the lock file
#   streamdeck.sh build     installs as above and bundles the plugin into bin/plugin.js of the plugin folder,
#                           with bin/package.json marking it an ES module (both committed, so the installed
#                           folder runs without npm and a fresh clone has it)
#   streamdeck.sh test      installs as above, checks that the committed bin/ is the one the sources give,
#                           validates the plugin with Elgato's CLI and runs the plugin's tests
set -euo pipefail
dir="$(cd "$(dirname "$0")/../streamdeck" && pwd)"
plugin="$dir/../resources/streamdeck/com.quorvane.streamdeck.sdPlugin"

install() {
  bash "$dir/../scripts/npm-install.sh" "$dir" "the Stream Deck plugin"
}

case "${1:-}" in
  install)
    install
    ;;
  build)
    install
    cd "$dir"
    npx --no-install tsc --noEmit -p .
    npx --no-install rollup -c --silent
    ;;
  test)
    install
    cd "$dir"
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    npx --no-install tsc -p .
    QUORVANE_PLUGIN_BUNDLE="$tmp/plugin.js" npx --no-install rollup -c --silent
    for file in plugin.js package.json; do
      if ! cmp -s "$tmp/$file" "$plugin/bin/$file"; then
        echo "bin/$file of the Stream Deck plugin is not the one its sources give: run scripts/streamdeck.sh build" >&2
        exit 1
      fi
    done
    npx --no-install streamdeck validate --no-update-check "$plugin"
    node --test --test-timeout=60000 test/
    ;;
  *)
    echo "usage: streamdeck.sh install | build | test" >&2
    exit 2
    ;;
esac
