/*
 * Checks the MPEG-2 header parsers, the text dumps made from their records, and the helpers for
 * code names, frame rates and times. A header test writes one header with Mpeg2Stream, reads it
 * back through ParseBytes and compares the fields with the values written. The record then goes to
 * its Update_TreeView function, and single dump lines are compared by index. Those indices count
 * two title lines first and then the fields in stream order, so a field added to a dump moves
 * every index behind it.
 */
#include <gtest/gtest.h>

#include <string>

#include "atoms/utility.h"
#include "mpeg2_stream.h"
#include "plugin_framework/bitstream3.h"
#include "validators/mpeg2_video/mp2_codes.h"
#include "validators/mpeg2_video/mpeg2_headers.h"

namespace tessaly {
namespace {

using test::Mpeg2Stream;

// Parses Parse's header from bytes, with a start code behind them as in a stream.
template <typename Record, typename Parser>
Record ParseBytes(std::vector<std::uint8_t> bytes, Parser parse, bool* endOfStream = nullptr) {
  // A parser that stops at the end of its own header leaves these four bytes unread, which is what
  // the endOfStream result lets a test check.
  bytes.insert(bytes.end(), {0, 0, 1, 0xB8});
  TBitStream3 bs;
  EXPECT_EQ(bs.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size())), S_OK);
  // The record is declared without an initialiser, so the zeros expected for absent fields have to
  // come from the record type or from the parser.
  Record r;
  EXPECT_TRUE(parse(bs, r));
  if (endOfStream != nullptr) *endOfStream = bs.EndOfStream();
  return r;
}

// Dump lines pad the field name to 36 columns before the colon; the expected texts go through the
// same padding.
std::string Line(std::string_view name, std::string_view rest) { return PadRight(name, 36) + " : " + std::string(rest); }

std::vector<std::string> Texts(const THeaderDump& d) {
  std::vector<std::string> t;
  for (const auto& l : d) t.push_back(l.Text);
  return t;
}

TEST(Mpeg2Headers, SequenceHeaderWithBothMatricesReadsWholeAndDumpsTwoMatrixNodes) {
  Mpeg2Stream s;
  s.SequenceHeader({.width = 1920, .height = 1080, .aspect = 3, .frameRateCode = 9, .intraMatrix = true,
                    .nonIntraMatrix = true});
  bool eos = true;
  // With both matrices the header is 1120 bits, exactly 140 bytes. The intra matrix starts at bit
  // 95, so its coefficients straddle byte borders, while the other one starts at bit 608 on a
  // border. Both ways of reading a byte are thus covered.
  const auto h = ParseBytes<Tsequence_header>(s.bytes, Parse_sequence_header, &eos);
  EXPECT_FALSE(eos);
  EXPECT_EQ(h.sequence_header_code, 0x1B3u);
  EXPECT_EQ(h.horizontal_size_value, 1920u);
  EXPECT_EQ(h.vertical_size_value, 1080u);
  EXPECT_EQ(h.aspect_ratio_information, 3u);
  EXPECT_EQ(h.frame_rate_code, 9u);
  EXPECT_EQ(h.bit_rate_value, 5000u);
  EXPECT_EQ(h.marker_bit, 1u);
  EXPECT_EQ(h.vbv_buffer_size_value, 112u);
  ASSERT_EQ(h.load_intra_quantiser_matrix, 1u);
  ASSERT_EQ(h.load_non_intra_quantiser_matrix, 1u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(h.intra_quantiser_matrix[i], i + 1);
    EXPECT_EQ(h.non_intra_quantiser_matrix[i], 100 + i);
  }

  THeaderDump dump;
  ASSERT_TRUE(Update_TreeView_seq_headers(dump, h));
  const auto t = Texts(dump);
  // Two titles and eleven fields, then for each matrix one title and eight rows of eight
  // coefficients.
  ASSERT_EQ(t.size(), 2u + 11u + 2u * 9u);
  EXPECT_EQ(dump[0].Level, 0);
  EXPECT_EQ(t[0], "Sequence");
  EXPECT_EQ(t[1], "sequence_header");
  EXPECT_EQ(t[2], Line("sequence_header_code", "0x000001B3 (32 bits)"));
  EXPECT_EQ(t[5], Line("aspect_ratio_information", "3 (4 bits) [16:9]"));
  // The reserved code 9 is no parse error; it only shows in the text.
  EXPECT_EQ(t[6], Line("frame_rate_code", "9 (4 bits) [Reserved]"));
  EXPECT_EQ(t[10], Line("constrained_parameters_flag", "0 (1 bit)"));
  EXPECT_EQ(t[12], "intra_quantiser_matrix (64 x 8 bits)");
  EXPECT_EQ(dump[12].Level, 2);
  EXPECT_EQ(dump[13].Level, 3);
  // Rows in raster order from the zig-zag stream order: coefficient k holds k + 1.
  EXPECT_EQ(t[13], "01, 02, 06, 07, 15, 16, 28, 29, ");
  EXPECT_EQ(t[20], "36, 37, 49, 50, 58, 59, 63, 64");
  EXPECT_EQ(t[21], Line("load_non_intra_quantiser_matrix", "1 (1 bit)"));
  EXPECT_EQ(t[22], "non_intra_quantiser_matrix (64 x 8 bits)");
  // Coefficient k holds 100 + k here. The first raster row takes the zig-zag positions 0, 1, 5, 6,
  // 14, 15, 27 and 28, hence 100, 101, 105 and so on.
  EXPECT_EQ(t[23], "100, 101, 105, 106, 114, 115, 127, 128, ");
}

