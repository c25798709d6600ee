#!/usr/bin/env bash
# Installs every Debian package that building and testing Quorvane needs.
# Idempotent and non-interactive; runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost1.81-dev libssl-dev libcurl4-openssl-dev nlohmann-json3-dev
  libsqlite3-dev libicu-dev libzip-dev zipcmp zipmerge ziptool zlib1g-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11 python3-dbus
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev brotli libbrotli-dev
  xvfb xauth x11-utils iproute2 imagemagick chromium
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The web UI is built with Node.js 20.19 or newer (Debian 12's own nodejs is too old for Vite).
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)' 2>/dev/null; then
  echo "Node.js 20.19 or newer (with npm) is needed to build the UI; found: $(node --version 2>/dev/null || echo none)." >&2
  exit 1
fi
bash "$(dirname "$0")/ui.sh" install
bash "$(dirname "$0")/../tests/e2e/e2e.sh" install
bash "$(dirname "$0")/streamdeck.sh" install
