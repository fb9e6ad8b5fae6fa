/*
 * Checks the text lines and tree nodes that the formatters for avcC, mvcC, esds and hvcC boxes
 * produce. Bit-level helpers write H.264 parameter sets, box helpers wrap them, and the loaded box
 * goes to a formatter together with a tree, a parent node, a depth and an output procedure; tests
 * leave out the tree or the procedure to look at one side alone. The split they hold to is that
 * the procedure receives a flat list of box fields, while the tree nests those same lines and adds
 * hex dumps and decoded syntax elements. Formatting is expected to work on partly loaded boxes
 * too. The later tests take their boxes from fixture files, through SampleDescriptions or the
 * whole parser, and skip when a file is missing.
 */
#include "presentation/codec_configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "atoms/codec_configuration.h"
#include "atoms/es_descriptor.h"
#include "atoms/parser.h"
#include "atoms/sample_descriptions.h"
#include "atoms/utility.h"
#include "bit_writer.h"
#include "box_builder.h"
#include "capture.h"
#include "load_box.h"
#include "memory_tree.h"

namespace tessaly {
namespace {

using test::BitWriter;
using test::Box;
using test::Bytes;
using test::ExportedLines;
using test::MemoryNode;
using test::MemoryTree;

// Inputs for SpsNal. The fields hold the coded values, so width and height are macroblock counts
// minus one: the default 3 by 2 means 4 by 3 macroblocks, or 64 by 48 pixels.
struct SpsShape {
  std::uint32_t profile = 77;
  std::uint32_t level = 30;
  std::uint32_t constraints = 0;
  std::uint32_t width = 3, height = 2;
  bool frameMbsOnly = true;
  bool scaling = false;
};

// Writes a complete sequence parameter set NAL unit, header byte included. The order of the writes
// is the H.264 syntax order, so a field added or dropped here shifts the meaning of each bit after
// it.
Bytes SpsNal(const SpsShape& s) {
  BitWriter w;
  w.u(8, 0x67).u(8, s.profile).u(8, s.constraints).u(8, s.level).ue(0);
  // The chroma block may be present only for the profiles that carry it. The condition comes from
  // the h264 code itself, so the writer agrees with that function on which profiles these are.
  if (h264::ProfileHasChromaInfo(s.profile)) {
    w.ue(1).ue(0).ue(0).flag(false).flag(s.scaling);
    // Of the eight lists just the last, an 8x8 one, is present. Its deltas alternate +1 and -1, so
    // the scale runs 8, 9, 8, 9 and never reaches zero; a zero would end the list early and leave
    // fewer than 64 delta_scale elements to read.
    if (s.scaling)
      for (int i = 0; i < 8; ++i) {
        w.flag(i == 7);
        if (i == 7)
          for (int j = 0; j < 64; ++j) w.se(j % 2 ? -1 : 1);
      }
  }
  // Picture order count type 2 needs no further fields, which is why the reference frame count
  // follows it directly.
  w.ue(0).ue(2).ue(3).flag(false).ue(s.width).ue(s.height).flag(s.frameMbsOnly);
  // The macroblock-adaptive flag exists in the syntax only when frame_mbs_only_flag is 0.
  if (!s.frameMbsOnly) w.flag(false);
  // Direct 8x8 inference is on; cropping and VUI are off, so the trailing bits come next.
  w.flag(true).flag(false).flag(false);
  return w.trailing().bytes();
}

// Writes a picture parameter set NAL unit with weighted_bipred_idc 2 and pic_init_qp_minus26 -3,
// values the tree test looks for. With tail set it adds the optional end of the syntax: the 8x8
// transform flag, no scaling matrix and a second chroma QP offset.
Bytes PpsNal(bool tail) {
  BitWriter w;
  w.u(8, 0x68).ue(0).ue(0).flag(true).flag(false).ue(0).ue(2).ue(0).flag(true).u(2, 2).se(-3).se(0).se(-2);
  w.flag(true).flag(false).flag(false);
  if (tail) w.flag(true).flag(false).se(-2);
  return w.trailing().bytes();
}

// Builds an avcC box. The counts are passed apart from the vectors so that a test can claim more
// sets than it stores. 0xFF holds six reserved bits and a length size minus one of 3; 0xE0 sets
// the three reserved bits above the five-bit set count, so spsCount must stay at or below 31.
Box AvcC(std::uint32_t profile, int spsCount, const std::vector<Bytes>& sps, int ppsCount, const std::vector<Bytes>& pps) {
  Box b("avcC");
  b.u8(1).u8(profile).u8(0x40).u8(30).u8(0xFF).u8(0xE0 | spsCount);
  for (const auto& s : sps) b.u16(s.size()).bytes(s);
  b.u8(ppsCount);
  for (const auto& p : pps) b.u16(p.size()).bytes(p);
  return b;
}

// The width passed in is the label column of the lines being compared: 39 for the avcC, mvcC and
// hvcC fields, 24 for esds, 48 for sequence set and VUI elements, 46 for picture set elements and
// 38 inside an HRD schedule.
std::string Pad(std::string_view label, std::size_t width) { return PadRight(label, width); }

// Searches depth first and returns the first descendant whose text starts with the prefix, or
// null. A child is tested before its own children and before its later siblings, and the text of
// the start node itself is not tested. The result points into the tree and is valid only while the
// tree lives.
const MemoryNode* FindNode(const MemoryNode& n, std::string_view prefix) {
  for (const auto& c : n.children) {
    if (c->text.rfind(prefix, 0) == 0) return c.get();
    if (const MemoryNode* f = FindNode(*c, prefix)) return f;
  }
  return nullptr;
}

TEST(AvcCLines, ExportShowsTheBoxFieldsOnly) {
  Bytes sps = SpsNal({});
  // The set built from the defaults is 7 bytes long, so this appends 18 zero bytes and gives the
  // two-digit length that the expected row shows right-aligned in 11 columns.
  sps.resize(25, 0);  // a 25-byte stored set
  // Profile compatibility reads 64 below because AvcC writes 0x40 there, independent of the
  // constraint bits inside the set.
  auto box = test::LoadBox<TMP4avcCBox>(AvcC(77, 1, {sps}, 1, {PpsNal(true)}).Build());
  ASSERT_EQ(box.result, S_OK);
  ExportedLines out;
  VisualizeMP4avcCBox(nullptr, nullptr, 3, out.Proc(), box.box.get());
  const std::vector<std::string> expected{
      Pad("Configuration Version", 39) + " : 1",
      Pad("AVC Profile Indication", 39) + " : 77",
      Pad("Profile Compatibility", 39) + " : 64",
      Pad("AVC Level Indication", 39) + " : 30",
      "reserved",
      Pad("Length Size Minus One", 39) + " : 3",
      "reserved",
      Pad("Num Of Sequence Parameter Sets", 39) + " : 1",
      "Sequence Parameter Sets",
      "(       0) Sequence Parameter Set Length:          25, Sequence Parameter Set NAL Unit: ",
      "Num Of Picture Parameter Sets : 1",
      "Picture Parameter Sets",
      "(       0) Picture Parameter Set Length: " + PadLeft(std::to_string(PpsNal(true).size()), 11) +
          ", Picture Parameter Set NAL Unit: ",
  };
  EXPECT_EQ(out.Texts(), expected);
  // The flat output gives the set rows the same depth as their headings; nesting shows in the tree
  // alone.
  for (const auto& l : out.lines) EXPECT_EQ(l.depth, 3);
}

TEST(AvcCLines, TreeHoldsDumpsAndTheSyntaxElements) {
  SpsShape s;
  // The constraint flags start at the top bit of their byte, so 0x40 is constraint_set1_flag. The
  // same byte appears third in the dump, after the NAL header 67 and profile 4D (77).
  s.constraints = 0x40;
  // 119 and 67 are minus-one values: (119 + 1) x 16 = 1920 and (67 + 1) x 16 = 1088 pixels.
  s.width = 119;
  s.height = 67;
  const Bytes sps = SpsNal(s);
  auto box = test::LoadBox<TMP4avcCBox>(AvcC(77, 1, {sps}, 1, {PpsNal(false)}).Build());
  MemoryTree tree;
  VisualizeMP4avcCBox(&tree, &tree.root, 0, {}, box.box.get());
  // The flat export of such a box has 13 lines. Here the two set rows hang below their headings,
  // which leaves 11 nodes at the root, with the sequence heading at index 8 and the picture
  // heading at 10.
  ASSERT_EQ(tree.root.size(), 11u);
  const MemoryNode& sets = tree.root[8];
  EXPECT_EQ(sets.text, "Sequence Parameter Sets");
  ASSERT_EQ(sets.size(), 1u);
  const MemoryNode& row = sets[0];
  // One dump line per 16 bytes, then the subtree.
  const std::size_t dumpLines = (sps.size() + 15) / 16;
  // This set is 10 bytes long, so (10 + 15) / 16 gives one dump line, and the decoded subtree is
  // the second and last child.
  ASSERT_EQ(row.size(), dumpLines + 1);
  EXPECT_EQ(row[0].text.substr(0, 9), "67 4D 40 ");
  // Dump lines are filled with spaces to 60 characters, even when they hold fewer than 16 bytes.
  EXPECT_EQ(row[0].text.size(), 60u);
  const MemoryNode& rbsp = row[dumpLines];
  EXPECT_EQ(rbsp.text, "seq_parameter_set_rbsp( )");
  const MemoryNode& data = rbsp[0];
  EXPECT_EQ(data.text, "seq_parameter_set_data( )");
  const auto texts = data.Texts();
  // The indexes follow the syntax order: profile at 0, six constraint flags at 1 to 6, the
  // reserved bits at 7, then level and set id.
  EXPECT_EQ(texts[0], Pad("profile_idc", 48) + " : 77 [Main profile] (8 bits)");
  EXPECT_EQ(texts[2], Pad("constraint_set1_flag", 48) + " : 1 [True] (1 bit)");
  EXPECT_EQ(texts[7], Pad("reserved_zero_2bits", 48) + " : 0 (2 bits)");
  EXPECT_EQ(texts[8], Pad("level_idc", 48) + " : 30 [Level 3.0] (8 bits)");
  EXPECT_EQ(texts[9], Pad("seq_parameter_set_id", 48) + " : 0 (v bits)");
  // A Main-profile set shows no chroma format line.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("chroma_format_idc", 0) == 0; }), 0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), Pad("pic_width_in_mbs_minus1", 48) + " : 119 [1920 pixels] (v bits)"),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      Pad("pic_height_in_map_units_minus1", 48) + " : 67 [1088 pixels] (v bits)"),
            texts.end());

