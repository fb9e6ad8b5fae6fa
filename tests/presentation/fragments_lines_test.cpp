/*
 * Builds movie fragment boxes byte by byte, loads them and compares the lines their formatters
 * write. ShowBox takes a formatter and a box's bytes and fills a MemoryTree and an ExportedLines,
 * so one load checks both receivers. The flags of a box decide which optional fields follow in its
 * bytes, hence the builder calls must match the flags value in content and order. The tests also
 * cover the tree's row limit and a table cut short.
 */
#include "presentation/fragments.h"

#include <gtest/gtest.h>

#include "atoms/fragments.h"
#include "atoms/random_access.h"
#include "load_box.h"
#include "memory_tree.h"
#include "show_box.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::ExportedLines;
using test::LoadBox;
using test::MemoryTree;
using test::ShowBox;

// With tf_flags 0 only the three fixed lines appear. Flag 0x20 announces default_sample_flags,
// which brings a fourth line with its parts below it.
TEST(FragmentLines, TfhdOptionalLinesAndNestedFlags) {
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TMP4tfhdBox>(VisualizeMP4tfhdBox, Box("tfhd").full(0, 0).u32(1).Build(), tree, out);
  EXPECT_EQ(out.Texts(), (std::vector<std::string>{
                             "Version                  : 0",
                             "tf_flags                 : 0x000000 [00000000 00000000 00000000]",
                             "track_ID                 : 1",
                         }));
  MemoryTree tree2;
  ExportedLines out2;
  ShowBox<TMP4tfhdBox>(VisualizeMP4tfhdBox, Box("tfhd").full(0, 0x20).u32(1).u32(0x01010000).Build(), tree2, out2);
  ASSERT_EQ(tree2.root.size(), 4u);
  EXPECT_EQ(tree2.root[3].text, "default_sample_flags     : 0x01010000 [00000001 00000001 00000000 00000000]");
  // In 0x01010000 bit 24 gives sample_depends_on 1 and bit 16 marks a non-sync sample; the other
  // parts are 0.
  EXPECT_EQ(tree2.root[3].Texts(), (std::vector<std::string>{
                                       "reserved                           : 0",
                                       "sample_depends_on                  : 1",
                                       "sample_is_depended_on              : 0",
                                       "sample_has_redundancy              : 0",
                                       "sample_padding_value               : 0",
                                       "sample_is_non_sync_sample          : 1",
                                       "sample_degradation_priority        : 0",
                                   }));
  ASSERT_EQ(out2.lines.size(), 11u);
  // In the export the seven parts stay at the depth of their parent line, though the tree nests
  // them: 4 + 7 lines, all at depth 2.
  for (const auto& l : out2.lines) EXPECT_EQ(l.depth, 2);
  // Garbage atoms of another class show nothing.
  TQTBaseAtom other(nullptr);
  MemoryTree tree3;
  VisualizeMP4tfhdBox(&tree3, &tree3.root, 0, out.Proc(), &other);
  EXPECT_EQ(tree3.root.size(), 0u);
}

TEST(FragmentLines, TrunRowsAndLimit) {
  // Flags 0x201 announce a data offset (0x001) and a size for each sample (0x200), so one offset
  // and 250 sizes follow the count.
  Box sizes = Box("trun").full(0, 0x201).u32(250).u32(static_cast<std::uint32_t>(-8));
  for (int i = 0; i < 250; ++i) sizes.u32(i + 1);
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TMP4trunBox>(VisualizeMP4trunBox, sizes.Build(), tree, out);
  // Four header lines, 100 rows and "..." in the tree; the export has the 250 rows. Sizes are
  // index + 1, so row 99 must show 100.
  ASSERT_EQ(tree.root.size(), 4u + 101);
  // The offset is shown as its 32-bit pattern, so -8 reads 0xFFFFFFF8.
  EXPECT_EQ(tree.root[3].text, "data_offset              : 0xFFFFFFF8");
  EXPECT_EQ(tree.root[4].text, "(       0) sample_size:           1, ");
  EXPECT_EQ(tree.root[103].text, "(      99) sample_size:         100, ");
  EXPECT_EQ(tree.root[104].text, "...");
  ASSERT_EQ(out.lines.size(), 4u + 250);
  EXPECT_EQ(out.lines.back().text, "(     249) sample_size:         250, ");

  MemoryTree all;
  ExportedLines allOut;
  // 0xF04 is first_sample_flags (0x004) plus duration, size, flags and composition offset for each
  // sample (0x100 to 0x800). In version 1 that offset is signed, so the row must show -512.
  ShowBox<TMP4trunBox>(VisualizeMP4trunBox,
                    Box("trun").full(1, 0xF04).u32(1).u32(0x02000000).u32(40).u32(7).u32(0x00010000).u32(static_cast<std::uint32_t>(-512)).Build(),
                    all, allOut);
  EXPECT_EQ(allOut.Texts(), (std::vector<std::string>{
                                "Version                  : 1",
                                "tf_flags                 : 0x000F04 [00000000 00001111 00000100]",
                                "sample_count             : 1",
                                "first_sample_flags       : 0x02000000 [00000010 00000000 00000000 00000000]",
                                "(       0) sample_duration:          40, sample_size:           7, sample_flags:  0x00010000, "
                                "sample_composition_time_offset:        -512",
                            }));
}

