#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/<name>_fuzz.cpp) with clang, ASan and UBSan in build-fuzz/ and runs each for
# a fixed time, several at once. Any crash, sanitizer report, broken check, timeout or running out of memory
# fails the run; the failing input is printed (base64 and hex) with the path of its file.
#   bash scripts/fuzz.sh [NAME...]      only the named targets (e.g. json records)
#   QUORVANE_FUZZ_SECONDS=60            seconds per target (default 20)
#   QUORVANE_FUZZ_JOBS=4                targets run at once, and build jobs (default: the number of CPUs)
# Each target starts from its seeds in fuzz/corpus/<name>/ (never written to) and from what earlier runs found,
# kept in build-fuzz/corpus/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

seconds=${QUORVANE_FUZZ_SECONDS:-20}
jobs=${QUORVANE_FUZZ_JOBS:-$(nproc)}
build=build-fuzz

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF \
  -DQUORVANE_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" --target quorvane_fuzzers --parallel "$jobs"

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for src in fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    names+=("${name%_fuzz}")
  done
fi

# Inputs longer than a target needs only slow it down; targets not named here take libFuzzer's default (4096
# bytes, or the largest seed).
max_len_of() {
  case "$1" in
    rfc3339) echo 64 ;;
    json | records | command_args | manifest | twitch) echo 4096 ;;
    backup_document) echo 16384 ;;
    backup | seimport) echo 65536 ;;
    *) echo "" ;;
  esac
}

runs="$root/$build/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

run_one() {
  local name=$1
  local program="$root/$build/${name}_fuzz"
  local seeds="$root/fuzz/corpus/$name"
  local found="$root/$build/corpus/$name"
  local out="$runs/$name"
  mkdir -p "$found" "$out"
  [ -d "$seeds" ] || seeds="$found"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$out/")
  local max_len
  max_len=$(max_len_of "$name")
  if [ -n "$max_len" ]; then args+=(-max_len="$max_len"); fi
  if [ ! -x "$program" ]; then
    echo "no fuzz target $name" >"$out/log"
    echo 1 >"$out/status"
    return
  fi
  local status=0
  "$program" "${args[@]}" "$found" "$seeds" >"$out/log" 2>&1 || status=$?
  echo "$status" >"$out/status"
}

echo "Fuzzing ${names[*]} for ${seconds} s each, ${jobs} at once"
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" &
done
wait

failed=0
for name in "${names[@]}"; do
  out="$runs/$name"
  status=$(cat "$out/status" 2>/dev/null || echo 1)
  runs_done=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | grep -o '[0-9]*$' || true)
  if [ "$status" = "0" ]; then
    echo "ok      $name (${runs_done:-?} runs)"
    continue
  fi
  failed=1
  echo "FAILED  $name (exit $status); log: $out/log"
  grep -E 'FUZZ FINDING|ERROR: |runtime error|SUMMARY' "$out/log" | head -20 || true
  for artifact in "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-*; do
    [ -f "$artifact" ] || continue
    echo "  input: $artifact ($(stat -c %s "$artifact") bytes)"
    echo "  base64: $(base64 -w0 "$artifact" | head -c 65536)"
    echo "  hex (first 512 bytes):"
    head -c 512 "$artifact" | od -An -tx1 -v | sed 's/^/   /'
    echo "  replay: $build/${name}_fuzz $artifact"
  done
done
exit "$failed"