  const MemoryNode& pictures = tree.root[10];
  ASSERT_EQ(pictures.size(), 1u);
  // The decoded subtree comes after the dump lines, so taking the last child works for a set of
  // any length.
  const MemoryNode& pps = pictures[0][pictures[0].size() - 1];
  EXPECT_EQ(pps.text, "pic_parameter_set_rbsp( )");
  const auto ppsTexts = pps.Texts();
  ASSERT_GE(ppsTexts.size(), 2u);
  // Without the optional tail the trailing node follows the redundant flag.
  EXPECT_EQ(ppsTexts[ppsTexts.size() - 2], Pad("redundant_pic_cnt_present_flag", 46) + " : 0 [False] (1 bit)");
  EXPECT_EQ(ppsTexts.back(), "rbsp_trailing_bits( )");
  EXPECT_NE(std::find(ppsTexts.begin(), ppsTexts.end(), Pad("weighted_bipred_idc", 46) + " : 2 [Implicit] (2 bits)"),
            ppsTexts.end());
  EXPECT_NE(std::find(ppsTexts.begin(), ppsTexts.end(), Pad("pic_init_qp_minus26", 46) + " : -3 (v bits)"),
            ppsTexts.end());
}

TEST(AvcCLines, TruncatedBoxShowsTheEntriesThatWereRead) {
  // Three sequence sets claimed, one present; the picture count never read.
  auto box = test::LoadBox<TMP4avcCBox>(AvcC(100, 3, {SpsNal({.profile = 100})}, 0, {}).Build());
  // After the one stored set just the zero byte of the picture count remains, too short for the
  // 16-bit length of the second set. Loading fails, yet the box keeps what it had read and can
  // still be formatted.
  ASSERT_EQ(box.result, E_FAIL);
  MemoryTree tree;
  ExportedLines out;
  VisualizeMP4avcCBox(&tree, &tree.root, 0, out.Proc(), box.box.get());
  const auto texts = out.Texts();
  // The count line shows the claimed 3, while the number of rows follows the sets actually read,
  // here 1.
  EXPECT_EQ(texts[7], Pad("Num Of Sequence Parameter Sets", 39) + " : 3");
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("(", 0) == 0; }), 1);
  // Profile 100 shows the extension block even without its bytes.
  EXPECT_EQ(texts.back(), "Sequence Parameter Sets Ext");
  // The one row is a child of its heading in the tree.
  EXPECT_EQ(tree.root.size(), texts.size() - 1);
}

