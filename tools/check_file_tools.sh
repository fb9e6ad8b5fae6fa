#!/usr/bin/env bash
# Checks the file tools' outputs with ffmpeg (run by hand, not in CI): the
# demultiplexed elementary streams decode to the source's frame count, and the
# remultiplexed tracks and the moov placements carry the same packets (bytes,
# sizes and times, by `ffmpeg -f framemd5`) and decode to the same frames.
#
#   tools/check_file_tools.sh [file_tool_runner]   (default: build-asan/tests/file_tool_runner)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runner="${1:-$here/build-asan/tests/file_tool_runner}"
fixtures="$here/tests/fixtures"
for tool in ffmpeg ffprobe "$runner"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "check_file_tools.sh needs $tool" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
ok() { printf 'ok    %s\n' "$*"; }
bad() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
key=00112233445566778899aabbccddeeff

frames() {  # decoded frames of stream $2 of file $1 (after input options $3...)
  local file="$1" stream="$2"
  shift 2
  ffprobe -v error "$@" -count_frames -select_streams "$stream" -show_entries stream=nb_read_frames -of csv=p=0 "$file"
}
packets_md5() {  # the packets (times, sizes, hashes) of the mapped streams, without the header lines
  local file="$1" map="$2"
  shift 2
  ffmpeg -nostdin -v error "$@" -i "$file" -map "$map" -c copy -f framemd5 - | grep -v '^#'
}
decoded_md5() {
  local file="$1" map="$2"
  shift 2
  ffmpeg -nostdin -v error "$@" -i "$file" -map "$map" -f framemd5 - | grep -v '^#'
}

# Demultiplexed streams: fixture, track, the raw format ffmpeg reads them as.
# (AAC comes out as stored, raw frames without ADTS headers, which ffmpeg
# cannot read alone: the tests compare its bytes with the packets.)
while read -r fixture track format extra; do
  out="$work/demux"
  rm -rf "$out"; mkdir -p "$out"
  name="$("$runner" demux "$fixtures/$fixture" "$track" "$out")"
  if [[ "$format" == m4v ]]; then
    # MPEG-4 Part 2 samples are written as stored; their VOL headers are in the
    # esds, so the decoder gets ffmpeg's copy of them first.
    first="$(ffprobe -v error -select_streams "$track" -show_entries packet=size -of csv=p=0 "$fixtures/$fixture" | awk 'NR == 1')"
    ffmpeg -nostdin -v error -i "$fixtures/$fixture" -map "0:$track" -c copy -bsf:v dump_extra -frames:v 1 -f m4v "$work/first.m4v"
    head -c "$(($(stat -c %s "$work/first.m4v") - first))" "$work/first.m4v" | cat - "$name" >"$name.with_vol"
    name="$name.with_vol"
  fi
  # shellcheck disable=SC2086
  got="$(frames "$name" 0 -f "$format" $extra)"
  want="$(frames "$fixtures/$fixture" "$track")"
  if [[ "$format" == s16* ]]; then
    # PCM: compare the decoded sample data instead of packet counts.
    # shellcheck disable=SC2086
    got="$(ffmpeg -nostdin -v error -f "$format" $extra -i "$name" -f md5 -)"
    want="$(ffmpeg -nostdin -v error -i "$fixtures/$fixture" -map "0:$track" -f "$format" - | ffmpeg -nostdin -v error -f "$format" $extra -i - -f md5 -)"
  fi
  [[ "$got" == "$want" ]] && ok "demux $fixture track $track decodes as $format ($got)" || bad "demux $fixture track $track: $got, source $want"
done <<'LIST'
h264_aac_moov_last.mp4 0 h264
hevc_hvc1.mp4 0 hevc
mpeg2video.mp4 0 mpegvideo
mpeg4_aac.mp4 0 m4v
frag_keyframe_empty_moov.mp4 0 h264
co64.mp4 0 h264
two_mdats.mp4 0 h264
pcm_twos_stereo.mov 0 s16be -ac 2 -ar 8000
pcm_sowt_stereo.mov 0 s16le -ac 2 -ar 8000
LIST

# Remultiplexed tracks and both placements: the same packets and frames.
for fixture in h264_aac_moov_last.mp4 hevc_hvc1.mp4 mpeg4_aac.mp4 co64.mp4 two_mdats.mp4 cenc.mp4 pcm_twos_stereo.mov; do
  opts=()
  [[ "$fixture" == cenc.mp4 ]] && opts=(-decryption_key "$key")
  count="$(ffprobe -v error "${opts[@]}" -show_entries stream=index -of csv=p=0 "$fixtures/$fixture" | wc -l)"
  for ((t = 0; t < count; t++)); do
    "$runner" remux "$fixtures/$fixture" "$t" "$work/one.mp4" && \
    if [[ "$(packets_md5 "$fixtures/$fixture" "0:$t" "${opts[@]}")" == "$(packets_md5 "$work/one.mp4" 0 "${opts[@]}")" &&
          "$(decoded_md5 "$fixtures/$fixture" "0:$t" "${opts[@]}")" == "$(decoded_md5 "$work/one.mp4" 0 "${opts[@]}")" ]]; then
      ok "remux $fixture track $t"
    else
      bad "remux $fixture track $t"
    fi
    rm -f "$work/one.mp4"
  done
  for command in moov-front moov-back; do
    rm -f "$work/moved.mp4"
    line="$("$runner" "$command" "$fixtures/$fixture" "$work/moved.mp4")"
    if [[ ! -e "$work/moved.mp4" ]]; then
      ok "$command $fixture: $line"
      continue
    fi
    if [[ "$(packets_md5 "$fixtures/$fixture" 0 "${opts[@]}")" == "$(packets_md5 "$work/moved.mp4" 0 "${opts[@]}")" &&
          "$(decoded_md5 "$fixtures/$fixture" 0 "${opts[@]}")" == "$(decoded_md5 "$work/moved.mp4" 0 "${opts[@]}")" ]]; then
      ok "$command $fixture"
    else
      bad "$command $fixture"
    fi
  done
done

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
