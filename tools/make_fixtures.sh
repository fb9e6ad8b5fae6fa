#!/usr/bin/env bash
# Makes the media fixtures under tests/fixtures/ with Debian 12's ffmpeg, plus
# the independent readings (ffprobe packets and streams, H.264/HEVC header
# traces) that the tests compare against. The outputs are committed; the tests
# never run ffmpeg. Running it twice gives byte-identical files.
#
#   tools/make_fixtures.sh [output-folder]      (default: tests/fixtures)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/tests/fixtures}"

for tool in ffmpeg ffprobe python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make_fixtures.sh needs $tool; on Debian 12: sudo apt-get install ffmpeg python3" >&2
    exit 1
  fi
done

# Other ffmpeg versions write other bytes: the committed files would all change.
if ! ffmpeg -hide_banner -version 2>/dev/null | head -n1 | grep -q '^ffmpeg version 5\.1'; then
  echo "make_fixtures.sh: warning: not ffmpeg 5.1 (Debian 12); the outputs will differ from the committed ones" >&2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
manifest="$work/MANIFEST.md.rows"
missing="$work/MANIFEST.md.missing"
: >"$manifest"
: >"$missing"

export LC_ALL=C
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
# Byte-identical output: one thread, no version strings, no input metadata.
bx=(-threads 1 -fflags +bitexact -flags +bitexact -map_metadata -1)
# Sources: 10 fps test pattern, a sine tone.
v64=(-f lavfi -i testsrc2=size=64x48:rate=10:duration=0.8)
v128=(-f lavfi -i testsrc2=size=128x96:rate=10:duration=1.2)
a8k=(-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.8)
a16k=(-f lavfi -i sine=frequency=440:sample_rate=16000:duration=1.2)
# Neutral identification: the video sample entries' compressor name comes from the
# stream's encoder tag, and the encoders' user-data SEI (library, version, options)
# goes with every SEI NAL unit (no test reads SEI; the traces keep the parameter sets).
vtag=(-metadata:s:v:0 "encoder=Test video")
h264sei=(-bsf:v filter_units=remove_types=6)
h264=(-c:v libx264 -pix_fmt yuv420p -g 4 "${h264sei[@]}" "${vtag[@]}")
aac=(-c:a aac -b:a 16k)

# ffprobe readings of one media file, beside it.
# Encrypted files are read with their key (probe_opts).
probe_opts=()
oracles() {
  local file="$1" kinds="packets streams"
  # Side data (skip samples, encryption info) would follow the seven fields: dropped.
  ffprobe -v error "${probe_opts[@]}" -show_packets -show_entries packet=stream_index,pts,dts,duration,size,pos,flags \
    -of csv=p=0 "$work/$file" | awk -F, -v OFS=, '$1 ~ /^[0-9]+$/ && NF >= 7 { print $1, $2, $3, $4, $5, $6, $7 }' \
    >"$work/$file.packets.csv"
  ffprobe -v error "${probe_opts[@]}" -show_streams -of json "$work/$file" | python3 -c '
import json, sys
keep = ["index", "codec_type", "codec_name", "codec_tag_string", "width", "height", "channels",
        "sample_rate", "bits_per_sample", "time_base", "r_frame_rate"]
streams = []
for s in json.load(sys.stdin).get("streams", []):
    r = {k: s[k] for k in keep if k in s}
    tc = s.get("tags", {}).get("timecode")
    if tc is not None:
        r["timecode"] = tc
    streams.append(r)
json.dump({"streams": streams}, sys.stdout, indent=2, sort_keys=False)
sys.stdout.write("\n")
' >"$work/$file.streams.json"
  local vcodec
  vcodec="$(ffprobe -v error "${probe_opts[@]}" -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$work/$file" | head -n1)"
  if [[ "$vcodec" == h264 || "$vcodec" == hevc ]]; then
    # Keep only the bitstream filter's lines, without its "[name @ address]" prefix and
    # column padding. The fixtures hold no SEI, so the trace has parameter sets and slices.
    ffmpeg -nostdin -nostats -hide_banner -loglevel info "${probe_opts[@]}" -i "$work/$file" -map 0:v:0 -c copy \
      -bsf:v trace_headers -f null - 2>&1 |
      sed -n 's/^\[trace_headers @ 0x[0-9a-f]*\] //p' |
      sed -E 's/ +/ /g; s/ $//' >"$work/$file.trace.txt"
    [[ -s "$work/$file.trace.txt" ]] || { echo "no trace for $file" >&2; exit 1; }
    kinds+=" trace"
  fi
  echo "$kinds"
}

# row NAME ORACLES WHAT ARGS...: one MANIFEST.md line.
row() {
  local name="$1" kinds="$2" what="$3"
  shift 3
  local args=() a
  for a in "$@"; do
    # Quoted where the shell would split it; "(same run as ...)" is a note, not an argument.
    [[ "$a" == *" "* && "$a" != "("* ]] && a="'$a'"
    args+=("$a")
  done
  printf '| `%s` | %s | `%s` | %s |\n' "$name" "$kinds" "${args[*]}" "$what" >>"$manifest"
}

# fx NAME WHAT FFMPEG-ARGS...: runs ffmpeg in the work folder (the last argument is
# the output NAME), takes the readings and records the line.
fx() {
  local name="$1" what="$2"
  shift 2
  (cd "$work" && "${ff[@]}" "$@")
  [[ -s "$work/$name" ]] || { echo "ffmpeg wrote nothing for $name" >&2; exit 1; }
  row "$name" "$(oracles "$name")" "$what" "$@"
}

# fx_noprobe: same, for outputs ffprobe cannot read on their own.
fx_noprobe() {
  local name="$1" what="$2"
  shift 2
  (cd "$work" && "${ff[@]}" "$@")
  [[ -s "$work/$name" ]] || { echo "ffmpeg wrote nothing for $name" >&2; exit 1; }
  row "$name" "-" "$what" "$@"
}

