/*
 * Tests the hex edit grid as a plain object, with no window. A grid is built from a file offset
 * and a size and gets its bytes through SetBytes; row 0 holds the column headings, column 0 the
 * line addresses and columns 1 to 16 the bytes. Edits go in through SetEditText, are kept as
 * changes against the original bytes, and reach the file through SaveChanges, which the last test
 * checks on disk.
 */
#include "studio/gui/hex_edit_grid.h"

#include <gtest/gtest.h>

#include <numeric>

#include "capture.h"
#include "platform/read_write_file.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

// The value tells the index: byte i is 0x10 + i, so a cell showing 23 holds byte 19. After 240
// bytes the values wrap to 0.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0x10});
  return bytes;
}

TEST(HexEditGrid, LayoutOfARangeThatStartsInsideALine) {
  // 0x1238 stands 8 bytes into its 16-byte line, so byte i lands in column (8 + i) % 16 + 1 of row
  // (8 + i) / 16 + 1. Byte 19 gives 27, hence column 12 of row 2.
  THexEditGrid grid(0x1238, 20);
  grid.SetBytes(Counting(20));
  EXPECT_EQ(grid.M(), 8);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.CellText(1, 0), "00");
  EXPECT_EQ(grid.CellText(16, 0), "0F");
  EXPECT_EQ(grid.CellText(0, 0), "");
  EXPECT_EQ(grid.CellText(0, 1), "0x0000000000001230");
  EXPECT_EQ(grid.CellText(0, 2), "0x0000000000001240");
  // First byte in column 9 of row 1, last in column 12 of row 2.
  EXPECT_EQ(grid.CellText(9, 1), "10");
  EXPECT_EQ(grid.FileOffset(9, 1), 0x1238);
  EXPECT_EQ(grid.CellText(12, 2), "23");
  EXPECT_EQ(grid.FileOffset(12, 2), 0x124B);
  EXPECT_EQ(grid.CellOfByte(19), (THexCell{12, 2}));
  EXPECT_EQ(grid.FirstCell(), (THexCell{9, 1}));
  EXPECT_EQ(grid.CellText(8, 1), "");
  EXPECT_EQ(grid.CellText(13, 2), "");
  EXPECT_EQ(grid.RowChars(1).substr(0, 8), std::string(8, ' '));
  EXPECT_EQ(grid.RowChars(1).size(), 16u);
  EXPECT_EQ(grid.RowChars(2), std::string("\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F !\"#").replace(0, 8, "........"));

  // Only byte cells that hold a byte can be selected.
  for (int col = 0; col <= 8; ++col) EXPECT_FALSE(grid.SelectCell(col, 1)) << col;
  EXPECT_FALSE(grid.SelectCell(THexEditGrid::kCharColumn, 1));
  EXPECT_FALSE(grid.SelectCell(13, 2));
  EXPECT_FALSE(grid.SelectCell(9, 0));
  EXPECT_TRUE(grid.SelectCell(16, 1));
  EXPECT_EQ(grid.LastSelectedCell(), (THexCell{16, 1}));

  // Enter steps along the row, wraps to the next one and stops at the last byte.
  EXPECT_EQ(grid.NextByteCell({9, 1}), (THexCell{10, 1}));
  EXPECT_EQ(grid.NextByteCell({16, 1}), (THexCell{1, 2}));
  EXPECT_EQ(grid.NextByteCell({12, 2}), (THexCell{12, 2}));
}

TEST(HexEditGrid, AShortReadLeavesTheMissingCellsEmpty) {
  // Rows follow the 40 bytes asked for, three lines and the heading, though only 18 bytes arrive.
  // Byte 17, in column 2 of row 2, is the last that holds a value, so Enter stays there.
  THexEditGrid grid(0, 40);
  grid.SetBytes(Counting(18));
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.CellText(2, 2), "21");
  EXPECT_EQ(grid.CellText(3, 2), "");
  EXPECT_FALSE(grid.CanSelect(3, 2));
  EXPECT_FALSE(grid.CanSelect(1, 3));
  EXPECT_EQ(grid.CellText(0, 3), "0x0000000000000020");
  EXPECT_EQ(grid.NextByteCell({2, 2}), (THexCell{2, 2}));
}

