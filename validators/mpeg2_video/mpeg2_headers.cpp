/*
 * Reads MPEG-2 headers from a bit stream into plain structures and writes such structures out as
 * levelled text lines. A Parse function clears its structure, reads the 32-bit start code, at
 * which the stream must stand, and takes the fields in stream order, mostly by cutting a loaded
 * word with shifts. An Update_TreeView function passes its fields to BuildDump, which collects the
 * lines in a TDumpBuilder and puts the finished block in front of the tree. Both sides test the
 * same flags for optional fields, so a change to one needs the same change in the other.
 */
#include "validators/mpeg2_video/mpeg2_headers.h"

#include <fmt/format.h>

#include <cstring>
#include <string_view>

#include "atoms/utility.h"
#include "plugin_framework/bitstream3.h"
#include "platform/debug_log.h"
#include "validators/mpeg2_video/mp2_codes.h"

namespace tessaly {

bool Parse_sequence_header(TBitStream3& BitStream, Tsequence_header& Header) {
  return Guarded("Parse_sequence_header", false, [&] {
    // Clearing first gives fields that are absent from the stream the value 0. A matrix that is
    // not loaded therefore reads as zeros, not as the default matrix, so its load flag must be
    // tested. The memset also requires the structure to stay plain data.
    std::memset(&Header, 0, sizeof Header);
    Header.sequence_header_code = BitStream.ReadAligned32BitDW();
    // 12 bits of width, 12 of height and two 4-bit codes fill this word: 0x2D024023 gives 720,
    // 576, aspect code 2 and rate code 3. These are the low 12 bits of the sizes; the sequence
    // extension holds two more for each, and nothing here joins them.
    const std::uint32_t a = BitStream.ReadAligned32BitDW();
    Header.horizontal_size_value = a >> 20;
    Header.vertical_size_value = (a >> 8) & 0xFFF;
    Header.aspect_ratio_information = (a >> 4) & 15;
    Header.frame_rate_code = a & 15;
    // These fields take 18 + 1 + 10 + 1 bits; the load flag that follows is bit 31.
    const std::uint32_t b = BitStream.ReadBitsDW(30);
    Header.bit_rate_value = b >> 12;
    Header.marker_bit = (b >> 11) & 1;
    Header.vbv_buffer_size_value = (b >> 1) & 0x3FF;
    Header.constrained_parameters_flag = b & 1;
    Header.load_intra_quantiser_matrix = BitStream.Read1BitDW();
    // The intra matrix starts one bit before a byte boundary, so its bytes need the unaligned
    // read. After it, the second load flag completes a byte (31 + 512 + 1 = 544 bits); without it,
    // that flag is bit 32. In both cases the non-intra matrix starts aligned.
    if (Header.load_intra_quantiser_matrix != 0)
      for (auto& v : Header.intra_quantiser_matrix) v = static_cast<std::uint8_t>(BitStream.Read8BitsDW());
    Header.load_non_intra_quantiser_matrix = BitStream.Read1BitDW();
    if (Header.load_non_intra_quantiser_matrix != 0)
      for (auto& v : Header.non_intra_quantiser_matrix) v = static_cast<std::uint8_t>(BitStream.ReadAligned8BitDW());
    return true;
  });
}

bool Parse_sequence_extension(TBitStream3& BitStream, Tsequence_extension& Header) {
  return Guarded("Parse_sequence_extension", false, [&] {
    std::memset(&Header, 0, sizeof Header);
    Header.extension_start_code = BitStream.ReadAligned32BitDW();
    const std::uint32_t a = BitStream.ReadAligned32BitDW();
    Header.extension_start_code_identifier = static_cast<std::uint8_t>(a >> 28);
    // The cast to 8 bits drops the identifier above the field: 0x148A0001 gives identifier 1, then
    // 0x48, progressive_sequence 1 and chroma_format 1.
    Header.profile_and_level_indication = static_cast<std::uint8_t>(a >> 20);
    Header.progressive_sequence = (a >> 19) & 1;
    Header.chroma_format = (a >> 17) & 3;
    Header.horizontal_size_extension = (a >> 15) & 3;
    Header.vertical_size_extension = (a >> 13) & 3;
    Header.bit_rate_extension = (a >> 1) & 0xFFF;
    Header.marker_bit = a & 1;
    // The last 16 bits are looked at ahead, as with Next1BitDW in Parse_picture_header, so the
    // stream is left in front of them.
    const std::uint32_t b = BitStream.Next16BitsDW();
    Header.vbv_buffer_size_extension = static_cast<std::uint8_t>(b >> 8);
    Header.low_delay = (b >> 7) & 1;
    Header.frame_rate_extension_n = (b >> 5) & 3;
    Header.frame_rate_extension_d = b & 31;
    return true;
  });
}

bool Parse_GOP_header(TBitStream3& BitStream, Tgroup_of_pictures_header& Header) {
  return Guarded("Parse_GOP_header", false, [&] {
    std::memset(&Header, 0, sizeof Header);
    Header.group_start_code = BitStream.ReadAligned32BitDW();
    const std::uint32_t a = BitStream.ReadAligned32BitDW();
    // 25 bits of time_code come first, then two flags; the low 5 bits of the word are not used.
    Header.time_code = a >> 7;
    Header.closed_gop = (a >> 6) & 1;
    Header.broken_link = (a >> 5) & 1;
    return true;
  });
}

bool Parse_picture_header(TBitStream3& BitStream, Tpicture_header& Header) {
  return Guarded("Parse_picture_header", false, [&] {
    std::memset(&Header, 0, sizeof Header);
    Header.picture_start_code = BitStream.ReadAligned32BitDW();
    Header.temporal_reference = static_cast<std::uint16_t>(BitStream.Read10BitsDW());
    Header.picture_coding_type = static_cast<std::uint8_t>(BitStream.Read3BitsDW());
    Header.vbv_delay = static_cast<std::uint16_t>(BitStream.Read16BitsDW());
    // The vector fields are in the stream just for these types: 2 (P) has the forward pair, 3 (B)
    // has both pairs. Reading them for another type would shift the extra_bit_picture loop below
    // by 4 bits or more.
    if (Header.picture_coding_type == 2 || Header.picture_coding_type == 3) {
      Header.full_pel_forward_vector = static_cast<std::uint8_t>(BitStream.Read1BitDW());
      Header.forward_f_code = static_cast<std::uint8_t>(BitStream.Read3BitsDW());
    }
    if (Header.picture_coding_type == 3) {
      Header.full_pel_backward_vector = static_cast<std::uint8_t>(BitStream.Read1BitDW());
      Header.backward_f_code = static_cast<std::uint8_t>(BitStream.Read3BitsDW());
    }
    // Each extra_bit_picture of 1 is followed by a byte. Every pass moves on
    // by at least one bit, and the look-ahead answers 0 near the end.
    std::int32_t count = 0;
    while (BitStream.Next1BitDW() == 1) {
      const auto bit = static_cast<std::uint8_t>(BitStream.Read1BitDW());
      const auto byte = static_cast<std::uint8_t>(BitStream.Read8BitsDW());
      // Bytes past the limit are still read but not stored, so the loop stops at the right bit and
      // count stays within kMaxExtraInformationPicture.
      if (count < kMaxExtraInformationPicture) {
        Header.extra_bit_picture_1[count] = bit;
        Header.extra_information_picture[count] = byte;
        ++count;
      }
    }
    Header.extra_information_bytes_count = count;
    // The bit that ended the loop was looked at but not taken; it is read here.
    Header.extra_bit_picture_0 = static_cast<std::uint8_t>(BitStream.Read1BitDW());
    return true;
  });
}

bool Parse_picture_coding_extension(TBitStream3& BitStream, Tpicture_coding_extension& Header) {
  return Guarded("Parse_picture_coding_extension", false, [&] {
    std::memset(&Header, 0, sizeof Header);
    Header.extension_start_code = BitStream.ReadAligned32BitDW();
    // The word holds the identifier, four 4-bit f_codes, two 2-bit fields and eight flags.
    // 0x8FFFF380 gives identifier 8, f_codes of 15, intra_dc_precision 0, picture_structure 3 and
    // top_field_first 1, with the other flags 0.
    const std::uint32_t a = BitStream.ReadAligned32BitDW();
    Header.extension_start_code_identifier = static_cast<std::uint8_t>(a >> 28);
    Header.f_code[0][0] = (a >> 24) & 15;
    Header.f_code[0][1] = (a >> 20) & 15;
    Header.f_code[1][0] = (a >> 16) & 15;
    Header.f_code[1][1] = (a >> 12) & 15;
    Header.intra_dc_precision = (a >> 10) & 3;
    Header.picture_structure = (a >> 8) & 3;
    Header.top_field_first = (a >> 7) & 1;
    Header.frame_pred_frame_dtc = (a >> 6) & 1;
    Header.concealment_motion_vectors = (a >> 5) & 1;
    Header.q_scale_type = (a >> 4) & 1;
    Header.intra_vlc_format = (a >> 3) & 1;
    Header.alternate_scan = (a >> 2) & 1;
    Header.repeat_first_field = (a >> 1) & 1;
    Header.chroma_420_type = a & 1;
    Header.progressive_frame = static_cast<std::uint8_t>(BitStream.Read1BitDW());
    Header.composite_display_flag = static_cast<std::uint8_t>(BitStream.Read1BitDW());
    // The 20 bits of composite data follow just when the flag is set; otherwise the five fields
    // stay 0 from the memset.
    if (Header.composite_display_flag != 0) {
      Header.v_axis = static_cast<std::uint8_t>(BitStream.Read1BitDW());
      Header.field_sequence = static_cast<std::uint8_t>(BitStream.Read3BitsDW());
      Header.sub_carrier = static_cast<std::uint8_t>(BitStream.Read1BitDW());
      Header.burst_amplitude = static_cast<std::uint8_t>(BitStream.Read7BitsDW());
      Header.sub_carrier_phase = static_cast<std::uint8_t>(BitStream.Read8BitsDW());
    }
    return true;
  });
}

namespace {

// Raster position of each coefficient of the default zig-zag scan.
constexpr std::uint8_t kZigZagRaster[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Lines of one header, built in order and then put in front of the tree.
class TDumpBuilder {
 public:
  // Levels give the tree its shape: 0 for the root, 1 for the header, 2 for its fields and 3 for
  // matrix rows.
  TDumpBuilder(std::string_view root, std::string_view header) {
    Node(0, root);
    Node(1, header);
  }
  void Node(std::int32_t level, std::string_view text) { lines_.push_back({level, std::string(text)}); }
  // name padded to 36, " : ", the value and what follows it.
  void Field(std::string_view name, std::string_view value, std::string_view tail) {
    Node(2, fmt::format("{} : {}{}", PadRight(name, 36), value, tail));
  }
  // Header fields of 8 bits widen to this overload, so they print as numbers and not as
  // characters.
  void Field(std::string_view name, std::uint32_t value, std::string_view tail) {
    Field(name, std::to_string(value), tail);
  }
  void Code(std::string_view name, std::uint32_t value) {
    Field(name, fmt::format("0x{:08X}", value), " (32 bits)");
  }
  // 8 rows of 8 values in raster order.
  void Matrix(std::string_view name, const std::uint8_t (&zigzag)[64]) {
    std::uint8_t raster[64];
    // The value with index k in the stream goes to its raster place: index 2 lands at 8, which is
    // row 1, column 0.
    for (int k = 0; k < 64; ++k) raster[kZigZagRaster[k]] = zigzag[k];
    Node(2, fmt::format("{} (64 x 8 bits)", name));
    for (int row = 0; row < 8; ++row) {
      std::string text;
      for (int col = 0; col < 8; ++col) fmt::format_to(std::back_inserter(text), "{:02d}, ", raster[row * 8 + col]);
      // Rows end in a separator because the next row continues the list; the last row drops its
      // two characters.
      if (row == 7) text.resize(text.size() - 2);
      Node(3, text);
    }
  }
  // The header added last comes first in the tree, while its own lines keep their order.
  void PutFirst(THeaderDump& tree) { tree.insert(tree.begin(), lines_.begin(), lines_.end()); }

 private:
  THeaderDump lines_;
};

// Fills a separate builder and touches the tree in the last step, so a fields callback that throws
// leaves the tree as it was.
template <typename F>
bool BuildDump(std::string_view where, THeaderDump& tree, std::string_view root, std::string_view header,
               F&& fields) {
  return GuardedLine(fmt::format("Error in {} call...", where), false, [&] {
    TDumpBuilder b(root, header);
    fields(b);
    b.PutFirst(tree);
    return true;
  });
}

}  // namespace

bool Update_TreeView_seq_headers(THeaderDump& Tree, const Tsequence_header& h) {
  return BuildDump("Update_TreeView_seq_headers", Tree, "Sequence", "sequence_header", [&](TDumpBuilder& b) {
    b.Code("sequence_header_code", h.sequence_header_code);
    b.Field("horizontal_size_value", h.horizontal_size_value, " (12 bits)");
    b.Field("vertical_size_value", h.vertical_size_value, " (12 bits)");
    b.Field("aspect_ratio_information", h.aspect_ratio_information,
            " (4 bits) [" + GetAspectRatioName(h.aspect_ratio_information) + "]");
    b.Field("frame_rate_code", h.frame_rate_code, " (4 bits) [" + GetFrameRateName(h.frame_rate_code) + "]");
    b.Field("bit_rate_value", h.bit_rate_value, " (18 bits)");
    b.Field("marker_bit", h.marker_bit, " (1 bit)");
    b.Field("vbv_buffer_size_value", h.vbv_buffer_size_value, " (10 bits)");
    b.Field("constrained_parameters_flag", h.constrained_parameters_flag, " (1 bit)");
    b.Field("load_intra_quantiser_matrix", h.load_intra_quantiser_matrix, " (1 bit)");
    // Without the load flag the array holds just the zeros of the parser's memset, so it is not
    // shown.
    if (h.load_intra_quantiser_matrix != 0) b.Matrix("intra_quantiser_matrix", h.intra_quantiser_matrix);
    b.Field("load_non_intra_quantiser_matrix", h.load_non_intra_quantiser_matrix, " (1 bit)");
    if (h.load_non_intra_quantiser_matrix != 0) b.Matrix("non_intra_quantiser_matrix", h.non_intra_quantiser_matrix);
  });
}

bool Update_TreeView_seq_extension(THeaderDump& Tree, const Tsequence_extension& h) {
  return BuildDump("Update_TreeView_seq_extension", Tree, "Sequence", "sequence_extension", [&](TDumpBuilder& b) {
    b.Code("extension_start_code", h.extension_start_code);
    b.Field("extension_start_code_identifier", h.extension_start_code_identifier, " (4 bits)");
    b.Field("profile_and_level_indication", h.profile_and_level_indication,
            " (8 bits) [" + GetProfileAndLevelText(h.profile_and_level_indication) + "]");
    b.Field("progressive_sequence", h.progressive_sequence, " (1 bit)");
    b.Field("chroma_format", h.chroma_format, " (2 bits) [" + GetMPEG2ChromaFormatName(h.chroma_format) + "]");
    // The extension bits are shown as they stand, not joined to the sequence header's values.
    b.Field("horizontal_size_extension", h.horizontal_size_extension, " (2 bits)");
    b.Field("vertical_size_extension", h.vertical_size_extension, " (2 bits)");
    b.Field("bit_rate_extension", h.bit_rate_extension, " (12 bits)");
    b.Field("marker_bit", h.marker_bit, " (1 bit)");
    b.Field("vbv_buffer_size_extension", h.vbv_buffer_size_extension, " (8 bits)");
    b.Field("low_delay", h.low_delay, " (1 bit)");
    b.Field("frame_rate_extension_n", h.frame_rate_extension_n, " (2 bit)");
    b.Field("frame_rate_extension_d", h.frame_rate_extension_d, " (5 bit)");
  });
}

bool Update_TreeView_gop_header(THeaderDump& Tree, const Tgroup_of_pictures_header& h) {
  return BuildDump("Update_TreeView_gop_header", Tree, "Group Of Pictures", "group_of_pictures_header",
                   [&](TDumpBuilder& b) {
                     b.Code("group_start_code", h.group_start_code);
                     b.Field("time_code", h.time_code, " [" + GetTimeCodeText(h.time_code) + "] (25 bits)");
                     b.Field("closed_gop", h.closed_gop, " (1 bit)");
                     b.Field("broken_link", h.broken_link, " (1 bit)");
                   });
}

bool Update_TreeView_picture_header(THeaderDump& Tree, const Tpicture_header& h) {
  return BuildDump("Update_TreeView_picture_header", Tree, "Picture", "picture_header", [&](TDumpBuilder& b) {
    b.Code("picture_start_code", h.picture_start_code);
    b.Field("temporal_reference", h.temporal_reference, " (10 bits)");
    b.Field("picture_coding_type", h.picture_coding_type, " (3 bits)");
    b.Field("vbv_delay", h.vbv_delay, " (16 bits)");
    // The same type test as in Parse_picture_header, so fields that were not in the stream are not
    // listed as zeros.
    if (h.picture_coding_type == 2 || h.picture_coding_type == 3) {
      b.Field("full_pel_forward_vector", h.full_pel_forward_vector, " (1 bit)");
      b.Field("forward_f_code", h.forward_f_code, " (3 bits)");
    }
    if (h.picture_coding_type == 3) {
      b.Field("full_pel_backward_vector", h.full_pel_backward_vector, " (1 bit)");
      b.Field("backward_f_code", h.backward_f_code, " (3 bits)");
    }
    // The limit is applied again here because the loop below indexes the array with this count,
    // and the structure need not come from the parser.
    const std::int32_t count = std::min(h.extra_information_bytes_count, kMaxExtraInformationPicture);
    if (count > 0) {
      b.Field("extra_bit_picture", std::to_string(count), " x (1 bit)");
      std::string bytes;
      for (std::int32_t i = 0; i < count; ++i)
        fmt::format_to(std::back_inserter(bytes), "0x{:02X}, ", h.extra_information_picture[i]);
      b.Field("extra_information_picture", bytes, " (8 bits)");
    }
  });
}

bool Update_TreeView_picture_coding_extension(THeaderDump& Tree, const Tpicture_coding_extension& h) {
  return BuildDump("Update_TreeView_picture_coding_extension", Tree, "Picture", "picture_coding_extension",
                   [&](TDumpBuilder& b) {
                     b.Code("extension_start_code", h.extension_start_code);
                     b.Field("extension_start_code_identifier", h.extension_start_code_identifier, " (4 bits)");
                     b.Field("f_code[0][0]", h.f_code[0][0], " (4 bits)");
                     b.Field("f_code[0][1]", h.f_code[0][1], " (4 bits)");
                     b.Field("f_code[1][0]", h.f_code[1][0], " (4 bits)");
                     b.Field("f_code[1][1]", h.f_code[1][1], " (4 bits)");
                     b.Field("intra_dc_precision", h.intra_dc_precision, " (2 bits)");
                     b.Field("picture_structure", h.picture_structure, " (2 bits)");
                     // The order of this table is the order of the lines and follows the stream,
                     // so a new flag goes in at its stream position.
                     const std::pair<std::string_view, std::uint8_t> flags[] = {
                         {"top_field_first", h.top_field_first},
                         {"frame_pred_frame_dtc", h.frame_pred_frame_dtc},
                         {"concealment_motion_vectors", h.concealment_motion_vectors},
                         {"q_scale_type", h.q_scale_type},
                         {"intra_vlc_format", h.intra_vlc_format},
                         {"alternate_scan", h.alternate_scan},
                         {"repeat_first_field", h.repeat_first_field},
                         {"chroma_420_type", h.chroma_420_type},
                         {"progressive_frame", h.progressive_frame},
                         {"composite_display_flag", h.composite_display_flag}};
                     for (const auto& [name, value] : flags) b.Field(name, value, " (1 bit)");
                     // The parser reads these five fields under the same flag; without the test
                     // they would show as zeros that the stream did not hold.
                     if (h.composite_display_flag != 0) {
                       b.Field("v_axis", h.v_axis, " (1 bit)");
                       b.Field("field_sequence", h.field_sequence, " (3 bits)");
                       b.Field("sub_carrier", h.sub_carrier, " (1 bit)");
                       b.Field("burst_amplitude", h.burst_amplitude, " (7 bits)");
                       b.Field("sub_carrier_phase", h.sub_carrier_phase, " (8 bits)");
                     }
                   });
}

}  // namespace tessaly