cant() { printf -- '- %s\n' "$*" >>"$missing"; }

# Inputs made here: a two-cue subtitle file and a chapter list.
cat >"$work/cues.srt" <<'EOF'
1
00:00:00,000 --> 00:00:00,300
First cue

2
00:00:00,400 --> 00:00:00,700
Second cue
EOF
cat >"$work/chapters.txt" <<'EOF'
;FFMETADATA1
[CHAPTER]
TIMEBASE=1/1000
START=0
END=400
title=Opening
[CHAPTER]
TIMEBASE=1/1000
START=400
END=800
title=Closing
EOF

# --- Plain MP4 and MOV with H.264 and AAC -------------------------------------
fx sample.mp4 "the README's sample: H.264 128x96 12 frames (3 key frames) + AAC 16 kHz mono, moov after mdat, avc1 with avcC/pasp/btrt, mp4a version 0 with esds, ctts, stss, sgpd/sbgp roll" \
  "${v128[@]}" "${a16k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" sample.mp4
fx h264_aac_moov_last.mp4 "moov after mdat (ffmpeg's default layout), two tracks, 2 key frames" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" h264_aac_moov_last.mp4
fx h264_aac_faststart.mp4 "moov before mdat (faststart moves it and rewrites stco), two tracks" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -movflags +faststart h264_aac_faststart.mp4
# A 2 GHz time scale pushes the 2.3 s durations past 32 bits.
fx times_version1.mp4 "version 1 (64-bit) times: mvhd and both tkhd version 1, video mdhd version 1 (audio mdhd version 0), elst version 1 (64-bit duration and media time); movie and video time scales 2000000000" \
  -f lavfi -i testsrc2=size=64x48:rate=10:duration=2.3 -f lavfi -i sine=frequency=440:sample_rate=8000:duration=2.3 "${bx[@]}" \
  -c:v libx264 -pix_fmt yuv420p -g 8 "${h264sei[@]}" "${vtag[@]}" "${aac[@]}" -movie_timescale 2000000000 -video_track_timescale 2000000000 times_version1.mp4
fx h264_aac.mov "QuickTime: avc1 + mp4a version 1 sound description with wave (frma, mp4a, esds, terminator) and chan, ftyp qt" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" h264_aac.mov

# --- Fragmented ----------------------------------------------------------------
fx frag_keyframe_empty_moov.mp4 "fragmented: empty moov with mvex/trex, one moof per key frame holding both trafs (video and audio), absolute base data offsets, mfra/tfra/mfro" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -movflags frag_keyframe+empty_moov frag_keyframe_empty_moov.mp4
fx frag_default_base_moof.mp4 "fragmented with tfhd default-base-is-moof (offsets relative to the moof), tfdt" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -movflags frag_keyframe+empty_moov+default_base_moof frag_default_base_moof.mp4
fx frag_global_sidx.mp4 "fragmented with global sidx boxes (version 1, one per track) before the first moof" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -movflags frag_keyframe+empty_moov+default_base_moof+global_sidx frag_global_sidx.mp4
fx frag_prft.mp4 "fragmented with a producer reference time box (prft version 1) before each moof" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -movflags frag_keyframe+empty_moov+default_base_moof -write_prft pts frag_prft.mp4
fx h264_aac.ismv "Smooth Streaming: ismv brand, one track per moof, trun version 1, uuid tfxd box in each traf, mfra" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -f ismv h264_aac.ismv
# One file per representation; a shared name would make both streams overwrite each other.
dash_single=("${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -f dash -seg_duration 0.4 -single_file 1
  -single_file_name 'dash_single_file_rep$RepresentationID$.mp4' dash_single_file.mpd)
(cd "$work" && "${ff[@]}" "${dash_single[@]}")
row dash_single_file_rep0.mp4 "$(oracles dash_single_file_rep0.mp4)" "DASH single file, video representation: ftyp, moov with mvex, then sidx version 1 + moof/mdat per segment (no styp in single-file mode)" "${dash_single[@]}"
row dash_single_file_rep1.mp4 "$(oracles dash_single_file_rep1.mp4)" "DASH single file, audio representation: sidx version 1 + moof/mdat per segment" "(same run as dash_single_file_rep0.mp4)"
dash_segments=("${v64[@]}" "${bx[@]}" "${h264[@]}" -f dash -seg_duration 0.4 -init_seg_name dash_video_init.mp4
  -media_seg_name 'dash_video_seg$Number$.m4s' dash_video.mpd)
(cd "$work" && "${ff[@]}" "${dash_segments[@]}")
for f in dash_video_init.mp4 dash_video_seg1.m4s dash_video_seg2.m4s; do
  [[ -s "$work/$f" ]] || { echo "dash wrote no $f" >&2; exit 1; }
done
row dash_video_init.mp4 "$(oracles dash_video_init.mp4)" "DASH initialization segment of a video-only stream (ftyp, moov with mvex, no samples)" "${dash_segments[@]}"
# ffprobe cannot read a media segment alone: its readings are those of the init
# segment followed by it (positions count from the init segment's first byte).
for n in 1 2; do
  cat "$work/dash_video_init.mp4" "$work/dash_video_seg$n.m4s" >"$work/joined.mp4"
  kinds="$(oracles joined.mp4)"
  for k in packets.csv streams.json trace.txt; do mv "$work/joined.mp4.$k" "$work/dash_video_seg$n.m4s.$k"; done
  rm "$work/joined.mp4"
  row "dash_video_seg$n.m4s" "$kinds (of init + segment)" "DASH media segment $n: styp, sidx version 1, moof (mfhd, tfdt), mdat" "(same run as dash_video_init.mp4)"
done

