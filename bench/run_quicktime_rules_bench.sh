#!/usr/bin/env bash
# Builds the release rules benchmark, makes the 1,000,000-sample file (sound
# chunks ascending, then reversed) and validates each under GNU time for the
# peak memory. "plain" as the first argument also times the pairwise chunk
# comparison (about a minute per file).
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_build OFF quicktime_rules_bench
bench_scratch
for layout in ascending reversed; do
  "$build/bench/quicktime_rules_bench" make "$work/big.mp4" 1000000 "$layout"
  /usr/bin/time -v "$build/bench/quicktime_rules_bench" validate "$work/big.mp4" ${1:-} 2>"$work/time.txt"
  grep -E "Elapsed|Maximum resident" "$work/time.txt"
done
