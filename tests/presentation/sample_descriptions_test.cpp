/*
 * Builds sample description boxes for several track types and checks lines, depths and tree
 * nesting, then the functions that turn flags and justification into text. LoadStsd wraps entries
 * into a loaded atom, and its type argument decides how the entries are read. Format then runs a
 * formatter at a fixed depth and returns the tree and the export together. The first four lines
 * are common to each description box, so many indexes and counts below start from 4 or, with the
 * entry's title, from 5.
 */
#include "presentation/sample_descriptions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "atoms/sample_descriptions.h"
#include "atoms/utility.h"
#include "box_builder.h"
#include "load_atom.h"
#include "memory_tree.h"
#include "show_box.h"
#include "presentation/field_lines.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::ExportedLines;
using test::MemoryTree;

// Not zero, so a formatter that ignored the depth it was given would be noticed.
constexpr int kDepth = 3;

// The count is written as given and is not taken from the list, so a caller must keep the two in
// step. The entries become child boxes in list order; type 0 leaves only the fields common to all
// entries.
std::unique_ptr<TQTstsdAtom> LoadStsd(std::uint32_t count, std::initializer_list<Box> entries, std::uint32_t type) {
  Box b("stsd");
  b.full(0, 0).u32(count);
  for (const auto& e : entries) b.child(e);
  return test::LoadAtomQuietly<TQTstsdAtom>(b.Build(), 0x200, type);
}

Box VideoEntry() {
  Box b("avc1");
  b.zeros(6).u16(1).u16(0).u16(0).code("    ").u32(0).u32(512).u16(320).u16(240);
  // The compressor name is a fixed field of 32 bytes: a length byte of 10, ten characters and 21
  // zeros. Any other padding would shift the depth and color table after it. The whole entry is 86
  // bytes, the size the test expects.
  b.u32(0x00480000).u32(0x00480000).u32(0).u16(1).u8(10).text("Test video").zeros(21).u16(24).u16(0xFFFF);
  return b;
}

// The fields shared by versions 0 and 1. The version is only written here; a caller that passes 1
// must append the four extra 32-bit values itself.
Box SoundV0Head(std::uint16_t version) {
  Box b("mp4a");
  // 0xFFFE is a signed -2. The rate is 16.16, so 44100 goes into the upper half and 0 into the
  // fraction.
  b.zeros(6).u16(1).u16(version).u16(0).code("    ").u16(2).u16(16).u16(0xFFFE).u16(0).u16(44100).u16(0);
  return b;
}

Box SoundV2(double rate) {
  std::uint64_t bits;
  // Copies the bit pattern of the double so that it can be written like any 64-bit number; a plain
  // conversion would store 48000 instead of 0x40E7700000000000.
  std::memcpy(&bits, &rate, 8);
  Box b("lpcm");
  b.zeros(6).u16(1).u16(2).u16(0).code("    ").u16(3).u16(16).u16(0xFFFE).u16(0).u32(65536).u32(72);
  b.u64(bits).u32(2).u32(0x7F000000).u32(24).u32(0x0C).u32(6).u32(1);
  return b;
}

// The result owns the recorded tree and lines, so it has to be kept as long as either is looked
// at.
std::unique_ptr<test::FormattedLines> Format(TFormatter f, TQTBaseAtom* atom) {
  return test::RunFormatter(f, atom, kDepth);
}

std::vector<int> Depths(const ExportedLines& out) {
  std::vector<int> d;
  for (const auto& l : out.lines) d.push_back(l.depth);
  return d;
}