TEST(MvcCLines, HeaderFieldsThenTheParameterSetBlocks) {
  Box b("mvcC");
  // 0x83 is 1000 0011 in binary: complete_representation 1, explicit_au_track 0, four reserved
  // bits and a length size minus one of 3. The next byte holds the sequence set count, 1.
  b.u8(1).u8(118).u8(0).u8(30).u8(0x83).u8(0x01);
  const Bytes sps = SpsNal({.profile = 118});
  // The closing zero is the picture set count. Its count line and heading are still expected, with
  // no rows below them.
  b.u16(sps.size()).bytes(sps).u8(0);
  auto box = test::LoadBox<TMP4mvcCBox>(b.Build());
  ASSERT_EQ(box.result, S_OK);
  MemoryTree tree;
  ExportedLines out;
  VisualizeMP4mvcCBox(&tree, &tree.root, 0, out.Proc(), box.box.get());
  const std::vector<std::string> expected{
      Pad("Configuration Version", 39) + " : 1",
      Pad("AVC Profile Indication", 39) + " : 118",
      Pad("Profile Compatibility", 39) + " : 0",
      Pad("AVC Level Indication", 39) + " : 30",
      Pad("complete_representation", 39) + " : 1",
      Pad("explicit_au_track", 39) + " : 0",
      "reserved",
      Pad("Length Size Minus One", 39) + " : 3",
      "reserved",
      Pad("Num Of Sequence Parameter Sets", 39) + " : 1",
      "Sequence Parameter Sets",
      "(       0) Sequence Parameter Set Length: " + PadLeft(std::to_string(sps.size()), 11) +
          ", Sequence Parameter Set NAL Unit: ",
      "Num Of Picture Parameter Sets : 0",
      "Picture Parameter Sets",
  };
  EXPECT_EQ(out.Texts(), expected);
  EXPECT_NE(FindNode(tree.root, Pad("profile_idc", 48) + " : 118 [Reserved] (8 bits)"), nullptr);
}

