#!/usr/bin/env bash
# Makes a 10-second 1080p25 MPEG-2 video elementary stream, then measures the
# elementary-stream checker's throughput on it (Release build, under GNU time
# for the peak memory) beside a one-thread decode of the same stream.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_build OFF mpeg2_checker_bench
bench_scratch
stream="$work/bench_1080p25.m2v"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 \
  -threads 1 -fflags +bitexact -flags +bitexact -c:v mpeg2video -b:v 25M -maxrate 25M -bufsize 9781248 \
  -g 12 -bf 2 -f mpeg2video "$stream"
size=$(stat -c %s "$stream")
echo "stream: 1920x1080 25 fps, 250 frames, $size bytes"
/usr/bin/time -v "$build/bench/mpeg2_checker_bench" "$stream" "${1:-5}" 2>"$work/time.txt"
grep -E "Maximum resident" "$work/time.txt"
start=$(date +%s.%N)
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$stream" -f null -
end=$(date +%s.%N)
python3 -c "import sys; s=$size/1e6; t=$end-$start; print(f'ffmpeg -threads 1 decode: {s:.1f} MB in {t:.3f} s: {s/t:.1f} MB/s, {250/t:.0f} frames/s')"