TEST(Mpeg2Headers, SequenceExtensionFieldsAndProfileTexts) {
  Mpeg2Stream s;
  s.SequenceHeader({.height = 4320});  // vertical_size_extension 1
  // Only the builder's memory of the height is wanted: 4320 >> 12 = 1 goes into the extension. The
  // header's bytes are dropped so that parsing begins at the extension's start code.
  s.bytes.clear();
  s.SequenceExtension({.profileAndLevel = 0x85, .progressive = 0, .chroma = 2, .frameRateN = 1, .frameRateD = 2});
  const auto e = ParseBytes<Tsequence_extension>(s.bytes, Parse_sequence_extension);
  EXPECT_EQ(e.extension_start_code, 0x1B5u);
  EXPECT_EQ(e.extension_start_code_identifier, 1);
  EXPECT_EQ(e.profile_and_level_indication, 0x85);
  EXPECT_EQ(e.progressive_sequence, 0);
  EXPECT_EQ(e.chroma_format, 2);
  EXPECT_EQ(e.vertical_size_extension, 1);
  EXPECT_EQ(e.marker_bit, 1);
  EXPECT_EQ(e.frame_rate_extension_n, 1);
  EXPECT_EQ(e.frame_rate_extension_d, 2);
  THeaderDump dump;
  ASSERT_TRUE(Update_TreeView_seq_extension(dump, e));
  const auto t = Texts(dump);
  ASSERT_EQ(t.size(), 2u + 13u);
  EXPECT_EQ(t[4], Line("profile_and_level_indication", "133 (8 bits) [4:2:2@Main]"));
  EXPECT_EQ(t[6], Line("chroma_format", "2 (2 bits) [4:2:2]"));
  EXPECT_EQ(t[13], Line("frame_rate_extension_n", "1 (2 bit)"));
  EXPECT_EQ(t[14], Line("frame_rate_extension_d", "2 (5 bit)"));

  // Without the top bit, bits 4 to 6 select the profile and the low four bits the level: 0x48 is 4
  // and 8, Main@Main. With the top bit set the code is looked up whole, as 0x85 shows. Unnamed
  // halves leave just the "@", as for 0x70.
  const std::pair<std::uint32_t, const char*> texts[] = {
      {0x48, "Main@Main"}, {0x18, "High@Main"}, {0x85, "4:2:2@Main"}, {0x70, "@"}, {0x81, "reserved"},
      {0x8A, "Multi-view@High"}, {0x5A, "Simple@Low"}, {0x46, "Main@High 1440"}};
  for (const auto& [pli, text] : texts) EXPECT_EQ(GetProfileAndLevelText(pli), text) << pli;
}

