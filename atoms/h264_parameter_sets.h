/*
 * Declares the records that H.264 parameter sets are read into and the parsers that fill them from
 * a TBitStream4. A sequence set nests its VUI, which nests two HRD records, one for NAL and one
 * for VCL, and the parsers are split along the same lines. A picture set has its own record, but
 * its syntax depends on the chroma format of the sequence set it names, so that sequence set has
 * to be known first.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "atoms/bitstream.h"

// H.264 sequence, picture and sequence-extension parameter sets, one field per
// syntax element under the standard's name. The parsers read raw payloads
// (NAL header byte removed, emulation prevention removed). Elements past the
// end of the payload read as zero; counts beyond what a record can hold mark
// the reader malformed and end the parse, the rest of the record staying zero.
namespace tessaly::h264 {

// Buffer limits, one entry per delivery schedule. cpb_cnt_minus1 runs from 0 to 31 in the
// standard, so 32 slots suffice and entries 0 to cpb_cnt_minus1 carry meaning. A bit rate is
// (bit_rate_value_minus1 + 1) << (6 + bit_rate_scale): 15624 with scale 0 gives 15625 * 64 =
// 1,000,000 bits per second.
struct Thrd_parameters {
  std::uint32_t cpb_cnt_minus1;
  std::uint32_t bit_rate_scale;
  std::uint32_t cpb_size_scale;
  std::uint32_t bit_rate_value_minus1[32];
  std::uint32_t cpb_size_value_minus1[32];
  std::uint32_t cbr_flag[32];
  std::uint32_t initial_cpb_removal_delay_length_minus1;
  std::uint32_t cpb_removal_delay_length_minus1;
  std::uint32_t dpb_output_delay_length_minus1;
  std::uint32_t time_offset_length;
};

struct Tvui_parameters {
  std::uint32_t aspect_ratio_info_present_flag;
  std::uint32_t aspect_ratio_idc;
  std::uint32_t sar_width;
  std::uint32_t sar_height;
  std::uint32_t overscan_info_present_flag;
  std::uint32_t overscan_appropriate_flag;
  std::uint32_t video_signal_type_present_flag;
  std::uint32_t video_format;
  std::uint32_t video_full_range_flag;
  std::uint32_t colour_description_present_flag;
  std::uint32_t colour_primaries;
  std::uint32_t transfer_characteristics;
  std::uint32_t matrix_coefficients;
  std::uint32_t chroma_loc_info_present_flag;
  std::uint32_t chroma_sample_loc_type_top_field;
  std::uint32_t chroma_sample_loc_type_bottom_field;
  std::uint32_t timing_info_present_flag;
  std::uint32_t num_units_in_tick;
  std::uint32_t time_scale;
  std::uint32_t fixed_frame_rate_flag;
  std::uint32_t nal_hrd_parameters_present_flag;
  Thrd_parameters hrd_parameters_nal;
  std::uint32_t vcl_hrd_parameters_present_flag;
  Thrd_parameters hrd_parameters_vcl;
  // One flag serves both HRD records; the standard codes it when either of them is present.
  std::uint32_t low_delay_hrd_flag;
  std::uint32_t pic_struct_present_flag;
  std::uint32_t bitstream_restriction_flag;
  std::uint32_t motion_vectors_over_pic_boundaries_flag;
  std::uint32_t max_bytes_per_pic_denom;
  std::uint32_t max_bits_per_mb_denom;
  std::uint32_t log2_max_mv_length_horizontal;
  std::uint32_t log2_max_mv_length_vertical;
  std::uint32_t max_num_reorder_frames;
  std::uint32_t max_dec_frame_buffering;
};

// One list; every list of a parameter set is parsed into the same record, so
// it keeps the last one.
struct Tscaling_list {
  std::int32_t delta_scale[64];
};

struct Tseq_parameter_set_data {
  std::uint32_t profile_idc;
  std::uint32_t constraint_set0_flag;
  std::uint32_t constraint_set1_flag;
  std::uint32_t constraint_set2_flag;
  std::uint32_t constraint_set3_flag;
  std::uint32_t constraint_set4_flag;
  std::uint32_t constraint_set5_flag;
  std::uint32_t reserved_zero_2bits;
  std::uint32_t level_idc;
  std::uint32_t seq_parameter_set_id;
  std::uint32_t chroma_format_idc;
  std::uint32_t separate_colour_plane_flag;
  std::uint32_t bit_depth_luma_minus8;
  std::uint32_t bit_depth_chroma_minus8;
  std::uint32_t qpprime_y_zero_transform_bypass_flag;
  std::uint32_t seq_scaling_matrix_present_flag;
  // The standard codes 8 lists, or 12 when chroma_format_idc is 3, so the last four flags matter
  // for 4:4:4 alone.
  std::uint32_t seq_scaling_list_present_flag[12];
  Tscaling_list scaling_list;
  std::uint32_t log2_max_frame_num_minus4;
  std::uint32_t pic_order_cnt_type;
  std::uint32_t log2_max_pic_order_cnt_lsb_minus4;
  std::uint32_t delta_pic_order_always_zero_flag;
  std::int32_t offset_for_non_ref_pic;
  std::int32_t offset_for_top_to_bottom_field;
  std::uint32_t num_ref_frames_in_pic_order_cnt_cycle;
  std::int32_t offset_for_ref_frame[256];
  std::uint32_t max_num_ref_frames;
  std::uint32_t gaps_in_frame_num_value_allowed_flag;
  std::uint32_t pic_width_in_mbs_minus1;
  std::uint32_t pic_height_in_map_units_minus1;
  std::uint32_t frame_mbs_only_flag;
  std::uint32_t mb_adaptive_frame_field_flag;
  std::uint32_t direct_8x8_inference_flag;
  std::uint32_t frame_cropping_flag;
  // Crop offsets count chroma-based units, not luma samples. For 4:2:0 with frame_mbs_only_flag 1,
  // a bottom offset of 4 removes 8 luma rows and turns 1088 into 1080.
  std::uint32_t frame_crop_left_offset;
  std::uint32_t frame_crop_right_offset;
  std::uint32_t frame_crop_top_offset;
  std::uint32_t frame_crop_bottom_offset;
  std::uint32_t vui_parameters_present_flag;
  Tvui_parameters vui_parameters;
  // Derived; a value that does not fit its field is stored as 0.
  std::int32_t SubWidthC;
  std::int32_t SubHeightC;
  std::int32_t MbWidthC;
  std::int32_t MbHeightC;
  // By the standard's formulas, pic_width_in_mbs_minus1 119 and pic_height_in_map_units_minus1 67
  // make 120 macroblocks across, a luma width of 1920, a 4:2:0 chroma width of 960 and 120 * 68 =
  // 8160 map units.
  std::int32_t PicWidthInMbs;
  std::int32_t PicWidthInSamplesL;
  std::int32_t PicWidthInSamplesC;
  std::int32_t PicHeightInMapUnits;
  std::int32_t PicSizeInMapUnits;
  // Equals chroma_format_idc, or 0 when separate_colour_plane_flag is set, since the three planes
  // are then coded like monochrome pictures.
  std::uint32_t ChromaArrayType;
};

struct Tseq_parameter_set_rbsp {
  Tseq_parameter_set_data seq_parameter_set_data;
};

// Unlike the sequence set records, this one has member initialisers, so a default-constructed
// record is zero throughout with an empty slice_group_id. It owns a vector, so reset it by
// assignment and not by clearing its bytes.
struct Tpic_parameter_set_rbsp {
  std::uint32_t pic_parameter_set_id = 0;
  std::uint32_t seq_parameter_set_id = 0;
  std::uint32_t entropy_coding_mode_flag = 0;
  std::uint32_t bottom_field_pic_order_in_frame_present_flag = 0;
  std::uint32_t num_slice_groups_minus1 = 0;
  std::uint32_t slice_group_map_type = 0;
  // slice_group_map_type decides which of these fields are coded: run lengths for 0, rectangles
  // for 2, change direction and rate for 3 to 5, explicit ids for 6. Eight slots match the limit
  // of eight slice groups.
  std::uint32_t run_length_minus1[8] = {};
  std::uint32_t top_left[8] = {};
  std::uint32_t bottom_right[8] = {};
  std::uint32_t slice_group_change_direction_flag = 0;
  std::uint32_t slice_group_change_rate_minus1 = 0;
  std::uint32_t pic_size_in_map_units_minus1 = 0;
  // The entries actually read (at most 32,768).
  std::vector<std::uint8_t> slice_group_id;
  std::uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  std::uint32_t num_ref_idx_l1_default_active_minus1 = 0;
  std::uint32_t weighted_pred_flag = 0;
  std::uint32_t weighted_bipred_idc = 0;
  std::int32_t pic_init_qp_minus26 = 0;
  std::int32_t pic_init_qs_minus26 = 0;
  std::int32_t chroma_qp_index_offset = 0;
  std::uint32_t deblocking_filter_control_present_flag = 0;
  std::uint32_t constrained_intra_pred_flag = 0;
  std::uint32_t redundant_pic_cnt_present_flag = 0;
  bool _more_rbsp_data = false;
  // In the standard the elements from here to second_chroma_qp_index_offset form an optional tail,
  // coded when payload remains before the trailing bits.
  std::uint32_t transform_8x8_mode_flag = 0;
  std::uint32_t pic_scaling_matrix_present_flag = 0;
  std::uint32_t pic_scaling_list_present_flag[32] = {};
  Tscaling_list scaling_list = {};
  std::int32_t second_chroma_qp_index_offset = 0;
  std::int32_t SliceGroupChangeRate = 0;
};

struct Tseq_parameter_set_extension_rbsp {
  std::uint32_t seq_parameter_set_id;
  std::uint32_t aux_format_idc;
  std::uint32_t bit_depth_aux_minus8;
  std::uint32_t alpha_incr_flag;
  std::uint32_t alpha_opaque_value;
  std::uint32_t alpha_transparent_value;
  std::uint32_t additional_extension_flag;
};

// Profiles whose sequence parameter sets carry chroma format and bit depths.
bool ProfileHasChromaInfo(std::uint32_t profile_idc);

bool Parse_hrd_parameters(TBitStream4& bs, Thrd_parameters& r);
bool Parse_vui_parameters(TBitStream4& bs, Tvui_parameters& r);
bool Parse_scaling_list(TBitStream4& bs, std::int32_t sizeOfScalingList, std::int32_t (&delta_scale)[64]);
bool Parse_seq_parameter_set_data(TBitStream4& bs, Tseq_parameter_set_data& r);
// False when the set was malformed (the record keeps what was read).
bool Parse_seq_parameter_set_rbsp(TBitStream4& bs, Tseq_parameter_set_rbsp& r);
// A picture set does not carry chroma_format_idc, so pass the value of the sequence set it refers
// to. It decides how many 8x8 scaling lists can follow, 2 or, for the value 3, 6; a wrong value
// shifts the reading of what comes after them.
bool Parse_pic_parameter_set_rbsp(TBitStream4& bs, Tpic_parameter_set_rbsp& r, std::uint32_t chroma_format_idc);
bool Parse_seq_parameter_set_extension_rbsp(TBitStream4& bs, Tseq_parameter_set_extension_rbsp& r);

}  // namespace tessaly::h264
