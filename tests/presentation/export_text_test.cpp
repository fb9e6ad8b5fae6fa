// The structure text written straight into its buffer against the same walk
// through a line procedure, and the block writer's failures.
#include "presentation/export_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "parse.h"
#include "presentation/atom_tree_builder.h"

namespace tessaly {
namespace {

// Depth x six blanks, the line, CR LF: what the procedure's lines make.
std::string ThroughProcedure(TQTBaseAtom* root) {
  std::string text;
  const TExportLineProc procedure = [&](const std::string& line, int depth) {
    text.append(static_cast<std::size_t>(depth) * 6, ' ');
    text += line;
    text += "\r\n";
  };
  VisualizeChildAtoms(nullptr, nullptr, 0, TProgressMessageFunction(), procedure, root);
  return text;
}

// Runs the same walk as ThroughProcedure, but with the TExportText itself as the line procedure.
// The final Flush hands over what has not yet filled a block; without it the end of the text would
// be missing from the comparison.
std::string Direct(TQTBaseAtom* root, std::size_t blockBytes, int* blocks = nullptr) {
  std::string text;
  TExportText out(
      [&](std::string_view block) {
        text += block;
        if (blocks != nullptr) ++*blocks;
        return true;
      },
      blockBytes);
  VisualizeChildAtoms(nullptr, nullptr, 0, TProgressMessageFunction(), TExportLineProc(out), root);
  EXPECT_TRUE(out.Flush());
  return text;
}

TEST(ExportText, LinesFormattedInPlaceEqualTheProcedureLines) {
  for (const char* fixture : {"sample.mp4", "cenc.mp4", "chapters.mov", "frag_prft.mp4", "h264_aac_rtphint.mp4"}) {
    auto p = test::ParseFileOk(test::FixturePath(fixture));
    const std::string expected = ThroughProcedure(p->parser.MainAtom());
    ASSERT_GT(expected.size(), 1000u) << fixture;
    int blocks = 0;
    EXPECT_EQ(Direct(p->parser.MainAtom(), 4096, &blocks), expected) << fixture;
    // Whole lines in blocks of at least the block size.
    EXPECT_GE(blocks, static_cast<int>(expected.size() / 4096 / 2)) << fixture;
  }
}

// The decimal appender writes what {:>width} writes.
TEST(ExportText, DecimalsAreRightAlignedAsTheFormat) {
  // 12345678 and -1234567 both take eight characters, so widths 7 and 8 test both sides of the
  // padding edge. INT64_MIN has no positive counterpart to negate into and takes 20 characters,
  // one fewer than the largest width.
  const std::int64_t values[] = {0, 7, -7, 1234567, 12345678, -1234567, 4294967295, INT64_MAX, INT64_MIN};
  for (const std::int64_t value : values)
    for (const int width : {0, 1, 7, 8, 21}) {
      TLineText out;
      // Text already in the buffer must stay, with the padding counted from its end.
      AppendText(out, "x");
      AppendDecimal(out, value, width);
      EXPECT_EQ(fmt::to_string(out), fmt::format("x{:>{}}", value, width)) << value << " " << width;
    }
  for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{UINT64_MAX}}) {
    TLineText out;
    AppendDecimal(out, value, 22);
    EXPECT_EQ(fmt::to_string(out), fmt::format("{:>22}", value));
  }
  TLineText small;
  // The one-byte integer types must come out as numbers, not as characters.
  AppendDecimal(small, std::int8_t{-128});
  AppendDecimal(small, std::uint8_t{255}, 4);
  EXPECT_EQ(fmt::to_string(small), "-128 255");
}

TEST(ExportText, AFailedBlockStopsTheText) {
  std::vector<std::string> blocks;
  TExportText text(
      [&](std::string_view block) {
        blocks.emplace_back(block);
        return blocks.size() < 2;
      },
      16);
  // One line is 6 blanks, 10 digits and CR LF, 18 bytes, so it alone fills a block of 16. The
  // second block is refused, and the eight lines after it must not reach the writer.
  for (int i = 0; i < 10; ++i) text.Line("0123456789", 1);
  EXPECT_TRUE(text.Failed());
  EXPECT_FALSE(text.Flush());
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], "      0123456789\r\n");
}

}  // namespace
}  // namespace tessaly
