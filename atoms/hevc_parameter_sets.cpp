/*
 * Reads HEVC video, sequence and picture parameter sets, element by element in bitstream order,
 * into records that each parser first resets. Nested structures are parsed with the caller's
 * reader, so position and malformed state travel through it and not through the nested return
 * values, which callers here ignore. An oversized count marks the reader, and the three top-level
 * parsers turn that mark into their result. Short-term reference picture sets also depend on
 * order: one may be predicted from an earlier one, so they are parsed by rising index into a
 * shared array of derived sets.
 */
#include "atoms/hevc_parameter_sets.h"

#include "atoms/parameter_set_syntax.h"
#include "platform/debug_log.h"

namespace tessaly::hevc {

namespace {

// A loop driven by a count from the bitstream stops once the data has run out.
bool Going(const TBitStream4& bs) { return !bs.EndOfStream() && !bs.Malformed(); }

// The two reads stand in separate statements because the operands of | have no fixed evaluation
// order, and the 12 high bits come first in the stream. The 64-bit type of high is what allows the
// shift by 32.
std::uint64_t Read44(TBitStream4& bs) {
  const std::uint64_t high = bs.ReadBitsDW(12);
  return high << 32 | bs.Read32BitsDW();
}

// Consumes the rest of the payload bit by bit, so flag ends up with the last bit read. With
// nothing left to read it keeps its earlier value.
void ExtensionData(TBitStream4& bs, std::uint32_t& flag) {
  while (Going(bs) && bs.more_rbsp_data()) flag = bs.Read1BitDW();
}

}  // namespace

// The general part has a fixed size: 2 + 1 + 5 bits for space, tier and idc, 32 compatibility
// flags, 4 source and constraint flags, 44 reserved bits and an 8-bit level, 96 bits in total. The
// result is true even when the sub-layer count is too large; the reader then carries the malformed
// mark.
bool Parse_profile_tier_level(TBitStream4& bs, Tprofile_tier_level& r, std::uint32_t maxNumSubLayersMinus1) {
  return GuardedLine("vld: Error in Parse_profile_tier_level call...", false, [&] {
    r = Tprofile_tier_level{};
    r.general_profile_space = bs.Read2BitsDW();
    r.general_tier_flag = bs.Read1BitDW();
    r.general_profile_idc = bs.Read5BitsDW();
    for (auto& f : r.general_profile_compatibility_flag) f = bs.Read1BitDW();
    r.general_progressive_source_flag = bs.Read1BitDW();
    r.general_interlaced_source_flag = bs.Read1BitDW();
    r.general_non_packed_constraint_flag = bs.Read1BitDW();
    r.general_frame_only_constraint_flag = bs.Read1BitDW();
    r.general_reserved_zero_44bits = Read44(bs);
    // The standard codes 30 times the level number, so level 4.1 appears as 123.
    r.general_level_idc = bs.Read8BitsDW();
    // Six sub-layers besides the highest is all the syntax allows.
    if (!bs.CountWithin(maxNumSubLayersMinus1, 6)) return true;
    // The presence flags of the sub-layers come in one block ahead of their data, so this loop
    // must finish before the data loop starts.
    for (std::uint32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
      r.sub_layer_profile_present_flag[i] = bs.Read1BitDW();
      r.sub_layer_level_present_flag[i] = bs.Read1BitDW();
    }
    // Padding brings flag pairs and reserved pairs to eight, a fixed 16 bits: with 2 sub-layers, 2
    // flag pairs and 6 reserved pairs. With 0 sub-layers the syntax has no padding, hence the
    // test.
    if (maxNumSubLayersMinus1 > 0)
      for (std::uint32_t i = maxNumSubLayersMinus1; i < 8; ++i) r.reserved_zero_2bits[i] = bs.Read2BitsDW();
    // A sub-layer whose presence flags are 0 keeps the values of the reset; nothing is inherited
    // from the general fields here.
    for (std::uint32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
      if (r.sub_layer_profile_present_flag[i]) {
        r.sub_layer_profile_space[i] = bs.Read2BitsDW();
        r.sub_layer_tier_flag[i] = bs.Read1BitDW();
        r.sub_layer_profile_idc[i] = bs.Read5BitsDW();
        for (auto& f : r.sub_layer_profile_compatibility_flag[i]) f = bs.Read1BitDW();
        r.sub_layer_progressive_source_flag[i] = bs.Read1BitDW();
        r.sub_layer_interlaced_source_flag[i] = bs.Read1BitDW();
        r.sub_layer_non_packed_constraint_flag[i] = bs.Read1BitDW();
        r.sub_layer_frame_only_constraint_flag[i] = bs.Read1BitDW();
        r.sub_layer_reserved_zero_44bits[i] = Read44(bs);
      }
      if (r.sub_layer_level_present_flag[i]) r.sub_layer_level_idc[i] = bs.Read8BitsDW();
    }
    return true;
  });
}

// CpbCnt is a count less one, since callers pass cpb_cnt_minus1, so the loop includes CpbCnt
// itself: 0 reads one entry and the limit of 31 reads 32. A larger value marks the reader and
// leaves the record as reset.
bool Parse_sub_layer_hrd_parameters(TBitStream4& bs, Tsub_layer_hrd_parameters& r, std::uint32_t CpbCnt,
                                    std::uint32_t sub_pic_hrd_params_present_flag) {
  return GuardedLine("vld: Error in Parse_sub_layer_hrd_parameters call...", false, [&] {
    r = Tsub_layer_hrd_parameters{};
    if (!bs.CountWithin(CpbCnt, 31)) return true;
    for (std::uint32_t i = 0; i <= CpbCnt && Going(bs); ++i) {
      r.bit_rate_value_minus1[i] = bs.Read_ue();
      r.cpb_size_value_minus1[i] = bs.Read_ue();
      // This pair comes with the size before the rate, the reverse of the pair above; swapping the
      // reads would exchange the two values.
      if (sub_pic_hrd_params_present_flag) {
        r.cpb_size_du_value_minus1[i] = bs.Read_ue();
        r.bit_rate_du_value_minus1[i] = bs.Read_ue();
      }
      r.cbr_flag[i] = bs.Read1BitDW();
    }
    return true;
  });
}

// Reads the fields common to the sub-layers if commonInfPresentFlag is set, then one group for
// each sub-layer from 0 to maxNumSubLayersMinus1. The common flags decide which lists follow in a
// group and whether these contain sub-picture values.
bool Parse_hrd_parameters(TBitStream4& bs, Thrd_parameters& r, std::uint32_t commonInfPresentFlag,
                          std::uint32_t maxNumSubLayersMinus1) {
  return GuardedLine("vld: Error in Parse_hrd_parameters call...", false, [&] {
    r = Thrd_parameters{};
    if (commonInfPresentFlag) {
      r.nal_hrd_parameters_present_flag = bs.Read1BitDW();
      r.vcl_hrd_parameters_present_flag = bs.Read1BitDW();
      if (r.nal_hrd_parameters_present_flag || r.vcl_hrd_parameters_present_flag) {
        r.sub_pic_hrd_params_present_flag = bs.Read1BitDW();
        if (r.sub_pic_hrd_params_present_flag) {
          r.tick_divisor_minus2 = bs.Read8BitsDW();
          r.du_cpb_removal_delay_increment_length_minus1 = bs.Read5BitsDW();
          r.sub_pic_cpb_params_in_pic_timing_sei_flag = bs.Read1BitDW();
          r.dpb_output_delay_du_length_minus1 = bs.Read5BitsDW();
        }
        r.bit_rate_scale = bs.Read4BitsDW();
        r.cpb_size_scale = bs.Read4BitsDW();
        // Stands apart from the other sub-picture fields because the syntax places it after the
        // two general scales.
        if (r.sub_pic_hrd_params_present_flag) r.cpb_size_du_scale = bs.Read4BitsDW();
        r.initial_cpb_removal_delay_length_minus1 = bs.Read5BitsDW();
        r.au_cpb_removal_delay_length_minus1 = bs.Read5BitsDW();
        r.dpb_output_delay_length_minus1 = bs.Read5BitsDW();
      }
    }
    if (!bs.CountWithin(maxNumSubLayersMinus1, 6)) return true;
    for (std::uint32_t i = 0; i <= maxNumSubLayersMinus1 && Going(bs); ++i) {
      r.fixed_pic_rate_general_flag[i] = bs.Read1BitDW();
      // A picture rate that is fixed in general is also fixed within the coded video sequence, so
      // the second flag is then not coded and is set to 1 here.
      if (!r.fixed_pic_rate_general_flag[i])
        r.fixed_pic_rate_within_cvs_flag[i] = bs.Read1BitDW();
      else
        r.fixed_pic_rate_within_cvs_flag[i] = 1;
      // One of the two is coded, not both. In the fixed-rate case low_delay_hrd_flag stays 0, so
      // cpb_cnt_minus1 is read next; a low-delay sub-layer skips it and keeps 0, which means one
      // buffer entry.
      if (r.fixed_pic_rate_within_cvs_flag[i])
        r.elemental_duration_in_tc_minus1[i] = bs.Read_ue();
      else
        r.low_delay_hrd_flag[i] = bs.Read1BitDW();
      if (!r.low_delay_hrd_flag[i]) r.cpb_cnt_minus1[i] = bs.Read_ue();
      if (r.nal_hrd_parameters_present_flag) {
        // Growing to i + 1 keeps the index equal to the sub-layer number. The element is looked up
        // after the resize, which may move the storage.
        r.nal_sub_layer_hrd_parameters.resize(i + 1);
        Parse_sub_layer_hrd_parameters(bs, r.nal_sub_layer_hrd_parameters[i], r.cpb_cnt_minus1[i],
                                       r.sub_pic_hrd_params_present_flag);
      }
      if (r.vcl_hrd_parameters_present_flag) {
        r.vcl_sub_layer_hrd_parameters.resize(i + 1);
        Parse_sub_layer_hrd_parameters(bs, r.vcl_sub_layer_hrd_parameters[i], r.cpb_cnt_minus1[i],
                                       r.sub_pic_hrd_params_present_flag);
      }
    }
    return true;
  });
}

// Reading goes on after a bad sub-layer count, and the mark on the reader makes the final result
// false. Layer sets and HRD sets beyond what the record keeps are not treated as errors: they are
// read to hold the position and then dropped.
bool Parse_video_parameter_set_rbsp(TBitStream4& bs, Tvideo_parameter_set_rbsp& r) {
  return GuardedLine("vld: Error in Parse_video_parameter_set_rbsp call...", false, [&] {
    r = Tvideo_parameter_set_rbsp{};
    r.vps_video_parameter_set_id = bs.Read4BitsDW();
    r.vps_reserved_three_2bits = bs.Read2BitsDW();
    r.vps_max_layers_minus1 = bs.Read6BitsDW();
    r.vps_max_sub_layers_minus1 = bs.Read3BitsDW();
    r.vps_temporal_id_nesting_flag = bs.Read1BitDW();
    r.vps_reserved_0xffff_16bits = bs.Read16BitsDW();
    Parse_profile_tier_level(bs, r.profile_tier_level, r.vps_max_sub_layers_minus1);
    r.vps_sub_layer_ordering_info_present_flag = bs.Read1BitDW();
    // With the flag at 0 the stream carries one triple, for the highest sub-layer. If
    // vps_max_sub_layers_minus1 is 2, LoopStart is 2 and slot 2 alone is filled; its values are
    // not copied down to slots 0 and 1.
    r.LoopStart = r.vps_sub_layer_ordering_info_present_flag ? 0 : static_cast<std::int32_t>(r.vps_max_sub_layers_minus1);
    // The 3-bit field can hold 7, one more than the largest index accepted.
    if (bs.CountWithin(r.vps_max_sub_layers_minus1, 6)) {
      for (std::uint32_t i = static_cast<std::uint32_t>(r.LoopStart); i <= r.vps_max_sub_layers_minus1; ++i) {
        r.vps_max_dec_pic_buffering_minus1[i] = bs.Read_ue();
        r.vps_max_num_reorder_pics[i] = bs.Read_ue();
        r.vps_max_latency_increase_plus1[i] = bs.Read_ue();
      }
    }
    r.vps_max_layer_id = bs.Read6BitsDW();
    r.vps_num_layer_sets_minus1 = bs.Read_ue();
    // Capped at 63 to match layer_id_included_flag, which keeps sets 1 to 63.
    r.VPSNumLayerSetsMinus1 = r.vps_num_layer_sets_minus1 > 63 ? 63 : r.vps_num_layer_sets_minus1;
    // Set 0 is not coded, so the loop starts at 1 and set i is stored at index i - 1.
    for (std::uint32_t i = 1; i <= r.vps_num_layer_sets_minus1 && Going(bs); ++i) {
      // One bit per layer id. vps_max_layer_id comes from 6 bits, so j reaches 63 at most and the
      // mask fits 64 bits. With a largest id of 2 and the bits 1, 0, 1 the mask is 1 + 4 = 5.
      std::uint64_t layers = 0;
      for (std::uint32_t j = 0; j <= r.vps_max_layer_id; ++j)
        layers |= static_cast<std::uint64_t>(bs.Read1BitDW()) << j;
      if (i < 64) r.layer_id_included_flag.push_back(layers);
    }
    r.vps_timing_info_present_flag = bs.Read1BitDW();
    if (r.vps_timing_info_present_flag) {
      r.vps_num_units_in_tick = bs.Read32BitsDW();
      r.vps_time_scale = bs.Read32BitsDW();
      r.vps_poc_proportional_to_timing_flag = bs.Read1BitDW();
      if (r.vps_poc_proportional_to_timing_flag) r.vps_num_ticks_poc_diff_one_minus1 = bs.Read_ue();
      r.vps_num_hrd_parameters = bs.Read_ue();
      r.VPSNumHRDParameters = r.vps_num_hrd_parameters > 64 ? 64 : r.vps_num_hrd_parameters;
      // Receives HRD sets from index 64 on. They have to be parsed although nobody keeps them,
      // because their length is known only by reading them and vps_extension_flag follows.
      Thrd_parameters scratch;
      for (std::uint32_t i = 0; i < r.vps_num_hrd_parameters && Going(bs); ++i) {
        const std::uint32_t index = bs.Read_ue();
        // The first HRD set has its common part without a flag saying so, hence the 1 for i = 0
        // and no bit consumed.
        const std::uint32_t cprms = i > 0 ? bs.Read1BitDW() : 1;
        if (i < 64) {
          r.hrd_layer_set_idx.push_back(index);
          r.cprms_present_flag.push_back(cprms);
          r.hrd_parameters.emplace_back();
          Parse_hrd_parameters(bs, r.hrd_parameters.back(), cprms, r.vps_max_sub_layers_minus1);
        } else {
          Parse_hrd_parameters(bs, scratch, cprms, r.vps_max_sub_layers_minus1);
        }
      }
    }
    r.vps_extension_flag = bs.Read1BitDW();
    if (r.vps_extension_flag) ExtensionData(bs, r.vps_extension_data_flag);
    return !bs.Malformed();
  });
}

// Entries are indexed by block size, from 0 for 4x4 to 3 for 32x32, and by matrix. Where the mode
// flag is 0, just the delta naming a reference matrix is recorded; ScalingList is not filled for
// that entry, so a user of the record has to resolve the reference.
bool Parse_scaling_list_data(TBitStream4& bs, Tscaling_list_data& r) {
  return GuardedLine("vld: Error in Parse_scaling_list_data call...", false, [&] {
    r = Tscaling_list_data{};
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
      // The 32x32 size has two matrices, one intra and one inter; the smaller sizes have six.
      for (int matrixId = 0; matrixId < (sizeId == 3 ? 2 : 6); ++matrixId) {
        r.scaling_list_pred_mode_flag[sizeId][matrixId] = bs.Read1BitDW();
        if (!r.scaling_list_pred_mode_flag[sizeId][matrixId]) {
          r.scaling_list_pred_matrix_id_delta[sizeId][matrixId] = bs.Read_ue();
          continue;
        }
        std::int64_t nextCoef = 8;
        // At most 64 values are coded per list: sizeId 0 gives 1 << 4 = 16 and sizeId 1 gives 64,
        // while the 256 and 1024 of the larger sizes are cut to 64.
        const int coefNum = 1 << (4 + (sizeId << 1)) < 64 ? 1 << (4 + (sizeId << 1)) : 64;
        // The 16x16 and 32x32 sizes code a separate DC value, stored at sizeId - 2, and it
        // replaces 8 as the starting point for the deltas. Widening before the + 8 keeps the
        // addition from overflowing.
        if (sizeId > 1) {
          r.scaling_list_dc_coef_minus8[sizeId - 2][matrixId] = bs.Read_se();
          nextCoef = static_cast<std::int64_t>(r.scaling_list_dc_coef_minus8[sizeId - 2][matrixId]) + 8;
        }
        for (int i = 0; i < coefNum; ++i) {
          r.scaling_list_delta_coef[sizeId][matrixId][i] = bs.Read_se();
          // Coefficients are differences modulo 256. Starting from 8, a delta of 4 gives 268 % 256
          // = 12 and a delta of -10 gives 254; the added 256 keeps the sum from going negative for
          // deltas in the standard's range of -128 to 127.
          nextCoef = (nextCoef + r.scaling_list_delta_coef[sizeId][matrixId][i] + 256) % 256;
          r.ScalingList[sizeId][matrixId][i] = static_cast<std::uint32_t>(nextCoef);
        }
      }
    }
    return true;
  });
}

