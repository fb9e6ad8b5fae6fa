#!/usr/bin/env bash
# Runs the program under a virtual X display with a media file loaded and
# saves three PNGs: the window with the splash over it; the window a few
# seconds later with the third tree line selected, its bytes marked and the
# quick view beside the tree; and a text found in the file's bytes
# (Search > Find Text In Bitstream), marked in the hex pane.
#   tools/screenshot.sh [media file] [output folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
media="${1:-$here/tests/fixtures/sample.mp4}"
out="${2:-$here/docs}"
build="${TESSALY_BUILD_DIR:-$here/build-release}"

"$here/tools/install_deps.sh" --screenshot
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_GUI=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target TessalyStudio >/dev/null
mkdir -p "$out"

display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1000x700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  if [ -n "${config:-}" ]; then rm -rf "$config"; fi
}
trap cleanup EXIT
export DISPLAY="$display"
# Settings of their own: the shots never depend on, or change, the user's.
config="$(mktemp -d)"
export TESSALY_CONFIG_DIR="$config"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done

QT_QPA_PLATFORM=xcb "$build/studio/TessalyStudio" "$media" &
program_pid=$!
window=""
for _ in $(seq 50); do
  window="$(xdotool search --name '^Tessaly Studio \(' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the main window did not appear" >&2; exit 1; }
xdotool windowsize "$window" 1000 700 windowmove "$window" 0 0
sleep 1.2
import -window root "$out/screenshot_splash.png"

# The splash closes after three seconds; then select a tree line.
sleep 2.5
xdotool mousemove --window "$window" 120 66 click 1
sleep 0.5
import -window root "$out/screenshot.png"

# Search > Find Text In Bitstream, "avcC": the match is marked in the hex pane.
xdotool mousemove --window "$window" "${TESSALY_SEARCH_MENU_X:-112}" 12 click 1
sleep 0.4
xdotool mousemove --window "$window" "${TESSALY_SEARCH_MENU_X:-112}" 57 click 1
sleep 0.6
xdotool type --delay 40 "avcC"
xdotool key Return
sleep 1.2
import -window root "$out/screenshot_search.png"
echo "$out/screenshot_splash.png"
echo "$out/screenshot.png"
echo "$out/screenshot_search.png"
