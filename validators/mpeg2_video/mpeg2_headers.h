#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

class TBitStream3;

// MPEG-2 video headers under their syntax-element names.
struct Tsequence_header {
  std::uint32_t sequence_header_code;
  std::uint32_t horizontal_size_value;
  std::uint32_t vertical_size_value;
  std::uint32_t aspect_ratio_information;
  std::uint32_t frame_rate_code;
  std::uint32_t bit_rate_value;
  std::uint32_t marker_bit;
  std::uint32_t vbv_buffer_size_value;
  std::uint32_t constrained_parameters_flag;
  std::uint32_t load_intra_quantiser_matrix;
  std::uint8_t intra_quantiser_matrix[64];  // in stream (zig-zag) order
  std::uint32_t load_non_intra_quantiser_matrix;
  std::uint8_t non_intra_quantiser_matrix[64];
};

struct Tsequence_extension {
  std::uint32_t extension_start_code;
  std::uint8_t extension_start_code_identifier;
  std::uint8_t profile_and_level_indication;
  std::uint8_t progressive_sequence;
  std::uint8_t chroma_format;
  std::uint8_t horizontal_size_extension;
  std::uint8_t vertical_size_extension;
  std::uint16_t bit_rate_extension;
  std::uint8_t marker_bit;
  std::uint8_t vbv_buffer_size_extension;
  std::uint8_t low_delay;
  std::uint8_t frame_rate_extension_n;
  std::uint8_t frame_rate_extension_d;
};

struct Tgroup_of_pictures_header {
  std::uint32_t group_start_code;
  std::uint32_t time_code;
  std::uint8_t closed_gop;
  std::uint8_t broken_link;
};

inline constexpr std::int32_t kMaxExtraInformationPicture = 1024;

struct Tpicture_header {
  std::uint32_t picture_start_code;
  std::uint16_t temporal_reference;
  std::uint8_t picture_coding_type;
  std::uint16_t vbv_delay;
  std::uint8_t full_pel_forward_vector;
  std::uint8_t forward_f_code;
  std::uint8_t full_pel_backward_vector;
  std::uint8_t backward_f_code;
  std::int32_t extra_information_bytes_count;
  std::uint8_t extra_bit_picture_1[kMaxExtraInformationPicture];
  std::uint8_t extra_information_picture[kMaxExtraInformationPicture];
  std::uint8_t extra_bit_picture_0;
};

struct Tpicture_coding_extension {
  std::uint32_t extension_start_code;
  std::uint8_t extension_start_code_identifier;
  std::uint8_t f_code[2][2];
  std::uint8_t intra_dc_precision;
  std::uint8_t picture_structure;
  std::uint8_t top_field_first;
  std::uint8_t frame_pred_frame_dtc;
  std::uint8_t concealment_motion_vectors;
  std::uint8_t q_scale_type;
  std::uint8_t intra_vlc_format;
  std::uint8_t alternate_scan;
  std::uint8_t repeat_first_field;
  std::uint8_t chroma_420_type;
  std::uint8_t progressive_frame;
  std::uint8_t composite_display_flag;
  std::uint8_t v_axis;
  std::uint8_t field_sequence;
  std::uint8_t sub_carrier;
  std::uint8_t burst_amplitude;
  std::uint8_t sub_carrier_phase;
};

// Parsers: the reader stands at the header's start code. Reads past the
// reader's end give 0 and set its end flag; the caller decides what an
// incomplete header means.
bool Parse_sequence_header(TBitStream3& BitStream, Tsequence_header& Header);
bool Parse_sequence_extension(TBitStream3& BitStream, Tsequence_extension& Header);
bool Parse_GOP_header(TBitStream3& BitStream, Tgroup_of_pictures_header& Header);
bool Parse_picture_header(TBitStream3& BitStream, Tpicture_header& Header);
bool Parse_picture_coding_extension(TBitStream3& BitStream, Tpicture_coding_extension& Header);

// A header dump: tree lines in pre-order (a node, then its children), each
// with its depth below the root (0).
struct THeaderDumpLine {
  std::int32_t Level;
  std::string Text;
};
using THeaderDump = std::vector<THeaderDumpLine>;

// Each puts a new first root in front of what Tree holds: the root, a node
// named after the header, and one line per field.
bool Update_TreeView_seq_headers(THeaderDump& Tree, const Tsequence_header& Header);
bool Update_TreeView_seq_extension(THeaderDump& Tree, const Tsequence_extension& Header);
bool Update_TreeView_gop_header(THeaderDump& Tree, const Tgroup_of_pictures_header& Header);
bool Update_TreeView_picture_header(THeaderDump& Tree, const Tpicture_header& Header);
bool Update_TreeView_picture_coding_extension(THeaderDump& Tree, const Tpicture_coding_extension& Header);

}  // namespace tessaly