key=00112233445566778899aabbccddeeff
kid=a0a1a2a3a4a5a6a7a8a9aaabacadaeaf
probe_opts=(-decryption_key "$key")
fx cenc.mp4 "CENC aes-ctr (subsample encryption of the H.264 NAL units), not fragmented: encv/enca with sinf (frma, schm cenc, schi/tenc), senc + saio + saiz in stbl; no pssh (ffmpeg writes none); key $key, kid $kid; readings made with the key" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -encryption_scheme cenc-aes-ctr -encryption_key "$key" -encryption_kid "$kid" cenc.mp4
probe_opts=()
fx_noprobe cenc_frag.mp4 "CENC aes-ctr with fragments as this ffmpeg writes them: encv/enca with sinf/frma/schm/schi/tenc, but the only senc/saio/saiz are empty ones in the moov's stbl (saio before saiz), none in the trafs; ffprobe cannot read its samples, so no readings; its sample sizes equal frag_default_base_moof.mp4's" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -encryption_scheme cenc-aes-ctr -encryption_key "$key" -encryption_kid "$kid" \
  -movflags frag_keyframe+empty_moov+default_base_moof cenc_frag.mp4
cant "CENC with senc/saiz/saio inside each traf: ffmpeg 5.1 writes the sample encryption boxes only into the moov's stbl (empty when fragmented); see cenc_frag.mp4. Build per-fragment senc cases as byte buffers."
cant "pssh: ffmpeg 5.1 writes no protection system box; build it as a byte buffer."

# --- Sample entries and media headers -------------------------------------------
fx pcm_s24le_96k.mov "QuickTime lpcm sound description version 2 (96 kHz, 24-bit little-endian, float rate) with chan; audio only, 0.05 s" \
  -f lavfi -i sine=frequency=1000:sample_rate=96000:duration=0.05 "${bx[@]}" -c:a pcm_s24le -ar 96000 pcm_s24le_96k.mov
fx timecode.mov "QuickTime timecode track: tmcd sample entry, gmhd with gmin, text and tmcd/tcmi, tref tmcd from the video track, timecode 01:00:00:00" \
  "${v64[@]}" "${bx[@]}" "${h264[@]}" -timecode 01:00:00:00 timecode.mov
fx timecode.mp4 "timecode track in MP4: tmcd sample entry under an nmhd media header, tref tmcd" \
  "${v64[@]}" "${bx[@]}" "${h264[@]}" -timecode 01:00:00:00 timecode.mp4
fx subtitles_tx3g.mp4 "tx3g subtitle entry with ftab, nmhd, two cues with an empty sample between them" \
  "${v64[@]}" -i cues.srt "${bx[@]}" "${h264[@]}" -c:s mov_text subtitles_tx3g.mp4
fx subtitles_tx3g.mov "QuickTime file with a tx3g subtitle entry with ftab; ffmpeg gives it an nmhd media header here" \
  "${v64[@]}" -i cues.srt "${bx[@]}" "${h264[@]}" -c:s mov_text -tag:s tx3g subtitles_tx3g.mov
fx subtitles_text.mov "QuickTime text sample entry (ffmpeg's default for timed text in MOV) with gmhd holding gmin and text" \
  "${v64[@]}" -i cues.srt "${bx[@]}" "${h264[@]}" -c:s mov_text subtitles_text.mov
fx h264_aac_rtphint.mp4 "RTP hint tracks (one per media track): rtp sample entry with tims, hmhd, tref hint, udta/hnti/sdp in each hint track" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -movflags rtphint h264_aac_rtphint.mp4

# --- Codec configurations ------------------------------------------------------------
fx h264_baseline.mp4 "avcC of the Baseline profile (profile_idc 66, POC type 2, no B frames, CAVLC), VUI with timing" \
  "${v64[@]}" "${bx[@]}" "${h264[@]}" -profile:v baseline h264_baseline.mp4
fx h264_main.mp4 "avcC of the Main profile (profile_idc 77, CABAC, I/P/B slices), VUI with timing" \
  "${v64[@]}" "${bx[@]}" "${h264[@]}" -profile:v main h264_main.mp4
fx h264_high.mp4 "avcC of the High profile (profile_idc 100, 8x8 transform) with the high-profile avcC tail (chroma format 1, bit depths 8, no SPS extensions), VUI with timing" \
  "${v64[@]}" "${bx[@]}" "${h264[@]}" -profile:v high h264_high.mp4
fx h264_high444.mp4 "avcC of the High 4:4:4 Predictive profile (profile_idc 244, chroma_format_idc 3) with the high-profile avcC tail (chroma format 3)" \
  "${v64[@]}" "${bx[@]}" -c:v libx264 -pix_fmt yuv444p -profile:v high444 -g 4 "${h264sei[@]}" "${vtag[@]}" h264_high444.mp4
fx h264_crop_hrd_60x44.mp4 "60x44 picture: SPS frame cropping (4x4 macroblocks cropped to 60x44), VUI with NAL HRD parameters and timing" \
  -f lavfi -i testsrc2=size=60x44:rate=10:duration=0.8 "${bx[@]}" "${h264[@]}" -b:v 50k -maxrate 60k -bufsize 60k -x264-params nal-hrd=vbr h264_crop_hrd_60x44.mp4
fx h264_sar_4x3.mp4 "non-square pixels: pasp 4:3 in avc1 and VUI aspect_ratio_idc 14" \
  "${v64[@]}" "${bx[@]}" "${h264[@]}" -vf setsar=4/3 h264_sar_4x3.mp4
fx h264_colr_nclc.mov "QuickTime colr nclc (18 bytes: primaries, transfer, matrix 1/1/1) in avc1, VUI colour description" \
  "${v64[@]}" "${bx[@]}" "${h264[@]}" -color_primaries bt709 -color_trc bt709 -colorspace bt709 -movflags +write_colr h264_colr_nclc.mov
fx h264_colr_nclx_full_range.mp4 "colr nclx (19 bytes, full-range flag set) in avc1, VUI video_full_range_flag 1" \
  "${v64[@]}" "${bx[@]}" "${h264[@]}" -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range pc h264_colr_nclx_full_range.mp4
