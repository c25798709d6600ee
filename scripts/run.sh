#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel "$(nproc)"

if [ ! -x build/quorvane ]; then
  echo "The desktop application is not built yet: this checkout holds the core library and its tests only."
  echo "Run scripts/test.sh to build and run the tests."
  exit 1
fi
exec build/quorvane
