/*
 * Checks the small rules behind the main window, which are plain functions and need no window
 * here. They build the caption, pick the view a command acts on from the focus, read a chunk
 * offset out of a tree line, and decide which atoms are expanded and which menu items are enabled.
 * Tables and single calls state the expected answers.
 */
#include "studio/gui/view_rules.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(CaptionText, NamesEachLoadedViewInParentheses) {
  EXPECT_EQ(CaptionText("", ""), "Tessaly Studio");
  EXPECT_EQ(CaptionText("/a.mp4", ""), "Tessaly Studio (/a.mp4)");
  EXPECT_EQ(CaptionText("", "/b.mov"), "Tessaly Studio (/b.mov)");
  EXPECT_EQ(CaptionText("/a.mp4", "/b.mov"), "Tessaly Studio (/a.mp4) (/b.mov)");
}

TEST(FocusRule, TreeAndPaneVariants) {
  struct Case {
    TFocusOwner focus;
    bool dual;
    int tree;
    int pane;
  };
  // With one tree, tree commands go to view 0 wherever the focus is. With two trees they need the
  // focus in a tree, and -1 means no view. The pane's answer does not depend on dual, and a tree's
  // focus counts for its own pane.
  const Case cases[] = {
      {TFocusOwner::Tree0, false, 0, 0}, {TFocusOwner::Tree0, true, 0, 0},
      {TFocusOwner::Tree1, false, 0, 1}, {TFocusOwner::Tree1, true, 1, 1},
      {TFocusOwner::Pane0, false, 0, 0}, {TFocusOwner::Pane0, true, -1, 0},
      {TFocusOwner::Pane1, false, 0, 1}, {TFocusOwner::Pane1, true, -1, 1},
      {TFocusOwner::Other, false, 0, -1}, {TFocusOwner::Other, true, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TreeCommandView(c.focus, c.dual), c.tree) << static_cast<int>(c.focus) << " dual " << c.dual;
    EXPECT_EQ(PaneCommandView(c.focus), c.pane) << static_cast<int>(c.focus);
  }
}

TEST(ChunkOffsetOfLine, ReadsTableRowsUnsigned) {
  EXPECT_EQ(ChunkOffsetOfLine("(      3) Chunk Offset :  0x00001A2B"), 0x1A2B);
  // 0x80000000 is 2147483648; read as a signed 32-bit number it would turn negative.
  EXPECT_EQ(ChunkOffsetOfLine("(      0) Chunk Offset :  0x80000000"), 2147483648LL);
  EXPECT_EQ(ChunkOffsetOfLine("(      0) Chunk Offset :  0xFFFFFFFF"), 4294967295LL);
  EXPECT_EQ(ChunkOffsetOfLine("(      1) Chunk Offset : 0x0000000123456789"), 0x123456789LL);
  // Past what a file offset can hold.
  EXPECT_EQ(ChunkOffsetOfLine("(      1) Chunk Offset : 0x8000000000000000"), std::nullopt);
  EXPECT_EQ(ChunkOffsetOfLine("Chunk Offset Table"), std::nullopt);
  EXPECT_EQ(ChunkOffsetOfLine("EntryCount : 0x00000010"), std::nullopt);
  EXPECT_EQ(ChunkOffsetOfLine("(      1) Chunk Offset : 0x"), std::nullopt);
}

TEST(ExpandAfterLoad, SkipsFragmentsTheirIndexAndFrames) {
  EXPECT_TRUE(ExpandAfterLoad("moov"));
  EXPECT_TRUE(ExpandAfterLoad("ftyp"));
  EXPECT_FALSE(ExpandAfterLoad("moof"));
  EXPECT_FALSE(ExpandAfterLoad("mfra"));
  // The name carries more text after its four letters and must still be recognised.
  EXPECT_FALSE(ExpandAfterLoad("icpf (ProRes Frame)"));
  EXPECT_TRUE(ExpandAfterLoad("MOOF"));  // case-sensitive
}

TEST(OpenDialogFilters, KeepsTheirOrderAndTexts) {
  const auto& filters = OpenDialogFilters();
  ASSERT_EQ(filters.size(), 13u);
  EXPECT_EQ(filters.front().Description,
            "Media Files (*.mov; *.mp4; *.3gp; *.3g2; *.ismv; *.isma; *.f4v; *.f4f; *.f4x)");
  EXPECT_EQ(filters.back().Patterns, "*.*");
}

TEST(FileChangingItems, FollowFragmentedFilesInEitherView) {
  EXPECT_TRUE(FileChangingItemsEnabled(false, false, false));
  EXPECT_FALSE(FileChangingItemsEnabled(true, false, false));
  EXPECT_FALSE(FileChangingItemsEnabled(false, true, false));
  // The third argument outweighs the other two: both are true here and the items stay enabled.
  EXPECT_TRUE(FileChangingItemsEnabled(true, true, true));
}

}  // namespace
}  // namespace tessaly