# Prefix and suffix SEI (types 39 and 40). The filter leaves the extradata alone, so the
# encoder's info SEI, which it also puts into the parameter sets (hvcC), is turned off (info=0).
x265=(-c:v libx265 -pix_fmt yuv420p -g 4 -bsf:v filter_units=remove_types=39-40 "${vtag[@]}")
fx hevc_hev1.mp4 "hev1 with hvcC holding VPS, SPS and PPS arrays (Main profile), VUI with timing" \
  "${v64[@]}" "${bx[@]}" "${x265[@]}" -x265-params pools=none:frame-threads=1:log-level=error:info=0 hevc_hev1.mp4
fx hevc_hvc1.mp4 "hvc1 sample entry (parameter sets only in hvcC), otherwise as hevc_hev1.mp4" \
  "${v64[@]}" "${bx[@]}" "${x265[@]}" -tag:v hvc1 -x265-params pools=none:frame-threads=1:log-level=error:info=0 hevc_hvc1.mp4
fx hevc_no_vui_timing.mp4 "hev1/hvcC whose SPS VUI has no timing information (vui_timing_info_present_flag 0)" \
  "${v64[@]}" "${bx[@]}" "${x265[@]}" -x265-params pools=none:frame-threads=1:log-level=error:vui-timing-info=0:info=0 hevc_no_vui_timing.mp4
fx mpeg4_aac.mp4 "mp4v with esds (object type 0x20, MPEG-4 Part 2 decoder specific info) and mp4a with esds (object type 0x40)" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" -c:v mpeg4 -g 4 "${vtag[@]}" "${aac[@]}" mpeg4_aac.mp4
fx mpeg4.m4v "raw MPEG-4 Part 2 elementary stream (no boxes: VOS/VO/VOL headers and VOPs); for the sniffer and bad-input paths" \
  "${v64[@]}" "${bx[@]}" -c:v mpeg4 -g 4 "${vtag[@]}" -f m4v mpeg4.m4v
fx mpeg2video.mp4 "mp4v with esds object type 0x61 (MPEG-2 Main) carrying the sequence header" \
  "${v64[@]}" "${bx[@]}" -c:v mpeg2video -g 4 "${vtag[@]}" mpeg2video.mp4

# --- Other brands, metadata, chapters, ProRes, HDS -----------------------------------------
fx h264_aac.f4v "F4V brand (ftyp f4v), H.264 + AAC" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -f f4v h264_aac.f4v
# Metadata files keep their output tags: no -map_metadata -1 (the sources carry none).
bxm=(-threads 1 -fflags +bitexact -flags +bitexact)
fx h264_aac_tags.3gp "3GP brand with 3GPP user-data tag boxes in moov/udta: titl, perf, auth, gnre, dscp, albm, cprt, yrrc (language-coded strings)" \
  "${v64[@]}" "${a8k[@]}" "${bxm[@]}" "${h264[@]}" "${aac[@]}" -metadata title=Title -metadata artist=Artist -metadata author=Author \
  -metadata genre=Genre -metadata comment=Comment -metadata album=Album -metadata copyright=Copyright -metadata date=2026 -f 3gp h264_aac_tags.3gp
fx itunes_tags.mp4 "iTunes-style metadata: moov/udta/meta with hdlr mdir and ilst holding ©nam and ©ART data boxes" \
  "${v64[@]}" "${a8k[@]}" "${bxm[@]}" "${h264[@]}" "${aac[@]}" -metadata title=Title -metadata artist=Artist itunes_tags.mp4
fx quicktime_tags.mov "QuickTime user data texts: moov/udta ©nam and ©ART (language-coded text items)" \
  "${v64[@]}" "${a8k[@]}" "${bxm[@]}" "${h264[@]}" "${aac[@]}" -metadata title=Title -metadata artist=Artist quicktime_tags.mov
fx chapters.mp4 "chapter track (QuickTime text entry under gmhd with gmin and text) referenced by tref chap from both media tracks, plus udta chpl; chapters Opening 0-0.4 s, Closing 0.4-0.8 s" \
  "${v64[@]}" "${a8k[@]}" -i chapters.txt -map 0 -map 1 -map_chapters 2 "${bxm[@]}" "${h264[@]}" "${aac[@]}" chapters.mp4
fx chapters.mov "QuickTime chapter text track (gmhd, text entry) referenced by tref chap, plus udta chpl" \
  "${v64[@]}" "${a8k[@]}" -i chapters.txt -map 0 -map 1 -map_chapters 2 "${bxm[@]}" "${h264[@]}" "${aac[@]}" chapters.mov
v64p=(-f lavfi -i testsrc2=size=64x48:rate=10:duration=0.4)
fx prores_standard.mov "ProRes 422 (apcn) in MOV with fiel and pasp: one picture per frame, 4 frames" \
  "${v64p[@]}" "${bx[@]}" -c:v prores_ks -vendor tsty "${vtag[@]}" -profile:v standard prores_standard.mov
fx prores_hq_interlaced.mov "ProRes 422 HQ (apch), interlaced DCT: two pictures per frame, fiel 2 fields top first, 4 frames" \
  "${v64p[@]}" -threads 1 -fflags +bitexact -flags +bitexact+ildct -map_metadata -1 -c:v prores_ks -vendor tsty "${vtag[@]}" -profile:v hq -field_order tt prores_hq_interlaced.mov
fx_noprobe prores_frames.icpf "raw ProRes frames back to back: top-level icpf boxes (frame header, picture header, slices), 2 frames; ffprobe cannot read it alone" \
  -f lavfi -i testsrc2=size=64x48:rate=10:duration=0.2 "${bx[@]}" -c:v prores_ks -vendor tsty "${vtag[@]}" -profile:v standard -f rawvideo prores_frames.icpf
