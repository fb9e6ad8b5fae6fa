#!/usr/bin/env bash
# Writes a fragmented file of one-frame fragments (as chunked low-latency
# streams store them) with Debian's ffmpeg: every frame a key frame, and a
# fragment at every key frame. About 2.1 KB per fragment.
#
#   bench/make_fragments.sh OUTPUT_FILE [FRAGMENTS]      (default 60000)
set -euo pipefail
out="${1:?usage: make_fragments.sh OUTPUT_FILE [FRAGMENTS]}"
fragments="${2:-60000}"
rate=25
# The duration in seconds with three decimals gives exactly that many frames.
duration="$(printf '%d.%03d' $((fragments / rate)) $(((fragments % rate) * 1000 / rate)))"
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc=size=64x64:rate=$rate:duration=$duration" \
  -c:v mpeg4 -g 1 -b:v 400k -movflags frag_keyframe+empty_moov \
  -fflags +bitexact -flags +bitexact -map_metadata -1 -threads 1 "$out"