TEST(ParameterSetLines, LevelsProfilesAndPictureSizes) {
  // The value 11 stands for two levels, and the second argument decides between them: 1 gives
  // Level 1.b and 0 gives Level 1.1.
  EXPECT_EQ(LevelIdcToText(11, 1), "Level 1.b");
  EXPECT_EQ(LevelIdcToText(11, 0), "Level 1.1");
  EXPECT_EQ(LevelIdcToText(9, 0), "Undefined");
  EXPECT_EQ(ProfileIdcToText(100), "High profile");
  EXPECT_EQ(ProfileIdcToText(1), "Reserved");
  EXPECT_EQ(AspectRatioIdcToText(255), "Extended_SAR");
  EXPECT_EQ(AspectRatioIdcToText(17), "Reserved");
  // An undefined value gives a single space here, not "Reserved" as in the neighbouring functions.
  EXPECT_EQ(WeightedBipredIdcToText(3), " ");
  EXPECT_EQ(ColourPrimariesToText(0), "Reserved");

  // Interlaced: map units are field pairs.
  h264::Tseq_parameter_set_data d{};
  d.profile_idc = 66;
  d.pic_width_in_mbs_minus1 = 119;
  // With frame_mbs_only_flag 0 the height doubles: (33 + 1) x 16 x 2 = 1088 pixels.
  d.pic_height_in_map_units_minus1 = 33;
  d.frame_mbs_only_flag = 0;
  MemoryTree tree;
  Update_TreeView_seq_parameter_set_data(&tree, &tree.root, d);
  const auto texts = tree.root[0].Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      Pad("pic_height_in_map_units_minus1", 48) + " : 33 [1088 pixels] (v bits)"),
            texts.end());
}

TEST(ParameterSetLines, ScalingListFlagGetsItsDeltaNodes) {
  SpsShape s;
  s.profile = 100;
  s.scaling = true;
  const Bytes nal = SpsNal(s);
  TBitStream4 bs;
  // The parser expects the payload without the NAL header, so the first byte is skipped and the
  // length is one less.
  bs.SetData(nal.data() + 1, static_cast<std::int32_t>(nal.size() - 1));
  h264::Tseq_parameter_set_rbsp r{};
  ASSERT_TRUE(h264::Parse_seq_parameter_set_rbsp(bs, r));
  MemoryTree tree;
  Update_TreeView_seq_parameter_set_rbsp(&tree, &tree.root, r);
  const MemoryNode* flag7 = FindNode(tree.root, "seq_scaling_list_present_flag[7:Sl_8x8_Inter_Y]");
  ASSERT_NE(flag7, nullptr);
  // The delta nodes hang below the flag of the list they belong to. List 7 was written with 64
  // deltas; list 0 has its flag clear and so no children.
  EXPECT_EQ(flag7->size(), 64u);
  EXPECT_EQ((*flag7)[63].text, "delta_scale");
  const MemoryNode* flag0 = FindNode(tree.root, "seq_scaling_list_present_flag[0:Sl_4x4_Intra_Y]");
  ASSERT_NE(flag0, nullptr);
  EXPECT_EQ(flag0->size(), 0u);
  EXPECT_NE(FindNode(tree.root, Pad("chroma_format_idc", 48) + " : 1 [4:2:0] (v bits)"), nullptr);
}