mkdir -p "$work/hds"
hds_args=("${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" -b:v 40k "${aac[@]}" -f hds -min_frag_duration 400000 hds)
(cd "$work" && "${ff[@]}" "${hds_args[@]}")
for f in stream0.abst stream0Seg1-Frag1 stream0Seg1-Frag2 index.f4m; do
  [[ -s "$work/hds/$f" ]] || { echo "hds wrote no $f" >&2; exit 1; }
done
row hds/stream0.abst "-" "HDS bootstrap: top-level abst with asrt (segment run table) and afrt (fragment run table)" "${hds_args[@]}"
row hds/stream0Seg1-Frag1 "-" "HDS fragment 1 as this ffmpeg writes it: one mdat holding FLV tags of both streams (no afra, abst or moof)" "(same run as hds/stream0.abst)"
row hds/stream0Seg1-Frag2 "-" "HDS fragment 2: one mdat holding FLV tags" "(same run as hds/stream0.abst)"
row hds/index.f4m "-" "HDS manifest (XML) naming the bootstrap; not a box file" "(same run as hds/stream0.abst)"
cant "HDS fragments with afra/abst/moof: ffmpeg's HDS writer puts each fragment in a single mdat of FLV tags; afra only as a byte buffer."
cant "H.264 without VUI timing: libx264 always writes timing_info_present_flag 1 (it derives a time base from the frame rate when none is given), -x264-params has no switch for it, and the h264_metadata filter can set but not remove timing; every H.264 fixture has VUI timing. hevc_no_vui_timing.mp4 covers the HEVC case; build an H.264 SPS without timing as a byte buffer."

# --- Containers and raw streams for the plug-ins' file sniffers -------------------------
v25=(-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2)
m2v=(-c:v mpeg2video -g 3)
fx container.ts "MPEG-2 transport stream, 188-byte packets from offset 0, one MPEG-2 video stream" \
  "${v25[@]}" "${bx[@]}" "${m2v[@]}" -f mpegts container.ts
fx container.m2ts "transport stream with 192-byte packets (4-byte time stamp before each sync byte)" \
  "${v25[@]}" "${bx[@]}" "${m2v[@]}" -f mpegts -mpegts_m2ts_mode 1 container.m2ts
fx container_mpeg2.vob "MPEG-2 program stream: MPEG-2 pack headers, one MPEG-2 video stream" \
  "${v25[@]}" "${bx[@]}" "${m2v[@]}" -f vob container_mpeg2.vob
fx container_mpeg1.mpg "MPEG-1 system stream: MPEG-1 pack headers (not an MPEG-2 program stream), MPEG-1 video" \
  "${v25[@]}" "${bx[@]}" -c:v mpeg1video -g 3 -f mpeg container_mpeg1.mpg
fx container.avi "AVI (RIFF ... AVI ) with one MPEG-2 video stream" \
  "${v25[@]}" "${bx[@]}" "${m2v[@]}" -f avi container.avi
fx container.wav "WAVE (RIFF ... WAVE), 16-bit PCM" \
  "${a8k[@]}" "${bx[@]}" -t 0.2 -c:a pcm_s16le -f wav container.wav
fx container.mxf "MXF OP1a with one MPEG-2 video stream (first key 06 0E 2B 34 02 05 01 01)" \
  "${v25[@]}" "${bx[@]}" "${m2v[@]}" -f mxf container.mxf
fx elementary_mpeg2.m2v "raw MPEG-2 video elementary stream: sequence header, GOP, I/P/B pictures" \
  "${v25[@]}" "${bx[@]}" "${m2v[@]}" -f mpeg2video elementary_mpeg2.m2v
# --- Raw MPEG-2 and MPEG-1 video elementary streams ------------------------------------
# ffprobe's decoded frame and packet counts (-count_frames -count_packets) and field order, beside NAME.
es_counts() {
  ffprobe -v error -count_frames -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_frames,nb_read_packets,field_order -of json "$work/$1" | python3 -c '
import json, sys
s = json.load(sys.stdin)["streams"][0]
r = {"nb_read_frames": int(s["nb_read_frames"]), "nb_read_packets": int(s["nb_read_packets"])}
if "field_order" in s:
    r["field_order"] = s["field_order"]
json.dump(r, sys.stdout, indent=2)
sys.stdout.write("\n")
' >"$work/$1.counts.json"
}
# fx_es NAME WHAT FFMPEG-ARGS...: fx plus the counts.
fx_es() {
  local name="$1" what="$2"
  shift 2
  (cd "$work" && "${ff[@]}" "$@")
  [[ -s "$work/$name" ]] || { echo "ffmpeg wrote nothing for $name" >&2; exit 1; }
  es_counts "$name"
  row "$name" "$(oracles "$name") counts" "$what" "$@"
}
# I, P and B pictures in GOPs of 6 (the last one shorter), closed by the encoder's GOP headers.
m2v=(-c:v mpeg2video -g 6 -bf 2 -f mpeg2video)
fx_es mpeg2_576p25.m2v "raw MPEG-2 video, 720x576 progressive 25 fps, 18 frames in 4 GOPs (sequence header before each), Main@Main 4:2:0, 36 slice rows" \
  -f lavfi -i testsrc2=size=720x576:rate=25:duration=0.72 "${bx[@]}" -q:v 6 "${m2v[@]}" mpeg2_576p25.m2v
fx_es mpeg2_486p2997.m2v "raw MPEG-2 video, 720x486 progressive 29.97 fps, 18 frames in 4 GOPs; 486 lines give 31 slice rows" \
  -f lavfi -i testsrc2=size=720x486:rate=30000/1001:duration=0.6 "${bx[@]}" -q:v 6 "${m2v[@]}" mpeg2_486p2997.m2v
fx_es mpeg2_486i2997.m2v "raw MPEG-2 video, 720x486 interlaced (progressive_sequence 0, interlaced frame pictures, top field first), 29.97 fps, 18 frames in 4 GOPs; 32 slice rows" \
  -f lavfi -i testsrc2=size=720x486:rate=30000/1001:duration=0.6 -threads 1 -fflags +bitexact -flags +bitexact+ilme+ildct -map_metadata -1 \
  -q:v 6 -top 1 "${m2v[@]}" mpeg2_486i2997.m2v
