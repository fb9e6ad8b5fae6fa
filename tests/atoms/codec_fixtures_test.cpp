// Cross-checks the parsed codec configuration of every fixture against the
// syntax elements of the independent trace reading beside it (*.trace.txt,
// see tests/fixtures/MANIFEST.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "atoms/codec_configuration.h"
#include "atoms/es_descriptor.h"
#include "atoms/utility.h"
#include "capture.h"

namespace tessaly {
namespace {

using Elements = std::map<std::string, std::int64_t>;

// The parameter sets of the trace's extradata part: title and elements.
std::vector<std::pair<std::string, Elements>> ExtradataSets(const std::string& path) {
  // If the file cannot be opened, the first getline fails and the result is empty, which makes the
  // caller pass over that fixture without reporting a failure.
  std::ifstream in(path);
  std::vector<std::pair<std::string, Elements>> sets;
  std::string line;
  // Stays false until the heading line is met, so whatever the trace prints ahead of that section
  // is ignored.
  bool extradata = false;
  while (std::getline(in, line)) {
    // The whole line has to match, so a trailing blank or a leftover carriage return would keep
    // the section from being recognised and leave the result empty.
    if (line == "Extradata") {
      extradata = true;
      continue;
    }
    if (!extradata) continue;
    // A starts-with test that ends the scan at the first packet. Parameter sets repeated inside
    // the stream must not be added, because the test below compares the number of sets with the
    // number stored in the configuration box. It has to come before the heading test, which would
    // otherwise take this line for a section title.
    if (line.rfind("Packet:", 0) == 0) break;
    // Without this an empty line would count as a heading, since its first character is not a
    // digit, and the elements after it would land in a set with an empty title.
    if (line.empty()) continue;
    // Element lines begin with a digit, the bit position. Any other first character, a leading
    // blank included, opens a new set that collects the elements up to the next heading.
    if (line[0] < '0' || line[0] > '9') {
      // Every heading starts a section (SEI and others are kept but not compared).
      sets.push_back({line, {}});
      continue;
    }
    // An element line ahead of the first heading belongs to no set, and calling back() on the
    // empty vector would be undefined behaviour.
    if (sets.empty()) continue;
    // "<bit position> <name> <bits> = <value>"
    std::istringstream fields(line);
    // The bit pattern stays a string because only the decoded value matters. For "0 profile_idc
    // 01100100 = 100" the tokens are position "0", name "profile_idc", bits "01100100" and equals
    // "=", followed by the number 100.
    std::string position, name, bits, equals;
    std::int64_t value = 0;
    // A line with too few tokens, or with no number after the equals sign, is dropped silently. If
    // a name occurs twice in one set, the later value replaces the earlier one. Array entries stay
    // apart because the index is part of the name, as in "cpb_size_value_minus1[0]".
    if (fields >> position >> name >> bits >> equals >> value) sets.back().second[name] = value;
  }
  return sets;
}

// The first box of the type inside the file whose size fits the file.
const std::uint8_t* FindBox(const std::vector<std::uint8_t>& file, const char* type, std::int64_t& size) {
  // Scans byte by byte instead of walking the box tree, so the box is found at any nesting depth.
  // The start at 4 leaves room for the size field ahead of the type, and the bound is written as p
  // + 4 so that a file shorter than eight bytes skips the loop without unsigned underflow.
  for (std::size_t p = 4; p + 4 <= file.size(); ++p) {
    if (std::memcmp(file.data() + p, type, 4) != 0) continue;
    const std::int64_t s = ReadBE32(file.data() + p - 4);
    // Filters out chance matches of the four letters. With the type at offset 104 the box starts
    // at 100, and a size of 50 is accepted only if the file has at least 150 bytes. The lower
    // limit of 8 is the bare header; it also rejects the special sizes 0 and 1, and it is tested
    // before the cast to an unsigned type.
    if (s >= 8 && p - 4 + static_cast<std::size_t>(s) <= file.size()) {
      size = s;
      // Points at the size field, not at the payload, and into the caller's buffer, so the vector
      // must stay alive and unchanged while the box is read.
      return file.data() + p - 4;
    }
  }
  // The size argument is left untouched here; the caller relies on the null result alone to go on
  // to the next box type.
  return nullptr;
}

// Pairs an element name as the trace spells it with a getter for the parsed value. The common
// 64-bit result lets flags, unsigned fields and signed offsets share one table and one comparison.
struct Field {
  const char* traceName;
  // Called only for elements the trace contains. The getters hold references into the parsed
  // structure, so a table must not outlive the box it was built from.
  std::function<std::int64_t()> value;
};

// Compares every listed element the trace shows; answers how many matched.
int Compare(const Elements& trace, const std::vector<Field>& fields, const std::string& where) {
  int compared = 0;
  for (const auto& f : fields) {
    const auto it = trace.find(f.traceName);
    // Many syntax elements are conditional, so a missing one is no error here. A misspelled name
    // would be skipped just as quietly, which is why the callers demand a minimum count.
    if (it == trace.end()) continue;
    // EXPECT rather than ASSERT, so one mismatch does not hide the others. A mismatched element
    // still counts as compared.
    EXPECT_EQ(f.value(), it->second) << where << ": " << f.traceName;
    ++compared;
  }
  return compared;
}

// The parameter has to remain a reference: the lambdas capture by reference and run after this
// function has returned. Bound to a reference they reach the caller's object, whereas a by-value
// parameter would be gone by then.
std::vector<Field> H264SpsFields(const h264::Tseq_parameter_set_data& d) {
  // Also has to stay a reference, for the same reason; a local copy would be destroyed before the
  // getters run.
  const auto& v = d.vui_parameters;
  // The left column follows the trace's spelling and the right one the parser's, and they need not
  // agree: gaps_in_frame_num_allowed_flag is read from gaps_in_frame_num_value_allowed_flag. Of
  // the bit rate, buffer size and cbr_flag arrays only entry 0 is listed.
  return {
      {"profile_idc", [&] { return d.profile_idc; }},
      {"constraint_set0_flag", [&] { return d.constraint_set0_flag; }},
      {"constraint_set1_flag", [&] { return d.constraint_set1_flag; }},
      {"constraint_set3_flag", [&] { return d.constraint_set3_flag; }},
      {"level_idc", [&] { return d.level_idc; }},
      {"seq_parameter_set_id", [&] { return d.seq_parameter_set_id; }},
      {"chroma_format_idc", [&] { return d.chroma_format_idc; }},
      {"separate_colour_plane_flag", [&] { return d.separate_colour_plane_flag; }},
      {"bit_depth_luma_minus8", [&] { return d.bit_depth_luma_minus8; }},
      {"bit_depth_chroma_minus8", [&] { return d.bit_depth_chroma_minus8; }},
      {"qpprime_y_zero_transform_bypass_flag", [&] { return d.qpprime_y_zero_transform_bypass_flag; }},
      {"seq_scaling_matrix_present_flag", [&] { return d.seq_scaling_matrix_present_flag; }},
      {"log2_max_frame_num_minus4", [&] { return d.log2_max_frame_num_minus4; }},
      {"pic_order_cnt_type", [&] { return d.pic_order_cnt_type; }},
      {"log2_max_pic_order_cnt_lsb_minus4", [&] { return d.log2_max_pic_order_cnt_lsb_minus4; }},
      {"delta_pic_order_always_zero_flag", [&] { return d.delta_pic_order_always_zero_flag; }},
      {"max_num_ref_frames", [&] { return d.max_num_ref_frames; }},
      {"gaps_in_frame_num_allowed_flag", [&] { return d.gaps_in_frame_num_value_allowed_flag; }},
      {"pic_width_in_mbs_minus1", [&] { return d.pic_width_in_mbs_minus1; }},
      {"pic_height_in_map_units_minus1", [&] { return d.pic_height_in_map_units_minus1; }},
      {"frame_mbs_only_flag", [&] { return d.frame_mbs_only_flag; }},
      {"mb_adaptive_frame_field_flag", [&] { return d.mb_adaptive_frame_field_flag; }},
      {"direct_8x8_inference_flag", [&] { return d.direct_8x8_inference_flag; }},
      {"frame_cropping_flag", [&] { return d.frame_cropping_flag; }},
      {"frame_crop_left_offset", [&] { return d.frame_crop_left_offset; }},
      {"frame_crop_right_offset", [&] { return d.frame_crop_right_offset; }},
      {"frame_crop_top_offset", [&] { return d.frame_crop_top_offset; }},
      {"frame_crop_bottom_offset", [&] { return d.frame_crop_bottom_offset; }},
      {"vui_parameters_present_flag", [&] { return d.vui_parameters_present_flag; }},
      {"aspect_ratio_info_present_flag", [&] { return v.aspect_ratio_info_present_flag; }},
      {"aspect_ratio_idc", [&] { return v.aspect_ratio_idc; }},
      {"sar_width", [&] { return v.sar_width; }},
      {"sar_height", [&] { return v.sar_height; }},
      {"overscan_info_present_flag", [&] { return v.overscan_info_present_flag; }},
      {"video_signal_type_present_flag", [&] { return v.video_signal_type_present_flag; }},
      {"video_format", [&] { return v.video_format; }},
      {"video_full_range_flag", [&] { return v.video_full_range_flag; }},
      {"colour_description_present_flag", [&] { return v.colour_description_present_flag; }},
      {"colour_primaries", [&] { return v.colour_primaries; }},
      {"transfer_characteristics", [&] { return v.transfer_characteristics; }},
      {"matrix_coefficients", [&] { return v.matrix_coefficients; }},
      {"chroma_loc_info_present_flag", [&] { return v.chroma_loc_info_present_flag; }},
      {"timing_info_present_flag", [&] { return v.timing_info_present_flag; }},
      {"num_units_in_tick", [&] { return v.num_units_in_tick; }},
      {"time_scale", [&] { return v.time_scale; }},
      {"fixed_frame_rate_flag", [&] { return v.fixed_frame_rate_flag; }},
      {"nal_hrd_parameters_present_flag", [&] { return v.nal_hrd_parameters_present_flag; }},
      {"vcl_hrd_parameters_present_flag", [&] { return v.vcl_hrd_parameters_present_flag; }},
      {"cpb_cnt_minus1", [&] { return v.hrd_parameters_nal.cpb_cnt_minus1; }},
      {"bit_rate_scale", [&] { return v.hrd_parameters_nal.bit_rate_scale; }},
      {"cpb_size_scale", [&] { return v.hrd_parameters_nal.cpb_size_scale; }},
      {"bit_rate_value_minus1[0]", [&] { return v.hrd_parameters_nal.bit_rate_value_minus1[0]; }},
      {"cpb_size_value_minus1[0]", [&] { return v.hrd_parameters_nal.cpb_size_value_minus1[0]; }},
      {"cbr_flag[0]", [&] { return v.hrd_parameters_nal.cbr_flag[0]; }},
      {"initial_cpb_removal_delay_length_minus1",
       [&] { return v.hrd_parameters_nal.initial_cpb_removal_delay_length_minus1; }},
      {"cpb_removal_delay_length_minus1", [&] { return v.hrd_parameters_nal.cpb_removal_delay_length_minus1; }},
      {"dpb_output_delay_length_minus1", [&] { return v.hrd_parameters_nal.dpb_output_delay_length_minus1; }},
      {"time_offset_length", [&] { return v.hrd_parameters_nal.time_offset_length; }},
      {"low_delay_hrd_flag", [&] { return v.low_delay_hrd_flag; }},
      {"pic_struct_present_flag", [&] { return v.pic_struct_present_flag; }},
      {"bitstream_restriction_flag", [&] { return v.bitstream_restriction_flag; }},
      {"motion_vectors_over_pic_boundaries_flag", [&] { return v.motion_vectors_over_pic_boundaries_flag; }},
      {"max_bytes_per_pic_denom", [&] { return v.max_bytes_per_pic_denom; }},
      {"max_bits_per_mb_denom", [&] { return v.max_bits_per_mb_denom; }},
      {"log2_max_mv_length_horizontal", [&] { return v.log2_max_mv_length_horizontal; }},
      {"log2_max_mv_length_vertical", [&] { return v.log2_max_mv_length_vertical; }},
      {"max_num_reorder_frames", [&] { return v.max_num_reorder_frames; }},
      {"max_dec_frame_buffering", [&] { return v.max_dec_frame_buffering; }},
  };
}

// Holds eighteen entries. The first fifteen are in every H.264 PPS, while the last three, from
// transform_8x8_mode_flag on, belong to an optional tail. That is where the minimum of 15 in the
// test comes from, so a PPS without the tail still passes.
std::vector<Field> H264PpsFields(const h264::Tpic_parameter_set_rbsp& p) {
  return {
      {"pic_parameter_set_id", [&] { return p.pic_parameter_set_id; }},
      {"seq_parameter_set_id", [&] { return p.seq_parameter_set_id; }},
      {"entropy_coding_mode_flag", [&] { return p.entropy_coding_mode_flag; }},
      {"bottom_field_pic_order_in_frame_present_flag", [&] { return p.bottom_field_pic_order_in_frame_present_flag; }},
      {"num_slice_groups_minus1", [&] { return p.num_slice_groups_minus1; }},
      {"num_ref_idx_l0_default_active_minus1", [&] { return p.num_ref_idx_l0_default_active_minus1; }},
      {"num_ref_idx_l1_default_active_minus1", [&] { return p.num_ref_idx_l1_default_active_minus1; }},
      {"weighted_pred_flag", [&] { return p.weighted_pred_flag; }},
      {"weighted_bipred_idc", [&] { return p.weighted_bipred_idc; }},
      {"pic_init_qp_minus26", [&] { return p.pic_init_qp_minus26; }},
      {"pic_init_qs_minus26", [&] { return p.pic_init_qs_minus26; }},
      {"chroma_qp_index_offset", [&] { return p.chroma_qp_index_offset; }},
      {"deblocking_filter_control_present_flag", [&] { return p.deblocking_filter_control_present_flag; }},
      {"constrained_intra_pred_flag", [&] { return p.constrained_intra_pred_flag; }},
      {"redundant_pic_cnt_present_flag", [&] { return p.redundant_pic_cnt_present_flag; }},
      {"transform_8x8_mode_flag", [&] { return p.transform_8x8_mode_flag; }},
      {"pic_scaling_matrix_present_flag", [&] { return p.pic_scaling_matrix_present_flag; }},
      {"second_chroma_qp_index_offset", [&] { return p.second_chroma_qp_index_offset; }},
  };
}

// Some names differ between the two columns: the trace puts "luma" into the transform block size
// names and says sps_extension_present_flag where the parser has sps_extension_flag. As in the
// H.264 table, the parameter and both local aliases must stay references for the getters to remain
// valid.
std::vector<Field> HevcSpsFields(const hevc::Tseq_parameter_set_rbsp& s) {
  const auto& ptl = s.profile_tier_level;
  const auto& v = s.vui_parameters;
  return {
      {"sps_video_parameter_set_id", [&] { return s.sps_video_parameter_set_id; }},
      {"sps_max_sub_layers_minus1", [&] { return s.sps_max_sub_layers_minus1; }},
      {"general_profile_space", [&] { return ptl.general_profile_space; }},
      {"general_tier_flag", [&] { return ptl.general_tier_flag; }},
      {"general_profile_idc", [&] { return ptl.general_profile_idc; }},
      {"general_progressive_source_flag", [&] { return ptl.general_progressive_source_flag; }},
      {"general_frame_only_constraint_flag", [&] { return ptl.general_frame_only_constraint_flag; }},
      {"general_level_idc", [&] { return ptl.general_level_idc; }},
      {"sps_seq_parameter_set_id", [&] { return s.sps_seq_parameter_set_id; }},
      {"chroma_format_idc", [&] { return s.chroma_format_idc; }},
      {"pic_width_in_luma_samples", [&] { return s.pic_width_in_luma_samples; }},
      {"pic_height_in_luma_samples", [&] { return s.pic_height_in_luma_samples; }},
      {"conformance_window_flag", [&] { return s.conformance_window_flag; }},
      {"conf_win_left_offset", [&] { return s.conf_win_left_offset; }},
      {"conf_win_right_offset", [&] { return s.conf_win_right_offset; }},
      {"conf_win_top_offset", [&] { return s.conf_win_top_offset; }},
      {"conf_win_bottom_offset", [&] { return s.conf_win_bottom_offset; }},
      {"bit_depth_luma_minus8", [&] { return s.bit_depth_luma_minus8; }},
      {"bit_depth_chroma_minus8", [&] { return s.bit_depth_chroma_minus8; }},
      {"log2_max_pic_order_cnt_lsb_minus4", [&] { return s.log2_max_pic_order_cnt_lsb_minus4; }},
      {"sps_sub_layer_ordering_info_present_flag", [&] { return s.sps_sub_layer_ordering_info_present_flag; }},
      {"sps_max_dec_pic_buffering_minus1[0]", [&] { return s.sps_max_dec_pic_buffering_minus1[0]; }},
      {"sps_max_num_reorder_pics[0]", [&] { return s.sps_max_num_reorder_pics[0]; }},
      {"log2_min_luma_coding_block_size_minus3", [&] { return s.log2_min_luma_coding_block_size_minus3; }},
      {"log2_diff_max_min_luma_coding_block_size", [&] { return s.log2_diff_max_min_luma_coding_block_size; }},
      {"log2_min_luma_transform_block_size_minus2", [&] { return s.log2_min_transform_block_size_minus2; }},
      {"log2_diff_max_min_luma_transform_block_size", [&] { return s.log2_diff_max_min_transform_block_size; }},
      {"max_transform_hierarchy_depth_inter", [&] { return s.max_transform_hierarchy_depth_inter; }},
      {"max_transform_hierarchy_depth_intra", [&] { return s.max_transform_hierarchy_depth_intra; }},
      {"scaling_list_enabled_flag", [&] { return s.scaling_list_enabled_flag; }},
      {"amp_enabled_flag", [&] { return s.amp_enabled_flag; }},
      {"sample_adaptive_offset_enabled_flag", [&] { return s.sample_adaptive_offset_enabled_flag; }},
      {"pcm_enabled_flag", [&] { return s.pcm_enabled_flag; }},
      {"num_short_term_ref_pic_sets", [&] { return s.num_short_term_ref_pic_sets; }},
      {"long_term_ref_pics_present_flag", [&] { return s.long_term_ref_pics_present_flag; }},
      {"sps_temporal_mvp_enabled_flag", [&] { return s.sps_temporal_mvp_enabled_flag; }},
      {"strong_intra_smoothing_enabled_flag", [&] { return s.strong_intra_smoothing_enabled_flag; }},
      {"vui_parameters_present_flag", [&] { return s.vui_parameters_present_flag; }},
      {"aspect_ratio_info_present_flag", [&] { return v.aspect_ratio_info_present_flag; }},
      {"aspect_ratio_idc", [&] { return v.aspect_ratio_idc; }},
      {"video_signal_type_present_flag", [&] { return v.video_signal_type_present_flag; }},
      {"vui_timing_info_present_flag", [&] { return v.vui_timing_info_present_flag; }},
      {"vui_num_units_in_tick", [&] { return v.vui_num_units_in_tick; }},
      {"vui_time_scale", [&] { return v.vui_time_scale; }},
      {"vui_hrd_parameters_present_flag", [&] { return v.vui_hrd_parameters_present_flag; }},
      {"bitstream_restriction_flag", [&] { return v.bitstream_restriction_flag; }},
      {"sps_extension_present_flag", [&] { return s.sps_extension_flag; }},
  };
}

// Of the seventeen entries, vps_num_units_in_tick and vps_time_scale are present only when the
// timing flag is set. A VPS without timing can therefore still show fifteen names, above the
// minimum of 12 the test asks for.
std::vector<Field> HevcVpsFields(const hevc::Tvideo_parameter_set_rbsp& v) {
  return {
      {"vps_video_parameter_set_id", [&] { return v.vps_video_parameter_set_id; }},
      {"vps_max_layers_minus1", [&] { return v.vps_max_layers_minus1; }},
      {"vps_max_sub_layers_minus1", [&] { return v.vps_max_sub_layers_minus1; }},
      {"vps_temporal_id_nesting_flag", [&] { return v.vps_temporal_id_nesting_flag; }},
      {"vps_reserved_0xffff_16bits", [&] { return v.vps_reserved_0xffff_16bits; }},
      {"general_profile_idc", [&] { return v.profile_tier_level.general_profile_idc; }},
      {"general_level_idc", [&] { return v.profile_tier_level.general_level_idc; }},
      {"vps_sub_layer_ordering_info_present_flag", [&] { return v.vps_sub_layer_ordering_info_present_flag; }},
      {"vps_max_dec_pic_buffering_minus1[0]", [&] { return v.vps_max_dec_pic_buffering_minus1[0]; }},
      {"vps_max_num_reorder_pics[0]", [&] { return v.vps_max_num_reorder_pics[0]; }},
      {"vps_max_latency_increase_plus1[0]", [&] { return v.vps_max_latency_increase_plus1[0]; }},
      {"vps_max_layer_id", [&] { return v.vps_max_layer_id; }},
      {"vps_num_layer_sets_minus1", [&] { return v.vps_num_layer_sets_minus1; }},
      {"vps_timing_info_present_flag", [&] { return v.vps_timing_info_present_flag; }},
      {"vps_num_units_in_tick", [&] { return v.vps_num_units_in_tick; }},
      {"vps_time_scale", [&] { return v.vps_time_scale; }},
      {"vps_extension_flag", [&] { return v.vps_extension_flag; }},
  };
}

// Of the twenty-nine entries only diff_cu_qp_delta_depth is conditional, being sent when
// cu_qp_delta_enabled_flag is set. That leaves up to twenty-eight against the minimum of 25, so
// more than a few names missing from the trace fail the test.
std::vector<Field> HevcPpsFields(const hevc::Tpic_parameter_set_rbsp& p) {
  return {
      {"pps_pic_parameter_set_id", [&] { return p.pps_pic_parameter_set_id; }},
      {"pps_seq_parameter_set_id", [&] { return p.pps_seq_parameter_set_id; }},
      {"dependent_slice_segments_enabled_flag", [&] { return p.dependent_slice_segments_enabled_flag; }},
      {"output_flag_present_flag", [&] { return p.output_flag_present_flag; }},
      {"num_extra_slice_header_bits", [&] { return p.num_extra_slice_header_bits; }},
      {"sign_data_hiding_enabled_flag", [&] { return p.sign_data_hiding_enabled_flag; }},
      {"cabac_init_present_flag", [&] { return p.cabac_init_present_flag; }},
      {"num_ref_idx_l0_default_active_minus1", [&] { return p.num_ref_idx_l0_default_active_minus1; }},
      {"num_ref_idx_l1_default_active_minus1", [&] { return p.num_ref_idx_l1_default_active_minus1; }},
      {"init_qp_minus26", [&] { return p.init_qp_minus26; }},
      {"constrained_intra_pred_flag", [&] { return p.constrained_intra_pred_flag; }},
      {"transform_skip_enabled_flag", [&] { return p.transform_skip_enabled_flag; }},
      {"cu_qp_delta_enabled_flag", [&] { return p.cu_qp_delta_enabled_flag; }},
      {"diff_cu_qp_delta_depth", [&] { return p.diff_cu_qp_delta_depth; }},
      {"pps_cb_qp_offset", [&] { return p.pps_cb_qp_offset; }},
      {"pps_cr_qp_offset", [&] { return p.pps_cr_qp_offset; }},
      {"pps_slice_chroma_qp_offsets_present_flag", [&] { return p.pps_slice_chroma_qp_offsets_present_flag; }},
      {"weighted_pred_flag", [&] { return p.weighted_pred_flag; }},
      {"weighted_bipred_flag", [&] { return p.weighted_bipred_flag; }},
      {"transquant_bypass_enabled_flag", [&] { return p.transquant_bypass_enabled_flag; }},
      {"tiles_enabled_flag", [&] { return p.tiles_enabled_flag; }},
      {"entropy_coding_sync_enabled_flag", [&] { return p.entropy_coding_sync_enabled_flag; }},
      {"pps_loop_filter_across_slices_enabled_flag", [&] { return p.pps_loop_filter_across_slices_enabled_flag; }},
      {"deblocking_filter_control_present_flag", [&] { return p.deblocking_filter_control_present_flag; }},
      {"pps_scaling_list_data_present_flag", [&] { return p.pps_scaling_list_data_present_flag; }},
      {"lists_modification_present_flag", [&] { return p.lists_modification_present_flag; }},
      {"log2_parallel_merge_level_minus2", [&] { return p.log2_parallel_merge_level_minus2; }},
      {"slice_segment_header_extension_present_flag", [&] { return p.slice_segment_header_extension_present_flag; }},
      {"pps_extension_present_flag", [&] { return p.pps_extension_flag; }},
  };
}

std::vector<std::string> TraceFiles() {
  std::vector<std::string> files;
  const std::filesystem::path dir(TESSALY_FIXTURES_DIR);
  // Iterating over a missing directory would throw; the empty list makes the test skip instead.
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // The suffix is ten characters long. Requiring more than ten leaves at least one character for
    // the media name, which the test obtains by cutting the suffix off.
    if (name.size() > 10 && name.compare(name.size() - 10, 10, ".trace.txt") == 0) files.push_back(e.path().string());
  }
  // Directory iteration has no defined order; sorting makes the order of checks and failure
  // messages repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Each trace leads to its media file, whose avcC or hvcC box is cut out by FindBox and parsed on
// its own. The sets are then walked in trace order and matched by position with the stored ones,
// so the n-th SPS of the trace must be the n-th SPS of the box.
TEST(CodecFixtures, ParameterSetsAgreeWithTheTrace) {
  const auto traces = TraceFiles();
  if (traces.empty()) GTEST_SKIP() << "no fixtures";
  int avc = 0;
  int hevc = 0;
  for (const auto& trace : traces) {
    // Drops the ten characters of ".trace.txt", so "clip.mp4.trace.txt" leads to "clip.mp4".
    std::string media = trace.substr(0, trace.size() - 10);
    // A segment's trace was made from the initialization segment and the segment.
    const std::vector<std::uint8_t> file = test::ReadFileBytes(media);
    const auto sets = ExtradataSets(trace);
    // A trace without parameter sets gives nothing to compare, and its fixture is not counted in
    // either total.
    if (sets.empty()) continue;
    const std::string name = std::filesystem::path(media).filename().string();
    std::int64_t size = 0;
    // The hvcC box is looked for only when no avcC box is found, so a file holding both is checked
    // as H.264 alone.
    if (const std::uint8_t* box = FindBox(file, "avcC", size)) {
      TMP4avcCBox avcC(nullptr);
      // An ASSERT leaves the whole test, so the fixtures sorted after this one go unchecked. It is
      // used where later lines would work on a box that failed to load or on a null pointer.
      ASSERT_EQ(avcC.LoadFromMemory(box, size), S_OK) << name;
      // Each counter is both the index of the next stored set of its kind and the number of sets
      // the trace has shown so far.
      int sps = 0, pps = 0;
      for (const auto& [title, elements] : sets) {
        if (title == "Sequence Parameter Set") {
          const TSequenceParameter* e = avcC.GetSequenceParameter(sps++);
          ASSERT_NE(e, nullptr) << name;
          ASSERT_TRUE(e->seq_parameter_set_rbsp) << name;
          const auto& d = e->seq_parameter_set_rbsp->seq_parameter_set_data;
          // Compare passes over absent elements, so these are demanded by name; every H.264 SPS
          // carries them, and a trace lacking one was not read properly.
          for (const char* key : {"profile_idc", "level_idc", "pic_width_in_mbs_minus1", "pic_order_cnt_type",
                                  "max_num_ref_frames", "frame_cropping_flag"})
            EXPECT_TRUE(elements.count(key)) << name << " trace lacks " << key;
          // The minimum matters when adding fixtures. A plain SPS with picture order count type 0,
          // frame coding only, no cropping and no VUI yields at most seventeen matches and would
          // fail. The five extra elements of the High profiles, the four crop offsets or the VUI
          // flags lift it above 20.
          EXPECT_GE(Compare(elements, H264SpsFields(d), name + " SPS"), 20);
          // The low five bits of the H.264 NAL header byte are the unit type: 0x67 & 31 gives 7,
          // an SPS. If the trace lacks the element, at() throws, which the test framework reports
          // as a failure.
          EXPECT_EQ(elements.at("nal_unit_type"), e->NAL_Flags & 31) << name;
        } else if (title == "Picture Parameter Set") {
          const TPictureParameter* e = avcC.GetPictureParameter(pps++);
          ASSERT_NE(e, nullptr) << name;
          ASSERT_TRUE(e->pic_parameter_set_rbsp) << name;
          EXPECT_GE(Compare(elements, H264PpsFields(*e->pic_parameter_set_rbsp), name + " PPS"), 15);
        }
      }
      // The loop proves only that each set in the trace exists in the box. Equal totals also prove
      // that the box holds no further sets that the trace does not show.
      EXPECT_EQ(sps, avcC.SequenceParametersCount()) << name;
      EXPECT_EQ(pps, avcC.PictureParametersCount()) << name;
      ++avc;
    } else if (const std::uint8_t* hbox = FindBox(file, "hvcC", size)) {
      TMP4hvcCBox hvcC(nullptr);
      ASSERT_EQ(hvcC.LoadFromMemory(hbox, size), S_OK) << name;
      const auto& rec = hvcC.MP4HEVCDecoderConfigurationRecord();
      int vps = 0, sps = 0, pps = 0;
      for (const auto& [title, elements] : sets) {
        // These are the HEVC NAL unit types of the three parameter sets. Zero serves as the marker
        // for other headings, such as SEI, which the next line skips.
        const std::uint32_t type = title == "Video Parameter Set"      ? 32
                                   : title == "Sequence Parameter Set" ? 33
                                   : title == "Picture Parameter Set"  ? 34
                                                                       : 0;
        if (type == 0) continue;
        // The configuration record groups its NAL units into arrays by type, so the array for this
        // type is located first and the unit is then taken from it by position.
        const int arrayIndex = type == 32 ? rec.VPSArrayIndex() : type == 33 ? rec.SPSArrayIndex() : rec.PPSArrayIndex();
        const ThevcArray* a = rec.GethevcArray(arrayIndex);
        ASSERT_NE(a, nullptr) << name << " " << title;
        // A reference to the counter of the current type, so that the increment below advances
        // that counter and not a copy.
        int& seen = type == 32 ? vps : type == 33 ? sps : pps;
        const ThevcNalu* n = a->GethevcNalu(seen++);
        ASSERT_NE(n, nullptr) << name << " " << title;
        // Checks the type stored with the unit itself, in addition to the array it was found in.
        EXPECT_EQ(elements.at("nal_unit_type"), n->FNAL_unit_type) << name;
        if (type == 32) {
          ASSERT_TRUE(n->video_parameter_set_rbsp) << name;
          EXPECT_GE(Compare(elements, HevcVpsFields(*n->video_parameter_set_rbsp), name + " VPS"), 12);
        } else if (type == 33) {
          ASSERT_TRUE(n->seq_parameter_set_rbsp) << name;
          // The minimum is lower than what a complete SPS shows, as the conditional window and VUI
          // elements may be absent.
          EXPECT_GE(Compare(elements, HevcSpsFields(*n->seq_parameter_set_rbsp), name + " SPS"), 25);
          // The record repeats a few SPS values in its own header. They are parsed separately from
          // the SPS, so they are compared with the trace as well.
          EXPECT_EQ(elements.at("general_profile_idc"), rec.general_profile_idc) << name;
          EXPECT_EQ(elements.at("general_level_idc"), rec.general_level_idc) << name;
          EXPECT_EQ(elements.at("chroma_format_idc"), rec.chromaFormat) << name;
        } else {
          ASSERT_TRUE(n->pic_parameter_set_rbsp) << name;
          EXPECT_GE(Compare(elements, HevcPpsFields(*n->pic_parameter_set_rbsp), name + " PPS"), 25);
        }
      }
      // These totals count sets seen in the trace, not units in the record, so a fixture whose
      // trace holds more than one VPS or SPS would fail here.
      EXPECT_EQ(vps, 1) << name;
      EXPECT_EQ(sps, 1) << name;
      // The trace stops at an SPS its reader refused (hevc_no_vui_timing.mp4) and has no PPS then.
      EXPECT_LE(pps, 1) << name;
      ++hevc;
    }
  }
  // Keeps the test from passing when traces exist but none of them led to a comparison.
  EXPECT_GT(avc + hevc, 0);
  // Puts the number of checked files per codec into the test report, where a drop in coverage can
  // be noticed.
  RecordProperty("avcC", avc);
  RecordProperty("hvcC", hevc);
}

// Every esds of the file: object type and stream type.
std::vector<std::pair<std::uint32_t, std::uint32_t>> EsdsTypes(const std::vector<std::uint8_t>& file) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> types;
  // Same scan and size checks as FindBox, but it goes on after a hit, because a file can have one
  // such box for each track.
  for (std::size_t p = 4; p + 4 <= file.size(); ++p) {
    if (std::memcmp(file.data() + p, "esds", 4) != 0) continue;
    const std::int64_t s = ReadBE32(file.data() + p - 4);
    // The order of the tests matters: a size below 8 is rejected before the cast, and the end is
    // checked before the loader is given the range.
    if (s < 8 || p - 4 + static_cast<std::size_t>(s) > file.size()) continue;
    TMP4esdsBox esds(nullptr);
    // ASSERT macros return without a value and cannot be used in a function that returns a vector.
    // After a failed load the loop therefore continues and still adds an entry, which the caller's
    // comparison sees too.
    EXPECT_EQ(esds.LoadFromMemory(file.data() + p - 4, s), S_OK);
    // Refers into the local box, which is destroyed at the end of this pass, so the two numbers
    // are copied into the result before that.
    const auto& dc = esds.MP4ElementaryStreamDescriptor().ES.decConfigDescr;
    EXPECT_EQ(dc.decSpecificInfoCount, 1);
    types.push_back({dc.objectTypeIndication, dc.streamType});
  }
  return types;
}

TEST(CodecFixtures, EsdsOfMpeg4VisualAndAac) {
  const auto file = test::ReadFileBytes(test::FixturePath("mpeg4_aac.mp4"));
  // This guard covers only the first fixture. If just the second one is missing, the last
  // comparison fails instead of skipping the test.
  if (file.empty()) GTEST_SKIP() << "no fixture";
  auto types = EsdsTypes(file);
  // The boxes come in file order, which depends on how the tracks are laid out. Sorting by object
  // type makes the comparison independent of that.
  std::sort(types.begin(), types.end());
  // Visual 14496-2 in a visual stream, AAC in an audio stream.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{0x20, 4}, {0x40, 5}};
  EXPECT_EQ(types, expected);
  // Only the AAC track is expected here, since H.264 video is described by an avcC box instead. A
  // second entry would mean that the scan had accepted something that is not a descriptor of this
  // file's audio.
  EXPECT_EQ(EsdsTypes(test::ReadFileBytes(test::FixturePath("h264_aac.mov"))),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x40, 5}}));
}

}  // namespace
}  // namespace tessaly
