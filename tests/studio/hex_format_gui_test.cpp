/*
 * Checks the functions that lay out the hex view and work out its scrolling, without a window. A
 * full line has its offset in front, hex digits from column 21 and characters from column 71, and
 * both the formatting and the marking cases rest on those columns. Two tables of cases feed the
 * parameterized tests; the others call the functions directly.
 */
#include "studio/gui/hex_format.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace tessaly {
namespace {

TEST(HexCharMap, ShowsPrintableLatin1AndDotsTheRest) {
  for (int b = 0; b < 256; ++b) {
    // 0xAD, the soft hyphen, is the one value from 0xA0 up that is shown as a dot.
    const bool shown = (b >= 0x20 && b <= 0x7E) || (b >= 0xA0 && b <= 0xFF && b != 0xAD);
    EXPECT_EQ(kHexCharMap[b], shown ? static_cast<char16_t>(b) : u'.') << "byte " << b;
  }
}

struct LineCase {
  const char* name;
  std::int64_t offset;
  std::vector<std::uint8_t> bytes;
  std::string expected;
};

// Without this, googletest would print a failing case as the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class HexLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(HexLineTest, FormatsPrefixHexColumnAndCharacters) {
  const LineCase& c = GetParam();
  const std::string line = FormatHexLine(c.offset, c.bytes.data(), static_cast<int>(c.bytes.size()));
  EXPECT_EQ(line, c.expected);
  // Counts characters, not bytes: 0xA0 and 0xFF take two bytes each in the UTF-8 line, so size()
  // would be too large.
  EXPECT_EQ(CharacterCount(line), static_cast<std::size_t>(kCharColumnStart + c.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexLineTest,
    testing::Values(
        LineCase{"Special", 0x1230, {0x7F, 0xA0, 0xAD, 0xFF, 0x41, 0x00, 0x1F, 0x20},
                 "0x0000000000001230   7F A0 AD FF 41 00 1F 20 " + std::string(26, ' ') +
                     ".\u00A0.\u00FFA.. "},
        LineCase{"FullLine", 0, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 0x9F},
                 "0x0000000000000000   30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 9F   0123456789abcde."},
        LineCase{"OneByteAtHighOffset", 0x7FFFFFFFFFFFFFF0, {0x80},
                 "0x7FFFFFFFFFFFFFF0   80 " + std::string(47, ' ') + "."}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(MemToStrLines2, SplitsIntoLinesOf16AndRefusesNothing) {
  std::vector<std::uint8_t> bytes(20, 0x41);
  const auto lines = MemToStrLines2(bytes.data(), 20);
  ASSERT_EQ(lines.size(), 2u);
  // 47 hex characters, 3 spaces and 16 characters. The short line pads its 11 hex characters with
  // 39 spaces, so its text starts at position 50 too.
  EXPECT_EQ(lines[0].size(), 66u);
  EXPECT_EQ(lines[1], std::string("41 41 41 41") + std::string(39, ' ') + "AAAA");
  EXPECT_TRUE(MemToStrLines2(bytes.data(), 0).empty());
  EXPECT_TRUE(MemToStrLines2(nullptr, 20).empty());
}

struct MarkCase {
  const char* name;
  std::int64_t firstLine;
  std::int64_t bytesShown;
  std::int64_t selStart;
  std::int64_t selLength;
  // A run is line, hex start, hex length, character start, character length. Byte i starts at 21 +
  // 3 * i, and n bytes cover 3 * n - 1 columns because the space after the last stays unmarked:
  // bytes 14 and 15 give 21 + 42 and 5.
  std::vector<THexMarkRun> expected;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class HexMarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(HexMarkTest, MarksExactlyTheSelectedBytes) {
  const MarkCase& c = GetParam();
  EXPECT_EQ(HexMarkRuns(c.firstLine, c.bytesShown, c.selStart, c.selLength), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexMarkTest,
    testing::Values(
        // Two hex digits and one character.
        MarkCase{"OneByte", 0x100, 64, 0x105, 1, {{0, 21 + 15, 2, 71 + 5, 1}}},
        MarkCase{"StraddlesTwoLines", 0x100, 64, 0x10E, 4, {{0, 21 + 42, 5, 71 + 14, 2}, {1, 21, 5, 71, 2}}},
        MarkCase{"StartsBeforeFirstLine", 0x100, 64, 0xF0, 0x14, {{0, 21, 11, 71, 4}}},
        MarkCase{"WholeLines", 0, 48, 16, 32, {{1, 21, 47, 71, 16}, {2, 21, 47, 71, 16}}},
        MarkCase{"AfterShownLines", 0, 32, 40, 8, {}},
        MarkCase{"NoSelection", 0, 32, 4, 0, {}},
        // A short last line is marked only over the bytes it shows.
        MarkCase{"ShortLastLine", 0x20, 20, 0x20, 100, {{0, 21, 47, 71, 16}, {1, 21, 11, 71, 4}}},
        MarkCase{"HugeLengthDoesNotWrap", 0, 16, 8, INT64_MAX, {{0, 21 + 24, 23, 71 + 8, 8}}}),
    [](const testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

TEST(HexNavigation, StepsStayInsideTheFile) {
  const std::int64_t size = 1000;
  // A line step is 16 bytes and a page step the 160 passed in, both held to the file: 990 + 16 is
  // 1006, which becomes 999.
  EXPECT_EQ(HexStepOffset(THexStep::LineUp, 10, size, 160), 0);
  EXPECT_EQ(HexStepOffset(THexStep::LineDown, 990, size, 160), 999);
  EXPECT_EQ(HexStepOffset(THexStep::PageUp, 500, size, 160), 340);
  EXPECT_EQ(HexStepOffset(THexStep::PageDown, 900, size, 160), 999);
  EXPECT_EQ(HexStepOffset(THexStep::Home, 900, size, 160), 0);
  EXPECT_EQ(HexStepOffset(THexStep::End, 0, size, 160), 999);
}

TEST(HexNavigation, BarPositionFollowsTheRequestedOffset) {
  const std::int64_t size = 0x100000;
  // The bar runs from 0 to 100000: 0x1234 is 4660, which gives 444.4, cut to 444. An empty file
  // gives 0, and the far end of the bar leads to the last byte, not to size.
  EXPECT_EQ(HexBarPosition(0x1234, size), static_cast<int>(100000.0L * 0x1234 / size));
  EXPECT_EQ(HexBarPosition(0, 0), 0);
  EXPECT_EQ(HexThumbOffset(100000, size), size - 1);
  EXPECT_EQ(HexThumbOffset(50000, size), size / 2);
}

TEST(HexNavigation, LineCountFromPaneAndLineHeight) {
  // Ten lines of 16 fit into 160, but one fewer is counted. The result is held between 1 and 640,
  // and a line height of 0 gives 1.
  EXPECT_EQ(HexLineCount(160, 16), 9);
  EXPECT_EQ(HexLineCount(20, 16), 1);  // a pane shorter than two lines still draws one
  EXPECT_EQ(HexLineCount(100000, 10), 640);
  EXPECT_EQ(HexLineCount(100, 0), 1);
}

}  // namespace
}  // namespace tessaly
