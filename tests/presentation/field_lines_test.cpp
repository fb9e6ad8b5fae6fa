/*
 * Checks the text of single field lines and how rows and sub-lines are shared out between the tree
 * and the export. A TLineTarget carries a tree with its parent node, an export procedure with a
 * depth, or both; MemoryTree and ExportedLines stand at the two ends and record what arrives. The
 * tree side is cut at a row limit while the export side gets each row, so the table tests count
 * the two separately. The last tests call the value-to-text functions directly, with inputs at and
 * beyond the edges of their tables.
 */
#include "presentation/field_lines.h"

#include <gtest/gtest.h>

#include <limits>

#include "atoms/fourcc.h"
#include "fake_processing_form.h"
#include "memory_tree.h"

namespace tessaly {
namespace {

using test::ExportedLines;
using test::MemoryTree;

std::string RowText(std::int64_t i) { return RowIndexText(i) + "Row"; }

// One table size and limit with the tree it must give. The limit bounds only the tree, so the
// export is expected to hold the full row count in each case.
struct TableCase {
  const char* name;
  std::int64_t rows;
  std::int32_t limit;
  std::size_t nodes;  // row nodes, "..." included
  bool more;          // the last node is "..."
};

class TableRowsTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableRowsTest, TreeStopsAtLimitExportHasEveryRow) {
  const TableCase& c = GetParam();
  MemoryTree tree;
  int calls = 0;
  // With no export procedure the formatter is needed only for rows that become nodes, which the
  // call counter checks. The second option is false here; the progress and cancel tests pass true.
  TableRows(TLineTarget(&tree, &tree.root, 1), c.rows, {c.limit, false}, [&](std::int64_t i) {
    ++calls;
    return RowText(i);
  });
  ASSERT_EQ(tree.root.size(), c.nodes);
  if (c.more) {
    EXPECT_EQ(tree.root.children.back()->text, "...");
  }
  // A single node may be the "..." itself, as with 150 rows and limit 0, so the first row's text
  // is checked only from two nodes up.
  if (c.nodes > 1) {
    EXPECT_EQ(tree.root[0].text, "(      0) Row");
  }
  // Tree only: rows past the limit are never formatted.
  EXPECT_LE(static_cast<std::size_t>(calls), c.nodes);

