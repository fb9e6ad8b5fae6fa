/*
 * Reads H.264 sequence, picture and sequence-extension parameter sets from a bit reader into plain
 * records, and derives picture dimensions from the sequence fields. The syntax is positional: a
 * field read out of order, or read when its condition does not hold, shifts every field after it.
 * Nested parsers return true even after a bad read; the state stays in the shared TBitStream4,
 * which loops check through Malformed() and the three rbsp parsers judge through WellFormed at
 * their end. A picture set does not carry its chroma format, so the caller must supply it from the
 * sequence set.
 */
#include "atoms/h264_parameter_sets.h"

#include <limits>

#include "atoms/parameter_set_syntax.h"
#include "platform/debug_log.h"

namespace tessaly::h264 {

namespace {

// Derived values are worked out in 64 bits; what does not fit the field is 0.
std::int32_t Checked32(std::int64_t v) {
  // A pic_width_in_mbs_minus1 of 2147483647, for example, gives a width of 2147483648, one above
  // the 32-bit maximum, so 0 is stored.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(v);
}

// Ceil(Log2(n)) for n >= 1.
std::int32_t CeilLog2(std::uint64_t n) {
  // n = 1 needs 0 bits, n = 4 needs 2 and n = 5 needs 3, as 1 << 2 is still below 5.
  std::int32_t bits = 0;
  while ((1ull << bits) < n) ++bits;
  return bits;
}

// The scaling-list flags of a sequence or picture set, each followed by the
// list it announces.
void ParseScalingLists(TBitStream4& bs, std::uint32_t* flags, int lists, Tscaling_list& scaling) {
  // The caller's flags array must hold as many entries as lists, up to 12.
  for (int i = 0; i < lists && !bs.Malformed(); ++i) {
    flags[i] = bs.Read1BitDW();
    // The first six lists are 4x4 with 16 entries, the rest 8x8 with 64. All of them are written
    // to the same delta_scale, so a later list overwrites an earlier one; parsing each is still
    // needed to move the reader past it.
    if (flags[i]) Parse_scaling_list(bs, i < 6 ? 16 : 64, scaling.delta_scale);
  }
}

}  // namespace

// Tells whether a sequence set of this profile carries the chroma format, bit depths and scaling
// matrix. A wrong answer makes the parser take those bits for log2_max_frame_num_minus4, or the
// reverse.
bool ProfileHasChromaInfo(std::uint32_t p) {
  switch (p) {
    case 44: case 83: case 86: case 100: case 110: case 118: case 122: case 128: case 244:
      return true;
    default:
      return false;
  }
}

bool Parse_hrd_parameters(TBitStream4& bs, Thrd_parameters& r) {
  return GuardedLine("rqv: Error in Parse_hrd_parameters call...", false, [&] {
    r = Thrd_parameters{};
    r.cpb_cnt_minus1 = bs.Read_ue();
    r.bit_rate_scale = bs.Read4BitsDW();
    r.cpb_size_scale = bs.Read4BitsDW();
    // The count is checked before it indexes the arrays. Above 31 the parse stops here and the
    // length fields below keep their reset values.
    if (!bs.CountWithin(r.cpb_cnt_minus1, 31)) return true;
    // The count is stored minus one, hence <=: a value of 0 still has one entry.
    for (std::uint32_t i = 0; i <= r.cpb_cnt_minus1 && !bs.Malformed(); ++i) {
      r.bit_rate_value_minus1[i] = bs.Read_ue();
      r.cpb_size_value_minus1[i] = bs.Read_ue();
      r.cbr_flag[i] = bs.Read1BitDW();
    }
    r.initial_cpb_removal_delay_length_minus1 = bs.Read5BitsDW();
    r.cpb_removal_delay_length_minus1 = bs.Read5BitsDW();
    r.dpb_output_delay_length_minus1 = bs.Read5BitsDW();
    r.time_offset_length = bs.Read5BitsDW();
    return true;
  });
}

bool Parse_vui_parameters(TBitStream4& bs, Tvui_parameters& r) {
  return GuardedLine("rqv: Error in Parse_vui_parameters call...", false, [&] {
    r = Tvui_parameters{};
    // ParseVuiHead takes the leading VUI fields and must leave the reader exactly at
    // timing_info_present_flag.
    ParseVuiHead(bs, r, r.matrix_coefficients);
    r.timing_info_present_flag = bs.Read1BitDW();
    if (r.timing_info_present_flag) {
      r.num_units_in_tick = bs.Read32BitsDW();
      r.time_scale = bs.Read32BitsDW();
      r.fixed_frame_rate_flag = bs.Read1BitDW();
    }
    r.nal_hrd_parameters_present_flag = bs.Read1BitDW();
    if (r.nal_hrd_parameters_present_flag) Parse_hrd_parameters(bs, r.hrd_parameters_nal);
    r.vcl_hrd_parameters_present_flag = bs.Read1BitDW();
    if (r.vcl_hrd_parameters_present_flag) Parse_hrd_parameters(bs, r.hrd_parameters_vcl);
    // This bit follows both HRD blocks and is in the stream once if either is there, so it cannot
    // be read inside one of them.
    if (r.nal_hrd_parameters_present_flag || r.vcl_hrd_parameters_present_flag) r.low_delay_hrd_flag = bs.Read1BitDW();
    r.pic_struct_present_flag = bs.Read1BitDW();
    r.bitstream_restriction_flag = bs.Read1BitDW();
    if (r.bitstream_restriction_flag) {
      r.motion_vectors_over_pic_boundaries_flag = bs.Read1BitDW();
      r.max_bytes_per_pic_denom = bs.Read_ue();
      r.max_bits_per_mb_denom = bs.Read_ue();
      r.log2_max_mv_length_horizontal = bs.Read_ue();
      r.log2_max_mv_length_vertical = bs.Read_ue();
      r.max_num_reorder_frames = bs.Read_ue();
      r.max_dec_frame_buffering = bs.Read_ue();
    }
    return true;
  });
}

bool Parse_scaling_list(TBitStream4& bs, std::int32_t sizeOfScalingList, std::int32_t (&delta_scale)[64]) {
  return GuardedLine("vld: Error in Parse_scaling_list call...", false, [&] {
    // Only the deltas are stored; the running scales serve to tell where the coded deltas end.
    std::int64_t lastScale = 8;
    std::int64_t nextScale = 8;
    // The clamp keeps the loop inside the 64 entries of delta_scale; a negative size reads
    // nothing.
    const std::int32_t size = sizeOfScalingList < 0 ? 0 : (sizeOfScalingList > 64 ? 64 : sizeOfScalingList);
    for (std::int32_t j = 0; j < size; ++j) {
      // Once nextScale is 0 the stream holds no more deltas for this list, so the remaining
      // entries are left as they were. With lastScale 8, a first delta of -8 gives (8 - 8 + 256) %
      // 256 = 0 and ends reading after one value; a delta of -20 gives 244 and reading goes on.
      if (nextScale != 0) {
        delta_scale[j] = bs.Read_se();
        // The remainder keeps the sign of the dividend, as in the standard's text.
        nextScale = (lastScale + delta_scale[j] + 256) % 256;
      }
      if (nextScale != 0) lastScale = nextScale;
    }
    return true;
  });
}

bool Parse_seq_parameter_set_data(TBitStream4& bs, Tseq_parameter_set_data& r) {
  return GuardedLine("rqv: Error in Parse_seq_parameter_set_rbsp call...", false, [&] {
    r = Tseq_parameter_set_data{};
    r.profile_idc = bs.Read8BitsDW();
    r.constraint_set0_flag = bs.Read1BitDW();
    r.constraint_set1_flag = bs.Read1BitDW();
    r.constraint_set2_flag = bs.Read1BitDW();
    r.constraint_set3_flag = bs.Read1BitDW();
    r.constraint_set4_flag = bs.Read1BitDW();
    r.constraint_set5_flag = bs.Read1BitDW();
    r.reserved_zero_2bits = bs.Read2BitsDW();
    r.level_idc = bs.Read8BitsDW();
    r.seq_parameter_set_id = bs.Read_ue();
    if (ProfileHasChromaInfo(r.profile_idc)) {
      r.chroma_format_idc = bs.Read_ue();
      if (r.chroma_format_idc == 3) r.separate_colour_plane_flag = bs.Read1BitDW();
      r.bit_depth_luma_minus8 = bs.Read_ue();
      r.bit_depth_chroma_minus8 = bs.Read_ue();
      r.qpprime_y_zero_transform_bypass_flag = bs.Read1BitDW();
      r.seq_scaling_matrix_present_flag = bs.Read1BitDW();
      if (r.seq_scaling_matrix_present_flag) {
        // Six 4x4 lists come with two 8x8 lists, or with six when the format is 4:4:4.
        ParseScalingLists(bs, r.seq_scaling_list_present_flag, r.chroma_format_idc != 3 ? 8 : 12, r.scaling_list);
      }
    } else {
      // These profiles do not code the format, which is then 4:2:0; the derived chroma sizes below
      // depend on it.
      r.chroma_format_idc = 1;
    }
    r.log2_max_frame_num_minus4 = bs.Read_ue();
    r.pic_order_cnt_type = bs.Read_ue();
    if (r.pic_order_cnt_type == 0) {
      r.log2_max_pic_order_cnt_lsb_minus4 = bs.Read_ue();
    } else if (r.pic_order_cnt_type == 1) {
      r.delta_pic_order_always_zero_flag = bs.Read1BitDW();
      r.offset_for_non_ref_pic = bs.Read_se();
      r.offset_for_top_to_bottom_field = bs.Read_se();
      r.num_ref_frames_in_pic_order_cnt_cycle = bs.Read_ue();
      // A cycle count above 255 skips the loop, so offset_for_ref_frame is not indexed by it.
      if (bs.CountWithin(r.num_ref_frames_in_pic_order_cnt_cycle, 255))
        for (std::uint32_t i = 0; i < r.num_ref_frames_in_pic_order_cnt_cycle && !bs.Malformed(); ++i)
          r.offset_for_ref_frame[i] = bs.Read_se();
    }
    r.max_num_ref_frames = bs.Read_ue();
    r.gaps_in_frame_num_value_allowed_flag = bs.Read1BitDW();
    r.pic_width_in_mbs_minus1 = bs.Read_ue();
    r.pic_height_in_map_units_minus1 = bs.Read_ue();
    r.frame_mbs_only_flag = bs.Read1BitDW();
    if (!r.frame_mbs_only_flag) r.mb_adaptive_frame_field_flag = bs.Read1BitDW();
    r.direct_8x8_inference_flag = bs.Read1BitDW();
    r.frame_cropping_flag = bs.Read1BitDW();
    if (r.frame_cropping_flag) {
      r.frame_crop_left_offset = bs.Read_ue();
      r.frame_crop_right_offset = bs.Read_ue();
      r.frame_crop_top_offset = bs.Read_ue();
      r.frame_crop_bottom_offset = bs.Read_ue();
    }
    r.vui_parameters_present_flag = bs.Read1BitDW();
    if (r.vui_parameters_present_flag) Parse_vui_parameters(bs, r.vui_parameters);

    // Format 0 has no chroma, shown by zero factors. A value above 3 is logged and leaves the
    // factors as reset, while parsing goes on.
    switch (r.chroma_format_idc) {
      case 0: r.SubWidthC = 0; r.SubHeightC = 0; break;
      case 1: r.SubWidthC = 2; r.SubHeightC = 2; break;
      case 2: r.SubWidthC = 2; r.SubHeightC = 1; break;
      case 3: r.SubWidthC = 1; r.SubHeightC = 1; break;
      default:
        DebugLog("vld: Error in Parse_seq_parameter_set_data - seq_parameter_set_rbsp.chroma_format_idc out of range.");
        break;
    }
    // The zero test avoids dividing by 0 without chroma. For 4:2:2, factors 2 and 1 give chroma
    // macroblocks 8 wide and 16 high.
    r.MbWidthC = r.SubWidthC != 0 ? 16 / r.SubWidthC : 0;
    r.MbHeightC = r.SubHeightC != 0 ? 16 / r.SubHeightC : 0;
    // Widening comes before the addition, as 4294967295 + 1 would wrap to 0 in 32 bits. A coded
    // 119 gives 120 macroblocks, so 1920 luma samples and, in 4:2:0, 960 chroma samples across.
    const std::int64_t widthInMbs = static_cast<std::int64_t>(r.pic_width_in_mbs_minus1) + 1;
    const std::int64_t heightInMapUnits = static_cast<std::int64_t>(r.pic_height_in_map_units_minus1) + 1;
    r.PicWidthInMbs = Checked32(widthInMbs);
    r.PicWidthInSamplesL = Checked32(widthInMbs * 16);
    r.PicWidthInSamplesC = Checked32(widthInMbs * r.MbWidthC);
    r.PicHeightInMapUnits = Checked32(heightInMapUnits);
    // Each factor may reach 2^32 - 1, so the product may not fit 64 bits.
    std::int64_t sizeInMapUnits = 0;
    // Two checks apply: the product must fit 64 bits, then 32. A set of 120 by 68 gives 8160,
    // while 65536 by 65536 fits only the first and is stored as 0.
    r.PicSizeInMapUnits =
        __builtin_mul_overflow(widthInMbs, heightInMapUnits, &sizeInMapUnits) ? 0 : Checked32(sizeInMapUnits);
    // Separately coded colour planes are each handled like monochrome, so the array type is 0
    // although chroma_format_idc stays 3.
    r.ChromaArrayType = r.separate_colour_plane_flag == 1 ? 0 : r.chroma_format_idc;
    return true;
  });
}

bool Parse_seq_parameter_set_rbsp(TBitStream4& bs, Tseq_parameter_set_rbsp& r) {
  return GuardedLine("vld: Error in Parse_seq_parameter_set_rbsp call...", false, [&] {
    Parse_seq_parameter_set_data(bs, r.seq_parameter_set_data);
    bs.ReadBitsAlignToByte();
    return WellFormed(bs, "vld: Error in Parse_seq_parameter_set_rbsp - malformed parameter set.");
  });
}

// chroma_format_idc must come from the sequence set this picture set refers to; it decides only
// how many 8x8 scaling lists are read.
bool Parse_pic_parameter_set_rbsp(TBitStream4& bs, Tpic_parameter_set_rbsp& r, std::uint32_t chroma_format_idc) {
  return GuardedLine("rqv: Error in Parse_pic_parameter_set_rbsp call...", false, [&] {
    r = Tpic_parameter_set_rbsp{};
    r.pic_parameter_set_id = bs.Read_ue();
    r.seq_parameter_set_id = bs.Read_ue();
    r.entropy_coding_mode_flag = bs.Read1BitDW();
    r.bottom_field_pic_order_in_frame_present_flag = bs.Read1BitDW();
    r.num_slice_groups_minus1 = bs.Read_ue();
    // Zero means a single slice group, for which no map fields are coded. A count above 7 skips
    // the whole block, keeping the per-group arrays within bounds.
    if (r.num_slice_groups_minus1 > 0 && bs.CountWithin(r.num_slice_groups_minus1, 7)) {
      r.slice_group_map_type = bs.Read_ue();
      switch (r.slice_group_map_type) {
        case 0:
          // Type 0 codes a run for each group, so three groups (a coded 2) read three runs.
          for (std::uint32_t i = 0; i <= r.num_slice_groups_minus1; ++i) r.run_length_minus1[i] = bs.Read_ue();
          break;
        case 2:
          // Type 2 codes one rectangle fewer than there are groups, as the last group is what the
          // rectangles leave over: three groups read two.
          for (std::uint32_t i = 0; i < r.num_slice_groups_minus1; ++i) {
            r.top_left[i] = bs.Read_ue();
            r.bottom_right[i] = bs.Read_ue();
          }
          break;
        case 3: case 4: case 5:
          r.slice_group_change_direction_flag = bs.Read1BitDW();
          r.slice_group_change_rate_minus1 = bs.Read_ue();
          break;
        case 6: {
          r.pic_size_in_map_units_minus1 = bs.Read_ue();
          // This limits the list to 32768 ids before any is read.
          if (!bs.CountWithin(r.pic_size_in_map_units_minus1, 32767)) break;
          // Each id takes just enough bits to number the groups: three groups use 2 bits, eight
          // use 3.
          const std::int32_t bits = CeilLog2(static_cast<std::uint64_t>(r.num_slice_groups_minus1) + 1);
          for (std::uint32_t i = 0; i <= r.pic_size_in_map_units_minus1; ++i) {
            const std::uint32_t id = bs.ReadBitsDW(bits);
            // An id read at the end of the stream is dropped, so slice_group_id can hold fewer
            // entries than the coded size says.
            if (bs.EndOfStream()) break;
            r.slice_group_id.push_back(static_cast<std::uint8_t>(id));
          }
          break;
        }
        // Type 1 has no further fields; unknown types also end up here and read nothing.
        default:
          break;
      }
    }
    r.num_ref_idx_l0_default_active_minus1 = bs.Read_ue();
    r.num_ref_idx_l1_default_active_minus1 = bs.Read_ue();
    r.weighted_pred_flag = bs.Read1BitDW();
    r.weighted_bipred_idc = bs.Read2BitsDW();
    r.pic_init_qp_minus26 = bs.Read_se();
    r.pic_init_qs_minus26 = bs.Read_se();
    r.chroma_qp_index_offset = bs.Read_se();
    r.deblocking_filter_control_present_flag = bs.Read1BitDW();
    r.constrained_intra_pred_flag = bs.Read1BitDW();
    r.redundant_pic_cnt_present_flag = bs.Read1BitDW();
    // The fields below are an optional tail, found only by asking whether payload is left before
    // the trailing bits. A malformed stream is not asked.
    r._more_rbsp_data = !bs.Malformed() && bs.more_rbsp_data();
    if (r._more_rbsp_data) {
      r.transform_8x8_mode_flag = bs.Read1BitDW();
      r.pic_scaling_matrix_present_flag = bs.Read1BitDW();
      if (r.pic_scaling_matrix_present_flag) {
        // Without the 8x8 transform there are 6 lists; with it there are 8, or 12 for 4:4:4.
        const int lists = 6 + (chroma_format_idc != 3 ? 2 : 6) * (r.transform_8x8_mode_flag ? 1 : 0);
        ParseScalingLists(bs, r.pic_scaling_list_present_flag, lists, r.scaling_list);
      }
      r.second_chroma_qp_index_offset = bs.Read_se();
    }
    bs.ReadBitsAlignToByte();
    r.SliceGroupChangeRate = Checked32(static_cast<std::int64_t>(r.slice_group_change_rate_minus1) + 1);
    return WellFormed(bs, "rqv: Error in Parse_pic_parameter_set_rbsp - malformed parameter set.");
  });
}

bool Parse_seq_parameter_set_extension_rbsp(TBitStream4& bs, Tseq_parameter_set_extension_rbsp& r) {
  return GuardedLine("rqv: Error in Parse_seq_parameter_set_extension_rbsp call...", false, [&] {
    r = Tseq_parameter_set_extension_rbsp{};
    r.seq_parameter_set_id = bs.Read_ue();
    r.aux_format_idc = bs.Read_ue();
    // Zero means no auxiliary pictures, and then the depth and alpha fields are not in the stream.
    if (r.aux_format_idc != 0) {
      r.bit_depth_aux_minus8 = bs.Read_ue();
      r.alpha_incr_flag = bs.Read1BitDW();
      // The alpha values are bit_depth_aux_minus8 + 9 bits wide; wider than 32 cannot be held.
      if (bs.CountWithin(r.bit_depth_aux_minus8, 23)) {
        // A coded depth of 0 gives 9 bits, and the limit of 23 gives exactly 32. Both alpha values
        // share this width.
        const auto bits = static_cast<std::int32_t>(r.bit_depth_aux_minus8 + 9);
        r.alpha_opaque_value = bs.ReadUpTo32BitsDW(bits);
        r.alpha_transparent_value = bs.ReadUpTo32BitsDW(bits);
      }
    }
    r.additional_extension_flag = bs.Read1BitDW();
    bs.ReadBitsAlignToByte();
    return WellFormed(bs, "rqv: Error in Parse_seq_parameter_set_extension_rbsp - malformed parameter set.");
  });
}

}  // namespace tessaly::h264