TEST(ParameterSetLines, VuiTimingAndHrd) {
  // A frame lasts two ticks, so the rate is time_scale / (2 x num_units_in_tick): 30000 / 2002 =
  // 14.985 and 50 / 2 = 25. Without the fixed-rate flag no number is given.
  EXPECT_EQ(FrameRateText(30000, 1001, 1), "14.985 fps");
  EXPECT_EQ(FrameRateText(50, 1, 1), "25 fps");
  EXPECT_EQ(FrameRateText(50, 1, 0), "variable fps");
  EXPECT_EQ(FrameRateText(50, 0, 1), "0 fps");  // a zero tick is no fault

  h264::Tvui_parameters v{};
  v.timing_info_present_flag = 1;
  // A zero tick goes through the tree path as well, where the time_scale line must show 0 fps
  // rather than divide by zero.
  v.num_units_in_tick = 0;
  v.time_scale = 50;
  v.fixed_frame_rate_flag = 1;
  v.nal_hrd_parameters_present_flag = 1;
  // A count minus one of 1 gives two schedules. The large value sits in the second, so the test
  // also shows that each schedule reads its own array element.
  v.hrd_parameters_nal.cpb_cnt_minus1 = 1;
  v.hrd_parameters_nal.bit_rate_scale = 15;
  // The rate is (value + 1) x 2^(6 + scale). Adding 1 to 0xFFFFFFFE still fits in 32 bits, but the
  // multiplication by 2^21 does not, so it has to be done in 64 bits.
  v.hrd_parameters_nal.bit_rate_value_minus1[1] = 0xFFFFFFFE;
  v.pic_struct_present_flag = 1;
  MemoryTree tree;
  Update_TreeView_vui_parameters(&tree, &tree.root, v);
  const MemoryNode& vui = tree.root[0];
  EXPECT_EQ(vui.text, "vui_parameters ( )");
  const MemoryNode* timing = FindNode(vui, "timing_info_present_flag");
  ASSERT_NE(timing, nullptr);
  ASSERT_EQ(timing->size(), 3u);
  EXPECT_EQ((*timing)[1].text, Pad("time_scale", 48) + " : 50 [0 fps] (32 bits)");
  const MemoryNode* hrd = FindNode(vui, "hrd_parameters( )");
  ASSERT_NE(hrd, nullptr);
  const MemoryNode* cpb1 = FindNode(*hrd, "cpb[1]");
  ASSERT_NE(cpb1, nullptr);
  // (2^32 - 1) x 2^21 in 64 bits, not wrapped.
  EXPECT_EQ((*cpb1)[0].text, Pad("bit_rate_value_minus1[1]", 38) + " : 4294967294 [9007199252643840 bits/sec] (v bits)");
  EXPECT_NE(FindNode(vui, "low_delay_hrd_flag"), nullptr);
  // The bitstream restriction flag is shown last even when it is 0.
  EXPECT_EQ(vui.Texts().back().rfind("bitstream_restriction_flag", 0), 0u);

  // A count beyond the record shows no schedules.
  h264::Thrd_parameters big{};
  // This claims 1001 schedules. Looping up to such a count would index past the record's arrays,
  // so the expected result is no schedule at all rather than a shortened list.
  big.cpb_cnt_minus1 = 1000;
  MemoryTree t2;
  Update_TreeView_hrd_parameters(&t2, &t2.root, big);
  EXPECT_EQ(FindNode(t2.root, "cpb["), nullptr);
}

// Builds an esds box of nested descriptors: tag 3 holds the stream, tag 4 the decoder
// configuration and tag 5 the decoder's own bytes. Bit 0x40 of flags is the URL flag and must come
// with the length and string written after it. 0x15 is 000101 0 1 in binary: stream type 5,
// upStream 0, reserved 1.
Bytes EsdsBytes(std::uint8_t flags, bool dsi, std::uint8_t objectType) {
  Box b("esds");
  b.full(0, 0).u8(3).u8(25).u16(2).u8(flags);
  if (flags & 0x40) b.u8(3).text("a:b");
  b.u8(4).u8(17).u8(objectType).u8(0x15).u24(0).u32(1000).u32(900);
  if (dsi) b.u8(5).u8(2).u8(0x12).u8(0x10);
  return b.Build();
}

// Compares the full list of lines, then the nesting that the flat list cannot show.
TEST(EsdsLines, FieldsAndSubHeadings) {
  auto box = test::LoadBox<TMP4esdsBox>(EsdsBytes(0, true, 64));
  ASSERT_EQ(box.result, S_OK);
  MemoryTree tree;
  ExportedLines out;
  VisualizeMP4esdsBox(&tree, &tree.root, 2, out.Proc(), box.box.get());
  const std::vector<std::string> expected{
      Pad("Version", 24) + " : 0",
      Pad("Flags", 24) + " : 0x000000 [00000000 00000000 00000000]",
      "ES_Descriptor",
      Pad("Tag", 24) + " : 3 [ES_DescrTag]",
      Pad("Size", 24) + " : 25",
      Pad("ES ID", 24) + " : 0x0002",
      Pad("Stream Dependence Flag", 24) + " : 0",
      Pad("URL Flag", 24) + " : 0",
      Pad("OCR Stream Flag", 24) + " : 0",
      Pad("Stream Priority", 24) + " : 0",
      "decConfigDescr",
      Pad("Tag", 24) + " : 4 [DecoderConfigDescrTag]",
      Pad("Size", 24) + " : 17",
      Pad("objectTypeIndication", 24) + " : 64 [Audio ISO/IEC 14496-3]",
      Pad("streamType", 24) + " : 5 [AudioStream]",
      Pad("upStream", 24) + " : 0",
      Pad("reserved", 24) + " : 1",
      Pad("bufferSizeDB", 24) + " : 0",
      Pad("maxBitrate", 24) + " : 1000",
      Pad("avgBitrate", 24) + " : 900",
      "decSpecificInfo",
      Pad("Tag", 24) + " : 5 [DecSpecificInfoTag]",
      Pad("Size", 24) + " : 2",
  };
  EXPECT_EQ(out.Texts(), expected);
  for (const auto& l : out.lines) EXPECT_EQ(l.depth, 2);
  // In the tree the lines below a sub-heading are its children.
  ASSERT_EQ(tree.root.size(), 3u);
  EXPECT_EQ(tree.root[2].text, "ES_Descriptor");
  // Seven field lines come first, so decConfigDescr is the child at index 7. It has nine field
  // lines of its own, which puts decSpecificInfo at index 9.
  EXPECT_EQ(tree.root[2].size(), 8u);
  EXPECT_EQ(tree.root[2][7].text, "decConfigDescr");
  EXPECT_EQ(tree.root[2][7][9].text, "decSpecificInfo");
  // The two children are the tag and size lines; the two data bytes get no line.
  EXPECT_EQ(tree.root[2][7][9].size(), 2u);
}

