// Hostile byte shapes that once made a formatter write far more lines than
// the box holds bytes; each stays a small byte buffer.
#include <gtest/gtest.h>

#include "atoms/prores.h"
#include "atoms/utility.h"
#include "box_builder.h"
#include "load_atom.h"
#include "memory_tree.h"
#include "presentation/prores.h"

namespace tessaly {
namespace {

using test::Box;

TEST(HostileProResLines, SliceTableShowsOnlyTheSizesTheBoxHolds) {
  // A frame of 38 bytes whose picture claims 65,535 slices and holds one
  // size: the picture used to show 4,096 table lines, sizes of 0 that are
  // not in the file (a 60 KB file of such frames exported 8 million lines).
  const test::Bytes picture = {0x40, 0, 0, 0, 10, 0xFF, 0xFF, 0, 0, 3};
  Box frame("icpf");
  frame.u16(20).u16(0).code("apl0").u16(16).u16(16).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  frame.bytes(picture).zeros(3);
  const auto l = test::LoadAtom<TMP4icpfBox>(frame.Build());
  const TProResPicture& p = l->atom->MP4ProResFrameContainerBox().ProResFrame().ProResPicture1();
  EXPECT_EQ(p.SlicesCount(), 65535u);
  EXPECT_EQ(p.SliceSizesCount(), 2);  // the size and the box's last two bytes
  EXPECT_EQ(p.GetSliceSize(0), 3u);
  EXPECT_EQ(p.GetSliceSize(2), 0u);

  test::MemoryTree tree;
  test::ExportedLines exported;
  VisualizeMP4icpfBox(&tree, &tree.root, 3, exported.Proc(), l->atom.get());
  ASSERT_EQ(tree.root.size(), 2u);
  const test::MemoryNode& table = tree.root[1][1];
  EXPECT_EQ(table.text, "Slice Index Table");
  EXPECT_EQ(table.Texts(), (std::vector<std::string>{PadRight("0", 29) + " : 3", PadRight("1", 29) + " : 0"}));
  EXPECT_LT(exported.lines.size(), 100u);
}

}  // namespace
}  // namespace tessaly
