/*
 * Declares the records and parse functions that turn the bits of an HEVC parameter set into named
 * fields. A caller hands a bit reader and a record to one of the three rbsp parsers; the smaller
 * functions match the structures nested in those records and take as arguments the outside values
 * their syntax depends on. The reader is shared by reference, so calls have to follow the order of
 * the bitstream. Short-term sets also share an array of derived values, through which a later set
 * can be predicted from an earlier one.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "atoms/bitstream.h"

// HEVC video, sequence and picture parameter sets (first-edition syntax), one
// field per syntax element under the standard's name. Records hold what was
// read: lists whose size comes from the bitstream grow with the entries
// parsed, and optional structures exist only when present. Counts beyond the
// standard's bounds mark the reader malformed and end the parse.
namespace tessaly::hevc {

// The general fields describe the highest sub-layer, so the sub-layer arrays need only the six
// below it. Nothing here has a default: a plain local holds indeterminate values, which is why the
// owning records initialise it with = {}.
struct Tprofile_tier_level {
  std::uint32_t general_profile_space;
  std::uint32_t general_tier_flag;
  std::uint32_t general_profile_idc;
  std::uint32_t general_profile_compatibility_flag[32];
  std::uint32_t general_progressive_source_flag;
  std::uint32_t general_interlaced_source_flag;
  std::uint32_t general_non_packed_constraint_flag;
  std::uint32_t general_frame_only_constraint_flag;
  // 44 bits do not fit a 32-bit field, hence the wider type here and in the sub-layer copy.
  std::uint64_t general_reserved_zero_44bits;
  // Thirty times the level number: 93 is level 3.1.
  std::uint32_t general_level_idc;
  std::uint32_t sub_layer_profile_present_flag[6];
  std::uint32_t sub_layer_level_present_flag[6];
  // Alignment padding, indexed in the syntax from maxNumSubLayersMinus1 to 7 and coded only when
  // there is more than one sub-layer.
  std::uint32_t reserved_zero_2bits[8];
  std::uint32_t sub_layer_profile_space[6];
  std::uint32_t sub_layer_tier_flag[6];
  std::uint32_t sub_layer_profile_idc[6];
  std::uint32_t sub_layer_profile_compatibility_flag[6][32];
  std::uint32_t sub_layer_progressive_source_flag[6];
  std::uint32_t sub_layer_interlaced_source_flag[6];
  std::uint32_t sub_layer_non_packed_constraint_flag[6];
  std::uint32_t sub_layer_frame_only_constraint_flag[6];
  std::uint64_t sub_layer_reserved_zero_44bits[6];
  std::uint32_t sub_layer_level_idc[6];
};

// One entry for each CPB specification, up to the 32 that cpb_cnt_minus1 can announce. The two du
// arrays are coded only when sub-picture HRD parameters are present.
struct Tsub_layer_hrd_parameters {
  std::uint32_t bit_rate_value_minus1[32];
  std::uint32_t cpb_size_value_minus1[32];
  std::uint32_t cpb_size_du_value_minus1[32];
  std::uint32_t bit_rate_du_value_minus1[32];
  std::uint32_t cbr_flag[32];
};

struct Thrd_parameters {
  std::uint32_t nal_hrd_parameters_present_flag = 0;
  std::uint32_t vcl_hrd_parameters_present_flag = 0;
  std::uint32_t sub_pic_hrd_params_present_flag = 0;
  std::uint32_t tick_divisor_minus2 = 0;
  std::uint32_t du_cpb_removal_delay_increment_length_minus1 = 0;
  std::uint32_t sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
  std::uint32_t dpb_output_delay_du_length_minus1 = 0;
  // The scales are shifts shared by all sub-layers: a rate is (bit_rate_value_minus1 + 1) << (6 +
  // bit_rate_scale) bits per second. A value of 15624 with scale 0 gives 15625 * 64 = 1,000,000.
  std::uint32_t bit_rate_scale = 0;
  std::uint32_t cpb_size_scale = 0;
  std::uint32_t cpb_size_du_scale = 0;
  std::uint32_t initial_cpb_removal_delay_length_minus1 = 0;
  std::uint32_t au_cpb_removal_delay_length_minus1 = 0;
  std::uint32_t dpb_output_delay_length_minus1 = 0;
  // Seven entries in these arrays, one for each possible temporal sub-layer, 0 to 6.
  std::uint32_t fixed_pic_rate_general_flag[7] = {};
  std::uint32_t fixed_pic_rate_within_cvs_flag[7] = {};
  std::uint32_t elemental_duration_in_tc_minus1[7] = {};
  std::uint32_t low_delay_hrd_flag[7] = {};
  std::uint32_t cpb_cnt_minus1[7] = {};
  // Entry i is sub-layer i; present only up to the last sub-layer parsed.
  std::vector<Tsub_layer_hrd_parameters> nal_sub_layer_hrd_parameters;
  std::vector<Tsub_layer_hrd_parameters> vcl_sub_layer_hrd_parameters;
};

// The first index is the block size, 4x4 to 32x32, and the second the matrix. In this syntax 32x32
// has only matrices 0 and 1, and 4x4 uses just 16 of the 64 coefficients. The record takes over 12
// KB, so the parameter sets hold it by pointer and a set without lists does not pay for it.
struct Tscaling_list_data {
  std::uint32_t scaling_list_pred_mode_flag[4][6];
  // Used when the mode flag is 0: the list is copied from the matrix this many places back, so
  // matrix 4 with delta 1 copies matrix 3. Delta 0 selects the default list.
  std::uint32_t scaling_list_pred_matrix_id_delta[4][6];
  // Only 16x16 and 32x32 lists code a DC value, so the first index is the size index minus 2.
  std::int32_t scaling_list_dc_coef_minus8[2][6];
  // Each delta is added to the previous coefficient modulo 256: a first delta of 8 on the starting
  // value 8 gives 16, and -20 on 8 wraps to 244.
  std::int32_t scaling_list_delta_coef[4][6][64];
  std::uint32_t ScalingList[4][6][64];
};

// A set is coded either as differences from an earlier set or as explicit lists, depending on the
// first flag; the fields of the other form carry nothing for it.
struct Tshort_term_ref_pic_set {
  std::uint32_t inter_ref_pic_set_prediction_flag;
  std::uint32_t delta_idx_minus1;
  // Sign and magnitude of deltaRps: sign 1 with abs_delta_rps_minus1 = 3 gives -4.
  std::uint32_t delta_rps_sign;
  std::uint32_t abs_delta_rps_minus1;
  // One flag for each delta of the reference set, plus a last one for deltaRps itself: 32 deltas
  // at most make 33 entries.
  std::uint32_t used_by_curr_pic_flag[33];
  std::uint32_t use_delta_flag[33];
  std::uint32_t num_negative_pics;
  std::uint32_t num_positive_pics;
  // Each value is a step from the previous entry, less one: 0 then 2 stand for POC deltas -1 and
  // -4. The s1 list steps upwards in the same way.
  std::uint32_t delta_poc_s0_minus1[16];
  std::uint32_t used_by_curr_pic_s0_flag[16];
  std::uint32_t delta_poc_s1_minus1[16];
  std::uint32_t used_by_curr_pic_s1_flag[16];
  // Index of the set predicted from: set 5 with delta_idx_minus1 = 0 refers to set 4.
  std::int32_t RefRpsIdx;
  std::int32_t deltaRps;
};

// Derived values of one short-term set (H.265 7-61, 7-62).
struct TShortTermRefPicSetDerived {
  std::uint32_t NumNegativePics;
  std::uint32_t NumPositivePics;
  std::uint32_t UsedByCurrPicS0[33];
  std::uint32_t UsedByCurrPicS1[33];
  std::int32_t DeltaPocS0[33];
  std::int32_t DeltaPocS1[33];
  // NumNegativePics plus NumPositivePics. A set predicted from this one needs it to know how many
  // flags to read.
  std::uint32_t NumDeltaPocs;
};
// Entry i is set i of the sequence parameter set.
using TShortTermRefPicSetArray = std::vector<TShortTermRefPicSetDerived>;

struct Tvui_parameters {
  std::uint32_t aspect_ratio_info_present_flag = 0;
  std::uint32_t aspect_ratio_idc = 0;
  // The width and height are coded only when aspect_ratio_idc is 255; other values pick a ratio
  // from the standard's table.
  std::uint32_t sar_width = 0;
  std::uint32_t sar_height = 0;
  std::uint32_t overscan_info_present_flag = 0;
  std::uint32_t overscan_appropriate_flag = 0;
  std::uint32_t video_signal_type_present_flag = 0;
  std::uint32_t video_format = 0;
  std::uint32_t video_full_range_flag = 0;
  std::uint32_t colour_description_present_flag = 0;
  // The initial zeros are not the standard's inferred values: without a colour description these
  // three count as 2, unspecified. Test the present flag before using them.
  std::uint32_t colour_primaries = 0;
  std::uint32_t transfer_characteristics = 0;
  std::uint32_t matrix_coeffs = 0;
  std::uint32_t chroma_loc_info_present_flag = 0;
  std::uint32_t chroma_sample_loc_type_top_field = 0;
  std::uint32_t chroma_sample_loc_type_bottom_field = 0;
  std::uint32_t neutral_chroma_indication_flag = 0;
  std::uint32_t field_seq_flag = 0;
  std::uint32_t frame_field_info_present_flag = 0;
  std::uint32_t default_display_window_flag = 0;
  std::uint32_t def_disp_win_left_offset = 0;
  std::uint32_t def_disp_win_right_offset = 0;
  std::uint32_t def_disp_win_top_offset = 0;
  std::uint32_t def_disp_win_bottom_offset = 0;
  std::uint32_t vui_timing_info_present_flag = 0;
  // Length of a clock tick in units of vui_time_scale: 1001 with a time scale of 30000 gives about
  // 29.97 ticks per second.
  std::uint32_t vui_num_units_in_tick = 0;
  std::uint32_t vui_time_scale = 0;
  std::uint32_t vui_poc_proportional_to_timing_flag = 0;
  std::uint32_t vui_num_ticks_poc_diff_one_minus1 = 0;
  std::uint32_t vui_hrd_parameters_present_flag = 0;
  // Meaningful only when vui_hrd_parameters_present_flag is set.
  Thrd_parameters hrd_parameters;
  std::uint32_t bitstream_restriction_flag = 0;
  std::uint32_t tiles_fixed_structure_flag = 0;
  std::uint32_t motion_vectors_over_pic_boundaries_flag = 0;
  std::uint32_t restricted_ref_pic_lists_flag = 0;
  std::uint32_t min_spatial_segmentation_idc = 0;
  std::uint32_t max_bytes_per_pic_denom = 0;
  std::uint32_t max_bits_per_min_cu_denom = 0;
  std::uint32_t log2_max_mv_length_horizontal = 0;
  std::uint32_t log2_max_mv_length_vertical = 0;
};

struct Tvideo_parameter_set_rbsp {
  std::uint32_t vps_video_parameter_set_id = 0;
  std::uint32_t vps_reserved_three_2bits = 0;
  std::uint32_t vps_max_layers_minus1 = 0;
  std::uint32_t vps_max_sub_layers_minus1 = 0;
  std::uint32_t vps_temporal_id_nesting_flag = 0;
  std::uint32_t vps_reserved_0xffff_16bits = 0;
  Tprofile_tier_level profile_tier_level = {};
  // When 0, only the entry of the highest sub-layer is coded and it applies to the lower ones too.
  // With vps_max_sub_layers_minus1 = 2 that is entry 2, which is coded in both cases.
  std::uint32_t vps_sub_layer_ordering_info_present_flag = 0;
  std::uint32_t vps_max_dec_pic_buffering_minus1[7] = {};
  std::uint32_t vps_max_num_reorder_pics[7] = {};
  // Zero means no latency limit. Otherwise the limit in pictures is the reorder count plus this
  // value minus 1: 2 and 3 give 4.
  std::uint32_t vps_max_latency_increase_plus1[7] = {};
  std::uint32_t vps_max_layer_id = 0;
  std::uint32_t vps_num_layer_sets_minus1 = 0;
  // Entry i - 1 holds layer set i (i from 1, at most 63 sets kept).
  std::vector<std::uint64_t> layer_id_included_flag;
  std::uint32_t vps_timing_info_present_flag = 0;
  std::uint32_t vps_num_units_in_tick = 0;
  std::uint32_t vps_time_scale = 0;
  std::uint32_t vps_poc_proportional_to_timing_flag = 0;
  std::uint32_t vps_num_ticks_poc_diff_one_minus1 = 0;
  std::uint32_t vps_num_hrd_parameters = 0;
  // One entry per HRD kept (at most 64).
  std::vector<std::uint32_t> hrd_layer_set_idx;
  std::vector<std::uint32_t> cprms_present_flag;
  std::vector<Thrd_parameters> hrd_parameters;
  std::uint32_t vps_extension_flag = 0;
  std::uint32_t vps_extension_data_flag = 0;
  std::uint32_t VPSNumLayerSetsMinus1 = 0;
  std::uint32_t VPSNumHRDParameters = 0;
  std::int32_t LoopStart = 0;
};

struct Tseq_parameter_set_rbsp {
  std::uint32_t sps_video_parameter_set_id = 0;
  std::uint32_t sps_max_sub_layers_minus1 = 0;
  std::uint32_t sps_temporal_id_nesting_flag = 0;
  Tprofile_tier_level profile_tier_level = {};
  std::uint32_t sps_seq_parameter_set_id = 0;
  std::uint32_t chroma_format_idc = 0;
  std::uint32_t separate_colour_plane_flag = 0;
  std::uint32_t pic_width_in_luma_samples = 0;
  std::uint32_t pic_height_in_luma_samples = 0;
  std::uint32_t conformance_window_flag = 0;
  // Offsets count chroma units, not luma samples. In 4:2:0 a coded height of 1088 with a bottom
  // offset of 4 shows 1088 - 2 * 4 = 1080 lines.
  std::uint32_t conf_win_left_offset = 0;
  std::uint32_t conf_win_right_offset = 0;
  std::uint32_t conf_win_top_offset = 0;
  std::uint32_t conf_win_bottom_offset = 0;
  std::uint32_t bit_depth_luma_minus8 = 0;
  std::uint32_t bit_depth_chroma_minus8 = 0;
  std::uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  std::uint32_t sps_sub_layer_ordering_info_present_flag = 0;
  std::uint32_t sps_max_dec_pic_buffering_minus1[7] = {};
  std::uint32_t sps_max_num_reorder_pics[7] = {};
  std::uint32_t sps_max_latency_increase_plus1[7] = {};
  // Block sizes are logarithms, and the maximum builds on the minimum: 0 here and 3 in the next
  // field give 8x8 smallest coding blocks and 64x64 coding tree blocks.
  std::uint32_t log2_min_luma_coding_block_size_minus3 = 0;
  std::uint32_t log2_diff_max_min_luma_coding_block_size = 0;
  std::uint32_t log2_min_transform_block_size_minus2 = 0;
  std::uint32_t log2_diff_max_min_transform_block_size = 0;
  std::uint32_t max_transform_hierarchy_depth_inter = 0;
  std::uint32_t max_transform_hierarchy_depth_intra = 0;
  // Enabled without list data in the sequence set does not mean flat scaling: the default lists
  // apply unless the picture set brings its own.
  std::uint32_t scaling_list_enabled_flag = 0;
  std::uint32_t sps_scaling_list_data_present_flag = 0;
  // Present when sps_scaling_list_data_present_flag is set.
  std::unique_ptr<Tscaling_list_data> scaling_list_data;
  std::uint32_t amp_enabled_flag = 0;
  std::uint32_t sample_adaptive_offset_enabled_flag = 0;
  std::uint32_t pcm_enabled_flag = 0;
  std::uint32_t pcm_sample_bit_depth_luma_minus1 = 0;
  std::uint32_t pcm_sample_bit_depth_chroma_minus1 = 0;
  std::uint32_t log2_min_pcm_luma_coding_block_size_minus3 = 0;
  std::uint32_t log2_diff_max_min_pcm_luma_coding_block_size = 0;
  std::uint32_t pcm_loop_filter_disabled_flag = 0;
  std::uint32_t num_short_term_ref_pic_sets = 0;
  // The sets parsed (at most 64).
  std::vector<Tshort_term_ref_pic_set> short_term_ref_pic_set;
  std::uint32_t long_term_ref_pics_present_flag = 0;
  std::uint32_t num_long_term_ref_pics_sps = 0;
  // Only the first num_long_term_ref_pics_sps entries of these two arrays are coded.
  std::uint32_t lt_ref_pic_poc_lsb_sps[32] = {};
  std::uint32_t used_by_curr_pic_lt_sps_flag[32] = {};
  std::uint32_t sps_temporal_mvp_enabled_flag = 0;
  std::uint32_t strong_intra_smoothing_enabled_flag = 0;
  std::uint32_t vui_parameters_present_flag = 0;
  Tvui_parameters vui_parameters;
  std::uint32_t sps_extension_flag = 0;
  std::uint32_t sps_extension_data_flag = 0;
  std::int32_t SPSSubLayersStart = 0;
  // Derived counterpart of short_term_ref_pic_set, holding absolute POC deltas whichever way a set
  // was coded.
  TShortTermRefPicSetArray ShortTermRefPicSetArray;
};

struct Tpic_parameter_set_rbsp {
  std::uint32_t pps_pic_parameter_set_id = 0;
  std::uint32_t pps_seq_parameter_set_id = 0;
  std::uint32_t dependent_slice_segments_enabled_flag = 0;
  std::uint32_t output_flag_present_flag = 0;
  std::uint32_t num_extra_slice_header_bits = 0;
  std::uint32_t sign_data_hiding_enabled_flag = 0;
  std::uint32_t cabac_init_present_flag = 0;
  std::uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  std::uint32_t num_ref_idx_l1_default_active_minus1 = 0;
  // Signed, and relative to 26: -6 starts slices at QP 20 before their own delta is added.
  std::int32_t init_qp_minus26 = 0;
  std::uint32_t constrained_intra_pred_flag = 0;
  std::uint32_t transform_skip_enabled_flag = 0;
  std::uint32_t cu_qp_delta_enabled_flag = 0;
  // Number of quadtree splits below the coding tree block at which a QP delta can still be sent:
  // depth 2 under 64x64 blocks gives 16x16 groups.
  std::uint32_t diff_cu_qp_delta_depth = 0;
  std::int32_t pps_cb_qp_offset = 0;
  std::int32_t pps_cr_qp_offset = 0;
  std::uint32_t pps_slice_chroma_qp_offsets_present_flag = 0;
  std::uint32_t weighted_pred_flag = 0;
  std::uint32_t weighted_bipred_flag = 0;
  std::uint32_t transquant_bypass_enabled_flag = 0;
  std::uint32_t tiles_enabled_flag = 0;
  std::uint32_t entropy_coding_sync_enabled_flag = 0;
  std::uint32_t num_tile_columns_minus1 = 0;
  std::uint32_t num_tile_rows_minus1 = 0;
  std::uint32_t uniform_spacing_flag = 0;
  // Widths and heights count coding tree blocks and are coded only for non-uniform spacing. The
  // last column and row are left out and take the remainder: 30 blocks with two coded values of 9
  // leave 10 for the third column.
  std::uint32_t column_width_minus1[64] = {};
  std::uint32_t row_height_minus1[64] = {};
  std::uint32_t loop_filter_across_tiles_enabled_flag = 0;
  std::uint32_t pps_loop_filter_across_slices_enabled_flag = 0;
  std::uint32_t deblocking_filter_control_present_flag = 0;
  std::uint32_t deblocking_filter_override_enabled_flag = 0;
  std::uint32_t pps_deblocking_filter_disabled_flag = 0;
  // Stored halved, like the tc offset: 3 means an offset of 6.
  std::int32_t pps_beta_offset_div2 = 0;
  std::int32_t pps_tc_offset_div2 = 0;
  std::uint32_t pps_scaling_list_data_present_flag = 0;
  std::unique_ptr<Tscaling_list_data> scaling_list_data;
  std::uint32_t lists_modification_present_flag = 0;
  std::uint32_t log2_parallel_merge_level_minus2 = 0;
  std::uint32_t slice_segment_header_extension_present_flag = 0;
  std::uint32_t pps_extension_flag = 0;
  std::uint32_t pps_extension_data_flag = 0;
  std::uint32_t NumTileColumnsMinus1 = 0;
  std::uint32_t NumTileRowsMinus1 = 0;
};

// The record has room for maxNumSubLayersMinus1 from 0 to 6.
bool Parse_profile_tier_level(TBitStream4& bs, Tprofile_tier_level& r, std::uint32_t maxNumSubLayersMinus1);
// The flag comes from the enclosing HRD record, so that part has to be read first.
bool Parse_sub_layer_hrd_parameters(TBitStream4& bs, Tsub_layer_hrd_parameters& r, std::uint32_t CpbCnt,
                                    std::uint32_t sub_pic_hrd_params_present_flag);
// With commonInfPresentFlag 0 the fields shared by the sub-layers are not coded, and the standard
// takes them from the preceding HRD structure of the video parameter set.
bool Parse_hrd_parameters(TBitStream4& bs, Thrd_parameters& r, std::uint32_t commonInfPresentFlag,
                          std::uint32_t maxNumSubLayersMinus1);
bool Parse_video_parameter_set_rbsp(TBitStream4& bs, Tvideo_parameter_set_rbsp& r);
bool Parse_scaling_list_data(TBitStream4& bs, Tscaling_list_data& r);
// Call it for stRpsIdx in rising order, because prediction looks up earlier entries of derived. An
// index equal to num_short_term_ref_pic_sets denotes a set coded in a slice header, the one case
// where delta_idx_minus1 is present.
bool Parse_short_term_ref_pic_set(TBitStream4& bs, std::uint32_t num_short_term_ref_pic_sets,
                                  TShortTermRefPicSetArray& derived, std::uint32_t stRpsIdx,
                                  Tshort_term_ref_pic_set& r);
bool Parse_vui_parameters(TBitStream4& bs, Tvui_parameters& r, std::uint32_t sps_max_sub_layers_minus1);
// The three rbsp parsers answer false for a malformed set.
bool Parse_seq_parameter_set_rbsp(TBitStream4& bs, Tseq_parameter_set_rbsp& r);
bool Parse_pic_parameter_set_rbsp(TBitStream4& bs, Tpic_parameter_set_rbsp& r);

}  // namespace tessaly::hevc
