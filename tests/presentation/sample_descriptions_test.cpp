#include "presentation/sample_descriptions.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(SampleDescriptionTexts, NamesJoinWithALeadingSeparatorAfterTheFirstBit) {
  EXPECT_EQ(GetTextDisplayFlagsText(0x20), ", Scroll in");
  EXPECT_EQ(GetTextDisplayFlagsText(0x2), "Don't auto scale");
  EXPECT_EQ(GetTextDisplayFlagsText(0x6022), "Don't auto scale, Scroll in, Anti-alias, Key text");
  // Bits above 16 and unnamed bits are ignored.
  EXPECT_EQ(GetTextDisplayFlagsText(0x10001), "");
  EXPECT_EQ(GetTextFontFaceText(0x41), "Bold, Extend");
  EXPECT_EQ(GetTextFontFaceText(0x102), ", Italic");
  EXPECT_EQ(GetSubtitleDisplayFlagsText(0xC0000000), ", Some samples are forced, All samples are forced");
  EXPECT_EQ(GetSubtitleDisplayFlagsText(0x20000000), "Vertical placement");
  EXPECT_EQ(GetSubtitleFontFaceText(0x7), "Bold, Italic, Underline");
  EXPECT_EQ(GetSubtitleFontFaceText(0x8), "");
}

TEST(SampleDescriptionTexts, Justification) {
  EXPECT_EQ(GetTextJustificationName(0), "Left Justified");
  EXPECT_EQ(GetTextJustificationName(1), "Centered");
  EXPECT_EQ(GetTextJustificationName(-1), "Right Justified");
  EXPECT_EQ(GetTextJustificationName(2), "None");
  EXPECT_EQ(GetTextJustificationName(-2), "None");
}

}  // namespace
}  // namespace tessaly
