#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and starts it on the current desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel "$(nproc)" --target quorvane
exec build/quorvane