TEST(Mpeg2Headers, GopHeaderAndTimeCode) {
  Mpeg2Stream s;
  // Hours start at bit 19, minutes at 13, seconds at 6 and pictures at 0; bit 12 is the marker.
  // 01:02:03:04 therefore makes 544964.
  const std::uint32_t tc = (1u << 19) | (2u << 13) | (1u << 12) | (3u << 6) | 4u;
  s.Gop(tc, true);
  const auto g = ParseBytes<Tgroup_of_pictures_header>(s.bytes, Parse_GOP_header);
  EXPECT_EQ(g.time_code, tc);
  EXPECT_EQ(g.closed_gop, 1);
  EXPECT_EQ(g.broken_link, 0);
  THeaderDump dump;
  ASSERT_TRUE(Update_TreeView_gop_header(dump, g));
  EXPECT_EQ(Texts(dump), (std::vector<std::string>{"Group Of Pictures", "group_of_pictures_header",
                                                   Line("group_start_code", "0x000001B8 (32 bits)"),
                                                   Line("time_code", std::to_string(tc) + " [01:02:03:04] (25 bits)"),
                                                   Line("closed_gop", "1 (1 bit)"), Line("broken_link", "0 (1 bit)")}));
}

TEST(Mpeg2Headers, PictureHeaderVectorsAndExtraInformation) {
  struct Case {
    std::uint32_t type;
    std::vector<std::uint8_t> extra;
    std::size_t lines;
  };
  for (const Case& c : {Case{1, {}, 6}, Case{2, {}, 8}, Case{3, {}, 10}, Case{1, {0x01, 0x02, 0xFF}, 8}}) {
    SCOPED_TRACE(c.type);
    Mpeg2Stream s;
    s.PictureHeader(517, c.type, c.extra);
    const auto p = ParseBytes<Tpicture_header>(s.bytes, Parse_picture_header);
    EXPECT_EQ(p.temporal_reference, 517);
    EXPECT_EQ(p.picture_coding_type, c.type);
    EXPECT_EQ(p.vbv_delay, 0xFFFF);
    // The builder writes 7 for each vector code that is present; one that the picture type leaves
    // out must read as 0.
    EXPECT_EQ(p.forward_f_code, c.type >= 2 ? 7 : 0);
    EXPECT_EQ(p.backward_f_code, c.type == 3 ? 7 : 0);
    ASSERT_EQ(p.extra_information_bytes_count, static_cast<std::int32_t>(c.extra.size()));
    for (std::size_t i = 0; i < c.extra.size(); ++i) EXPECT_EQ(p.extra_information_picture[i], c.extra[i]);
    THeaderDump dump;
    ASSERT_TRUE(Update_TreeView_picture_header(dump, p));
    const auto t = Texts(dump);
    ASSERT_EQ(t.size(), c.lines);
    if (!c.extra.empty()) {
      EXPECT_EQ(t[6], Line("extra_bit_picture", "3 x (1 bit)"));
      EXPECT_EQ(t[7], Line("extra_information_picture", "0x01, 0x02, 0xFF,  (8 bits)"));
    }
    if (c.type == 3) {
      EXPECT_EQ(t[9], Line("backward_f_code", "7 (3 bits)"));
    }
  }
}

TEST(Mpeg2Headers, ExtraInformationBeyondTheStoreIsReadAndDropped) {
  Mpeg2Stream s;
  s.PictureHeader(1, 1, std::vector<std::uint8_t>(1500, 0x5A));
  const auto p = ParseBytes<Tpicture_header>(s.bytes, Parse_picture_header);
  // The count stops at the store's capacity, so it stays a valid bound for reading the array.
  // ParseBytes has already required that the parser accepts the longer header.
  EXPECT_EQ(p.extra_information_bytes_count, kMaxExtraInformationPicture);
  EXPECT_EQ(p.extra_information_picture[kMaxExtraInformationPicture - 1], 0x5A);
}