fx_es mpeg2_1080p25.m2v "raw MPEG-2 video, 1920x1080 progressive 25 fps, 12 frames in 3 GOPs, Main@High; 68 slice rows" \
  -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=0.48 "${bx[@]}" -q:v 12 "${m2v[@]}" mpeg2_1080p25.m2v
fx_es mpeg1_cif25.m1v "raw MPEG-1 video (no extensions), 352x288 25 fps, 18 frames in 4 GOPs, one slice per picture" \
  -f lavfi -i testsrc2=size=352x288:rate=25:duration=0.72 "${bx[@]}" -q:v 6 -c:v mpeg1video -g 6 -bf 2 -f mpeg1video mpeg1_cif25.m1v

# --- Containers for the MP4 demultiplexer adapter (every stored sample taken out) -------
# MOV with MPEG-2, MPEG-4 Part 2 and HEVC video beside PCM of three sample formats, and 3GP
# with H.263; the other codecs of the adapter's tests are in the files above.
fx mpeg2_pcm_s16be.mov "QuickTime MPEG-2 video (m2v1) + 16-bit big-endian PCM (twos), 8 kHz mono" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" -c:v mpeg2video -g 4 "${vtag[@]}" -c:a pcm_s16be mpeg2_pcm_s16be.mov
fx mpeg4_pcm_f32le.mov "QuickTime MPEG-4 Part 2 video (mp4v, stream headers only in the esds) + 32-bit float little-endian PCM (fl32)" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" -c:v mpeg4 -g 4 "${vtag[@]}" -c:a pcm_f32le mpeg4_pcm_f32le.mov
fx hevc_pcm_s8.mov "QuickTime HEVC (hev1) + signed 8-bit PCM" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${x265[@]}" -x265-params pools=none:frame-threads=1:log-level=error:info=0 -c:a pcm_s8 hevc_pcm_s8.mov
fx h263_aac.3gp "3GP with H.263 video (s263, 128x96) + AAC" \
  -f lavfi -i testsrc2=size=128x96:rate=10:duration=0.8 "${a8k[@]}" "${bx[@]}" -c:v h263 -g 4 "${vtag[@]}" "${aac[@]}" -f 3gp h263_aac.3gp
cant "PCM in MP4: the mp4 muxer of ffmpeg 5.1 takes no PCM codec; PCM is covered by the MOV files."
# The adapter pushes every stored sample: where an edit list leaves one out of the packet
# readings (the last, empty subtitle sample), the stored samples are read as well.
for f in subtitles_tx3g.mp4 subtitles_tx3g.mov subtitles_text.mov; do
  ffprobe -v error -ignore_editlist 1 -show_packets -show_entries packet=stream_index,pts,dts,duration,size,pos,flags \
    -of csv=p=0 "$work/$f" | awk -F, -v OFS=, '$1 ~ /^[0-9]+$/ && NF >= 7 { print $1, $2, $3, $4, $5, $6, $7 }' \
    >"$work/$f.stored_packets.csv"
done
# --- File tools: PCM in MOV, two mdats, co64 -------------------------------------------
stereo=(-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3 -ac 2)
fx pcm_twos_stereo.mov "QuickTime twos sound (16-bit big-endian stereo PCM, 8 kHz, 0.3 s), constant stsz sample size 4 (bytes per frame)" \
  "${stereo[@]}" "${bx[@]}" -c:a pcm_s16be pcm_twos_stereo.mov
fx pcm_sowt_stereo.mov "QuickTime sowt sound (16-bit little-endian stereo PCM, 8 kHz, 0.3 s), constant stsz sample size 4" \
  "${stereo[@]}" "${bx[@]}" -c:a pcm_s16le pcm_sowt_stereo.mov
# Rewrites of h264_aac_moov_last.mp4 (ffmpeg has no switch for either layout): the
# sample tables of moov, trak, mdia, minf and stbl are rebuilt, every other box copied.
file_tools_rewrite() {
  python3 - "$work/h264_aac_moov_last.mp4" "$work/$1" "$1" <<'EOF'
import struct, sys
src, dst, kind = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(src, "rb").read()
def boxes(b, off, end):
    while off + 8 <= end:
        size, typ = struct.unpack(">I4s", b[off:off + 8])
        yield off, size, typ
        off += size
def rebuild(b, off, size, typ, leaf):
    if typ in (b"moov", b"trak", b"mdia", b"minf", b"stbl"):
        body = b"".join(rebuild(b, o, s, t, leaf) for o, s, t in boxes(b, off + 8, off + size))
        return struct.pack(">I4s", 8 + len(body), typ) + body
    return leaf(typ, b[off:off + size])
def offsets(box):
    n = struct.unpack(">I", box[12:16])[0]
    return list(struct.unpack(">%dI" % n, box[16:16 + 4 * n]))
top = list(boxes(data, 0, len(data)))
moov = next(t for t in top if t[2] == b"moov")
mdat = next(t for t in top if t[2] == b"mdat")
if kind == "co64.mp4":
    # The moov is last, so widening its tables moves no media.
    def leaf(typ, box):
        if typ != b"stco":
            return box
        o = offsets(box)
        return struct.pack(">I4s4sI", 16 + 8 * len(o), b"co64", box[8:12], len(o)) + struct.pack(">%dQ" % len(o), *o)
    head = data[:moov[0]]
else:
    # An mdat header at the chunk nearest the middle of the media splits it in two.
    found = []
    def collect(typ, box):
        if typ == b"stco":
            found.extend(offsets(box))
        return box
    rebuild(data, moov[0], moov[1], b"moov", collect)
    middle = mdat[0] + mdat[1] // 2
    split = min((c for c in found if c > mdat[0] + 8), key=lambda c: abs(c - middle))
    def leaf(typ, box):
        if typ != b"stco":
            return box
        o = [c + 8 if c >= split else c for c in offsets(box)]
        return box[:16] + struct.pack(">%dI" % len(o), *o) + box[16 + 4 * len(o):]
    first = struct.pack(">I4s", split - mdat[0], b"mdat")
    second = struct.pack(">I4s", mdat[0] + mdat[1] - split + 8, b"mdat")
    head = data[:mdat[0]] + first + data[mdat[0] + 8:split] + second + data[split:mdat[0] + mdat[1]] + data[mdat[0] + mdat[1]:moov[0]]
out = head + rebuild(data, moov[0], moov[1], b"moov", leaf) + data[moov[0] + moov[1]:]
open(dst, "wb").write(out)
EOF
}
file_tools_rewrite two_mdats.mp4
row two_mdats.mp4 "$(oracles two_mdats.mp4)" "h264_aac_moov_last.mp4 with its mdat split in two at the chunk nearest its middle ([ftyp][free][mdat][mdat][moov]), chunk offsets moved to match" \
  "(h264_aac_moov_last.mp4 rewritten by the script)"