// Puts the coded elements in r and the resulting POC deltas in derived[stRpsIdx]. Sets with a
// lower index must already be in derived. An index equal to num_short_term_ref_pic_sets stands for
// a set coded in a slice header, which is why 64 is accepted although the sequence set uses 0 to
// 63.
bool Parse_short_term_ref_pic_set(TBitStream4& bs, std::uint32_t num_short_term_ref_pic_sets,
                                  TShortTermRefPicSetArray& derived, std::uint32_t stRpsIdx,
                                  Tshort_term_ref_pic_set& r) {
  return GuardedLine("vld: Error in Parse_short_term_ref_pic_set call...", false, [&] {
    r = Tshort_term_ref_pic_set{};
    if (stRpsIdx > 64) {
      bs.SetMalformed();
      return true;
    }
    // The resize may move the elements, so it has to come before d, and later R, are bound to
    // them. Resetting d next means that an early return leaves an empty set in this slot instead
    // of old deltas.
    if (derived.size() < stRpsIdx + 1) derived.resize(stRpsIdx + 1);
    TShortTermRefPicSetDerived& d = derived[stRpsIdx];
    d = TShortTermRefPicSetDerived{};
    // Set 0 has no earlier set to be predicted from, so its flag is not coded. This also means
    // stRpsIdx - 1 cannot wrap in the branch below.
    if (stRpsIdx != 0) r.inter_ref_pic_set_prediction_flag = bs.Read1BitDW();
    if (r.inter_ref_pic_set_prediction_flag) {
      // Inside the sequence set the delta is not coded and stays 0, which selects the set just
      // before this one.
      if (stRpsIdx == num_short_term_ref_pic_sets) r.delta_idx_minus1 = bs.Read_ue();
      if (r.delta_idx_minus1 > stRpsIdx - 1) DebugLog("vld: Warning delta_idx_minus1 is out of bounds.");
      r.delta_rps_sign = bs.Read1BitDW();
      r.abs_delta_rps_minus1 = bs.Read_ue();
      // 64-bit arithmetic lets extreme codes show up as out of range instead of wrapping. Index 3
      // with delta_idx_minus1 0 refers to set 2; with delta_idx_minus1 3 it gives -1 and is
      // refused. A sign of 1 with abs_delta_rps_minus1 1 makes deltaRps (1 - 2) * 2 = -2.
      const std::int64_t ref = static_cast<std::int64_t>(stRpsIdx) - (static_cast<std::int64_t>(r.delta_idx_minus1) + 1);
      const std::int64_t deltaRps =
          (1 - 2 * static_cast<std::int64_t>(r.delta_rps_sign)) * (static_cast<std::int64_t>(r.abs_delta_rps_minus1) + 1);
      // The reference must be an earlier set; the delta must fit its field.
      if (ref < 0 || ref > static_cast<std::int64_t>(stRpsIdx) - 1 || deltaRps < -32768 || deltaRps > 32768) {
        if (ref < 0 || ref > static_cast<std::int64_t>(stRpsIdx) - 1) DebugLog("vld: Warning RefRpsIdx is out of bounds.");
        bs.SetMalformed();
        return true;
      }
      r.RefRpsIdx = static_cast<std::int32_t>(ref);
      r.deltaRps = static_cast<std::int32_t>(deltaRps);
      const TShortTermRefPicSetDerived& R = derived[static_cast<std::size_t>(ref)];
      // One more flag is read than the reference set has deltas, so up to 33. The extra one, at
      // index NumDeltaPocs, belongs to the picture whose delta is deltaRps itself.
      if (!bs.CountWithin(R.NumDeltaPocs, 32)) return true;
      for (std::uint32_t j = 0; j <= R.NumDeltaPocs; ++j) {
        r.used_by_curr_pic_flag[j] = bs.Read1BitDW();
        if (!r.used_by_curr_pic_flag[j]) r.use_delta_flag[j] = bs.Read1BitDW();
      }
      // use_delta_flag is inferred to be 1 when it is not coded.
      auto use = [&](std::uint32_t j) { return r.used_by_curr_pic_flag[j] || r.use_delta_flag[j]; };
      const auto dRps = r.deltaRps;
      std::uint32_t i = 0;
      // Collects negative deltas, nearest first: the reference's positive deltas from the farthest
      // inward, then deltaRps, then its negative deltas outward. With S0 = {-1, -3}, S1 = {2},
      // deltaRps -3 and the flags set, the result is -1, -3, -4, -6. Flags are numbered with the
      // negative deltas first, so positive delta j uses flag NumNegativePics + j.
      for (std::int64_t j = static_cast<std::int64_t>(R.NumPositivePics) - 1; j >= 0; --j) {
        const std::int64_t dPoc = R.DeltaPocS1[j] + static_cast<std::int64_t>(dRps);
        const auto k = static_cast<std::uint32_t>(R.NumNegativePics + j);
        if (dPoc < 0 && use(k) && i < 33) {
          d.DeltaPocS0[i] = static_cast<std::int32_t>(dPoc);
          d.UsedByCurrPicS0[i++] = r.used_by_curr_pic_flag[k];
        }
      }
      if (dRps < 0 && use(R.NumDeltaPocs) && i < 33) {
        d.DeltaPocS0[i] = dRps;
        d.UsedByCurrPicS0[i++] = r.used_by_curr_pic_flag[R.NumDeltaPocs];
      }
      for (std::uint32_t j = 0; j < R.NumNegativePics; ++j) {
        const std::int64_t dPoc = R.DeltaPocS0[j] + static_cast<std::int64_t>(dRps);
        if (dPoc < 0 && use(j) && i < 33) {
          d.DeltaPocS0[i] = static_cast<std::int32_t>(dPoc);
          d.UsedByCurrPicS0[i++] = r.used_by_curr_pic_flag[j];
        }
      }
      d.NumNegativePics = i;
      i = 0;
      // The mirror image for positive deltas. With the same reference and deltaRps 2, this yields
      // -1 + 2 = 1, then 2, then 2 + 2 = 4, while -3 + 2 = -1 went to the negative list. A sum of
      // 0 enters neither list, as it would be the current picture itself.
      for (std::int64_t j = static_cast<std::int64_t>(R.NumNegativePics) - 1; j >= 0; --j) {
        const std::int64_t dPoc = R.DeltaPocS0[j] + static_cast<std::int64_t>(dRps);
        const auto k = static_cast<std::uint32_t>(j);
        if (dPoc > 0 && use(k) && i < 33) {
          d.DeltaPocS1[i] = static_cast<std::int32_t>(dPoc);
          d.UsedByCurrPicS1[i++] = r.used_by_curr_pic_flag[k];
        }
      }
      if (dRps > 0 && use(R.NumDeltaPocs) && i < 33) {
        d.DeltaPocS1[i] = dRps;
        d.UsedByCurrPicS1[i++] = r.used_by_curr_pic_flag[R.NumDeltaPocs];
      }
      for (std::uint32_t j = 0; j < R.NumPositivePics; ++j) {
        const std::int64_t dPoc = R.DeltaPocS1[j] + static_cast<std::int64_t>(dRps);
        const std::uint32_t k = R.NumNegativePics + j;
        if (dPoc > 0 && use(k) && i < 33) {
          d.DeltaPocS1[i] = static_cast<std::int32_t>(dPoc);
          d.UsedByCurrPicS1[i++] = r.used_by_curr_pic_flag[k];
        }
      }
      d.NumPositivePics = i;
    } else {
      r.num_negative_pics = bs.Read_ue();
      r.num_positive_pics = bs.Read_ue();
      if (!bs.CountWithin(r.num_negative_pics, 16) || !bs.CountWithin(r.num_positive_pics, 16)) return true;
      // Explicit deltas are coded as gaps less one, and poc adds them up: coded values 0 and 1
      // give -1 and then -3. The 64-bit sum is clamped so that the cast to 32 bits keeps its
      // value.
      std::int64_t poc = 0;
      for (std::uint32_t i = 0; i < r.num_negative_pics; ++i) {
        r.delta_poc_s0_minus1[i] = bs.Read_ue();
        r.used_by_curr_pic_s0_flag[i] = bs.Read1BitDW();
        poc -= static_cast<std::int64_t>(r.delta_poc_s0_minus1[i]) + 1;
        if (poc < INT32_MIN) poc = INT32_MIN;
        d.DeltaPocS0[i] = static_cast<std::int32_t>(poc);
        d.UsedByCurrPicS0[i] = r.used_by_curr_pic_s0_flag[i];
      }
      // Positive deltas are counted from the current picture again, not from the last negative
      // one.
      poc = 0;
      for (std::uint32_t i = 0; i < r.num_positive_pics; ++i) {
        r.delta_poc_s1_minus1[i] = bs.Read_ue();
        r.used_by_curr_pic_s1_flag[i] = bs.Read1BitDW();
        poc += static_cast<std::int64_t>(r.delta_poc_s1_minus1[i]) + 1;
        if (poc > INT32_MAX) poc = INT32_MAX;
        d.DeltaPocS1[i] = static_cast<std::int32_t>(poc);
        d.UsedByCurrPicS1[i] = r.used_by_curr_pic_s1_flag[i];
      }
      d.NumNegativePics = r.num_negative_pics;
      d.NumPositivePics = r.num_positive_pics;
    }
    // A later set predicted from this one uses the total to know how many flags to read.
    d.NumDeltaPocs = d.NumNegativePics + d.NumPositivePics;
    return true;
  });
}