TEST(SampleDescriptionLines, VideoEntry) {
  auto stsd = LoadStsd(1, {VideoEntry()}, kTrackTypeVideo);
  auto l = Format(VisualizeQTstsdAtom, stsd.get());
  const std::vector<std::string> expected = {
      "Version                  : 0",
      "Flags                    : 0x000000 [00000000 00000000 00000000]",
      "Number Of Entries        : 1",
      "Sample Description Table",
      "Video Description Table",
      "Sample Description Size  : 86",
      "Data Format              : 'avc1' [H.264 video]",
      "Reserved",
      "Data Reference Index     : 1",
      "Version                  : 0",
      "Revison Level            : 0",
      "Vendor                   : '    '",
      "Temporal Quality         : 0",
      "Spatial Quality          : 512",
      "Width                    : 320",
      "Height                   : 240",
      "Horizontal Resolution    : " + Fixed16_16ValueToText(0x00480000),
      "Vertical Resolution      : " + Fixed16_16ValueToText(0x00480000),
      "Data Size                : 0",
      "Frame Count              : 1",
      "CompressorName           : 'Test video'",
      "Depth                    : 24",
      "Color Table ID           : -1",
  };
  EXPECT_EQ(l->out.Texts(), expected);
  std::vector<int> depths = {kDepth, kDepth, kDepth, kDepth, kDepth + 1};
  // Four box lines at the base depth, the entry's title one deeper, and its 18 fields two deeper,
  // 23 lines in all.
  depths.insert(depths.end(), 18, kDepth + 2);
  EXPECT_EQ(Depths(l->out), depths);

  // The tree nests the same lines.
  ASSERT_EQ(l->tree.root.size(), 4u);
  // In the tree the depths become nesting: the table node holds the entry, and the entry holds its
  // 18 fields.
  ASSERT_EQ(l->tree.root[3].size(), 1u);
  EXPECT_EQ(l->tree.root[3][0].text, "Video Description Table");
  EXPECT_EQ(l->tree.root[3][0].size(), 18u);
}

TEST(SampleDescriptionLines, SoundVersions) {
  auto v1 = LoadStsd(1, {SoundV0Head(1).u32(1024).u32(1536).u32(6).u32(2)}, kTrackTypeSound);
  auto l1 = Format(VisualizeQTstsdAtom, v1.get());
  const auto t1 = l1->out.Texts();
  // Five lines up to the entry's title, five fields up to the version, and eleven that depend on
  // it: seven from the shared head and the four of version 1.
  ASSERT_EQ(t1.size(), 5u + 5 + 11);
  EXPECT_EQ(t1[6], "Data Format                   : 'mp4a' [MPEG-4, Advanced Audio Coding (AAC)]");
  EXPECT_EQ(t1[14], "Compression ID                : -2");
  EXPECT_EQ(t1[17], "Samples Per Packet            : 1024");
  EXPECT_EQ(t1.back(), "Bytes Per Sample              : 2");

  auto v2 = LoadStsd(1, {SoundV2(48000.0)}, kTrackTypeSound);
  auto l2 = Format(VisualizeQTstsdAtom, v2.get());
  const auto t2 = l2->out.Texts();
  // Looks for a whole line at any position, so these checks fix the texts but not their order.
  const auto has = [&](const std::string& line) { return std::find(t2.begin(), t2.end(), line) != t2.end(); };
  EXPECT_TRUE(has("audioSampleRate               : 48000.00 [0x40E7700000000000]"));
  EXPECT_TRUE(has("AlwaysMinus2                  : -2"));
  EXPECT_TRUE(has("always7F000000                : 0x7F000000"));
  EXPECT_TRUE(has("formatSpecificFlags           : 0x0000000C [IsSignedInteger, IsPacked]"));
  EXPECT_EQ(t2.back(), "constLPCMFramesPerAudioPacket : 1");

  // An unknown version ends the entry after the version line, since the layout of the bytes that
  // follow is not known.
  auto v5 = LoadStsd(1, {SoundV0Head(5)}, kTrackTypeSound);
  auto l5 = Format(VisualizeQTstsdAtom, v5.get());
  EXPECT_EQ(l5->out.Texts().back(), "Version                       : 5");
  EXPECT_EQ(l5->out.lines.size(), 5u + 5);
}