file_tools_rewrite co64.mp4
row co64.mp4 "$(oracles co64.mp4)" "h264_aac_moov_last.mp4 with both tracks' stco rewritten as co64 (64-bit chunk offsets, same values)" \
  "(h264_aac_moov_last.mp4 rewritten by the script)"
# --- Raw MPEG-4 Part 2 video and H.263 in 3GP ------------------------------------------
# QCIF test pattern; the encoder puts VOS, VO and VOL headers before every I-VOP, so each
# raw stream holds one VOS/VOP pair per GOP (six here). The encoder writes no fixed VOP rate.
m4v=(-c:v mpeg4 -g 5 -q:v 8 -f m4v)
fx_es mpeg4_qcif25.m4v "raw MPEG-4 Part 2, 176x144 25 fps (time resolution 25), 30 VOPs in GOPs of 5: six VOS/VOL headers, I and P-VOPs" \
  -f lavfi -i testsrc2=size=176x144:rate=25:duration=1.2 "${bx[@]}" "${m4v[@]}" mpeg4_qcif25.m4v
fx_es mpeg4_qcif2997_bframes.m4v "raw MPEG-4 Part 2, 176x144 29.97 fps (time resolution 30000, steps of 1001), 30 VOPs in GOPs of 5 with two B-VOPs between references: six VOS/VOL headers" \
  -f lavfi -i testsrc2=size=176x144:rate=30000/1001:duration=1 "${bx[@]}" -bf 2 "${m4v[@]}" mpeg4_qcif2997_bframes.m4v
fx_es mpeg4_qcif2997_interlaced.m4v "raw MPEG-4 Part 2, 176x144 29.97 fps, interlaced VOL, every VOP top field first, 30 VOPs in GOPs of 5: six VOS/VOL headers" \
  -f lavfi -i testsrc2=size=176x144:rate=30000/1001:duration=1 -threads 1 -fflags +bitexact -flags +bitexact+ilme+ildct -map_metadata -1 \
  -top 1 "${m4v[@]}" mpeg4_qcif2997_interlaced.m4v
fx_es h263_qcif2997.3gp "H.263 baseline in 3GP (s263 sample entry), 176x144 29.97 fps, 18 pictures, an I picture every 6" \
  -f lavfi -i testsrc2=size=176x144:rate=30000/1001:duration=0.6 "${bx[@]}" -c:v h263 -g 6 -q:v 8 -f 3gp h263_qcif2997.3gp

# --- Structure probe: conformant files the rules must pass ---------------------------
fx aac_22050.mp4 "AAC at 22050 Hz (a standard rate that is not a multiple of 100), audio only" \
  -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.5 "${bx[@]}" "${aac[@]}" aac_22050.mp4
fx aac_96k.mp4 "AAC at 96 kHz, audio only: the version 0 sound entry's 16.16 rate field holds 0 (96000 does not fit), the media time scale is 96000" \
  -f lavfi -i sine=frequency=440:sample_rate=96000:duration=0.2 "${bx[@]}" -c:a aac -b:a 32k aac_96k.mp4
fx h264_intra.mp4 "intra-only H.264 (every frame a key frame): no stss" \
  "${v64[@]}" "${bx[@]}" -c:v libx264 -pix_fmt yuv420p -g 1 "${h264sei[@]}" "${vtag[@]}" h264_intra.mp4
fx h264_2997_no_editlist.mp4 "H.264 at 29.97 fps without an edit list: media time scale 30000, 24 samples of 1001, track header 801 against 800.8 in the movie's 1000" \
  -f lavfi -i testsrc2=size=64x48:rate=30000/1001:duration=0.8 "${bx[@]}" "${h264[@]}" -use_editlist 0 h264_2997_no_editlist.mp4
fx frag_keyframe.mp4 "fragmented without empty_moov: the first fragment's samples in the moov's tables and its mdat before the first moof, mvex, then moof/mdat pairs" \
  "${v64[@]}" "${a8k[@]}" "${bx[@]}" "${h264[@]}" "${aac[@]}" -movflags frag_keyframe frag_keyframe.mp4

# --- The raw MPEG-2 and MPEG-1 streams in MP4 and MOV, for the MPEG-2 video probe --------
# Stream copies: every sample holds the raw file's bytes of one picture (with the headers in
# front of it), so the probe's findings match those of the raw files.
fx_es mpeg2_576p25.mp4 "mpeg2_576p25.m2v copied into MP4 (mp4v, object type 0x61), 18 samples" \
  -i mpeg2_576p25.m2v "${bx[@]}" -c copy mpeg2_576p25.mp4
fx_es mpeg2_1080p25.mov "mpeg2_1080p25.m2v copied into QuickTime (xdve), 12 samples" \
  -i mpeg2_1080p25.m2v "${bx[@]}" -c copy mpeg2_1080p25.mov
