# shellcheck shell=bash
# Sourced by the bench scripts: the source tree ($here), the Release bench
# build ($build) and the steps the scripts share.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"

# bench_build ON|OFF TARGET...: configures the build (with or without the
# tests, never the GUI) and builds the targets.
bench_build() {
  local tests="$1"
  shift
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS="$tests" -DTESSALY_GUI=OFF -DTESSALY_BENCH=ON >/dev/null
  cmake --build "$build" -j"${TESSALY_JOBS:-4}" --target "$@" >/dev/null
}

# A scratch folder in $work, removed when the script exits.
bench_scratch() {
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
}

# fastest "seconds peak-KiB" of three runs of a command; its output of the
# last run is in $work/out.txt
fastest() {
  local best="" run
  for run in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/out.txt"
    if [[ -z "$best" ]] || awk -v a="$(cut -d' ' -f1 "$work/time.txt")" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best="$(cat "$work/time.txt")"
    fi
  done
  echo "$best"
}
