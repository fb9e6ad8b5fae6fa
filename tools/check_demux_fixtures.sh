#!/usr/bin/env bash
# Shows, by hand, that the MP4 demultiplexer adapter agrees with ffmpeg over the
# committed fixtures: every stream's pushed bytes equal `ffmpeg -c copy` of the
# stored samples (edit lists ignored; MPEG-4 Part 2 with its stream headers
# from the codec configuration in front, as the adapter writes them), and every
# PCM stream's WAVE file decodes to the source's samples unchanged.
#
#   tools/check_demux_fixtures.sh [build-folder]      (default: build-asan)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-asan}"
runner="$build/tests/demux_runner"
fixtures="$here/tests/fixtures"
for tool in ffmpeg ffprobe python3 cmp; do
  command -v "$tool" >/dev/null || { echo "check_demux_fixtures.sh needs $tool" >&2; exit 1; }
done
[[ -x "$runner" ]] || { echo "build demux_runner first: cmake --build $build --target demux_runner" >&2; exit 1; }
export TESSALY_MODULES_DIR="$build/studio"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

files=(mpeg2video.mp4 mpeg2_pcm_s16be.mov mpeg4_aac.mp4 mpeg4_pcm_f32le.mov h264_aac.mov sample.mp4
  frag_keyframe_empty_moov.mp4 hevc_hvc1.mp4 hevc_pcm_s8.mov pcm_s24le_96k.mov subtitles_tx3g.mp4
  subtitles_text.mov h263_aac.3gp prores_standard.mov timecode.mov)

# The codec configuration of stream $2 of file $1, as raw bytes in $3.
extradata() {
  ffprobe -v error -select_streams "$2" -show_streams -show_data "$1" | python3 -c '
import re, sys
text, out, inside = sys.stdin.read().splitlines(), bytearray(), False
for line in text:
    if line.startswith("extradata="):
        inside = True
        continue
    if inside:
        m = re.match(r"^[0-9a-f]{8}: ((?:[0-9a-f]{2,4} ?)+)", line)
        if not m:
            break
        out += bytes.fromhex(m.group(1).replace(" ", ""))
sys.stdout.buffer.write(out)
' >"$3"
}

checked=0
failed=0
for f in "${files[@]}"; do
  src="$fixtures/$f"
  count="$(ffprobe -v error -show_entries stream=index -of json "$src" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)["streams"]))')"
  for ((i = 0; i < count; i++)); do
    codec="$(ffprobe -v error -select_streams "$i" -show_entries stream=codec_name -of default=nw=1:nk=1 "$src" | head -n1)"
    set +e
    "$runner" callback "$src" "$i" "$work/pushed.bin"
    rc=$?
    set -e
    if [[ $rc -eq 2 ]]; then
      echo "skip  $f #$i ($codec: no stream type)"
      continue
    fi
    [[ $rc -eq 0 ]] || { echo "FAIL  $f #$i: the adapter failed" >&2; failed=$((failed + 1)); continue; }
    "${ff[@]}" -ignore_editlist 1 -i "$src" -map "0:$i" -c copy -f data "$work/copy.bin"
    if [[ "$codec" == mpeg4 ]]; then
      extradata "$src" "$i" "$work/extra.bin"
      if ! cmp -s -n "$(stat -c %s "$work/extra.bin")" "$work/extra.bin" "$work/copy.bin"; then
        cat "$work/extra.bin" "$work/copy.bin" >"$work/expected.bin"
        mv "$work/expected.bin" "$work/copy.bin"
      fi
    fi
    if cmp -s "$work/pushed.bin" "$work/copy.bin"; then
      echo "ok    $f #$i ($codec, $(stat -c %s "$work/pushed.bin") bytes equal ffmpeg -c copy)"
    else
      echo "FAIL  $f #$i ($codec): pushed bytes differ from ffmpeg -c copy" >&2
      failed=$((failed + 1))
    fi
    checked=$((checked + 1))
    if [[ "$codec" == pcm_* ]]; then
      "$runner" file "$src" "$i" "$work/out.wav"
      "${ff[@]}" -i "$src" -map "0:$i" -f f64le -c:a pcm_f64le "$work/source.raw"
      "${ff[@]}" -i "$work/out.wav" -f f64le -c:a pcm_f64le "$work/wav.raw"
      if cmp -s "$work/source.raw" "$work/wav.raw"; then
        echo "ok    $f #$i WAVE file decodes to the source's samples"
      else
        echo "FAIL  $f #$i: the WAVE file's samples differ from the source's" >&2
        failed=$((failed + 1))
      fi
    fi
  done
done
echo "$checked streams checked, $failed failures"
[[ $failed -eq 0 ]]