TEST(EsdsLines, OptionalLines) {
  // Sets the URL flag and leaves out the decoder-specific part, so the URL lines must appear and
  // the list must end at the average bitrate.
  auto box = test::LoadBox<TMP4esdsBox>(EsdsBytes(0x40, false, 32));
  ASSERT_EQ(box.result, S_OK);
  ExportedLines out;
  VisualizeMP4esdsBox(nullptr, nullptr, 0, out.Proc(), box.box.get());
  const auto texts = out.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), Pad("URL Length", 24) + " : 3"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), Pad("URL String", 24) + " : a:b"), texts.end());
  EXPECT_EQ(texts.back(), Pad("avgBitrate", 24) + " : 900");
  // Another class gets no lines.
  TQTBaseAtom other;
  ExportedLines none;
  VisualizeMP4esdsBox(nullptr, nullptr, 0, none.Proc(), &other);
  EXPECT_TRUE(none.lines.empty());
}

TEST(HvcCLines, FieldsArraysAndTreeOnlyDumps) {
  Box b("hvcC");
  // The 16-bit 0x9000 and the 32-bit zero after the compatibility flags form one 48-bit constraint
  // field, shown as 0x900000000000.
  b.u8(1).u8(0x01).u32(0x60000000).u16(0x9000).u32(0).u8(60).u16(0xF000).u8(0xFC).u8(0xFD).u8(0xF8).u8(0xF8);
  // 0x0F packs frame rate mode 0, one temporal layer, the nesting flag and a length size minus one
  // of 3. The 2 after it is the number of arrays.
  b.u16(0).u8(0x0F).u8(2);
  // The top bit is the completeness flag and the low six bits are the NAL unit type: 0xA0 gives 1
  // and 32, while 0x27 in the next array gives 0 and 39.
  b.u8(0xA0).u16(1).u16(3).u8(0x40).u8(0x01).u8(0x0C);
  // The second unit of this array has length zero; it must still get its row.
  b.u8(0x27).u16(2).u16(2).u8(0x4E).u8(0x01).u16(0);
  auto box = test::LoadBox<TMP4hvcCBox>(b.Build());
  ASSERT_EQ(box.result, S_OK);
  MemoryTree tree;
  ExportedLines out;
  VisualizeMP4hvcCBox(&tree, &tree.root, 1, out.Proc(), box.box.get());
  const auto texts = out.Texts();
  EXPECT_EQ(texts[0], Pad("Configuration Version", 39) + " : 1");
  EXPECT_EQ(texts[4], Pad("General Profile Compatibility Flags", 39) + " : 0x60000000");
  EXPECT_EQ(texts[5], Pad("General Constraint Indicator Flags", 39) + " : 0x900000000000");
  const std::vector<std::string> tail(texts.end() - 6, texts.end());
  const std::vector<std::string> expectedTail{
      "NAL Unit Arrays",
      "(       0) Array Completeness: 1, NAL Unit Type: 32, Num Nalus: 1",
      "(       0) NAL Unit Length:           3, NAL Unit: ",
      "(       1) Array Completeness: 0, NAL Unit Type: 39, Num Nalus: 2",
      "(       0) NAL Unit Length:           2, NAL Unit: ",
      "(       1) NAL Unit Length:           0, NAL Unit: ",
  };
  EXPECT_EQ(tail, expectedTail);
  for (const auto& l : out.lines) EXPECT_EQ(l.depth, 1);
  // Array rows and unit rows both start with an index in brackets, and unit indexes restart in
  // each array, so the prefix has to run up to the length to be unique.
  const MemoryNode* vps = FindNode(tree.root, "(       0) NAL Unit Length:           3");
  ASSERT_NE(vps, nullptr);
  ASSERT_EQ(vps->size(), 1u);
  EXPECT_EQ((*vps)[0].text, PadRight("40 01 0C ", 60));
}

