#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Set QUORVANE_SANITIZE=1 for an AddressSanitizer + UBSan build (in build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build
flags=()
if [ "${QUORVANE_SANITIZE:-0}" = "1" ]; then
  build=build-asan
  flags+=(-DQUORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
fi

cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
bash scripts/test-session.sh ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
