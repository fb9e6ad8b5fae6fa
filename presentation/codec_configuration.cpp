/*
 * Turns decoder configuration boxes into field lines and, for H.264 parameter sets, into a subtree
 * of their syntax elements. Each box formatter writes its record through a TLineTarget, which
 * serves tree and export; the element lines go through TElementLines, which knows only the tree.
 * Elements are written in the order and under the conditions in which the bitstream holds them, so
 * a condition here has to match the parser's. The value-text functions at the top put a meaning
 * next to a raw number. The table at the end links each box code to its formatter.
 */
#include "presentation/codec_configuration.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "atoms/codec_configuration.h"
#include "atoms/es_descriptor.h"
#include "atoms/fourcc.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "presentation/box_lines.h"
#include "presentation/field_lines.h"

namespace tessaly {

using boxlines::Num;
using boxlines::Under;

// ---- value texts ----

std::string ProfileIdcToText(std::uint32_t p) {
  // These are profile_idc values of H.264, and a number without a case is shown as Reserved. The
  // caller prints the raw number next to this text, so nothing is lost by the default.
  switch (p) {
    case 44: return "CAVLC 4:4:4 Intra profile";
    case 66: return "Baseline profile";
    case 77: return "Main profile";
    case 88: return "Extended profile";
    case 100: return "High profile";
    case 110: return "High 10 profile";
    case 122: return "High 4:2:2 profile";
    case 144: return "High 4:4:4 profile";
    case 244: return "High 4:4:4 Predictive profile";
    default: return "Reserved";
  }
}

// The number is ten times the level: 31 gives Level 3.1. Only 11 needs the second argument, and
// for the other numbers the flag has no effect.
std::string LevelIdcToText(std::uint32_t level, std::uint32_t constraint_set3_flag) {
  switch (level) {
    case 10: return "Level 1.0";
    // Level 1b has no number of its own here: it shares 11 with level 1.1, and
    // constraint_set3_flag tells them apart.
    case 11: return constraint_set3_flag ? "Level 1.b" : "Level 1.1";
    case 12: return "Level 1.2";
    case 13: return "Level 1.3";
    case 20: return "Level 2.0";
    case 21: return "Level 2.1";
    case 22: return "Level 2.2";
    case 30: return "Level 3.0";
    case 31: return "Level 3.1";
    case 32: return "Level 3.2";
    case 40: return "Level 4.0";
    case 41: return "Level 4.1";
    case 42: return "Level 4.2";
    case 50: return "Level 5.0";
    case 51: return "Level 5.1";
    case 52: return "Level 5.2";
    default: return "Undefined";
  }
}

// Value 3 is also the one that adds separate_colour_plane_flag and four more scaling-list flags to
// the lines of a sequence parameter set.
std::string ChromaFormatIdcToText(std::uint32_t v) {
  switch (v) {
    case 0: return "Monochrome";
    case 1: return "4:2:0";
    case 2: return "4:2:2";
    case 3: return "4:4:4";
    default: return "Undefined";
  }
}

// The order is that of the list flags in the parameter sets: six 4x4 lists first, then the 8x8
// lists in Intra and Inter pairs for Y, Cb and Cr. Index 6 is Sl_8x8_Intra_Y, the first with 64
// coefficients.
std::string ScalingListName(int index) {
  static const char* const kNames[] = {"Sl_4x4_Intra_Y",  "Sl_4x4_Intra_Cb", "Sl_4x4_Intra_Cr", "Sl_4x4_Inter_Y",
                                       "Sl_4x4_Inter_Cb", "Sl_4x4_Inter_Cr", "Sl_8x8_Intra_Y",  "Sl_8x8_Inter_Y",
                                       "Sl_8x8_Intra_Cb", "Sl_8x8_Inter_Cb", "Sl_8x8_Intra_Cr", "Sl_8x8_Inter_Cr"};
  return index >= 0 && index < 12 ? kNames[index] : "Undefined";
}

std::string AspectRatioIdcToText(std::uint32_t v) {
  static const char* const kNames[] = {"Unspecified", "1:1",   "12:11", "10:11", "16:11",  "40:33",
                                       "24:11",       "20:11", "32:11", "80:33", "18:11",  "15:11",
                                       "64:33",       "160:99", "4:3",  "3:2",   "2:1"};
  // The table has 17 entries, so 16 (2:1) is the last index it can take; 17 to 254 are Reserved,
  // and 255 means that the ratio follows as sar_width and sar_height.
  if (v <= 16) return kNames[v];
  if (v <= 254) return "Reserved";
  if (v == 255) return "Extended_SAR";
  return "Undefined";
}

std::string VideoFormatToText(std::uint32_t v) {
  static const char* const kNames[] = {"Component", "PAL", "NTSC", "SECAM", "MAC", "Unspecified", "Reserved", "Reserved"};
  // Three bits can hold 0 to 7, which matches the table's eight entries; anything larger would
  // read past it and gives Undefined.
  return v <= 7 ? kNames[v] : "Undefined";
}

// Numbers without a name split in two: up to 255 they fit the element's 8 bits and are Reserved,
// such as 0 and 3; from 256 on they cannot come from 8 bits and are Undefined. The two functions
// below follow the same rule.
std::string ColourPrimariesToText(std::uint32_t v) {
  switch (v) {
    case 1: return "ITU-R BT.709-5";
    case 2: return "Unspecified";
    case 4: return "ITU-R BT.470-6 M";
    case 5: return "ITU-R BT.470-6 B,G";
    case 6: return "SMPTE 170M";
    case 7: return "SMPTE 240M";
    case 8: return "Generic film";
    default: return v <= 255 ? "Reserved" : "Undefined";
  }
}

std::string TransferCharacteristicsToText(std::uint32_t v) {
  switch (v) {
    case 1: return "ITU-R BT.709-5";
    case 2: return "Unspecified";
    case 4: return "ITU-R BT.470-6 M";
    case 5: return "ITU-R BT.470-6 B,G";
    case 6: return "SMPTE 170M";
    case 7: return "SMPTE 240M";
    case 8: return "Linear";
    case 9: return "Logarithmic (100:1)";
    case 10: return "Logarithmic (316,22777:1)";
    case 11: return "IEC 61966-2-4";
    case 12: return "ITU-R BT.1361";
    default: return v <= 255 ? "Reserved" : "Undefined";
  }
}

std::string MatrixCoefficientsToText(std::uint32_t v) {
  switch (v) {
    // Unlike in the two functions above, 0 has a meaning here: the samples are green, blue and red
    // and not luma and chroma.
    case 0: return "GBR";
    case 1: return "ITU-R BT.709-5 + SMPTE RP177";
    case 2: return "Unspecified";
    case 4: return "USFCCT 47 CFR 73.682";
    case 5: return "ITU-R BT.470-6 B,G";
    case 6: return "SMPTE 170M";
    case 7: return "SMPTE 240M";
    case 8: return "YCgCo";
    default: return v <= 255 ? "Reserved" : "Undefined";
  }
}

std::string WeightedBipredIdcToText(std::uint32_t v) {
  switch (v) {
    case 0: return "Default";
    case 1: return "Explicit";
    case 2: return "Implicit";
    // 3 is the value left in the 2 bits; it gets a blank between the brackets, so the line keeps
    // its form.
    default: return " ";
  }
}

// time_scale counts ticks per second and a frame lasts two ticks, one for each field: 50 with 1
// unit gives 25 fps, and 60000 with 1001 units gives 29.970 fps.
std::string FrameRateText(std::uint32_t time_scale, std::uint32_t num_units_in_tick, std::uint32_t fixed_frame_rate_flag) {
  if (!fixed_frame_rate_flag) return "variable fps";
  // A zero tick gives 0 fps rather than a fault.
  const double fps = num_units_in_tick == 0 ? 0.0 : time_scale / (2.0 * num_units_in_tick);
  const double fraction = fps - std::floor(fps);
  // Three decimals appear only when the fraction has at least a thousandth in it. 25.0004 is cut
  // to 0 thousandths and shows as 25 fps; 23.976 keeps its decimals.
  if (std::trunc(fraction * 1000.0) != 0.0) return fmt::format("{:.3f} fps", fps);
  return fmt::format("{:.0f} fps", fps);
}

// ---- syntax-element lines ----

namespace {

// Builds the element lines of one structure with its name width.
class TElementLines {
 public:
  // width is the column to which names are padded, so the colons of one structure line up.
  TElementLines(TTreeNodes* nodes, std::size_t width) : nodes_(nodes), width_(width) {}