TEST(HexEditGrid, CharactersFollowTheHexViewsMapping) {
  THexEditGrid grid(0, 8);
  grid.SetBytes({0x41, 0x7F, 0xA0, 0xAD, 0xFF, 0x00, 0x20, 0x80});
  EXPECT_EQ(grid.RowChars(1), "A.\u00A0.\u00FF. .");
}

TEST(HexEditGrid, TypedTextIsFixedUpAndTheValueShownIsTheValueRecorded) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // A missing or non-hex second digit becomes 0. A leading space counts as 0, while a bad first
  // character zeroes the whole byte: z1 gives 00, not 01. No expected value equals the original
  // 22, so IsChanged holds for each case.
  const Case cases[] = {{"4G", "40"}, {"z1", "00"}, {"ab", "AB"}, {"4", "40"},  {"4 ", "40"}, {" 4", "04"},
                        {"  ", "00"}, {"", "00"},   {"f", "F0"},  {"9\xC3\xA4", "90"}, {"\xC3\xA4", "00"}, {"7e9", "7E"}};
  for (const Case& c : cases) {
    THexEditGrid grid(0, 4);
    grid.SetBytes({0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(grid.SetEditText(2, 1, c.typed), c.shown) << c.typed;
    EXPECT_EQ(grid.CellText(2, 1), c.shown) << c.typed;
    EXPECT_EQ(grid.Value(1), std::stoi(c.shown, nullptr, 16)) << c.typed;
    EXPECT_TRUE(grid.IsChanged(2, 1)) << c.typed;
  }
}

TEST(HexEditGrid, AByteChangedBackIsNoLongerChanged) {
  THexEditGrid grid(0x10, 4);
  grid.SetBytes({0x11, 0x22, 0x33, 0x44});
  grid.SetEditText(1, 1, "99");
  grid.SetEditText(2, 1, "00");
  EXPECT_EQ(grid.ChangedCount(), 2u);
  std::uint8_t original = 0;
  ASSERT_TRUE(grid.GetOriginalValue(1, 1, original));
  EXPECT_EQ(original, 0x11);
  grid.SetEditText(1, 1, "11");
  EXPECT_FALSE(grid.IsChanged(1, 1));
  EXPECT_EQ(grid.ChangedCount(), 1u);
  // An equal value on an unchanged cell records nothing; a cell without a byte takes nothing.
  grid.AddChangedCell(3, 1, 0x33);
  grid.SetEditText(5, 1, "FF");
  EXPECT_EQ(grid.ChangedCount(), 1u);
}

TEST(HexEditGrid, SavingWritesOnlyTheChangedRunsInFileOrder) {
  test::TempFolder dir;
  const std::string path = dir / "data.bin";
  std::vector<std::uint8_t> original = Counting(64);
  test::WriteFileBytes(path, original);

  THexEditGrid grid(8, 40);
  grid.SetBytes(std::vector<std::uint8_t>(original.begin() + 8, original.begin() + 48));
  // A cell's offset here is (row - 1) * 16 + col - 1: column 16 of row 1 is 0xF, column 10 of row
  // 3 is 0x29. The edits come out of order, yet the runs must be sorted and 0xF to 0x12 joined
  // across the row end. Column 1 of row 1 lies before the range, so 77 is dropped.
  for (const auto& [col, row, text] : std::vector<std::tuple<int, int, const char*>>{
           {3, 2, "A3"}, {9, 1, "AA"}, {2, 2, "A2"}, {16, 1, "F0"}, {1, 2, "A1"}, {10, 3, "B0"}, {1, 1, "77"}}) {
    grid.SetEditText(col, row, text);
  }
  ASSERT_EQ(grid.ChangedRuns().size(), 3u);
  EXPECT_EQ(HexRunsText(grid.ChangedRuns()), "0x8, 0xF-0x12, 0x29");

  TReadWriteFile file;
  ASSERT_TRUE(file.Open(path));
  THexEditGrid::TSaveReport report;
  ASSERT_TRUE(grid.SaveChanges(file, report)) << report.Reason;
  EXPECT_EQ(report.Written.size(), 3u);
  EXPECT_EQ(grid.ChangedCount(), 0u);

  std::vector<std::uint8_t> expected = original;
  expected[0x08] = 0xAA;
  expected[0x0F] = 0xF0;
  expected[0x10] = 0xA1;
  expected[0x11] = 0xA2;
  expected[0x12] = 0xA3;
  expected[0x29] = 0xB0;
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

}  // namespace
}  // namespace tessaly
