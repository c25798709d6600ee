#!/usr/bin/env bash
# Installs DIR/node_modules with `npm ci` from DIR's committed lock file, when it is missing or older than the
# lock file. Several build folders may run this at once: the install holds a lock on the lock file.
#   npm-install.sh DIR PURPOSE    (PURPOSE completes the message when npm is missing)
set -euo pipefail
dir="${1:?usage: npm-install.sh DIR PURPOSE}"
purpose="${2:-this step}"

if ! command -v npm >/dev/null; then
  echo "npm is missing: Node.js 20.19 or newer is needed for $purpose." >&2
  exit 1
fi
(
  flock 9
  stamp="$dir/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund)
  fi
) 9<"$dir/package-lock.json"