  // Answers null without a tree or a parent. A null result passed on as parent makes the lines
  // below it vanish too, so callers need no test of their own before adding children.
  TTreeNode* Node(TTreeNode* parent, const std::string& text) const {
    return nodes_ != nullptr && parent != nullptr ? nodes_->AddChild(parent, text, nullptr) : nullptr;
  }
  template <typename T>
  TTreeNode* Flag(TTreeNode* parent, std::string_view name, T v) const {
    return Node(parent, Head(name, v) + " [" + BoolToText(v != 0) + "] (1 bit)");
  }
  // closing: "8 bits", "3 bits", "2 bits", "32 bits" or "v bits".
  template <typename T>
  TTreeNode* Decoded(TTreeNode* parent, std::string_view name, T v, std::string_view meaning,
                     std::string_view closing) const {
    return Node(parent, Head(name, v) + " [" + std::string(meaning) + "] (" + std::string(closing) + ")");
  }
  template <typename T>
  TTreeNode* Fixed(TTreeNode* parent, std::string_view name, T v, int bits) const {
    return Node(parent, Head(name, v) + fmt::format(" ({} bits)", bits));
  }
  template <typename T>
  TTreeNode* Golomb(TTreeNode* parent, std::string_view name, T v) const {
    // The element has a variable-length code, so no fixed bit count can be named.
    return Node(parent, Head(name, v) + " (v bits)");
  }

