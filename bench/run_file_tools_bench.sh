#!/usr/bin/env bash
# Builds the file tools' benchmark in Release, makes a 1,000,000-sample file
# (1 GB sparse mdat behind the moov), then times moov placement and
# demultiplexing under GNU time for the peak memory.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_build OFF file_tools_bench
bench_scratch
bench="$build/bench/file_tools_bench"
"$bench" make "$work/big.mp4" "${1:-1000000}" "${2:-1000}"
for step in "place $work/big.mp4 $work/front.mp4" "demux $work/big.mp4 /dev/null"; do
  # shellcheck disable=SC2086
  /usr/bin/time -v "$bench" $step 2>"$work/time.txt"
  grep -E "Elapsed|Maximum resident" "$work/time.txt"
done
