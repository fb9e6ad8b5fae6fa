#pragma once
#include <cstdint>

#include "atoms/bitstream.h"
#include "platform/debug_log.h"

namespace tessaly {

// Pieces the H.264 and HEVC parameter-set parsers share.

// The head of the video usability information, alike in H.264 and HEVC:
// aspect ratio, overscan, video signal type and chroma location. matrix is
// the record's matrix coefficients field (named apart in the two records).
template <typename Vui>
void ParseVuiHead(TBitStream4& bs, Vui& r, std::uint32_t& matrix) {
  r.aspect_ratio_info_present_flag = bs.Read1BitDW();
  if (r.aspect_ratio_info_present_flag) {
    r.aspect_ratio_idc = bs.Read8BitsDW();
    if (r.aspect_ratio_idc == 255) {
      r.sar_width = bs.Read16BitsDW();
      r.sar_height = bs.Read16BitsDW();
    }
  }
  r.overscan_info_present_flag = bs.Read1BitDW();
  if (r.overscan_info_present_flag) r.overscan_appropriate_flag = bs.Read1BitDW();
  r.video_signal_type_present_flag = bs.Read1BitDW();
  if (r.video_signal_type_present_flag) {
    r.video_format = bs.Read3BitsDW();
    r.video_full_range_flag = bs.Read1BitDW();
    r.colour_description_present_flag = bs.Read1BitDW();
    if (r.colour_description_present_flag) {
      r.colour_primaries = bs.Read8BitsDW();
      r.transfer_characteristics = bs.Read8BitsDW();
      matrix = bs.Read8BitsDW();
    }
  }
  r.chroma_loc_info_present_flag = bs.Read1BitDW();
  if (r.chroma_loc_info_present_flag) {
    r.chroma_sample_loc_type_top_field = bs.Read_ue();
    r.chroma_sample_loc_type_bottom_field = bs.Read_ue();
  }
}

// The end of a parse: false, with failureLine in the debug log, when the
// set was malformed.
inline bool WellFormed(const TBitStream4& bs, const char* failureLine) {
  if (!bs.Malformed()) return true;
  DebugLog(failureLine);
  return false;
}

}  // namespace tessaly
