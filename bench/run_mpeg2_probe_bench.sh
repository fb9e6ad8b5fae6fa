#!/usr/bin/env bash
# Whole validation of a 1080p MPEG-2 MP4 by the MPEG-2 video probe (the module
# run by kxl_host: demultiplexing, the elementary-stream checks and the
# decoding of every frame) against `ffmpeg -threads 1 -i X -f null -` of the
# same file. Makes its input, runs each side three times and keeps the
# fastest; prints the ratio (ffmpeg's time over the probe's) and GNU time's
# peak memory of each. Also the raw elementary stream of the same video.
#   bench/run_mpeg2_probe_bench.sh [seconds of video, default 20]
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
duration="${1:-20}"
bench_build ON kxl_host Mpeg2VideoProbe demo_kval_mp2v demo_dec_mp2v demo_kx_demux_mp4 demo_demux_mp4
bench_scratch
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
"${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$duration" -c:v mpeg2video -b:v 15M -g 12 -bf 2 \
  "$work/hd.mp4"
"${ff[@]}" -i "$work/hd.mp4" -c copy -f mpeg2video "$work/hd.m2v"
export TESSALY_CONFIG_DIR="$work/config" TESSALY_MODULES_DIR="$build/studio"

printf '%-8s %10s %10s %10s %8s %12s %12s\n' input MiB "ffmpeg s" "probe s" ratio "ffmpeg KiB" "probe KiB"
for input in hd.mp4 hd.m2v; do
  reference="$(fastest ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$work/$input" -f null -)"
  probe="$(fastest "$build/tests/plugin_framework/kxl_host" "$build/studio/Mpeg2VideoProbe.kxl" "$work/$input")"
  # The probe's summary: decoded frames and anything that is not Info.
  grep -E '\[50[238]\]|^(Warning|Error)' "$work/out.txt" >&2 || true
  ratio="$(awk -v a="${reference%% *}" -v b="${probe%% *}" 'BEGIN { printf "%.3f", a / b }')"
  size="$(awk -v s="$(stat -c %s "$work/$input")" 'BEGIN { printf "%.1f", s / 1048576 }')"
  printf '%-8s %10s %10s %10s %8s %12s %12s\n' "$input" "$size" "${reference%% *}" "${probe%% *}" "$ratio" \
    "${reference##* }" "${probe##* }"
done