TEST(FragmentLines, HeadersOfTheOtherBoxes) {
  ExportedLines mehd;
  MemoryTree t1;
  // Version 1 makes the duration 64 bits wide, which shows as 16 hex digits.
  ShowBox<TMP4mehdBox>(VisualizeMP4mehdBox, Box("mehd").full(1, 0).u64(0x1234).Build(), t1, mehd);
  EXPECT_EQ(mehd.Texts().back(), "FragmentDuration         : 0x0000000000001234");
  ExportedLines tfdt;
  MemoryTree t2;
  ShowBox<TMP4tfdtBox>(VisualizeMP4tfdtBox, Box("tfdt").full(0, 0).u32(99).Build(), t2, tfdt);
  EXPECT_EQ(tfdt.Texts().back(), "baseMediaDecodeTime           : 99");
  ExportedLines mfro;
  MemoryTree t3;
  ShowBox<TMP4mfroBox>(VisualizeMP4mfroBox, Box("mfro").full(0, 0).u32(77).Build(), t3, mfro);
  EXPECT_EQ(mfro.Texts(), (std::vector<std::string>{"Version                  : 0",
                                                    "tf_flags                 : 0x000000 [00000000 00000000 00000000]",
                                                    "size                     : 77"}));
  ExportedLines trex;
  MemoryTree t4;
  ShowBox<TMP4trexBox>(VisualizeMP4trexBox, Box("trex").full(0, 0).u32(1).u32(1).u32(512).u32(0).u32(0x02000000).Build(), t4, trex);
  // Seven fields and the seven parts of the sample flags; in the tree the parts hang under the
  // last field.
  ASSERT_EQ(trex.lines.size(), 14u);
  EXPECT_EQ(trex.lines[3].text, "default_sample_description_index   : 1");
  EXPECT_EQ(t4.root.size(), 7u);
  EXPECT_EQ(t4.root[6].size(), 7u);
}

TEST(FragmentLines, TfraRowsAndShortTable) {
  // 0x3F sets three two-bit length fields to 3, and each number then takes one byte more than its
  // field says, 4 bytes. Version 1 makes the time and the offset 64 bits wide.
  Box b = Box("tfra").full(1, 0).u32(1).u32(0x3F).u32(1).u64(1000).u64(0x1F0).u32(1).u32(1).u32(1);
  MemoryTree tree;
  ExportedLines out;
  ShowBox<TMP4tfraBox>(VisualizeMP4tfraBox, b.Build(), tree, out);
  ASSERT_EQ(out.lines.size(), 9u);
  EXPECT_EQ(out.lines[4].text, "length_size_of_traf_num       : 3");
  EXPECT_EQ(out.lines[8].text,
            "(       0) time:                  1000, moof_offset:                   496, traf_number:           1, "
            "trun_number:           1, sample_number:           1");
  MemoryTree shortTree;
  ExportedLines shortOut;
  // With lengths of 0 in version 0 an entry takes 4 + 4 + 1 + 1 + 1 = 11 bytes. Two entries need
  // 22 and only 21 are present, so no row may be written, but the declared count is still shown.
  ShowBox<TMP4tfraBox>(VisualizeMP4tfraBox, Box("tfra").full(0, 0).u32(1).u32(0).u32(2).zeros(21).Build(), shortTree, shortOut);
  ASSERT_EQ(shortOut.lines.size(), 8u);
  EXPECT_EQ(shortOut.lines[7].text, "number_of_entry               : 2");
}

TEST(FragmentLines, MoofHeaderShowsTheRecordedTrackType) {
  const TFormatterRow* row = FindFormatterRow(fourcc("moof"));
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->Suffix, nullptr);
  TMP4moofBox moof(nullptr);
  // A fragment that was never read has no track type recorded, which leaves the brackets empty
  // rather than dropping them.
  EXPECT_EQ(row->Suffix(moof), " []");
}

}  // namespace
}  // namespace tessaly