// sps_max_sub_layers_minus1 has no effect on the VUI fields themselves; it is handed on to the HRD
// parser.
bool Parse_vui_parameters(TBitStream4& bs, Tvui_parameters& r, std::uint32_t sps_max_sub_layers_minus1) {
  return GuardedLine("vld: Error in Parse_vui_parameters call...", false, [&] {
    r = Tvui_parameters{};
    // The matrix field goes in as a separate argument; this record names it matrix_coeffs, the
    // H.264 one matrix_coefficients.
    ParseVuiHead(bs, r, r.matrix_coeffs);
    r.neutral_chroma_indication_flag = bs.Read1BitDW();
    r.field_seq_flag = bs.Read1BitDW();
    r.frame_field_info_present_flag = bs.Read1BitDW();
    r.default_display_window_flag = bs.Read1BitDW();
    if (r.default_display_window_flag) {
      r.def_disp_win_left_offset = bs.Read_ue();
      r.def_disp_win_right_offset = bs.Read_ue();
      r.def_disp_win_top_offset = bs.Read_ue();
      r.def_disp_win_bottom_offset = bs.Read_ue();
    }
    r.vui_timing_info_present_flag = bs.Read1BitDW();
    if (r.vui_timing_info_present_flag) {
      r.vui_num_units_in_tick = bs.Read32BitsDW();
      r.vui_time_scale = bs.Read32BitsDW();
      r.vui_poc_proportional_to_timing_flag = bs.Read1BitDW();
      if (r.vui_poc_proportional_to_timing_flag) r.vui_num_ticks_poc_diff_one_minus1 = bs.Read_ue();
      r.vui_hrd_parameters_present_flag = bs.Read1BitDW();
      // Sits inside the timing branch, so no HRD is read without timing information. The VUI has a
      // single HRD with its common part included, hence the 1.
      if (r.vui_hrd_parameters_present_flag) Parse_hrd_parameters(bs, r.hrd_parameters, 1, sps_max_sub_layers_minus1);
    }
    r.bitstream_restriction_flag = bs.Read1BitDW();
    if (r.bitstream_restriction_flag) {
      r.tiles_fixed_structure_flag = bs.Read1BitDW();
      r.motion_vectors_over_pic_boundaries_flag = bs.Read1BitDW();
      r.restricted_ref_pic_lists_flag = bs.Read1BitDW();
      r.min_spatial_segmentation_idc = bs.Read_ue();
      r.max_bytes_per_pic_denom = bs.Read_ue();
      r.max_bits_per_min_cu_denom = bs.Read_ue();
      r.log2_max_mv_length_horizontal = bs.Read_ue();
      r.log2_max_mv_length_vertical = bs.Read_ue();
    }
    return true;
  });
}

