/*
 * Runs the formatters of segment, protection and sample group boxes with tree and export at once
 * and compares both outputs. Show loads a box from bytes, calls the formatter at depth 3 and drops
 * the box on return, so the tests read only what the tree and the exported lines have kept.
 * Several tests look at where the two differ, as when list items are nested in the tree but
 * exported flat, or hex dumps reach the tree alone.
 */
#include "presentation/segments.h"

#include <gtest/gtest.h>

#include "atoms/protection_data.h"
#include "atoms/segments.h"
#include "load_box.h"
#include "memory_tree.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::ExportedLines;
using test::LoadBox;
using test::MemoryTree;

// T is named by the caller and F is deduced. An ivSize of -2 means that the box stays as first
// loaded.
template <typename T, typename F>
void Show(F formatter, const Bytes& bytes, MemoryTree& tree, ExportedLines& out, std::int32_t ivSize = -2) {
  auto l = LoadBox<T>(bytes);
  // Needs to be if constexpr: SetIV_size is then compiled for senc alone, and other box classes
  // need no such method.
  if constexpr (std::is_same_v<T, TMP4sencBox>) {
    if (ivSize != -2) {
      // The senc bytes don't tell the size of their initialization vectors. It has to be set
      // first, and the same bytes loaded again so that the samples are split with it.
      l.box->SetIV_size(ivSize);
      l.box->LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
  }
  formatter(&tree, &tree.root, 3, out.Proc(), l.box.get());
}

Bytes Id16() {
  Bytes b;
  // Gives 00, 11, 22 up to FF. All 16 bytes differ, so a swapped byte or a wrong group in the
  // printed identifier shows.
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<std::uint8_t>(i * 0x11));
  return b;
}

TEST(SegmentLines, StypBrandsOneLevelDeeper) {
  MemoryTree tree;
  ExportedLines out;
  Show<TMP4stypBox>(VisualizeMP4stypBox, Box("styp").code("msdh").u32(0).code("msdh").code("msix").Build(), tree, out);
  // Three lines and one per compatible brand. The brands go one level below their title, to depth
  // 4.
  ASSERT_EQ(out.lines.size(), 5u);
  EXPECT_EQ(out.lines[0].text, "Major_Brand              : 'msdh'");
  EXPECT_EQ(out.lines[1].text, "Minor_Version            : 0x000000");
  EXPECT_EQ(out.lines[2].text, "Compatible_Brands");
  EXPECT_EQ(out.lines[2].depth, 3);
  EXPECT_EQ(out.lines[4].text, "Compatible_Brands[1]     : 'msix'");
  EXPECT_EQ(out.lines[4].depth, 4);
  ASSERT_EQ(tree.root.size(), 3u);
  EXPECT_EQ(tree.root[2].size(), 2u);
}