fx_es mpeg2_486i2997.mp4 "mpeg2_486i2997.m2v copied into MP4: 720x486 interlaced, top field first, 29.97 fps, 18 samples" \
  -i mpeg2_486i2997.m2v "${bx[@]}" -c copy mpeg2_486i2997.mp4
fx_es mpeg2_486p2997.mov "mpeg2_486p2997.m2v copied into QuickTime: 720x486 progressive 29.97 fps, 18 samples" \
  -i mpeg2_486p2997.m2v "${bx[@]}" -c copy mpeg2_486p2997.mov
fx_es mpeg1_cif25.mov "mpeg1_cif25.m1v copied into QuickTime (m1v ), 18 samples" \
  -i mpeg1_cif25.m1v "${bx[@]}" -c copy mpeg1_cif25.mov
fx mpeg2_two_tracks.mp4 "MP4 with two MPEG-2 video tracks: 64x48 10 fps (8 frames, GOPs of 4) and 128x96 10 fps (12 frames, GOPs of 6)" \
  "${v64[@]}" "${v128[@]}" "${bx[@]}" -map 0:v -map 1:v -c:v mpeg2video -g:v:0 4 -g:v:1 6 -bf 2 mpeg2_two_tracks.mp4

# --- Frame graph: a longer H.264 track, a key frame every second --------------------
fx frame_graph.mp4 "H.264 64x48 25 fps, 100 frames in GOPs of 25 (4 sync samples in stss), moov after mdat: the frame graph's bars, window and stepping" \
  -f lavfi -i testsrc2=size=64x48:rate=25:duration=4 "${bx[@]}" -c:v libx264 -pix_fmt yuv420p -g 25 "${h264sei[@]}" "${vtag[@]}" frame_graph.mp4
# --- The MPEG-4 video probe: several MPEG-4 Part 2 and H.263 streams in one file ---------
fx mpeg4_h263_tracks.3gp "3GP with AAC (stream 0) and three video streams: MPEG-4 Part 2 64x48 10 fps (8 VOPs, GOPs of 4), H.263 128x96 (12 pictures), MPEG-4 Part 2 64x48 again" \
  "${v64[@]}" "${v128[@]}" "${a8k[@]}" "${bx[@]}" -map 2:a -map 0:v -map 1:v -map 0:v "${aac[@]}" \
  -c:v:0 mpeg4 -c:v:1 h263 -c:v:2 mpeg4 -g 4 -metadata:s:v "encoder=Test video" mpeg4_h263_tracks.3gp

# --- Copy the outputs and write the manifest ---------------------------------------
rm -f "$work"/*.mpd
find "$work" -maxdepth 1 -type f ! -name 'MANIFEST.md.*' ! -name cues.srt ! -name chapters.txt -exec cp {} "$out/" \;
rm -rf "$out/hds"
cp -r "$work/hds" "$out/hds"
{
  cat <<'EOF'
# Media fixtures

Made by `tools/make_fixtures.sh` (Debian 12 ffmpeg 5.1); do not edit by hand, run the script again.
Every file is deterministic: the script run twice gives the same bytes.

Each "made with" column gives the ffmpeg arguments after `ffmpeg -nostdin -hide_banner -loglevel error -y`,
run in a folder holding `cues.srt` and `chapters.txt` as written by the script.

Readings beside a media file NAME, from ffprobe (independent of this project):
- packets: `NAME.packets.csv` = `ffprobe -v error -show_packets -show_entries packet=stream_index,pts,dts,duration,size,pos,flags -of csv=p=0 NAME`
  (per line: stream_index,pts,dts,duration,size,pos,flags; flags `K` marks a key frame).
- stored packets: `NAME.stored_packets.csv` = the same with `-ignore_editlist 1` (every stored sample), beside
  `subtitles_tx3g.mp4`, `subtitles_tx3g.mov` and `subtitles_text.mov`, whose edit lists leave their last, empty sample out.
- streams: `NAME.streams.json` = `ffprobe -show_streams -of json`, reduced to index, codec_type, codec_name,
  codec_tag_string, width, height, channels, sample_rate, bits_per_sample, time_base, r_frame_rate (and the timecode tag).
- trace: `NAME.trace.txt` = the syntax elements of `ffmpeg -i NAME -map 0:v:0 -c copy -bsf:v trace_headers -f null -`
  without the log prefix (first the extradata's parameter sets, then each packet's NAL headers).
- counts: `NAME.counts.json` = `ffprobe -count_frames -count_packets -select_streams v:0 -show_entries stream=nb_read_frames,nb_read_packets,field_order -of json`,
  reduced to those three (the raw video elementary streams and the H.263 3GP file).

Encoder identification is kept out where this ffmpeg allows it:
- H.264 and HEVC streams hold no SEI NAL units (`filter_units` removes types 6, resp. 39 and 40;
  x265's `info=0` keeps its info SEI out of the hvcC, which the filter does not touch): the encoders'
  user-data SEI named the library, its version and options. This also drops the
  buffering-period and picture-timing SEI of `h264_crop_hrd_60x44.mp4` (its HRD parameters stay in
  the SPS VUI). No test reads SEI; the traces show parameter sets and slice headers only.
- The video sample entries' compressor name is "Test video" (the stream's encoder tag).
- ProRes frame headers carry the creator `tsty` (`prores_ks -vendor`).
- Left: the vendor `FFMP` of QuickTime video sample entries (MOV files); the mov muxer of ffmpeg 5.1
  has no option for it. MPEG-4 Part 2 and MPEG-2 streams carry no encoder user data under
  `-flags +bitexact`, so nothing is removed there.

| file | readings | made with | exercises |
|---|---|---|---|
EOF
  cat "$manifest"
  if [[ -s "$missing" ]]; then
    printf '\n## Not made\n\n'
    cat "$missing"
  fi
} >"$out/MANIFEST.md"
echo "fixtures written to $out"