 private:
  template <typename T>
  std::string Head(std::string_view name, T v) const {
    // Shared start of the element lines: the name padded to the column, a colon and the decimal
    // value.
    return PadRight(name, width_) + " : " + fmt::to_string(v);
  }
  TTreeNodes* nodes_;
  std::size_t width_;
};

std::string Indexed(std::string_view name, std::int64_t i) { return fmt::format("{}[{}]", name, i); }

// The scaling-list flags of a sequence or picture set, each with the lists it announces.
void ScalingListFlagLines(const TElementLines& e, TTreeNodes* Nodes, TTreeNode* node, std::string_view name,
                          const std::uint32_t* flags, int lists) {
  // lists is worked out by the caller from the chroma format, and for a picture set also from the
  // transform flag. It is 6, 8 or 12, which keeps ScalingListName inside its table.
  for (int i = 0; i < lists; ++i) {
    TTreeNode* flag = e.Flag(node, fmt::format("{}[{}:{}]", name, i, ScalingListName(i)), flags[i]);
    // A set flag means that the list's own entries follow in the stream, so they hang below the
    // flag: 16 for the 4x4 lists 0 to 5 and 64 for the 8x8 lists.
    if (flags[i]) Update_TreeView_scaling_list(Nodes, flag, i < 6 ? 16 : 64);
  }
}

template <typename F>
bool GuardedTree(std::string_view line, F&& body) {
  // The body has no result, so leaving it early, as for a missing tree, counts as success. false
  // is the answer for a body that throws; the calls here that nest one structure in another ignore
  // the answer.
  return GuardedLine(line, false, [&] {
    body();
    return true;
  });
}

}  // namespace

bool Update_TreeView_scaling_list(TTreeNodes* Nodes, TTreeNode* Parent, int sizeOfScalingList) {
  return GuardedTree("vld: Error in Update_TreeView_scaling_list call...", [&] {
    if (Nodes == nullptr || Parent == nullptr) return;
    // Held to 0 to 64, the size of the largest list. Each node carries the element's name only,
    // not its value.
    const int n = sizeOfScalingList < 0 ? 0 : (sizeOfScalingList > 64 ? 64 : sizeOfScalingList);
    for (int j = 0; j < n; ++j) Nodes->AddChild(Parent, "delta_scale", nullptr);
  });
}

bool Update_TreeView_hrd_parameters(TTreeNodes* Nodes, TTreeNode* Parent, const h264::Thrd_parameters& r) {
  return GuardedTree("rqv: Error in Update_TreeView_hrd_parameters call...", [&] {
    const TElementLines e(Nodes, 38);
    TTreeNode* node = e.Node(Parent, "hrd_parameters( )");
    if (node == nullptr) return;
    // One less than the number of schedules is stored: 0 stands for one schedule.
    e.Golomb(node, "cpb_cnt_minus1", r.cpb_cnt_minus1);
    e.Fixed(node, "bit_rate_scale", r.bit_rate_scale, 4);
    e.Fixed(node, "cpb_size_scale", r.cpb_size_scale, 4);
    // The schedules the record holds; a larger count ended the parse before them.
    const std::uint32_t schedules = r.cpb_cnt_minus1 <= 31 ? r.cpb_cnt_minus1 + 1 : 0;
    for (std::uint32_t i = 0; i < schedules; ++i) {
      TTreeNode* cpb = e.Node(node, Indexed("cpb", i));
      // Stored as a value less one and a scale: (value + 1) * 2^(6 + scale). 15624 with scale 0
      // gives 15625 * 64 = 1000000 bits/sec. The widening comes first, because value + 1 and the
      // shift by up to 21 places can exceed 32 bits.
      const std::uint64_t bitRate = (static_cast<std::uint64_t>(r.bit_rate_value_minus1[i]) + 1)
                                    << (6 + (r.bit_rate_scale & 15));
      // The buffer size uses the same form with 4 in place of 6: value 62499 with scale 0 gives
      // 62500 * 16 = 1000000 bits.
      const std::uint64_t cpbSize = (static_cast<std::uint64_t>(r.cpb_size_value_minus1[i]) + 1)
                                    << (4 + (r.cpb_size_scale & 15));
      e.Decoded(cpb, Indexed("bit_rate_value_minus1", i), r.bit_rate_value_minus1[i],
                fmt::format("{} bits/sec", bitRate), "v bits");
      e.Decoded(cpb, Indexed("cpb_size_value_minus1", i), r.cpb_size_value_minus1[i], fmt::format("{} bits", cpbSize),
                "v bits");
      e.Flag(cpb, Indexed("cbr_flag", i), r.cbr_flag[i]);
    }
    // These lengths tell how many bits other messages use for their delay and offset fields, less
    // one for the first three.
    e.Fixed(node, "initial_cpb_removal_delay_length_minus1", r.initial_cpb_removal_delay_length_minus1, 5);
    e.Fixed(node, "cpb_removal_delay_length_minus1", r.cpb_removal_delay_length_minus1, 5);
    e.Fixed(node, "dpb_output_delay_length_minus1", r.dpb_output_delay_length_minus1, 5);
    e.Fixed(node, "time_offset_length", r.time_offset_length, 5);
  });
}

bool Update_TreeView_vui_parameters(TTreeNodes* Nodes, TTreeNode* Parent, const h264::Tvui_parameters& r) {
  return GuardedTree("rqv: Error in Update_TreeView_vui_parameters call...", [&] {
    const TElementLines e(Nodes, 48);
    TTreeNode* vui = e.Node(Parent, "vui_parameters ( )");
    if (vui == nullptr) return;
    // f holds the node of the flag in hand and is set anew for each group, so the elements that a
    // flag announces hang below it.
    TTreeNode* f = e.Flag(vui, "aspect_ratio_info_present_flag", r.aspect_ratio_info_present_flag);
    if (r.aspect_ratio_info_present_flag) {
      e.Decoded(f, "aspect_ratio_idc", r.aspect_ratio_idc, AspectRatioIdcToText(r.aspect_ratio_idc), "8 bits");
      // 255 is Extended_SAR: no table entry, so the ratio is stored as two 16-bit numbers.
      if (r.aspect_ratio_idc == 255) {
        e.Fixed(f, "sar_width", r.sar_width, 16);
        e.Fixed(f, "sar_height", r.sar_height, 16);
      }
    }
    f = e.Flag(vui, "overscan_info_present_flag", r.overscan_info_present_flag);
    if (r.overscan_info_present_flag) e.Flag(f, "overscan_appropriate_flag", r.overscan_appropriate_flag);
    f = e.Flag(vui, "video_signal_type_present_flag", r.video_signal_type_present_flag);
    if (r.video_signal_type_present_flag) {
      e.Decoded(f, "video_format", r.video_format, VideoFormatToText(r.video_format), "3 bits");
      e.Flag(f, "video_full_range_flag", r.video_full_range_flag);
      // A flag inside the group of another flag, so it gets its own variable and its three codes
      // go one level deeper.
      TTreeNode* c = e.Flag(f, "colour_description_present_flag", r.colour_description_present_flag);
      if (r.colour_description_present_flag) {
        e.Decoded(c, "colour_primaries", r.colour_primaries, ColourPrimariesToText(r.colour_primaries), "8 bits");
        e.Decoded(c, "transfer_characteristics", r.transfer_characteristics,
                  TransferCharacteristicsToText(r.transfer_characteristics), "8 bits");
        e.Decoded(c, "matrix_coefficients", r.matrix_coefficients, MatrixCoefficientsToText(r.matrix_coefficients),
                  "8 bits");
      }
    }
    f = e.Flag(vui, "chroma_loc_info_present_flag", r.chroma_loc_info_present_flag);
    if (r.chroma_loc_info_present_flag) {
      e.Golomb(f, "chroma_sample_loc_type_top_field", r.chroma_sample_loc_type_top_field);
      e.Golomb(f, "chroma_sample_loc_type_bottom_field", r.chroma_sample_loc_type_bottom_field);
    }
    f = e.Flag(vui, "timing_info_present_flag", r.timing_info_present_flag);
    if (r.timing_info_present_flag) {
      e.Fixed(f, "num_units_in_tick", r.num_units_in_tick, 32);
      // The rate stands on this line although it needs the tick before it and the flag after it;
      // the record is already filled at this point, so all three can be read.
      e.Decoded(f, "time_scale", r.time_scale,
                FrameRateText(r.time_scale, r.num_units_in_tick, r.fixed_frame_rate_flag), "32 bits");
      e.Flag(f, "fixed_frame_rate_flag", r.fixed_frame_rate_flag);
    }
    e.Flag(vui, "nal_hrd_parameters_present_flag", r.nal_hrd_parameters_present_flag);
    // The structure goes next to its flag and not below it, under its own heading hrd_parameters(
    // ).
    if (r.nal_hrd_parameters_present_flag) Update_TreeView_hrd_parameters(Nodes, vui, r.hrd_parameters_nal);
    e.Flag(vui, "vcl_hrd_parameters_present_flag", r.vcl_hrd_parameters_present_flag);
    if (r.vcl_hrd_parameters_present_flag) Update_TreeView_hrd_parameters(Nodes, vui, r.hrd_parameters_vcl);
    // The stream holds this flag once when either structure is there, and not at all without one.
    if (r.nal_hrd_parameters_present_flag || r.vcl_hrd_parameters_present_flag)
      e.Flag(vui, "low_delay_hrd_flag", r.low_delay_hrd_flag);
    e.Flag(vui, "pic_struct_present_flag", r.pic_struct_present_flag);
    f = e.Flag(vui, "bitstream_restriction_flag", r.bitstream_restriction_flag);
    if (r.bitstream_restriction_flag) {
      e.Flag(f, "motion_vectors_over_pic_boundaries_flag", r.motion_vectors_over_pic_boundaries_flag);
      e.Golomb(f, "max_bytes_per_pic_denom", r.max_bytes_per_pic_denom);
      e.Golomb(f, "max_bits_per_mb_denom", r.max_bits_per_mb_denom);
      e.Golomb(f, "log2_max_mv_length_horizontal", r.log2_max_mv_length_horizontal);
      e.Golomb(f, "log2_max_mv_length_vertical", r.log2_max_mv_length_vertical);
      e.Golomb(f, "max_num_reorder_frames", r.max_num_reorder_frames);
      e.Golomb(f, "max_dec_frame_buffering", r.max_dec_frame_buffering);
    }
  });
}

bool Update_TreeView_seq_parameter_set_data(TTreeNodes* Nodes, TTreeNode* Parent,
                                            const h264::Tseq_parameter_set_data& r) {
  return GuardedTree("rqv: Error in Update_TreeView_seq_parameter_set_rbsp call...", [&] {
    const TElementLines e(Nodes, 48);
    TTreeNode* node = e.Node(Parent, "seq_parameter_set_data( )");
    if (node == nullptr) return;
    e.Decoded(node, "profile_idc", r.profile_idc, ProfileIdcToText(r.profile_idc), "8 bits");
    e.Flag(node, "constraint_set0_flag", r.constraint_set0_flag);
    e.Flag(node, "constraint_set1_flag", r.constraint_set1_flag);
    e.Flag(node, "constraint_set2_flag", r.constraint_set2_flag);
    e.Flag(node, "constraint_set3_flag", r.constraint_set3_flag);
    e.Flag(node, "constraint_set4_flag", r.constraint_set4_flag);
    e.Flag(node, "constraint_set5_flag", r.constraint_set5_flag);
    e.Fixed(node, "reserved_zero_2bits", r.reserved_zero_2bits, 2);
    e.Decoded(node, "level_idc", r.level_idc, LevelIdcToText(r.level_idc, r.constraint_set3_flag), "8 bits");
    e.Golomb(node, "seq_parameter_set_id", r.seq_parameter_set_id);
    // Only the high family of profiles stores these fields. A Main profile set (77) goes straight
    // on to log2_max_frame_num_minus4; showing them for it would show values that the stream does
    // not hold.
    if (h264::ProfileHasChromaInfo(r.profile_idc)) {
      e.Decoded(node, "chroma_format_idc", r.chroma_format_idc, ChromaFormatIdcToText(r.chroma_format_idc), "v bits");
      if (r.chroma_format_idc == 3) e.Flag(node, "separate_colour_plane_flag", r.separate_colour_plane_flag);
      e.Golomb(node, "bit_depth_luma_minus8", r.bit_depth_luma_minus8);
      e.Golomb(node, "bit_depth_chroma_minus8", r.bit_depth_chroma_minus8);
      e.Flag(node, "qpprime_y_zero_transform_bypass_flag", r.qpprime_y_zero_transform_bypass_flag);
      e.Flag(node, "seq_scaling_matrix_present_flag", r.seq_scaling_matrix_present_flag);
      if (r.seq_scaling_matrix_present_flag) {
        // 4:4:4 has 8x8 lists for Cb and Cr too, so 12 flags are stored and not 8.
        ScalingListFlagLines(e, Nodes, node, "seq_scaling_list_present_flag", r.seq_scaling_list_present_flag,
                             r.chroma_format_idc != 3 ? 8 : 12);
      }
    }
    if (r.profile_idc == 83) e.Node(node, "seq_parameter_set_svc_extension( )");
    e.Golomb(node, "log2_max_frame_num_minus4", r.log2_max_frame_num_minus4);
    e.Golomb(node, "pic_order_cnt_type", r.pic_order_cnt_type);
    // Type 0 stores the width of the order count, type 1 a cycle of offsets; type 2 derives the
    // order from the frame number and stores nothing here.
    if (r.pic_order_cnt_type == 0) {
      e.Golomb(node, "log2_max_pic_order_cnt_lsb_minus4", r.log2_max_pic_order_cnt_lsb_minus4);
    } else if (r.pic_order_cnt_type == 1) {
      e.Flag(node, "delta_pic_order_always_zero_flag", r.delta_pic_order_always_zero_flag);
      e.Golomb(node, "offset_for_non_ref_pic", r.offset_for_non_ref_pic);
      e.Golomb(node, "offset_for_top_to_bottom_field", r.offset_for_top_to_bottom_field);
      e.Golomb(node, "num_ref_frames_in_pic_order_cnt_cycle", r.num_ref_frames_in_pic_order_cnt_cycle);
      // The entries read: a cycle longer than the record ended the parse.
      const std::uint32_t cycle = r.num_ref_frames_in_pic_order_cnt_cycle <= 255 ? r.num_ref_frames_in_pic_order_cnt_cycle : 0;
      for (std::uint32_t i = 0; i < cycle; ++i)
        e.Golomb(node, Indexed("offset_for_ref_frame", i), r.offset_for_ref_frame[i]);
    }
    e.Golomb(node, "max_num_ref_frames", r.max_num_ref_frames);
    e.Flag(node, "gaps_in_frame_num_value_allowed_flag", r.gaps_in_frame_num_value_allowed_flag);
    // Sizes are stored in blocks of 16 pixels, less one: 119 gives 120 * 16 = 1920. The sum is
    // done in 64 bits, so that the largest stored number does not wrap to 0 when 1 is added.
    const std::uint64_t width = (static_cast<std::uint64_t>(r.pic_width_in_mbs_minus1) + 1) * 16;
    // With frame_mbs_only_flag 0 a map unit covers two rows of blocks, hence the factor 2: 67 with
    // flag 1 and 33 with flag 0 both give 1088. The cropping offsets below are not taken off, so a
    // 1080-line picture shows as 1088 pixels.
    const std::uint64_t height =
        (2 - (r.frame_mbs_only_flag ? 1 : 0)) * (static_cast<std::uint64_t>(r.pic_height_in_map_units_minus1) + 1) * 16;
    e.Decoded(node, "pic_width_in_mbs_minus1", r.pic_width_in_mbs_minus1, fmt::format("{} pixels", width), "v bits");
    e.Decoded(node, "pic_height_in_map_units_minus1", r.pic_height_in_map_units_minus1,
              fmt::format("{} pixels", height), "v bits");
    e.Flag(node, "frame_mbs_only_flag", r.frame_mbs_only_flag);
    if (!r.frame_mbs_only_flag) e.Flag(node, "mb_adaptive_frame_field_flag", r.mb_adaptive_frame_field_flag);
    e.Flag(node, "direct_8x8_inference_flag", r.direct_8x8_inference_flag);
    e.Flag(node, "frame_cropping_flag", r.frame_cropping_flag);
    if (r.frame_cropping_flag) {
      e.Golomb(node, "frame_crop_left_offset", r.frame_crop_left_offset);
      e.Golomb(node, "frame_crop_right_offset", r.frame_crop_right_offset);
      e.Golomb(node, "frame_crop_top_offset", r.frame_crop_top_offset);
      e.Golomb(node, "frame_crop_bottom_offset", r.frame_crop_bottom_offset);
    }
    e.Flag(node, "vui_parameters_present_flag", r.vui_parameters_present_flag);
    if (r.vui_parameters_present_flag) Update_TreeView_vui_parameters(Nodes, node, r.vui_parameters);
  });
}

bool Update_TreeView_seq_parameter_set_rbsp(TTreeNodes* Nodes, TTreeNode* Parent,
                                            const h264::Tseq_parameter_set_rbsp& r) {
  return GuardedTree("vld: Error in Update_TreeView_seq_parameter_set_rbsp call...", [&] {
    if (Nodes == nullptr || Parent == nullptr) return;
    TTreeNode* node = Nodes->AddChild(Parent, "seq_parameter_set_rbsp( )", nullptr);
    Update_TreeView_seq_parameter_set_data(Nodes, node, r.seq_parameter_set_data);
  });
}

// chroma_format_idc comes from the sequence parameter set, as a picture set does not store it; it
// is needed just for the number of scaling lists.
bool Update_TreeView_pic_parameter_set_rbsp(TTreeNodes* Nodes, TTreeNode* Parent,
                                            const h264::Tpic_parameter_set_rbsp& r, std::uint32_t chroma_format_idc) {
  return GuardedTree("rqv: Error in Update_TreeView_pic_parameter_set_rbsp call...", [&] {
    const TElementLines e(Nodes, 46);
    TTreeNode* node = e.Node(Parent, "pic_parameter_set_rbsp( )");
    if (node == nullptr) return;
    e.Golomb(node, "pic_parameter_set_id", r.pic_parameter_set_id);
    e.Golomb(node, "seq_parameter_set_id", r.seq_parameter_set_id);
    e.Flag(node, "entropy_coding_mode_flag", r.entropy_coding_mode_flag);
    e.Flag(node, "bottom_field_pic_order_in_frame_present_flag", r.bottom_field_pic_order_in_frame_present_flag);
    e.Golomb(node, "num_slice_groups_minus1", r.num_slice_groups_minus1);
    // More than eight groups ended the parse before the map.
    if (r.num_slice_groups_minus1 > 0 && r.num_slice_groups_minus1 <= 7) {
      e.Golomb(node, "slice_group_map_type", r.slice_group_map_type);
      // Each map type has its own fields. Type 1 has none and, like an unknown type, falls to
      // default.
      switch (r.slice_group_map_type) {
        case 0:
          // One run length per group, so the end is inclusive: num_slice_groups_minus1 of 2 gives
          // three lines.
          for (std::uint32_t i = 0; i <= r.num_slice_groups_minus1; ++i)
            e.Golomb(node, Indexed("run_length_minus1", i), r.run_length_minus1[i]);
          break;
        case 2:
          // One rectangle less than there are groups, as the last group takes the blocks outside
          // all rectangles; here the end is exclusive.
          for (std::uint32_t i = 0; i < r.num_slice_groups_minus1; ++i) {
            e.Golomb(node, Indexed("top_left", i), r.top_left[i]);
            e.Golomb(node, Indexed("bottom_right", i), r.bottom_right[i]);
          }
          break;
        // These three types share a group that grows over time, described by a direction and a
        // rate.
        case 3: case 4: case 5:
          e.Flag(node, "slice_group_change_direction_flag", r.slice_group_change_direction_flag);
          e.Golomb(node, "slice_group_change_rate_minus1", r.slice_group_change_rate_minus1);
          break;
        case 6:
          e.Golomb(node, "pic_size_in_map_units_minus1", r.pic_size_in_map_units_minus1);
          // Runs over the stored vector and not over pic_size_in_map_units_minus1, so a count
          // larger than what the record holds cannot read past the end.
          for (std::size_t i = 0; i < r.slice_group_id.size(); ++i)
            e.Golomb(node, Indexed("slice_group_id", static_cast<std::int64_t>(i)), r.slice_group_id[i]);
          break;
        default:
          break;
      }
    }
    e.Golomb(node, "num_ref_idx_l0_default_active_minus1", r.num_ref_idx_l0_default_active_minus1);
    e.Golomb(node, "num_ref_idx_l1_default_active_minus1", r.num_ref_idx_l1_default_active_minus1);
    e.Flag(node, "weighted_pred_flag", r.weighted_pred_flag);
    e.Decoded(node, "weighted_bipred_idc", r.weighted_bipred_idc, WeightedBipredIdcToText(r.weighted_bipred_idc),
              "2 bits");
    e.Golomb(node, "pic_init_qp_minus26", r.pic_init_qp_minus26);
    e.Golomb(node, "pic_init_qs_minus26", r.pic_init_qs_minus26);
    e.Golomb(node, "chroma_qp_index_offset", r.chroma_qp_index_offset);
    e.Flag(node, "deblocking_filter_control_present_flag", r.deblocking_filter_control_present_flag);
    e.Flag(node, "constrained_intra_pred_flag", r.constrained_intra_pred_flag);
    e.Flag(node, "redundant_pic_cnt_present_flag", r.redundant_pic_cnt_present_flag);
    // The fields from here on are an optional tail. A set that ended before them has
    // _more_rbsp_data off.
    if (r._more_rbsp_data) {
      e.Flag(node, "transform_8x8_mode_flag", r.transform_8x8_mode_flag);
      e.Flag(node, "pic_scaling_matrix_present_flag", r.pic_scaling_matrix_present_flag);
      if (r.pic_scaling_matrix_present_flag) {
        // Six 4x4 lists in every case, plus the 8x8 lists when transform_8x8_mode_flag is on: 6
        // without it, 6 + 2 = 8 with it, and 6 + 6 = 12 for 4:4:4.
        const int lists = 6 + (chroma_format_idc != 3 ? 2 : 6) * (r.transform_8x8_mode_flag ? 1 : 0);
        ScalingListFlagLines(e, Nodes, node, "pic_scaling_list_present_flag", r.pic_scaling_list_present_flag, lists);
      }
      e.Golomb(node, "second_chroma_qp_index_offset", r.second_chroma_qp_index_offset);
    }
    e.Node(node, "rbsp_trailing_bits( )");
  });
}

bool Update_TreeView_seq_parameter_set_extension_rbsp(TTreeNodes* Nodes, TTreeNode* Parent,
                                                      const h264::Tseq_parameter_set_extension_rbsp& r) {
  return GuardedTree("rqv: Error in Update_TreeView_seq_parameter_set_extension_rbsp call...", [&] {
    const TElementLines e(Nodes, 38);
    TTreeNode* node = e.Node(Parent, "seq_parameter_set_extension_rbsp( )");
    if (node == nullptr) return;
    e.Golomb(node, "seq_parameter_set_id", r.seq_parameter_set_id);
    e.Golomb(node, "aux_format_idc", r.aux_format_idc);
    // 0 means no auxiliary picture, such as an alpha plane, and so no fields that describe one.
    if (r.aux_format_idc != 0) {
      e.Golomb(node, "bit_depth_aux_minus8", r.bit_depth_aux_minus8);
      e.Flag(node, "alpha_incr_flag", r.alpha_incr_flag);
      e.Golomb(node, "alpha_opaque_value", r.alpha_opaque_value);
      e.Golomb(node, "alpha_transparent_value", r.alpha_transparent_value);
    }
    e.Flag(node, "additional_extension_flag", r.additional_extension_flag);
  });
}

// ---- box formatters ----

namespace {

constexpr std::size_t kAvcWidth = 39;

// "(" + PadLeft(i, 8) + ") " + "<what> Length: " + PadLeft(length, 11) + ", " + "<what> NAL Unit: "
std::string ParameterSetRow(std::int64_t i, std::string_view what, std::uint32_t length) {
  // Ends with the label of the NAL unit and no bytes: in the tree the bytes follow below the row.
  return RowIndexText(i, 8) + std::string(what) + " Length: " + Num(length, 11) + ", " +
         std::string(what) + " NAL Unit: ";
}

// The dump of the stored bytes and the syntax-element subtree, tree only.
template <typename Subtree>
void ParameterSetDetails(const TLineTarget& t, TTreeNode* row, const std::vector<std::uint8_t>& nal, Subtree&& subtree) {
  // An export keeps the row with the length but gets neither the bytes nor the elements.
  if (!t.InTree() || row == nullptr) return;
  // The dump goes in first, so it stands above the decoded elements. subtree is called even when
  // the unit has no parsed form; the callers test that in their lambdas.
  MemToStrLinesShort(nal.data(), static_cast<std::int64_t>(nal.size()), t.Nodes, row);
  subtree(row);
}

// The first four fields of avcC and mvcC.
template <typename Record>
void AvcHeadLines(const TLineTarget& t, const Record& r) {
  // Works for both records because their members have the same names.
  FieldLine(t, "Configuration Version", r.configurationVersion, kAvcWidth);
  FieldLine(t, "AVC Profile Indication", r.AVCProfileIndication, kAvcWidth);
  FieldLine(t, "Profile Compatibility", r.profile_compatibility, kAvcWidth);
  FieldLine(t, "AVC Level Indication", r.AVCLevelIndication, kAvcWidth);
}

// From the length size on: the sequence and picture parameter-set blocks
// shared by avcC and mvcC.
template <typename Box, typename Record>
void ParameterSetBlocks(const TLineTarget& t, const Box& box, const Record& r) {
  // Reserved bits get a line with their name alone, which keeps the lines in the order of the
  // record.
  t.Line("reserved");
  FieldLine(t, "Length Size Minus One", r.lengthSizeMinusOne, kAvcWidth);
  t.Line("reserved");
  FieldLine(t, "Num Of Sequence Parameter Sets", r.numOfSequenceParameterSets, kAvcWidth);
  const TLineTarget sets = Under(t, t.Line("Sequence Parameter Sets"));
  for (int i = 0; i < box.SequenceParametersCount(); ++i) {
    const TSequenceParameter* e = box.GetSequenceParameter(i);
    TTreeNode* row = sets.Line(ParameterSetRow(i, "Sequence Parameter Set", e->sequenceParameterSetLength));
    ParameterSetDetails(sets, row, e->sequenceParameterSetNALUnit, [&](TTreeNode* node) {
      // Empty when the unit has no parsed form; the row then has just the byte dump.
      if (e->seq_parameter_set_rbsp) Update_TreeView_seq_parameter_set_rbsp(sets.Nodes, node, *e->seq_parameter_set_rbsp);
    });
  }
  FieldLine(t, "Num Of Picture Parameter Sets", r.numOfPictureParameterSets, 24);
  const TLineTarget pictures = Under(t, t.Line("Picture Parameter Sets"));
  for (int i = 0; i < box.PictureParametersCount(); ++i) {
    const TPictureParameter* e = box.GetPictureParameter(i);
    TTreeNode* row = pictures.Line(ParameterSetRow(i, "Picture Parameter Set", e->pictureParameterSetLength));
    // The sequence set of the same index, else the last one (as the parser does).
    const int count = box.SequenceParametersCount();
    // With three picture sets and one sequence set, all three use sequence set 0.
    const TSequenceParameter* sps = box.GetSequenceParameter(i < count ? i : count - 1);
    // Without a parsed sequence set chroma is 0, which counts the scaling lists as for any format
    // other than 4:4:4.
    const std::uint32_t chroma = sps != nullptr && sps->seq_parameter_set_rbsp
                                     ? sps->seq_parameter_set_rbsp->seq_parameter_set_data.chroma_format_idc
                                     : 0;
    ParameterSetDetails(pictures, row, e->pictureParameterSetNALUnit, [&](TTreeNode* node) {
      if (e->pic_parameter_set_rbsp) Update_TreeView_pic_parameter_set_rbsp(pictures.Nodes, node, *e->pic_parameter_set_rbsp, chroma);
    });
  }
}

}  // namespace

void VisualizeMP4esdsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4esdsBox>("VisualizeMP4esdsBox", Nodes, Parent, Depth, ExportLine, Atom,
                         [&](const TLineTarget& t, const TMP4esdsBox& box) {
    const auto& d = box.MP4ElementaryStreamDescriptor();
    const auto& es = d.ES;
    VersionAndFlagsLines(t, d);
    // The descriptors nest as in the stream: the decoder configuration goes below this heading,
    // and its specific info below that one.
    const TLineTarget esLines = Under(t, t.Line("ES_Descriptor"));
    FieldLine(esLines, "Tag", fmt::format("{} [{}]", es.tag, GetDescriptorTagName(es.tag)));
    FieldLine(esLines, "Size", es.Size);
    FieldLine(esLines, "ES ID", fmt::format("0x{:04X}", es.ES_ID));
    FieldLine(esLines, "Stream Dependence Flag", es.streamDependenceFlag);
    FieldLine(esLines, "URL Flag", es.URL_Flag);
    FieldLine(esLines, "OCR Stream Flag", es.OCRstreamFlag);
    FieldLine(esLines, "Stream Priority", es.streamPriority);
    // The three optional parts follow the flags shown above: each is written only when its flag is
    // set.
    if (es.streamDependenceFlag) FieldLine(esLines, "Depends On ES ID", fmt::format("0x{:04X}", es.dependsOn_ES_ID));
    if (es.URL_Flag) {
      FieldLine(esLines, "URL Length", es.URLlength);
      // The stored length may be larger than the bytes in hand; the smaller of the two keeps the
      // view inside URLstring.
      const std::size_t length = std::min<std::size_t>(es.URLlength, es.URLstring.size());
      FieldLine(esLines, "URL String", ShownText(std::string_view(reinterpret_cast<const char*>(es.URLstring.data()), length)));
    }
    if (es.OCRstreamFlag) FieldLine(esLines, "OCR ES ID", es.OCR_ES_Id);
    const auto& dc = es.decConfigDescr;
    const TLineTarget dcLines = Under(esLines, esLines.Line("decConfigDescr"));
    FieldLine(dcLines, "Tag", fmt::format("{} [{}]", dc.tag, GetDescriptorTagName(dc.tag)));
    FieldLine(dcLines, "Size", dc.Size);
    FieldLine(dcLines, "objectTypeIndication",
              fmt::format("{} [{}]", dc.objectTypeIndication, GetObjectTypeIndicationName(dc.objectTypeIndication)));
    FieldLine(dcLines, "streamType", fmt::format("{} [{}]", dc.streamType, GetStreamTypeName(dc.streamType)));
    FieldLine(dcLines, "upStream", dc.upStream);
    FieldLine(dcLines, "reserved", dc.reserved);
    FieldLine(dcLines, "bufferSizeDB", dc.bufferSizeDB);
    FieldLine(dcLines, "maxBitrate", dc.maxBitrate);
    FieldLine(dcLines, "avgBitrate", dc.avgBitrate);
    // The specific info is optional. Only its tag and size are shown, not its bytes.
    if (dc.decSpecificInfoCount == 1) {
      const TLineTarget dsi = Under(dcLines, dcLines.Line("decSpecificInfo"));
      FieldLine(dsi, "Tag", fmt::format("{} [{}]", dc.decSpecificInfo.tag, GetDescriptorTagName(dc.decSpecificInfo.tag)));
      FieldLine(dsi, "Size", dc.decSpecificInfo.Size);
    }
  });
}