TEST(SegmentLines, PsshIdentifiersAndDataLine) {
  MemoryTree tree;
  ExportedLines out;
  Show<TMP4psshBox>(VisualizeMP4psshBox, Box("pssh").full(0, 0).bytes(Id16()).u32(0).Build(), tree, out);
  // Version 0 has no KID lines. The Data line appears even when the size is 0, and its trailing
  // blanks are part of the expected text.
  EXPECT_EQ(out.Texts(), (std::vector<std::string>{
                             "Version                       : 0",
                             "Flags                         : 0x000000 [00000000 00000000 00000000]",
                             "System ID                     : 00112233-4455-6677-8899-AABBCCDDEEFF",
                             "DataSize                      : 0",
                             "Data                         ",
                         }));
  MemoryTree t1;
  ExportedLines v1;
  Show<TMP4psshBox>(VisualizeMP4psshBox, Box("pssh").full(1, 0).bytes(Id16()).u32(1).bytes(Id16()).u32(0).Build(), t1, v1);
  // Version 1 adds the KID count and one line per KID: 5 + 2 = 7.
  ASSERT_EQ(v1.lines.size(), 7u);
  EXPECT_EQ(v1.lines[3].text, "KID_count                     : 1");
  EXPECT_EQ(v1.lines[4].text, "KID[0]                        : 00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(SegmentLines, SencSamplesHoldTheirLines) {
  // Flag 2 says that each sample carries a subsample table after its vector.
  Box b = Box("senc").full(0, 2).u32(2);
  for (int s = 0; s < 2; ++s) {
    // One sample: an 8-byte vector, a count of 3, then pairs of a 16-bit clear size and a 32-bit
    // encrypted size.
    b.zeros(8).u16(3);
    for (int j = 0; j < 3; ++j) b.u16(j).u32(100 * j);
  }
  MemoryTree tree;
  ExportedLines out;
  Show<TMP4sencBox>(VisualizeMP4sencBox, b.Build(), tree, out, 8);
  // Version, Flags and Sample Count, then one node per sample.
  ASSERT_EQ(tree.root.size(), 5u);
  EXPECT_EQ(tree.root[2].text, "Sample Count             : 2");
  const auto& sample = tree.root[4];
  EXPECT_EQ(sample.text, "sample_encryption_sample[1]");
  EXPECT_EQ(sample.Texts(), (std::vector<std::string>{
                                "InitializationVector",
                                "Subsamples Count         : 3",
                                "(       0) Bytes Of Clear Data:           0, Bytes Of Encrypted Data:           0",
                                "(       1) Bytes Of Clear Data:           1, Bytes Of Encrypted Data:         100",
                                "(       2) Bytes Of Clear Data:           2, Bytes Of Encrypted Data:         200",
                            }));
  EXPECT_EQ(sample[0].size(), 1u);  // one hex line of the 8-byte IV
  // Each sample exports six lines: its title, the vector title, the subsample count and three
  // rows. The hex line of the vector stays in the tree.
  ASSERT_EQ(out.lines.size(), 3u + 2 * 6);
  for (const auto& l : out.lines) EXPECT_EQ(l.depth, 3);
}

TEST(SegmentLines, LevaLinesByAssignmentType) {
  MemoryTree tree;
  ExportedLines out;
  // Two levels: track 1 with assignment type 2, and track 2 with type 1, which adds a grouping
  // type and its parameter.
  Show<TMP4levaBox>(VisualizeMP4levaBox, Box("leva").full(0, 0).u8(2).u32(1).u8(2).u32(2).u8(1).code("roll").u32(5).Build(), tree, out);
  ASSERT_EQ(out.lines.size(), 3u + 3 + 5);
  EXPECT_EQ(out.lines[3].text, "track_id[0]                   : 0x0000000000000001");
  EXPECT_EQ(out.lines[9].text, "grouping_type[1]              : 0x00000000726F6C6C");
  EXPECT_EQ(out.lines[10].text, "grouping_type_parameter[1]    : 0x0000000000000005");
}

TEST(SegmentLines, SgpdKidDumpIsTreeOnly) {
  MemoryTree tree;
  ExportedLines out;
  // The default length of 20 covers one entry: 3 bytes for the encrypted flag, 1 for the vector
  // size and 16 for the KID.
  Show<TMP4sgpdBox>(VisualizeMP4sgpdBox, Box("sgpd").full(1, 0).code("seig").u32(20).u32(1).u24(1).u8(8).bytes(Id16()).Build(), tree, out);
  EXPECT_EQ(out.Texts(), (std::vector<std::string>{
                             "Version                  : 1",
                             "Flags                    : 0x000000 [00000000 00000000 00000000]",
                             "Grouping Type            : 'seig'",
                             "Default Lenght           : 20",
                             "Entry Count              : 1",
                             "Is Encrypted             : 1",
                             "IV Size                  : 8",
                             "KID",
                         }));
  ASSERT_EQ(tree.root[7].size(), 1u);
  // Compares four bytes only and leaves the rest of the hex line's layout open.
  EXPECT_EQ(tree.root[7][0].text.substr(0, 12), "00 11 22 33 ");
}

TEST(SegmentLines, SidxShowsEveryReference) {
  Box b = Box("sidx").full(0, 0).u32(1).u32(1000).u32(0).u32(0).u16(0).u16(1000);
  // The top bit of 0x80000010 is reference_type 1 and the other 31 bits are the size, 16. In
  // 0x9000000A the top bit is starts_with_SAP 1, the next three are SAP_type 1 and the rest is the
  // delta, 10.
  for (int i = 0; i < 1000; ++i) b.u32(0x80000010).u32(3000).u32(0x9000000A);
  MemoryTree tree;
  ExportedLines out;
  Show<TMP4sidxBox>(VisualizeMP4sidxBox, b.Build(), tree, out);
  // Eight box lines and all 1000 references, with no "..." to cut them short.
  ASSERT_EQ(tree.root.size(), 8u + 1000);
  EXPECT_EQ(tree.root[8].text,
            "(       0) reference_type:   1, referenced_size:        16, subsegment_duration:      3000, "
            "starts_with_SAP:   1, SAP_type:   1, SAP_delta_time:        10");
  EXPECT_EQ(tree.root[2].text, "reference_track_ID            : 1");
}

TEST(SegmentLines, SsixSbgpPrftTrep) {
  MemoryTree t1;
  ExportedLines ssix;
  Show<TMP4ssixBox>(VisualizeMP4ssixBox, Box("ssix").full(0, 0).u32(1).u32(1).u8(2).u24(300).Build(), t1, ssix);
  // Kept in a variable so that begin and end come from the same vector. The first two lines,
  // Version and Flags, are skipped.
  const auto ssixTexts = ssix.Texts();
  EXPECT_EQ(std::vector<std::string>(ssixTexts.begin() + 2, ssixTexts.end()),
            (std::vector<std::string>{"subsegment_count              : 1", "range_count[0]                : 1",
                                      "level[0, 0]                   : 2", "range_size[0, 0]              : 300"}));
  MemoryTree t2;
  ExportedLines sbgp;
  Show<TMP4sbgpBox>(VisualizeMP4sbgpBox, Box("sbgp").full(0, 0).code("roll").u32(1).u32(12).u32(1).Build(), t2, sbgp);
  EXPECT_EQ(sbgp.Texts().back(), "(       0) Sample Count:          12, Group Description Index:           1");
  MemoryTree t3;
  ExportedLines prft;
  Show<TMP4prftBox>(VisualizeMP4prftBox, Box("prft").full(1, 0).u32(1).u64(0xEC00000080000000ull).u64(6).Build(), t3, prft);
  EXPECT_EQ(prft.Texts().back(), "media_time                    : 6");
  // Above 2^63, so a signed 64-bit conversion would print it as a negative number.
  EXPECT_EQ(prft.lines[3].text, "ntp_timestamp                 : 17005592195098476544");
  MemoryTree t4;
  ExportedLines trep;
  Show<TMP4trepBox>(VisualizeMP4trepBox, Box("trep").full(0, 0).u32(2).Build(), t4, trep);
  EXPECT_EQ(trep.Texts().back(), "track_id                 : 2");
}

}  // namespace
}  // namespace tessaly
