/*
 * Checks how the sample table formatters turn long tables into rows. A tree gets rows up to a
 * settable limit and then a "..." line, while the export gets them all unless the user cancels.
 * Passing a null tree and node asks for the export alone, and an empty export callback for the
 * tree alone. The limits are variables shared by the tests, so the fixture resets them after each
 * one.
 */
#include "presentation/sample_tables.h"

#include <gtest/gtest.h>

#include <limits>

#include "atoms/processing.h"
#include "atoms/sample_tables.h"
#include "fake_processing_form.h"
#include "load_box.h"
#include "memory_tree.h"
#include "presentation/field_lines.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::ExportedLines;
using test::LoadBox;
using test::MemoryTree;

class SampleTableLines : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so a changed limit cannot leak into the
  // next test.
  void TearDown() override { ResetTableRowLimits(); }
};

// Entry i has a duration of 100 + i, which ties each row's text to its index: row 99 shows 199 and
// row 249 shows 349.
Bytes Stts(int entries) {
  Box b("stts");
  b.full(0, 0).u32(entries);
  for (int i = 0; i < entries; ++i) b.u32(1).u32(100 + i);
  return b.Build();
}

TEST_F(SampleTableLines, TreeStopsAtTheLimitExportHasEveryRow) {
  auto stts = LoadBox<TQTsttsAtom>(Stts(250));
  MemoryTree tree;
  VisualizeQTsttsAtom(&tree, &tree.root, 2, {}, stts.box.get());
  ASSERT_EQ(tree.root.size(), 4u);
  EXPECT_EQ(tree.root[3].text, "Time-To-Sample Table");
  // A hundred rows and the "..." line, which is at index 100.
  ASSERT_EQ(tree.root[3].size(), 101u);
  EXPECT_EQ(tree.root[3][100].text, "...");
  EXPECT_EQ(tree.root[3][99].text, "(     99) Sample Count :       1, Sample Duration :     199");

  ExportedLines out;
  VisualizeQTsttsAtom(nullptr, nullptr, 2, out.Proc(), stts.box.get());
  ASSERT_EQ(out.lines.size(), 4u + 250u);
  EXPECT_EQ(out.lines[3].text, "Time-To-Sample Table");
  EXPECT_EQ(out.lines[3].depth, 2);
  EXPECT_EQ(out.lines[253].depth, 3);
  EXPECT_EQ(out.lines[253].text, "(    249) Sample Count :       1, Sample Duration :     349");
}

TEST_F(SampleTableLines, SettableLimits) {
  auto stts = LoadBox<TQTsttsAtom>(Stts(150));
  // The "..." line counts as a child: limit 0 leaves just that line, limit 100 gives 100 + 1. With
  // the largest 32-bit limit the 150 rows fit and nothing is added.
  for (const auto& [limit, rows] : {std::pair{0, 1u}, std::pair{std::numeric_limits<std::int32_t>::max(), 150u},
                                    std::pair{100, 101u}}) {
    // Set before the call, because the formatter reads the limit while it runs.
    MAX_STTS_ATOM_ITEMS_COUNT = limit;
    MemoryTree tree;
    VisualizeQTsttsAtom(&tree, &tree.root, 0, {}, stts.box.get());
    EXPECT_EQ(tree.root[3].size(), rows) << limit;
  }
}

TEST_F(SampleTableLines, StszWithConstantSizeHasNoRows) {
  // A size other than 0 holds for all 50 samples, so the box stores no size per sample. The title
  // is still shown, with nothing under it.
  auto stsz = LoadBox<TQTstszAtom>(Box("stsz").full(0, 0).u32(1024).u32(50).Build());
  MemoryTree tree;
  ExportedLines out;
  VisualizeQTstszAtom(&tree, &tree.root, 1, out.Proc(), stsz.box.get());
  EXPECT_EQ(out.Texts(), (std::vector<std::string>{"Version                  : 0",
                                                    "Flags                    : 0x000000 [00000000 00000000 00000000]",
                                                    "Sample Size              : 1024",
                                                    "Number Of Entries        : 50", "Sample Size Table"}));
  EXPECT_EQ(tree.root[4].size(), 0u);
}