// The configuration boxes of every stsd in the file, loaded through the
// sample-description atom with the handler type of the hdlr before it.
std::vector<std::unique_ptr<TQTBaseAtom>> SampleDescriptions(const Bytes& file) {
  std::vector<std::unique_ptr<TQTBaseAtom>> out;
  std::uint32_t handler = 0;
  for (std::size_t p = 4; p + 4 <= file.size(); ++p) {
    const bool hdlr = std::memcmp(file.data() + p, "hdlr", 4) == 0;
    if (!hdlr && std::memcmp(file.data() + p, "stsd", 4) != 0) continue;
    const std::int64_t size = ReadBE32(file.data() + p - 4);
    // Drops chance matches whose size is below a box header or runs past the end of the file, so
    // the load below stays within the buffer.
    if (size < 8 || p - 4 + static_cast<std::size_t>(size) > file.size()) continue;
    if (hdlr) {
      // The handler type lies after version, flags and one 32-bit field, in bytes 16 to 19 of the
      // box, so the box needs at least 20 bytes. The value stays in force until the next hdlr.
      if (size >= 20) handler = ReadBE32(file.data() + p + 12);
      continue;
    }
    auto stsd = CreateAtom<TQTstsdAtom>(nullptr, handler);
    // The offset makes the children report positions within the file, which
    // CutAndDamagedFixtureBoxes uses to slice their bytes out.
    stsd->SetAtomOffset(static_cast<std::int64_t>(p - 4));
    stsd->LoadFromMemory(file.data() + p - 4, size);
    out.push_back(std::move(stsd));
  }
  return out;
}

// Real files: the sample entries hand their configuration
// boxes to these classes, and the export never holds the parameter-set lines.
TEST(CodecConfigurationLines, Fixtures) {
  // One fixture, the formatter to run, the start of a line that must be exported and the start of
  // a node that must be in the tree. An empty treeOnly skips the tree check, as for the esds
  // cases.
  struct Case {
    const char* name;
    TFormatter format;
    std::string exported;
    std::string treeOnly;
  };
  const Case cases[] = {
      {"h264_high.mp4", VisualizeMP4avcCBox, "(       0) Sequence Parameter Set Length: ",
       Pad("profile_idc", 48) + " : 100 [High profile] (8 bits)"},
      {"h264_high444.mp4", VisualizeMP4avcCBox, Pad("AVC Profile Indication", 39) + " : 244",
       Pad("chroma_format_idc", 48) + " : 3 [4:4:4] (v bits)"},
      {"h264_baseline.mp4", VisualizeMP4avcCBox, Pad("AVC Profile Indication", 39) + " : 66",
       Pad("pic_order_cnt_type", 48) + " : 2 (v bits)"},
      {"hevc_hvc1.mp4", VisualizeMP4hvcCBox, "NAL Unit Arrays", "40 01 0C 01 "},
      {"mpeg4_aac.mp4", VisualizeMP4esdsBox, Pad("objectTypeIndication", 24) + " : 32 [Visual ISO/IEC 14496-2]",
       ""},
      {"mpeg4_aac.mp4", VisualizeMP4esdsBox, Pad("objectTypeIndication", 24) + " : 64 [Audio ISO/IEC 14496-3]",
       ""},
  };
  for (const auto& c : cases) {
    const Bytes file = test::ReadFileBytes(test::FixturePath(c.name));
    // The skip leaves the whole test, so one missing fixture also keeps the later cases from
    // running.
    if (file.empty()) GTEST_SKIP() << "no fixture " << c.name;
    const auto descriptions = SampleDescriptions(file);
    ExportedLines out;
    MemoryTree tree;
    int formatted = 0;
    for (const auto& stsd : descriptions) {
      for (const auto& child : stsd->ChildAtoms()) {
        const std::uint32_t t = child->AtomType();
        if (t != fourcc("avcC") && t != fourcc("hvcC") && t != fourcc("esds")) continue;
        c.format(&tree, &tree.root, 0, out.Proc(), child.get());
        // Counts the calls, not the lines: a box of another class also counts, so the check on the
        // exported line below is what shows that the right box was formatted.
        ++formatted;
      }
    }
    EXPECT_GT(formatted, 0) << c.name;
    const auto texts = out.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& l) { return l.rfind(c.exported, 0) == 0; }))
        << c.name << ": " << c.exported;
    // These two markers belong to decoded syntax elements, which the tree receives and the export
    // must not.
    for (const auto& l : texts) {
      EXPECT_EQ(l.find("_rbsp( )"), std::string::npos) << c.name;
      EXPECT_EQ(l.find("(v bits)"), std::string::npos) << c.name;
    }
    if (!c.treeOnly.empty()) {
      EXPECT_NE(FindNode(tree.root, c.treeOnly), nullptr) << c.name << ": " << c.treeOnly;
      // Both outputs come from the same calls, so the tree must exceed the export by its dump
      // lines and syntax elements.
      EXPECT_GT(tree.root.CountAll(), texts.size()) << c.name;
    }
  }
}