// Early values steer later parts: the sub-layer count bounds the profile, ordering and HRD loops,
// and the POC lsb width sets the size of the long-term entries. The nested results need no check
// at the call, because a failed count is remembered by the reader and looked at in the last step.
bool Parse_seq_parameter_set_rbsp(TBitStream4& bs, Tseq_parameter_set_rbsp& r) {
  return GuardedLine("vld: Error in Parse_seq_parameter_set_rbsp call...", false, [&] {
    r = Tseq_parameter_set_rbsp{};
    // Inferred when no HRD is coded.
    r.vui_parameters.hrd_parameters.initial_cpb_removal_delay_length_minus1 = 23;
    r.vui_parameters.hrd_parameters.au_cpb_removal_delay_length_minus1 = 23;
    r.vui_parameters.hrd_parameters.dpb_output_delay_length_minus1 = 23;
    r.sps_video_parameter_set_id = bs.Read4BitsDW();
    r.sps_max_sub_layers_minus1 = bs.Read3BitsDW();
    r.sps_temporal_id_nesting_flag = bs.Read1BitDW();
    Parse_profile_tier_level(bs, r.profile_tier_level, r.sps_max_sub_layers_minus1);
    r.sps_seq_parameter_set_id = bs.Read_ue();
    r.chroma_format_idc = bs.Read_ue();
    if (r.chroma_format_idc == 3) r.separate_colour_plane_flag = bs.Read1BitDW();
    // These sizes are in luma samples, whereas the window offsets below count chroma units: for
    // 4:2:0, a coded height of 1088 with a bottom offset of 4 leaves 1080 rows.
    r.pic_width_in_luma_samples = bs.Read_ue();
    r.pic_height_in_luma_samples = bs.Read_ue();
    r.conformance_window_flag = bs.Read1BitDW();
    if (r.conformance_window_flag) {
      r.conf_win_left_offset = bs.Read_ue();
      r.conf_win_right_offset = bs.Read_ue();
      r.conf_win_top_offset = bs.Read_ue();
      r.conf_win_bottom_offset = bs.Read_ue();
    }
    r.bit_depth_luma_minus8 = bs.Read_ue();
    r.bit_depth_chroma_minus8 = bs.Read_ue();
    r.log2_max_pic_order_cnt_lsb_minus4 = bs.Read_ue();
    r.sps_sub_layer_ordering_info_present_flag = bs.Read1BitDW();
    // As in the video parameter set, a flag of 0 means that one triple is coded, for the highest
    // sub-layer.
    r.SPSSubLayersStart =
        r.sps_sub_layer_ordering_info_present_flag ? 0 : static_cast<std::int32_t>(r.sps_max_sub_layers_minus1);
    if (bs.CountWithin(r.sps_max_sub_layers_minus1, 6)) {
      for (std::uint32_t i = static_cast<std::uint32_t>(r.SPSSubLayersStart); i <= r.sps_max_sub_layers_minus1; ++i) {
        r.sps_max_dec_pic_buffering_minus1[i] = bs.Read_ue();
        r.sps_max_num_reorder_pics[i] = bs.Read_ue();
        r.sps_max_latency_increase_plus1[i] = bs.Read_ue();
      }
    }
    // Block sizes are powers of two: 0 here means 1 << 3 = 8 samples, and a difference of 3 then
    // makes the largest coding block 1 << 6 = 64.
    r.log2_min_luma_coding_block_size_minus3 = bs.Read_ue();
    r.log2_diff_max_min_luma_coding_block_size = bs.Read_ue();
    r.log2_min_transform_block_size_minus2 = bs.Read_ue();
    r.log2_diff_max_min_transform_block_size = bs.Read_ue();
    r.max_transform_hierarchy_depth_inter = bs.Read_ue();
    r.max_transform_hierarchy_depth_intra = bs.Read_ue();
    r.scaling_list_enabled_flag = bs.Read1BitDW();
    if (r.scaling_list_enabled_flag) {
      r.sps_scaling_list_data_present_flag = bs.Read1BitDW();
      // The lists are allocated when there is data to fill them. If the stream has run out,
      // scaling_list_data stays null although the flag is 1, so test the pointer and not the flag.
      if (r.sps_scaling_list_data_present_flag && Going(bs)) {
        r.scaling_list_data = std::make_unique<Tscaling_list_data>();
        Parse_scaling_list_data(bs, *r.scaling_list_data);
      }
    }
    r.amp_enabled_flag = bs.Read1BitDW();
    r.sample_adaptive_offset_enabled_flag = bs.Read1BitDW();
    r.pcm_enabled_flag = bs.Read1BitDW();
    if (r.pcm_enabled_flag) {
      r.pcm_sample_bit_depth_luma_minus1 = bs.Read4BitsDW();
      r.pcm_sample_bit_depth_chroma_minus1 = bs.Read4BitsDW();
      r.log2_min_pcm_luma_coding_block_size_minus3 = bs.Read_ue();
      r.log2_diff_max_min_pcm_luma_coding_block_size = bs.Read_ue();
      r.pcm_loop_filter_disabled_flag = bs.Read1BitDW();
    }
    r.num_short_term_ref_pic_sets = bs.Read_ue();
    if (bs.CountWithin(r.num_short_term_ref_pic_sets, 64)) {
      // The reset at the top emptied the derived array, so going up by index ensures that a
      // reference points to a set parsed in this call. If the data ends early, the vector is
      // shorter than num_short_term_ref_pic_sets.
      for (std::uint32_t i = 0; i < r.num_short_term_ref_pic_sets && Going(bs); ++i) {
        r.short_term_ref_pic_set.emplace_back();
        Parse_short_term_ref_pic_set(bs, r.num_short_term_ref_pic_sets, r.ShortTermRefPicSetArray, i,
                                     r.short_term_ref_pic_set.back());
      }
    }
    r.long_term_ref_pics_present_flag = bs.Read1BitDW();
    if (r.long_term_ref_pics_present_flag) {
      r.num_long_term_ref_pics_sps = bs.Read_ue();
      // The lsb field is log2_max_pic_order_cnt_lsb_minus4 + 4 bits wide, at most 32.
      if (bs.CountWithin(r.num_long_term_ref_pics_sps, 32) && bs.CountWithin(r.log2_max_pic_order_cnt_lsb_minus4, 28)) {
        // A log2_max_pic_order_cnt_lsb_minus4 of 4 makes each entry an 8-bit value followed by one
        // flag.
        const auto bits = static_cast<std::int32_t>(r.log2_max_pic_order_cnt_lsb_minus4 + 4);
        for (std::uint32_t i = 0; i < r.num_long_term_ref_pics_sps; ++i) {
          r.lt_ref_pic_poc_lsb_sps[i] = bs.ReadUpTo32BitsDW(bits);
          r.used_by_curr_pic_lt_sps_flag[i] = bs.Read1BitDW();
        }
      }
    }
    r.sps_temporal_mvp_enabled_flag = bs.Read1BitDW();
    r.strong_intra_smoothing_enabled_flag = bs.Read1BitDW();
    r.vui_parameters_present_flag = bs.Read1BitDW();
    if (r.vui_parameters_present_flag) Parse_vui_parameters(bs, r.vui_parameters, r.sps_max_sub_layers_minus1);
    r.sps_extension_flag = bs.Read1BitDW();
    if (r.sps_extension_flag) ExtensionData(bs, r.sps_extension_data_flag);
    return WellFormed(bs, "vld: Error in Parse_seq_parameter_set_rbsp - malformed parameter set.");
  });
}