void VisualizeMP4avcCBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4avcCBox>("VisualizeMP4avcCBox", Nodes, Parent, Depth, ExportLine, Atom,
                         [&](const TLineTarget& t, const TMP4avcCBox& box) {
    const auto& r = box.MP4AVCDecoderConfigurationRecord();
    AvcHeadLines(t, r);
    ParameterSetBlocks(t, box, r);
    // Depends on the profile: the chroma and bit-depth fields and the extension sets come after
    // the picture sets only for certain profiles.
    if (AvcConfigHasChromaFields(r.AVCProfileIndication)) {
      t.Line("reserved");
      FieldLine(t, "chroma_format", r.chroma_format, kAvcWidth);
      t.Line("reserved");
      FieldLine(t, "bit_depth_luma_minus8", r.bit_depth_luma_minus8, kAvcWidth);
      t.Line("reserved");
      FieldLine(t, "bit_depth_chroma_minus8", r.bit_depth_chroma_minus8, kAvcWidth);
      FieldLine(t, "numOfSequenceParameterSetExt", r.numOfSequenceParameterSetExt, kAvcWidth);
      const TLineTarget ext = Under(t, t.Line("Sequence Parameter Sets Ext"));
      for (int i = 0; i < box.SequenceParametersExtCount(); ++i) {
        const TSequenceParameterExt* e = box.GetSequenceParameterExt(i);
        TTreeNode* row = ext.Line(ParameterSetRow(i, "Sequence Parameter Set Ext", e->sequenceParameterSetExtLength));
        ParameterSetDetails(ext, row, e->sequenceParameterSetExtNALUnit, [&](TTreeNode* node) {
          if (e->seq_parameter_set_extension_rbsp)
            Update_TreeView_seq_parameter_set_extension_rbsp(ext.Nodes, node, *e->seq_parameter_set_extension_rbsp);
        });
      }
    }
  });
}

