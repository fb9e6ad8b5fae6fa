#!/usr/bin/env bash
# The scale benchmarks: peak memory of the console dump on crafted files,
# text speed on long.mp4, the 1,000,000-sample file and 60,000 fragments,
# the console dump and the window on 1,020,000 fragments, and start-up.
# Builds the Release program here; with --other BUILD it measures that build
# (for instance of another branch) in the same run, beside this one.
#
#   bench/run_scale_bench.sh [--other BUILD] [--work FOLDER] [--no-million]
#
# Needs GNU time, hyperfine, python3, ffmpeg. The input files (about 2.5 GB
# with the million fragments) are made once
# in the work folder (default /tmp/tessaly-scale-bench) and kept there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-release"
other=""
work="/tmp/tessaly-scale-bench"
million=1
while [ $# -gt 0 ]; do
  case "$1" in
    --other) other="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --no-million) million=0; shift ;;
    *) echo "usage: run_scale_bench.sh [--other BUILD] [--work FOLDER] [--no-million]" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target TessalyStudio dump_bench window_open_bench >/dev/null
mkdir -p "$work"
cd "$work"

# Inputs.
[ -f avcc.mp4 ] || python3 "$here/bench/make_crafted.py" .
[ -f frag60k.mp4 ] || "$here/bench/make_fragments.sh" frag60k.mp4 60000
if [ "$million" = 1 ] && [ ! -f frag1m.mp4 ]; then "$here/bench/make_fragments.sh" frag1m.mp4 1020000; fi
[ -f big1m.mp4 ] || "$build/bench/dump_bench" big1m.mp4 big1m.txt 1000000 >/dev/null
if [ ! -f long.mp4 ]; then
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=16x16:rate=1000:duration=200 \
    -f lavfi -i sine=frequency=440:sample_rate=8000:duration=200 -map 0:v -map 1:a -c:v mpeg4 -g 12 -q:v 10 \
    -c:a aac -b:a 16k -fflags +bitexact -flags +bitexact -map_metadata -1 -threads 1 long.mp4
fi
[ -f small.mp4 ] || cp "$here/tests/fixtures/sample.mp4" small.mp4

programs=("$build")
[ -n "$other" ] && programs+=("$other")

# The mean seconds of ten runs of a command (after two to warm the caches).
mean_seconds() {
  local json
  json="$(mktemp)"
  hyperfine -N --warmup 2 -r 10 --style none --export-json "$json" "$*" >/dev/null 2>&1
  python3 -c 'import json, sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["mean"])' "$json"
  rm -f "$json"
}

# Seconds and peak resident MiB of one run under GNU time.
measure() {
  local log
  log="$(mktemp)"
  /usr/bin/time -v "$@" >/dev/null 2>"$log" || true
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
              /User time/ { c += $2 } /System time/ { c += $2 }
              /Maximum resident/ { m = $2 / 1024 }
              END { printf "%8.2f s %9.1f MiB  (%.2f s of processor time)", s, m, c }' "$log"
  rm -f "$log"
}

for b in "${programs[@]}"; do
  exe="$b/studio/TessalyStudio"
  echo "== $b"
  echo "-- console dump, peak memory (bound: 16 x bytes + 32 MiB)"
  for f in avcc hvcc esds keys tref udta tracks trun headers; do
    bytes=$(stat -c %s "$f.mp4")
    printf "%-12s %10d bytes  bound %7.1f MiB  %s\n" "$f.mp4" "$bytes" "$(awk -v b="$bytes" 'BEGIN { print 16 * b / 1048576 + 32 }')" \
      "$(measure "$exe" -dump_txt -i "$f.mp4" -o /dev/null)"
  done
  echo "-- structure text to /dev/null (whole program)"
  for f in long.mp4 big1m.mp4 frag60k.mp4; do
    text=$("$exe" -dump_txt -i "$f" | wc -c)
    seconds="$(mean_seconds "$exe" -dump_txt -i "$f" -o /dev/null)"
    printf "%-12s %10d bytes of text  %8.4f s  %s  %6.0f MB/s\n" "$f" "$text" "$seconds" \
      "$(measure "$exe" -dump_txt -i "$f" -o /dev/null | awk '{ print $3, $4 }')" \
      "$(awk -v t="$text" -v s="$seconds" 'BEGIN { print (s > 0 ? t / 1000000 / s : 0) }')"
  done
  if [ "$million" = 1 ]; then
    echo "-- 1,020,000 fragments"
    printf "console dump  %s\n" "$(measure "$exe" -dump_txt -i frag1m.mp4 -o /dev/null)"
    if [ -x "$b/bench/window_open_bench" ]; then
      "$b/bench/window_open_bench" frag1m.mp4 2>/dev/null
    fi
  fi
  echo "-- start-up to exit on a small file (50 runs)"
  if command -v hyperfine >/dev/null 2>&1; then
    hyperfine -N --warmup 5 -r 50 --style basic "$exe -dump_txt -i small.mp4 -o /dev/null" "/bin/true" 2>/dev/null |
      grep -E "Time|Benchmark" || true
  fi
done