// The sequence set is named by id and not looked up, so picture sets can be parsed before it
// arrives. Scaling lists and tile sizes are recorded as coded, without a comparison with the
// picture size.
bool Parse_pic_parameter_set_rbsp(TBitStream4& bs, Tpic_parameter_set_rbsp& r) {
  return GuardedLine("rqv: Error in Parse_pic_parameter_set_rbsp call...", false, [&] {
    r = Tpic_parameter_set_rbsp{};
    r.pps_pic_parameter_set_id = bs.Read_ue();
    r.pps_seq_parameter_set_id = bs.Read_ue();
    r.dependent_slice_segments_enabled_flag = bs.Read1BitDW();
    r.output_flag_present_flag = bs.Read1BitDW();
    r.num_extra_slice_header_bits = bs.Read3BitsDW();
    r.sign_data_hiding_enabled_flag = bs.Read1BitDW();
    r.cabac_init_present_flag = bs.Read1BitDW();
    r.num_ref_idx_l0_default_active_minus1 = bs.Read_ue();
    r.num_ref_idx_l1_default_active_minus1 = bs.Read_ue();
    // Stored relative to 26, so -4 means an initial QP of 22 before slice adjustments.
    r.init_qp_minus26 = bs.Read_se();
    r.constrained_intra_pred_flag = bs.Read1BitDW();
    r.transform_skip_enabled_flag = bs.Read1BitDW();
    r.cu_qp_delta_enabled_flag = bs.Read1BitDW();
    if (r.cu_qp_delta_enabled_flag) r.diff_cu_qp_delta_depth = bs.Read_ue();
    r.pps_cb_qp_offset = bs.Read_se();
    r.pps_cr_qp_offset = bs.Read_se();
    r.pps_slice_chroma_qp_offsets_present_flag = bs.Read1BitDW();
    r.weighted_pred_flag = bs.Read1BitDW();
    r.weighted_bipred_flag = bs.Read1BitDW();
    r.transquant_bypass_enabled_flag = bs.Read1BitDW();
    r.tiles_enabled_flag = bs.Read1BitDW();
    r.entropy_coding_sync_enabled_flag = bs.Read1BitDW();
    if (r.tiles_enabled_flag) {
      r.num_tile_columns_minus1 = bs.Read_ue();
      r.num_tile_rows_minus1 = bs.Read_ue();
      r.uniform_spacing_flag = bs.Read1BitDW();
      // Uniform spacing codes no sizes. Otherwise the last column and row take what remains, so
      // num_tile_columns_minus1 3 means 3 coded widths for 4 columns. Both counts are checked
      // before either loop writes to its array.
      if (!r.uniform_spacing_flag && bs.CountWithin(r.num_tile_columns_minus1, 64) &&
          bs.CountWithin(r.num_tile_rows_minus1, 64)) {
        for (std::uint32_t i = 0; i < r.num_tile_columns_minus1; ++i) r.column_width_minus1[i] = bs.Read_ue();
        for (std::uint32_t i = 0; i < r.num_tile_rows_minus1; ++i) r.row_height_minus1[i] = bs.Read_ue();
      }
      r.loop_filter_across_tiles_enabled_flag = bs.Read1BitDW();
    }
    r.pps_loop_filter_across_slices_enabled_flag = bs.Read1BitDW();
    r.deblocking_filter_control_present_flag = bs.Read1BitDW();
    if (r.deblocking_filter_control_present_flag) {
      r.deblocking_filter_override_enabled_flag = bs.Read1BitDW();
      r.pps_deblocking_filter_disabled_flag = bs.Read1BitDW();
      if (!r.pps_deblocking_filter_disabled_flag) {
        // Both offsets are stored halved, so 3 stands for 6. They are coded when the picture set
        // leaves the filter on.
        r.pps_beta_offset_div2 = bs.Read_se();
        r.pps_tc_offset_div2 = bs.Read_se();
      }
    }
    r.pps_scaling_list_data_present_flag = bs.Read1BitDW();
    // Here too the pointer can stay null with the flag set, when the data has ended.
    if (r.pps_scaling_list_data_present_flag && Going(bs)) {
      r.scaling_list_data = std::make_unique<Tscaling_list_data>();
      Parse_scaling_list_data(bs, *r.scaling_list_data);
    }
    r.lists_modification_present_flag = bs.Read1BitDW();
    // A value of 0 means merge regions of 1 << 2 = 4 samples on a side.
    r.log2_parallel_merge_level_minus2 = bs.Read_ue();
    r.slice_segment_header_extension_present_flag = bs.Read1BitDW();
    r.pps_extension_flag = bs.Read1BitDW();
    if (r.pps_extension_flag) ExtensionData(bs, r.pps_extension_data_flag);
    return WellFormed(bs, "rqv: Error in Parse_pic_parameter_set_rbsp - malformed parameter set.");
  });
}

}  // namespace tessaly::hevc