TEST_F(SampleTableLines, RowShapes) {
  Box stco("stco");
  stco.full(0, 0).u32(4);
  for (std::uint32_t v : {0u, 1u, 2u, 6699u}) stco.u32(v);
  ExportedLines out;
  // The loaded box is a temporary that lives until the end of this statement, long enough for the
  // formatter to use its pointer.
  VisualizeQTstcoAtom(nullptr, nullptr, 1, out.Proc(), LoadBox<TQTstcoAtom>(stco.Build()).box.get());
  ASSERT_EQ(out.lines.size(), 8u);
  EXPECT_EQ(out.lines[3].text, "Chunk Offset Table");
  EXPECT_EQ(out.lines[3].depth, 2);  // stco and co64 put their title one level deeper
  // 6699 is 0x1A2B. The 32-bit offset has 8 digits after two blanks, while co64 below has 16
  // digits after one.
  EXPECT_EQ(out.lines[7].text, "(      3) Chunk Offset :  0x00001A2B");
  EXPECT_EQ(out.lines[7].text.size(), 36u);
  EXPECT_EQ(out.lines[7].depth, 2);

  ExportedLines co64;
  VisualizeQTco64Atom(nullptr, nullptr, 1, co64.Proc(),
                      LoadBox<TQTco64Atom>(Box("co64").full(0, 0).u32(1).u64(0x123456789AULL).Build()).box.get());
  EXPECT_EQ(co64.lines.back().text, "(      0) Chunk Offset : 0x000000123456789A");
  EXPECT_EQ(co64.lines.back().text.size(), 43u);

  ExportedLines ctts;
  VisualizeQTcttsAtom(nullptr, nullptr, 0, ctts.Proc(),
                      LoadBox<TQTcttsAtom>(Box("ctts").full(0, 0).u32(1).u32(2).u32(0xFFFFFE00).Build()).box.get());
  EXPECT_EQ(ctts.lines.back().text, "(      0) Sample Count :       2, Sample Offset :          -512");

  ExportedLines stsc;
  VisualizeQTstscAtom(nullptr, nullptr, 0, stsc.Proc(),
                      LoadBox<TQTstscAtom>(Box("stsc").full(0, 0).u32(1).u32(1).u32(2).u32(1).Build()).box.get());
  EXPECT_EQ(stsc.lines.back().text,
            "(      0) First Chunk :       1, Samples Per Chunk :       2, Sample Description ID :       1");

  ExportedLines stss;
  VisualizeQTstssAtom(nullptr, nullptr, 0, stss.Proc(),
                      LoadBox<TQTstssAtom>(Box("stss").full(0, 0).u32(1).u32(31).Build()).box.get());
  EXPECT_EQ(stss.lines.back().text, "(      0) Sample Number :      31");
}

TEST_F(SampleTableLines, CancelStopsTheTableAndSdtpReportsNoProgress) {
  // The cancel button is pressed after nine polls.
  test::FakeProcessingScope window(9);
  const test::FakeProcessingForm* form = window.form;
  ExportedLines out;
  VisualizeQTsttsAtom(nullptr, nullptr, 0, out.Proc(), LoadBox<TQTsttsAtom>(Stts(50)).box.get());
  // Nine polls let ten rows out. The four lines ahead of them are not held back.
  EXPECT_EQ(out.lines.size(), 4u + 10u);
  EXPECT_TRUE(form->lines.empty());

  Box sdtp("sdtp");
  sdtp.full(0, 0);
  // No entry count is stored, so the number of samples follows from the box size. 0x24 is 00 10 01
  // 00 in bit pairs, which gives the values 0, 2, 1 and 0 in the row.
  for (int i = 0; i < 5000; ++i) sdtp.u8(0x24);
  MemoryTree tree;
  VisualizeMP4sdtpBox(&tree, &tree.root, 0, {}, LoadBox<TMP4sdtpBox>(sdtp.Build()).box.get());
  // The rows have no title node: they follow Version and Flags directly under the root, a hundred
  // of them and then "...".
  ASSERT_EQ(tree.root.size(), 2u + 101u);
  EXPECT_EQ(tree.root[0].text, "Version                       : 0");
  EXPECT_EQ(tree.root[2].text,
            "(       0) reserved:           0, sample_depends_on:           2, sample_is_depended_on:           1, "
            "sample_has_redundancy:           0");
  EXPECT_EQ(tree.root[102].text, "...");
  EXPECT_TRUE(form->lines.empty());
}

}  // namespace
}  // namespace tessaly
