#!/usr/bin/env bash
# Decoding speed of the video decoder adapters against ffmpeg decoding the same
# stream on one thread (`ffmpeg -threads 1 -i X -f null -`). Makes its inputs,
# runs each side three times and keeps the fastest; prints the ratio (ffmpeg's
# time over the adapter's: 1.0 means the adapter costs nothing beyond the
# decode) and GNU time's peak memory of each.
#   bench/run_video_adapter_bench.sh [seconds of video, default 20]
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
duration="${1:-20}"
bench_build OFF video_adapter_bench demo_kval_mp2v demo_kval_mp4v
bench_scratch
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
"${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$duration" -c:v mpeg2video -b:v 15M -g 12 -bf 2 \
  -f mpeg2video "$work/hd.m2v"
"${ff[@]}" -f lavfi -i "testsrc2=size=720x576:rate=25:duration=$((duration * 3))" -c:v mpeg4 -b:v 4M -g 12 -bf 2 \
  -f m4v "$work/sd.m4v"
"${ff[@]}" -f lavfi -i "testsrc2=size=352x288:rate=30000/1001:duration=$((duration * 3))" -c:v h263 -b:v 1M -g 15 \
  -f h263 "$work/cif.h263"

printf '%-10s %-8s %12s %12s %8s %14s %14s\n' stream adapter "ffmpeg s" "adapter s" ratio "ffmpeg KiB" "adapter KiB"
for pair in "hd.m2v mp2v" "sd.m4v mp4v" "cif.h263 mp4v"; do
  set -- $pair
  input="$work/$1"
  reference="$(fastest ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$input" -f null -)"
  adapter="$(fastest "$build/bench/video_adapter_bench" "$build/studio/demo_kval_$2.so" "$input")"
  cat "$work/out.txt" >&2
  ratio="$(awk -v a="${reference%% *}" -v b="${adapter%% *}" 'BEGIN { printf "%.3f", a / b }')"
  printf '%-10s %-8s %12s %12s %8s %14s %14s\n' "$1" "$2" "${reference%% *}" "${adapter%% *}" "$ratio" \
    "${reference##* }" "${adapter##* }"
done