// The whole walk over a parsed file: the tree holds the parameter-set
// subtrees, the structure text only the configuration boxes' lines.
TEST(CodecConfigurationLines, ParsedFileThroughTheBuilder) {
  const Bytes file = test::ReadFileBytes(test::FixturePath("h264_high.mp4"));
  if (file.empty()) GTEST_SKIP() << "no fixture";
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(file), S_OK);
  ExportedLines out;
  // Export and tree are filled in separate walks, which shows that each output works without the
  // other.
  VisualizeChildAtoms(nullptr, nullptr, 0, {}, out.Proc(), parser.MainAtom());
  MemoryTree tree;
  VisualizeChildAtoms(&tree, &tree.root, 0, {}, {}, parser.MainAtom());
  const auto texts = out.Texts();
  const auto avcC = std::find_if(texts.begin(), texts.end(),
                                 [](const std::string& l) { return l.find(" avcC <Size : ") != std::string::npos; });
  ASSERT_NE(avcC, texts.end());
  EXPECT_EQ(avcC[1], Pad("Configuration Version", 39) + " : 1");
  // The box's fields must sit one level below the line that names the box.
  EXPECT_EQ(out.lines[avcC - texts.begin() + 1].depth, out.lines[avcC - texts.begin()].depth + 1);
  EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const std::string& l) {
    return l.find("parameter_set") != std::string::npos || l.find("(v bits)") != std::string::npos;
  }));
  const MemoryNode* data = FindNode(tree.root, "seq_parameter_set_data( )");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Texts()[0], Pad("profile_idc", 48) + " : 100 [High profile] (8 bits)");
  EXPECT_NE(FindNode(tree.root, "pic_parameter_set_rbsp( )"), nullptr);
}

// Every configuration box of the fixtures, cut at every length and with
// every byte inverted in turn, loads and gives its lines without a fault.
TEST(CodecConfigurationLines, CutAndDamagedFixtureBoxes) {
  int boxes = 0;
  for (const char* name : {"h264_high444.mp4", "h264_crop_hrd_60x44.mp4", "hevc_hev1.mp4", "mpeg4_aac.mp4"}) {
    const Bytes file = test::ReadFileBytes(test::FixturePath(name));
    if (file.empty()) GTEST_SKIP() << "no fixture " << name;
    for (const auto& stsd : SampleDescriptions(file)) {
      for (const auto& child : stsd->ChildAtoms()) {
        const std::uint32_t t = child->AtomType();
        TFormatter format = t == fourcc("avcC")   ? VisualizeMP4avcCBox
                            : t == fourcc("hvcC") ? VisualizeMP4hvcCBox
                            : t == fourcc("esds") ? VisualizeMP4esdsBox
                                                  : nullptr;
        if (format == nullptr) continue;
        ++boxes;
        // The box's bytes, as the file holds them.
        const std::int64_t at = child->AtomOffset();
        // Offsets are file positions here, so the box can be copied out of the file directly. The
        // two assertions after it confirm that the slice starts at this box before any damage is
        // done.
        const Bytes original(file.begin() + at, file.begin() + at + child->GetAtomSize());
        ASSERT_EQ(ReadBE32(original.data()), child->GetAtomSize());
        // Comparing the raw memory of the type with the file works because the value keeps its
        // four characters in file order.
        ASSERT_EQ(std::memcmp(original.data() + 4, &t, 4), 0);
        // Loads one variant and formats whatever was read. The load result is ignored on purpose,
        // since many variants are expected to fail; at least one line must come out each time.
        auto run = [&](const Bytes& bytes, std::int64_t size) {
          std::unique_ptr<TQTBaseAtom> box = t == fourcc("avcC")   ? CreateAtom<TMP4avcCBox>(nullptr, 0)
                                             : t == fourcc("hvcC") ? CreateAtom<TMP4hvcCBox>(nullptr, 0)
                                                                   : CreateAtom<TMP4esdsBox>(nullptr, 0);
          box->LoadFromMemory(bytes.data(), size);
          MemoryTree tree;
          ExportedLines out;
          format(&tree, &tree.root, 0, out.Proc(), box.get());
          EXPECT_FALSE(out.lines.empty());
        };
        // Cuts the box through the size argument alone, so its own size field goes on claiming the
        // full length. Starting at 8 keeps size and type whole, and even a box with no payload
        // must give lines.
        for (std::int64_t n = 8; n <= static_cast<std::int64_t>(original.size()); ++n) run(original, n);
        // Each round inverts one byte of a fresh copy, so damage never adds up. The eight header
        // bytes are spared.
        for (std::size_t i = 8; i < original.size(); ++i) {
          Bytes damaged = original;
          damaged[i] ^= 0xFF;
          run(damaged, static_cast<std::int64_t>(damaged.size()));
        }
      }
    }
  }
  // Keeps the test from passing with little or nothing done, should the scan stop finding boxes.
  EXPECT_GE(boxes, 4);
}

}  // namespace
}  // namespace tessaly