TEST(Mpeg2Headers, PictureCodingExtensionWithCompositeDisplay) {
  Mpeg2Stream s;
  s.PictureCodingExtension(1, true);
  const auto e = ParseBytes<Tpicture_coding_extension>(s.bytes, Parse_picture_coding_extension);
  EXPECT_EQ(e.extension_start_code_identifier, 8);
  EXPECT_EQ(e.f_code[0][0], 1);
  EXPECT_EQ(e.f_code[1][1], 4);
  EXPECT_EQ(e.picture_structure, 1);
  EXPECT_EQ(e.top_field_first, 1);
  EXPECT_EQ(e.progressive_frame, 0);
  EXPECT_EQ(e.composite_display_flag, 1);
  EXPECT_EQ(e.field_sequence, 5);
  EXPECT_EQ(e.burst_amplitude, 99);
  EXPECT_EQ(e.sub_carrier_phase, 200);
  THeaderDump dump;
  ASSERT_TRUE(Update_TreeView_picture_coding_extension(dump, e));
  const auto t = Texts(dump);
  // The last five lines exist only because composite_display_flag is set; without it the dump ends
  // after the 18 fields.
  ASSERT_EQ(t.size(), 2u + 18u + 5u);
  EXPECT_EQ(t[9], Line("picture_structure", "1 (2 bits)"));
  EXPECT_EQ(t[24], Line("sub_carrier_phase", "200 (8 bits)"));
}

TEST(Mpeg2Headers, EachDumpPutsANewFirstRoot) {
  THeaderDump dump;
  Tgroup_of_pictures_header g{};
  Tpicture_coding_extension e{};
  ASSERT_TRUE(Update_TreeView_gop_header(dump, g));
  ASSERT_TRUE(Update_TreeView_picture_coding_extension(dump, e));
  EXPECT_EQ(dump[0].Text, "Picture");
  // The newer dump goes in front and takes 20 lines, two titles and 18 fields, which puts the
  // older root at index 20.
  EXPECT_EQ(dump[20].Text, "Group Of Pictures");
  EXPECT_EQ(dump[20].Level, 0);
}

TEST(Mpeg2Headers, CodeNames) {
  // The decimal comma belongs to the expected text.
  EXPECT_EQ(GetAspectRatioName(4), "2,21:1");
  EXPECT_EQ(GetAspectRatioName(0), "Reserved");
  EXPECT_EQ(GetFrameRateName(1), "23.97");
  EXPECT_EQ(GetFrameRateName(8), "60");
  EXPECT_EQ(GetFrameRateName(0), "Reserved");
  EXPECT_EQ(GetMPEG2ChromaFormatName(0), "reserved");
  EXPECT_EQ(GetMPEG2ChromaFormatName(3), "4:4:4");
  // Code 4 does not fit the two-bit field, so it gets a text different from that of the reserved
  // code 0.
  EXPECT_EQ(GetMPEG2ChromaFormatName(4), "Unknown");
}

TEST(Mpeg2Headers, FrameRatesNeverComeFromReservedCodes) {
  EXPECT_DOUBLE_EQ(MPEG2FrameRate(4), 30000.0 / 1001);
  // The extension scales the table rate by (n + 1) / (d + 1): 25 * 2 / 1 = 50 here, and 60 * 1 / 2
  // = 30 on the next line.
  EXPECT_DOUBLE_EQ(MPEG2FrameRate(3, 1, 0), 50);
  EXPECT_DOUBLE_EQ(MPEG2FrameRate(8, 0, 1), 30);
  for (std::uint32_t code : {0u, 9u, 15u}) EXPECT_EQ(MPEG2FrameRate(code), 0) << code;

  TFrameClock clock;
  EXPECT_EQ(clock.TimeText(10), "no frame rate");
  clock.SetFrameRate(0, 0);
  EXPECT_EQ(clock.TimeText(10), "no frame rate");
  clock.SetFrameRate(0, 25);
  EXPECT_EQ(clock.TimeText(50), "00:00:02.00");
  // A change at frame 50: the later frames count from there at the new rate.
  clock.SetFrameRate(50, 50);
  clock.SetFrameRate(60, 0);  // an invalid rate keeps the one in force
  // Frames 0 to 49 take 2 s at 25 fps and the next 50 take 1 s at 50 fps. Using a single rate for
  // all 100 frames would give 4 s or 2 s.
  EXPECT_EQ(clock.TimeText(100), "00:00:03.00");
}

}  // namespace
}  // namespace tessaly
