#!/usr/bin/env bash
# Builds the release program and the dump benchmark, makes a 1,000,000-sample
# file, and dumps it twice: timed inside the benchmark, then as the program
# under GNU time for the peak memory.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_build OFF dump_bench TessalyStudio
bench_scratch
"$build/bench/dump_bench" "$work/big.mp4" "$work/big.txt" "${1:-1000000}"
/usr/bin/time -v "$build/studio/TessalyStudio" -dump_txt -i "$work/big.mp4" -o "$work/big2.txt" 2>"$work/time.txt" >/dev/null
grep -E "Elapsed|Maximum resident" "$work/time.txt"
ls -l "$work/big2.txt" | awk '{print "text bytes:", $5}'
