#pragma once
// Files of common muxers that the structure probe must pass: the rules and
// the parser give them no Warning and no Error, beside the findings listed
// with the reason the standard supports them (none so far). The first
// kHostTableFiles rows are the kinds the probe is run over as a module too.
#include <cstddef>
#include <string>
#include <vector>

namespace tessaly::test {

struct Conformant {
  const char* file;
  std::vector<std::string> allowed;  // "NNN message"
};

inline const Conformant kConformantFiles[] = {
    {"h264_aac_moov_last.mp4", {}},  // progressive, moov after mdat
    {"h264_aac_faststart.mp4", {}},  // moov before mdat
    {"frag_keyframe_empty_moov.mp4", {}},
    {"frag_default_base_moof.mp4", {}},
    {"frag_keyframe.mp4", {}},    // first fragment in the moov
    {"dash_video_init.mp4", {}},  // initialisation segment: no mdat
    {"dash_video_seg1.m4s", {}},  // media segment: no moov
    {"dash_video_seg2.m4s", {}},
    {"h264_aac.ismv", {}},
    {"cenc.mp4", {}},
    {"cenc_frag.mp4", {}},
    {"subtitles_tx3g.mp4", {}},  // mov_text under nmhd, an empty last sample of no duration
    {"subtitles_text.mov", {}},
    {"aac_22050.mp4", {}},
    {"aac_96k.mp4", {}},                // rate field 0 in a version 0 entry
    {"h264_intra.mp4", {}},             // no stss
    {"h264_2997_no_editlist.mp4", {}},  // 801 against 800.8
    {"timecode.mov", {}},
    {"timecode.mp4", {}},
    {"h264_aac.mov", {}},       // QuickTime sound version 1
    {"pcm_s24le_96k.mov", {}},  // QuickTime sound version 2
    // Every other media file of the fixtures.
    {"dash_single_file_rep0.mp4", {}},
    {"dash_single_file_rep1.mp4", {}},
    {"subtitles_tx3g.mov", {}},
    {"prores_standard.mov", {}},  // intra-only, no stss
    {"sample.mp4", {}},
    {"times_version1.mp4", {}},
    {"frag_global_sidx.mp4", {}},
    {"frag_prft.mp4", {}},
    {"h264_aac_rtphint.mp4", {}},  // hint samples sharing a time
    {"h264_baseline.mp4", {}},
    {"h264_main.mp4", {}},
    {"h264_high.mp4", {}},
    {"h264_high444.mp4", {}},
    {"h264_crop_hrd_60x44.mp4", {}},
    {"h264_sar_4x3.mp4", {}},
    {"h264_colr_nclc.mov", {}},
    {"h264_colr_nclx_full_range.mp4", {}},
    {"hevc_hev1.mp4", {}},
    {"hevc_hvc1.mp4", {}},
    {"hevc_no_vui_timing.mp4", {}},
    {"mpeg4_aac.mp4", {}},
    {"mpeg2video.mp4", {}},
    {"h264_aac.f4v", {}},
    {"h264_aac_tags.3gp", {}},
    {"itunes_tags.mp4", {}},
    {"quicktime_tags.mov", {}},
    {"chapters.mp4", {}},
    {"chapters.mov", {}},
    {"prores_hq_interlaced.mov", {}},
    {"mpeg2_pcm_s16be.mov", {}},
    {"mpeg4_pcm_f32le.mov", {}},
    {"hevc_pcm_s8.mov", {}},
    {"h263_aac.3gp", {}},
    {"pcm_twos_stereo.mov", {}},
    {"pcm_sowt_stereo.mov", {}},
    {"two_mdats.mp4", {}},
    {"co64.mp4", {}},
    {"h263_qcif2997.3gp", {}},
    {"mpeg1_cif25.mov", {}},
    {"mpeg2_1080p25.mov", {}},
    {"mpeg2_486i2997.mp4", {}},
    {"mpeg2_486p2997.mov", {}},
    {"mpeg2_576p25.mp4", {}},
    {"mpeg2_two_tracks.mp4", {}},
};
inline constexpr std::size_t kHostTableFiles = 21;

}  // namespace tessaly::test