  ExportedLines out;
  // Null tree and null parent leave the export as the only receiver, and the limit must then have
  // no effect.
  TableRows(TLineTarget(nullptr, nullptr, 3, out.Proc()), c.rows, {c.limit, false}, RowText);
  ASSERT_EQ(out.lines.size(), static_cast<std::size_t>(c.rows));
  for (const auto& line : out.lines) EXPECT_EQ(line.depth, 3);
  if (c.rows > 0) {
    EXPECT_EQ(out.lines.back().text, RowText(c.rows - 1));
  }
}

// 150 rows at limit 100 give 100 row nodes and "...", 101 in all, while 100 rows at the same limit
// give no "...". A negative limit acts like 0: five rows leave the "..." alone.
INSTANTIATE_TEST_SUITE_P(Limits, TableRowsTest,
                         ::testing::Values(TableCase{"limit100", 150, 100, 101, true},
                                           TableCase{"limit0", 150, 0, 1, true},
                                           TableCase{"all", 150, std::numeric_limits<std::int32_t>::max(), 150, false},
                                           TableCase{"exactlyLimit", 100, 100, 100, false},
                                           TableCase{"negativeLimit", 5, -3, 1, true},
                                           TableCase{"empty", 0, 100, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableRows, TreeAndExportTogether) {
  MemoryTree tree;
  ExportedLines out;
  TableRows(TLineTarget(&tree, &tree.root, 2, out.Proc()), 250, {100, false}, RowText);
  EXPECT_EQ(tree.root.size(), 101u);
  EXPECT_EQ(out.lines.size(), 250u);
}

// A tree without a parent node counts as no tree, yet the export must still get its 20 rows.
TEST(TableRows, NodesWithoutParentAddNothing) {
  MemoryTree tree;
  ExportedLines out;
  TableRows(TLineTarget(&tree, nullptr, 0, out.Proc()), 20, {5, false}, RowText);
  EXPECT_EQ(tree.added, 0u);
  EXPECT_EQ(out.lines.size(), 20u);
}

// Progress is written at rows 0, 500 and 1000: 500 / 1200 is 41.67 % and 1000 / 1200 is 83.33 %.
// The table's own progress line must be gone afterwards, with the "Loading" line that was there
// before left in place.
TEST(TableRows, ProgressEvery500RowsAndLineRemovedAtEnd) {
  test::FakeProcessingScope scope;
  test::FakeProcessingForm* form = scope.form;
  form->AddLine("Loading");
  ExportedLines out;
  TableRows(TLineTarget(nullptr, nullptr, 0, out.Proc()), 1200, {100, true}, RowText);
  EXPECT_EQ(out.lines.size(), 1200u);
  EXPECT_EQ(form->replaced, (std::vector<std::string>{"0.00 %", "41.67 %", "83.33 %"}));
  EXPECT_EQ(form->lines, std::vector<std::string>{"Loading"});
}

// The row being written when the cancel is noticed still comes out whole: rows 0 to 7, eight lines
// of 1000.
TEST(TableRows, CancelStopsAfterTheCurrentRow) {
  test::FakeProcessingScope scope(7);
  ExportedLines out;
  TableRows(TLineTarget(nullptr, nullptr, 0, out.Proc()), 1000, {100, true}, RowText);
  EXPECT_EQ(out.lines.size(), 8u);
}

// Labels are padded to 24 characters before the " : " unless a width such as 29 is given. Longer
// labels elsewhere rely on that wider column.
TEST(FieldLines, Shapes) {
  ExportedLines out;
  const TLineTarget t(nullptr, nullptr, 1, out.Proc());
  FieldLine(t, "Version", 0);
  FieldLine(t, "ComponentName", "'x'", 29);
  // Without a label the value is shown as 24 bits with six hex digits; the 32-bit form below needs
  // eight.
  FlagsLine(t, 3);
  FlagsLine(t, 0x800001);
  FlagsLine(t, "ComponentFlags", 0x80000001u, 32);
  DateLine(t, "CreationTime", 0);
  DurationLine(t, "Duration", 1800, 600);
  // Time scale 0 must not be divided by; the clock part turns into dashes. With 600, 1800 units
  // are 3 seconds.
  DurationLine(t, "Duration", 1800, 0);
  CodeLine(t, "ComponentSubType", fourcc("vide"));
  // The low 16 bits are the fraction: 0x00018000 is 1 + 0x8000 / 0x10000 = 1.5, and 0x01400000 is
  // 0x140 = 320.
  Fixed16_16Line(t, "PreferredRate", 0x00018000);
  Fixed16_16Line(t, "TrackWidth", 0x01400000);
  ReservedLine(t);
  const std::vector<std::string> expected = {
      "Version                  : 0",
      "ComponentName                 : 'x'",
      "Flags                    : 0x000003 [00000000 00000000 00000011]",
      "Flags                    : 0x800001 [10000000 00000000 00000001]",
      "ComponentFlags           : 0x80000001 [10000000 00000000 00000000 00000001]",
      "CreationTime             : 01.01.1904 00:00:00 [UTC]",
      "Duration                 : 1800 [00:00:03.00]",
      "Duration                 : 1800 [--:--:--.--]",
      "ComponentSubType         : 'vide'",
      "PreferredRate            : 1.5",
      "TrackWidth               : 320.0",
      "Reserved",
  };
  EXPECT_EQ(out.Texts(), expected);
}

TEST(FieldLines, MatrixRowsOneLevelDeeper) {
  MemoryTree tree;
  ExportedLines out;
  // The third column has 30 fraction bits, not 16, so 0x40000000 must show as 1.0; read as 16.16
  // it would be 16384.
  const std::int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  MatrixLines(TLineTarget(&tree, &tree.root, 2, out.Proc()), identity);
  ASSERT_EQ(out.lines.size(), 4u);
  EXPECT_EQ(out.lines[0].text, "Matrix");
  EXPECT_EQ(out.lines[0].depth, 2);
  EXPECT_EQ(out.lines[1].text, "[ 1.0   , 0.0   , 0.0    ]");
  EXPECT_EQ(out.lines[2].text, "[ 0.0   , 1.0   , 0.0    ]");
  EXPECT_EQ(out.lines[3].text, "[ 0.0   , 0.0   , 1.0    ]");
  EXPECT_EQ(out.lines[3].depth, 3);
  // The tree gets one "Matrix" node with the three rows below it, matching the extra depth in the
  // export.
  ASSERT_EQ(tree.root.size(), 1u);
  EXPECT_EQ(tree.root[0].size(), 3u);
}

TEST(FieldLines, RowIndexPadding) {
  EXPECT_EQ(RowIndexText(3), "(      3) ");
  EXPECT_EQ(RowIndexText(3, 8), "(       3) ");
  // The width is a minimum: nine digits widen the field and are not cut.
  EXPECT_EQ(RowIndexText(123456789), "(123456789) ");
}

TEST(FlagSubLines, TreeAndExportAtDepthPlusOne) {
  TFlagBits bits{};
  ASSERT_TRUE(FlagsToBin(3, 24, bits));
  MemoryTree tree;
  ExportedLines out;
  TrackFlagsToText(bits, &tree, &tree.root, out.Proc(), 4);
  EXPECT_EQ(tree.root.Texts(), (std::vector<std::string>{"Track enabled            : True",
                                                          "Track in movie           : True",
                                                          "Track in preview         : False",
                                                          "Track in poster          : False"}));
  ASSERT_EQ(out.lines.size(), 4u);
  EXPECT_EQ(out.lines[0].depth, 5);

  MemoryTree other;
  TimecodeFlagsToText(bits, &other, &other.root, {}, 0);
  EXPECT_EQ(other.root[3].text, "Counter                  : False");
  // A null parent adds no nodes, so the count stays at the four that the timecode call made.
  VideoMediaFlagsToText(bits, &other, nullptr, {}, 0);
  EXPECT_EQ(other.added, 4u);
}

TEST(ValueTexts, FlagBits) {
  TFlagBits bits{};
  // Only as many bits as the width are taken: with width 3, bit 3 stays false although the value
  // has it set. Index 0 is the lowest bit, and a width of 40 is held to the 32 bits of the value.
  FlagsToBin(0xFFFFFFFFu, 3, bits);
  EXPECT_TRUE(bits[2]);
  EXPECT_FALSE(bits[3]);
  FlagsToBin(0x80000000u, 40, bits);
  EXPECT_TRUE(bits[31]);
  EXPECT_EQ(FlagsToBitString(1, 24), "00000000 00000000 00000001");
  EXPECT_EQ(FlagsToBitString(0x800001, 24), "10000000 00000000 00000001");
  EXPECT_EQ(FlagsToBitString(0xFFFFFFFFu, 40), "11111111 11111111 11111111 11111111");
  EXPECT_EQ(FlagsToBitString(5, 4), "0101");
  // Groups of eight are counted from the low end, so a ninth bit stands alone in front. Zero and
  // negative widths give an empty text.
  EXPECT_EQ(FlagsToBitString(0x1FF, 9), "1 11111111");
  EXPECT_EQ(FlagsToBitString(5, 0), "");
  EXPECT_EQ(FlagsToBitString(5, -1), "");
}

TEST(ValueTexts, IndexTables) {
  // Values outside 0 to 65535 are "Not specified", while 65535 itself and gaps inside the table
  // are "Reserved".
  EXPECT_EQ(ColorMatrixIndexToText(65536), "Not specified");
  EXPECT_EQ(ColorMatrixIndexToText(65535), "Reserved");
  EXPECT_EQ(ColorMatrixIndexToText(-1), "Not specified");
  EXPECT_EQ(ColorMatrixIndexToText(0), "Reserved");
  EXPECT_EQ(ColorMatrixIndexToText(6), "ITU-R BT.601-4 and BT.470-4 System B and G, SMPTE 170M-1994, 293M-1996");
  EXPECT_EQ(TransferFunctionIndexToText(6), "Reserved");
  EXPECT_EQ(TransferFunctionIndexToText(7), "SMPTE 240M-1995 and 274M-1995");
  EXPECT_EQ(PrimariesIndexToText(4), "Reserved");
  EXPECT_EQ(PrimariesIndexToText(6), "ITU-R BT.709-2, SMPTE 274M-1995, and SMPTE 296M-1997");
  EXPECT_EQ(PrimariesIndexToText(70000), "Not specified");
  EXPECT_EQ(GraphicsModeToText(64), "Dither copy");
  EXPECT_EQ(GraphicsModeToText(1), "Not specified");
  EXPECT_EQ(FontFaceToText(3), "Not specified");
  EXPECT_EQ(FontFaceToText(64), "Extend");
}

TEST(ValueTexts, Codes) {
  EXPECT_EQ(SoundFormatToText(0), "Uncompressed (8-bit offset binaries or 16-bit big endian format)");
  EXPECT_EQ(SoundFormatToText(fourcc("sowt")), "Uncompressed (16-bit little endian format)");
  // 'm', 's', 0x00, 0x55 in file order.
  EXPECT_EQ(SoundFormatToText(0x5500736Du), "MPEG-1 layer 3, CBR only (pre-QT4.1)");
  EXPECT_EQ(SoundFormatToText(fourcc("mp4v")), "Not specified");
  EXPECT_EQ(VideoCodecToText(fourcc("avc1")), "H.264 video");
  EXPECT_EQ(VideoCodecToText(fourcc("yuv2")), VideoCodecToText(fourcc("2vuy")));
  EXPECT_EQ(VideoCodecToText(fourcc("raw ")), "Uncompressed RGB");
  EXPECT_EQ(VideoCodecToText(fourcc("hvc1")), "Not specified");
  // 0x0C sets bits 2 and 3; names are joined from the lowest bit up. 0x80000041 below sets bits 0,
  // 6 and 31.
  EXPECT_EQ(SoundFormatFlagsToText(0x0C), "IsSignedInteger, IsPacked");
  EXPECT_EQ(SoundFormatFlagsToText(0), "");
  EXPECT_EQ(SoundFormatFlagsToText(0x80000041u), "IsFloat, IsNonMixable, AreAllClear");
}

TEST(ValueTexts, MemToStrLinesShortIsTreeOnly) {
  std::uint8_t data[20];
  // The cast wraps at index 16, where 0xF0 + 16 becomes 0x00, so the second line starts with 00.
  for (int i = 0; i < 20; ++i) data[i] = static_cast<std::uint8_t>(0xF0 + i);
  MemoryTree tree;
  ASSERT_TRUE(MemToStrLinesShort(data, 20, &tree, &tree.root));
  ASSERT_EQ(tree.root.size(), 2u);
  // A line holds 16 bytes at three characters each, 48, and is padded to 60. The last four bytes
  // take 12 characters and get 48 blanks.
  EXPECT_EQ(tree.root[0].text.size(), 60u);
  EXPECT_EQ(tree.root[0].text.substr(0, 9), "F0 F1 F2 ");
  EXPECT_EQ(tree.root[1].text, "00 01 02 03 " + std::string(48, ' '));
  EXPECT_TRUE(MemToStrLinesShort(data, 0, &tree, &tree.root));
  EXPECT_EQ(tree.root.size(), 2u);
}

}  // namespace
}  // namespace tessaly
