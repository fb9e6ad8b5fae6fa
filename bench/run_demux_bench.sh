#!/usr/bin/env bash
# Builds the demultiplexer client benchmark (Release), makes a 1 GiB QuickTime
# file (1080p MPEG-2 video at a high rate, 16-bit stereo PCM, AAC; a short clip
# copied end to end), and takes every stream out twice: through the client
# (the MP4 adapter), and with `ffmpeg -c copy -f null`; each under GNU time.
#   bench/run_demux_bench.sh [size-in-MiB]      (default 1024)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_build OFF demux_client_bench demo_kx_demux_mp4
export TESSALY_MODULES_DIR="$build/studio"
bench_scratch
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
target=$(( ${1:-1024} * 1048576 ))

"${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 \
  -f lavfi -i sine=frequency=660:sample_rate=48000:duration=4 -map 0 -map 1 -map 2 \
  -c:v mpeg2video -b:v 80M -maxrate 80M -bufsize 20M -g 12 -c:a:0 pcm_s16be -ac:a:0 2 -c:a:1 aac -b:a:1 128k "$work/clip.mov"
clip=$(stat -c %s "$work/clip.mov")
loops=$(( (target + clip - 1) / clip - 1 ))
"${ff[@]}" -stream_loop "$loops" -i "$work/clip.mov" -map 0 -c copy "$work/big.mov"
echo "input: $(stat -c %s "$work/big.mov") bytes"
streams="$(ffprobe -v error -show_entries stream=index -of json "$work/big.mov" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)["streams"]))')"

cat "$work/big.mov" >/dev/null  # both read from the page cache
seconds() { grep "Elapsed" "$1" | awk '{print $NF}' | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'; }
memory() { grep "Maximum resident" "$1" | awk '{print $NF}'; }
for ((i = 0; i < streams; i++)); do
  /usr/bin/time -v "$build/bench/demux_client_bench" "$work/big.mov" "$i" >"$work/client.txt" 2>"$work/client.time"
  /usr/bin/time -v "${ff[@]}" -i "$work/big.mov" -map "0:$i" -c copy -f null - 2>"$work/ffmpeg.time"
  c=$(seconds "$work/client.time")
  f=$(seconds "$work/ffmpeg.time")
  echo "stream $i: $(head -n1 "$work/client.txt" | sed 's/^stream [0-9]*: //')"
  echo "  client ${c} s, peak $(memory "$work/client.time") KiB; ffmpeg -c copy -f null ${f} s, peak $(memory "$work/ffmpeg.time") KiB; ratio $(python3 -c "print(f'{$c / max($f, 0.001):.2f}')")"
done