void VisualizeMP4mvcCBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4mvcCBox>("VisualizeMP4mvcCBox", Nodes, Parent, Depth, ExportLine, Atom,
                         [&](const TLineTarget& t, const TMP4mvcCBox& box) {
    const auto& r = box.MP4MVCDecoderConfigurationRecord();
    AvcHeadLines(t, r);
    // These two flags sit between the shared head and the length size, so the code shared with
    // avcC comes in two parts.
    FieldLine(t, "complete_representation", r.complete_representation, kAvcWidth);
    FieldLine(t, "explicit_au_track", r.explicit_au_track, kAvcWidth);
    ParameterSetBlocks(t, box, r);
  });
}

void VisualizeMP4hvcCBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4hvcCBox>("VisualizeMP4hvcCBox", Nodes, Parent, Depth, ExportLine, Atom,
                         [&](const TLineTarget& t, const TMP4hvcCBox& box) {
    const auto& r = box.MP4HEVCDecoderConfigurationRecord();
    FieldLine(t, "Configuration Version", r.configurationVersion, kAvcWidth);
    FieldLine(t, "General Profile Space", r.general_profile_space, kAvcWidth);
    FieldLine(t, "General Tier Flag", r.general_tier_flag, kAvcWidth);
    FieldLine(t, "General Profile IDC", r.general_profile_idc, kAvcWidth);
    FieldLine(t, "General Profile Compatibility Flags",
              fmt::format("0x{:08X}", r.general_profile_compatibility_flags), kAvcWidth);
    // 48 bits, so 12 hexadecimal digits; leading zeros are kept to let a digit's position name its
    // bits.
    FieldLine(t, "General Constraint Indicator Flags",
              fmt::format("0x{:012X}", r.general_constraint_indicator_flags), kAvcWidth);
    FieldLine(t, "General Level IDC", r.general_level_idc, kAvcWidth);
    t.Line("reserved");
    FieldLine(t, "Min Spatial Segmentation IDC", r.min_spatial_segmentation_idc, kAvcWidth);
    t.Line("reserved");
    FieldLine(t, "Parallelism Type", r.parallelismType, kAvcWidth);
    t.Line("reserved");
    FieldLine(t, "Chroma Format", r.chromaFormat, kAvcWidth);
    t.Line("reserved");
    FieldLine(t, "Bit Depth Luma Minus 8", r.bitDepthLumaMinus8, kAvcWidth);
    t.Line("reserved");
    FieldLine(t, "Bit Depth Chroma Minus 8", r.bitDepthChromaMinus8, kAvcWidth);
    FieldLine(t, "Avg Frame Rate", r.avgFrameRate, kAvcWidth);
    FieldLine(t, "Constant Frame Rate", r.constantFrameRate, kAvcWidth);
    FieldLine(t, "Num Temporal Layers", r.numTemporalLayers, kAvcWidth);
    FieldLine(t, "Temporal ID Nested", r.temporalIdNested, kAvcWidth);
    FieldLine(t, "Length Size Minus One", r.lengthSizeMinusOne, kAvcWidth);
    FieldLine(t, "Num Of Arrays", r.numOfArrays, kAvcWidth);
    // hvcC groups its NAL units by type: one row for each array, with its units one level below in
    // the tree. The payloads are dumped as bytes and not split into syntax elements.
    const TLineTarget arrays = Under(t, t.Line("NAL Unit Arrays"));
    for (int i = 0; i < r.ArrayCount(); ++i) {
      const ThevcArray* a = r.GethevcArray(i);
      TTreeNode* row = arrays.Line(RowIndexText(i, 8) + fmt::format("Array Completeness: {}, NAL Unit Type: {}, Num Nalus: {}",
                                                                    a->array_completeness, a->NAL_unit_type, a->numNalus));
      const TLineTarget nalus = Under(arrays, row);
      for (int j = 0; j < a->NaluCount(); ++j) {
        const ThevcNalu* n = a->GethevcNalu(j);
        TTreeNode* nrow = nalus.Line(RowIndexText(j, 8) + "NAL Unit Length: " +
                                     Num(n->nalUnitLength, 11) + ", " + "NAL Unit: ");
        // As in ParameterSetDetails, the bytes go to the tree and not to the export.
        if (nalus.InTree() && nrow != nullptr)
          MemToStrLinesShort(n->nalUnit.data(), static_cast<std::int64_t>(n->nalUnit.size()), nalus.Nodes, nrow);
      }
    }
  });
}

namespace {
// Type and formatter only; Suffix keeps its default null. FindFormatterRow reaches these rows
// through the family function below, so a further box of this kind needs a row here and no change
// to the index.
constexpr TFormatterRow kCodecConfigurationRows[] = {
    {fourcc("esds"), VisualizeMP4esdsBox},
    {fourcc("avcC"), VisualizeMP4avcCBox},
    {fourcc("mvcC"), VisualizeMP4mvcCBox},
    {fourcc("hvcC"), VisualizeMP4hvcCBox},
};
}  // namespace

std::span<const TFormatterRow> CodecConfigurationFormatters() { return kCodecConfigurationRows; }

}  // namespace tessaly