TEST(SampleDescriptionLines, TimecodeEntryDepthsAndFlagLines) {
  Box tmcd("tmcd");
  // After the reserved four bytes the flags are 3, bits 0 and 1, so the first two flag lines are
  // True and the other two False.
  tmcd.zeros(6).u16(1).u32(0).u32(0x3).u32(2500).u32(100).u8(25).u8(0);
  auto stsd = LoadStsd(1, {tmcd}, kTrackTypeTimecode);
  auto l = Format(VisualizeQTstsdAtom, stsd.get());
  const auto& lines = l->out.lines;
  // Four box lines, the title, the data reference index, the flags, four flag lines and five more
  // fields.
  ASSERT_EQ(lines.size(), 4u + 1 + 1 + 1 + 4 + 5);
  EXPECT_EQ(lines[4].text, "Timecode Description Table");
  EXPECT_EQ(lines[4].depth, kDepth + 1);
  EXPECT_EQ(lines[5].text, "Data Reference Index     : 1");
  EXPECT_EQ(lines[5].depth, kDepth + 1);
  EXPECT_EQ(lines[6].text, "Flags                    : 0x00000003 [00000000 00000000 00000000 00000011]");
  // The depth jumps here: the data reference index stands at the title's depth, while the flags
  // and the fields after them are two levels deeper.
  EXPECT_EQ(lines[6].depth, kDepth + 3);
  EXPECT_EQ(lines[7].text, "Drop frame               : True");
  EXPECT_EQ(lines[9].text, "Negative times OK        : False");
  EXPECT_EQ(lines[11].text, "Time Scale               : 2500");
  EXPECT_EQ(lines[11].depth, kDepth + 3);
  EXPECT_EQ(lines[13].text, "Number Of Frames         : 25");
  EXPECT_EQ(lines[14].text, "Reserved");
  EXPECT_EQ(lines[15].text, "Source Reference");
  // The flag lines hang under the Flags node.
  const auto& table = l->tree.root[3][0];
  // The data reference index, the flags and five more fields; the four flag lines are children of
  // the second node and not counted here.
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(table[1].size(), 4u);

  // Export without a tree: no flag lines.
  ExportedLines only;
  VisualizeQTstsdAtom(nullptr, nullptr, kDepth, only.Proc(), stsd.get());
  // The four flag lines are made together with the tree nodes, so without a tree 12 of the 16
  // lines remain.
  EXPECT_EQ(only.lines.size(), 4u + 1 + 1 + 1 + 5);
}

TEST(SampleDescriptionLines, TextSubtitleAndCommonEntries) {
  Box text("text");
  // Display flags 0x20 set bit 5, and the justification 0xFFFFFFFF is read as -1.
  text.zeros(6).u16(1).u32(0x20).u32(0xFFFFFFFF).u16(1).u16(2).u16(3);
  text.u16(0).u16(0).u16(100).u16(200).u64(0).u16(3).u16(1).u8(0).u16(0).u16(4).u16(5).u16(6).u8(5).text("Times");
  auto t = LoadStsd(1, {text}, kTrackTypeText);
  // The lines are copied here, because the object that Format returns is gone at the end of the
  // statement.
  const auto tl = Format(VisualizeQTstsdAtom, t.get())->out.Texts();
  const std::vector<std::string> expected = {
      "Description Table",
      "Sample Description Size  : 65",
      "Data Format              : 'text'",
      "Reserved",
      "Data Reference Index     : 1",
      "Display Flags            : 0x00000020 (, Scroll in)",
      "Text Justification       : -1 (Right Justified)",
      "Background Color         : (R:1; G:2; B:3)",
      "Default Text Box         : (Top:0; Left:0; Bottom:100; Right:200)",
      "Reserved                ",
      "Font Number              : 3",
      "Font Face                : 1 (Bold)",
      "Reserved                ",
      "Reserved                ",
      "Foreground Color         : (R:4; G:5; B:6)",
      "Text Name                : Times",
  };
  // Leaves out the four box lines that the other tests already check.
  EXPECT_EQ(std::vector<std::string>(tl.begin() + 4, tl.end()), expected);

  Box tx3g("tx3g");
  tx3g.zeros(6).u16(1).u32(0x40000000).u8(1).u8(0xFF).u32(0).u16(0).u16(0).u16(60).u16(400).u32(0);
  // The font table is a child box after the fixed fields: 8 bytes of header, a count, a font
  // number, a length byte and five letters make the 18 shown as its size.
  tx3g.u16(1).u8(2).u8(18).u8(255).u8(254).u8(253).u8(255).child(Box("ftab").u16(1).u16(1).u8(5).text("Serif"));
  auto s = LoadStsd(1, {tx3g}, kTrackTypeSubtitle);
  auto sl = Format(VisualizeQTstsdAtom, s.get());
  const auto& lines = sl->out.lines;
  // The last two terms are the "Font Table" title and the six lines of the child box.
  ASSERT_EQ(lines.size(), 4u + 1 + 4 + 1 + 3 + 1 + 1 + 4 + 1 + 6);
  EXPECT_EQ(lines[9].text, "Display Flags            : 0x40000000 (, Some samples are forced)");
  EXPECT_EQ(lines[16].text, "Font Face                : 2 (, Italic)");
  EXPECT_EQ(lines[18].text, "Foreground Color         : (R:255; G:254; B:253; A:255)");
  EXPECT_EQ(lines[19].text, "Font Table");
  EXPECT_EQ(lines[19].depth, kDepth + 1);
  EXPECT_EQ(lines[20].text, "Size                     : 18");
  EXPECT_EQ(lines[21].text, "ComponentType            : 'ftab'");
  EXPECT_EQ(lines.back().text, "Font Name                : Serif");
  // In the export the font lines stand at the same depth as the fields of the entry, although the
  // tree puts them under the "Font Table" node, the entry's fifteenth child.
  EXPECT_EQ(lines.back().depth, kDepth + 1);
  const auto& entry = sl->tree.root[3][0];
  ASSERT_EQ(entry.size(), 15u);
  EXPECT_EQ(entry[14].text, "Font Table");
  EXPECT_EQ(entry[14].size(), 6u);

  // Without a known track type only the size, format, reserved bytes and reference index are
  // shown: an 8-byte header and 8 bytes of fields, size 16.
  auto c = LoadStsd(1, {Box("mp4s").zeros(6).u16(3)}, 0);
  const auto cl = Format(VisualizeQTstsdAtom, c.get())->out.Texts();
  EXPECT_EQ(std::vector<std::string>(cl.begin() + 4, cl.end()),
            (std::vector<std::string>{"Description Table", "Sample Description Size  : 16",
                                      "Data Format              : 'mp4s'", "Reserved",
                                      "Data Reference Index     : 3"}));
}

