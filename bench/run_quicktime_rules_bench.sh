#!/usr/bin/env bash
# Builds the release rules benchmark, makes the 1,000,000-sample file (sound
# chunks ascending, then reversed) and validates each under GNU time for the
# peak memory. "plain" as the first argument also times the pairwise chunk
# comparison (about a minute per file).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-bench"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_GUI=OFF -DTESSALY_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target quicktime_rules_bench >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for layout in ascending reversed; do
  "$build/bench/quicktime_rules_bench" make "$work/big.mp4" 1000000 "$layout"
  /usr/bin/time -v "$build/bench/quicktime_rules_bench" validate "$work/big.mp4" ${1:-} 2>"$work/time.txt"
  grep -E "Elapsed|Maximum resident" "$work/time.txt"
done