TEST(SampleDescriptionLines, OtherClassesGetNoLines) {
  TQTBaseAtom plain;
  // An atom of the base class and a null atom must pass through without lines or nodes.
  auto l = Format(VisualizeQTstsdAtom, &plain);
  EXPECT_TRUE(l->out.lines.empty());
  EXPECT_EQ(l->tree.root.size(), 0u);
  EXPECT_TRUE(Format(VisualizeQTtmcdAtom, &plain)->out.lines.empty());
  EXPECT_TRUE(Format(VisualizeQTftabAtom, nullptr)->out.lines.empty());
}

TEST(SampleDescriptionTexts, NamesJoinWithALeadingSeparatorAfterTheFirstBit) {
  // The separator belongs to the name: each one after the first in the table brings its own ", ",
  // even when no earlier bit is set. So 0x20 alone starts with a comma, and 0x2, the first named
  // bit, does not.
  EXPECT_EQ(GetTextDisplayFlagsText(0x20), ", Scroll in");
  EXPECT_EQ(GetTextDisplayFlagsText(0x2), "Don't auto scale");
  // 0x6022 is bits 1, 5, 13 and 14, named from the lowest up.
  EXPECT_EQ(GetTextDisplayFlagsText(0x6022), "Don't auto scale, Scroll in, Anti-alias, Key text");
  // Bits above 16 and unnamed bits are ignored.
  EXPECT_EQ(GetTextDisplayFlagsText(0x10001), "");
  EXPECT_EQ(GetTextFontFaceText(0x41), "Bold, Extend");
  // Bit 8 has no name and adds nothing, not even a separator; bit 1 gives the italic part.
  EXPECT_EQ(GetTextFontFaceText(0x102), ", Italic");
  // Bits 30 and 31 without bit 29, the first named one, hence the leading comma.
  EXPECT_EQ(GetSubtitleDisplayFlagsText(0xC0000000), ", Some samples are forced, All samples are forced");
  EXPECT_EQ(GetSubtitleDisplayFlagsText(0x20000000), "Vertical placement");
  EXPECT_EQ(GetSubtitleFontFaceText(0x7), "Bold, Italic, Underline");
  EXPECT_EQ(GetSubtitleFontFaceText(0x8), "");
}

TEST(SampleDescriptionTexts, Justification) {
  EXPECT_EQ(GetTextJustificationName(0), "Left Justified");
  EXPECT_EQ(GetTextJustificationName(1), "Centered");
  EXPECT_EQ(GetTextJustificationName(-1), "Right Justified");
  // Only -1, 0 and 1 have names; values on either side of them give "None".
  EXPECT_EQ(GetTextJustificationName(2), "None");
  EXPECT_EQ(GetTextJustificationName(-2), "None");
}

}  // namespace
}  // namespace tessaly
