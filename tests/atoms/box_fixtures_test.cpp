// The box families over real files and at the top level of the parser.
#include <gtest/gtest.h>

#include "atoms/metadata.h"
#include "atoms/parser.h"
#include "atoms/prores.h"
#include "atoms/streaming_bootstrap.h"
#include "box_builder.h"
#include "capture.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

struct Parsed {
  TQuickTimeParser parser;
  test::ReportCollector reports;
};

std::unique_ptr<Parsed> Parse(Bytes bytes) {
  auto p = std::make_unique<Parsed>();
  p->parser.SetReportFunction(p->reports.Function());
  EXPECT_EQ(p->parser.LoadFromMemory(std::move(bytes)), S_OK);
  return p;
}

template <typename T>
T* Top(const Parsed& p, int index) {
  return dynamic_cast<T*>(p.parser.MainAtom()->ChildAtom(index));
}

TEST(TopLevelBoxes, ByteBuffersBecomeTheirClasses) {
  auto p = Parse(test::File({
      Box("pdin").full(0, 0).u32(1000).u32(2),
      Box("pnot").u32(7).u16(0).code("PICT").u16(1),
      Box("auth").full(0, 0).u8(0x15).u8(0xC7).text("Author").u8(0),
      Box("titl").full(0, 0).u8(0x15).u8(0xC7).text("Title").u8(0),
      Box("dscp").full(0, 0).u8(0x15).u8(0xC7).text("Description").u8(0),
      Box("cprt").full(0, 0).u8(0x15).u8(0xC7).text("Copyright").u8(0),
      Box("afra").full(0, 0).u8(0).u32(1000).u32(1).u64(0).u32(100),
  }));
  ASSERT_EQ(p->parser.MainAtom()->ChildCount(), 7);
  ASSERT_NE(Top<TMP4pdinBox>(*p, 0), nullptr);
  EXPECT_EQ(Top<TMP4pdinBox>(*p, 0)->GetSampleEntry(0)->rate, 1000u);
  ASSERT_NE(Top<TQTpnotAtom>(*p, 1), nullptr);
  EXPECT_EQ(Top<TQTpnotAtom>(*p, 1)->AtomOffset(), 20);
  EXPECT_EQ(Top<TMP4authBox>(*p, 2)->TagBox().TagString, "Author");
  EXPECT_EQ(Top<TMP4titlBox>(*p, 3)->TagBox().TagString, "Title");
  EXPECT_EQ(Top<TMP4dscpBox>(*p, 4)->TagBox().TagString, "Description");
  EXPECT_EQ(Top<TMP4cprtBox>(*p, 5)->TagBox().TagString, "Copyright");
  ASSERT_NE(Top<TMP4afraBox>(*p, 6), nullptr);
  EXPECT_EQ(Top<TMP4afraBox>(*p, 6)->MP4FragmentRandomAccessBox().LocalAccessEntries.at(0).Offset, 100u);
  EXPECT_TRUE(p->reports.records.empty());
}

// Each box cut short at the top level is reported, never read past.
TEST(TopLevelBoxes, TruncatedTopLevelBoxesAreReported) {
  struct Case {
    Box box;
    std::int32_t id;
  };
  const Case cases[] = {
      {Box("pdin").u16(0), 839}, {Box("pnot").u32(0), 864}, {Box("auth").u32(0), 821}, {Box("titl").u32(0), 849},
      {Box("dscp").u32(0), 827}, {Box("cprt").u32(0), 826}, {Box("afra").u32(0), 817}, {Box("abst").u32(0), 814},
  };
  for (const Case& c : cases) {
    auto p = Parse(test::File({c.box}));
    EXPECT_TRUE(p->reports.Has(c.id)) << c.id;
  }
  // A 40-byte icpf is incomplete.
  auto icpf = Parse(test::File({Box("icpf").zeros(32)}));
  EXPECT_TRUE(icpf->reports.Has(0));
}

TEST(BoxFixtures, RawProResFramesAreTopLevelIcpfBoxes) {
  auto p = Parse(test::ReadFileBytes(test::FixturePath("prores_frames.icpf")));
  ASSERT_EQ(p->parser.MainAtom()->ChildCount(), 2);
  std::int64_t total = 0;
  for (int i = 0; i < 2; ++i) {
    auto* icpf = Top<TMP4icpfBox>(*p, i);
    ASSERT_NE(icpf, nullptr);
    total += icpf->GetAtomSize();
    const TProResFrame& frame = icpf->MP4ProResFrameContainerBox().ProResFrame();
    const TProResFrameHeader& h = frame.ProResFrameHeader();
    EXPECT_EQ(h.frameWidth, 64u);
    EXPECT_EQ(h.frameHeight, 48u);
    EXPECT_EQ((h.frameFlags >> 6) & 3, 2u);  // 4:2:2
    EXPECT_EQ((h.frameFlags >> 2) & 3, 0u);  // progressive
    const TProResPicture& picture = frame.ProResPicture1();
    const TProResPictureHeader& ph = picture.ProResPictureHeader();
    ASSERT_GT(ph.total_slices, 0u);
    EXPECT_EQ(picture.SliceListCount(), static_cast<int>(ph.total_slices));
    // The picture's size is its header, its slice table and its slices.
    std::int64_t sum = ph.pic_hdr_size / 8 + 2 * ph.total_slices;
    for (std::uint32_t s = 0; s < ph.total_slices; ++s) sum += picture.GetSliceSize(s);
    EXPECT_EQ(sum, ph.pic_data_size);
    EXPECT_EQ(8 + h.hdrSize + ph.pic_data_size, icpf->GetAtomSize());
    EXPECT_EQ(frame.ProResPicture2().SliceListCount(), 0);
  }
  EXPECT_EQ(total, static_cast<std::int64_t>(test::ReadFileBytes(test::FixturePath("prores_frames.icpf")).size()));
  EXPECT_TRUE(p->reports.records.empty());
}

TEST(BoxFixtures, HdsBootstrapHoldsItsRunTables) {
  auto p = Parse(test::ReadFileBytes(test::FixturePath("hds/stream0.abst")));
  auto* abst = Top<TMP4abstBox>(*p, 0);
  ASSERT_NE(abst, nullptr);
  const TMP4BootstrapInfoBox& r = abst->MP4BootstrapInfoBox();
  EXPECT_EQ(r.TimeScale, 1000u);
  ASSERT_EQ(abst->ChildCount(), 2);
  ASSERT_EQ(r.SegmentRunTableEntries.size(), 1u);
  ASSERT_EQ(r.FragmentRunTableEntries.size(), 1u);
  // The run wrote one segment of two fragments (stream0Seg1-Frag1 and -Frag2).
  const auto& runs = r.SegmentRunTableEntries[0]->MP4SegmentRunTableBox().SegmentRunEntryTable;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].FirstSegment, 1u);
  EXPECT_EQ(runs[0].FragmentsPerSegment, 2u);
  const auto& afrt = r.FragmentRunTableEntries[0]->MP4FragmentRunTableBox();
  ASSERT_EQ(afrt.FragmentRunEntryTable.size(), 2u);
  EXPECT_EQ(afrt.FragmentRunEntryTable[0].FirstFragment, 1u);
  EXPECT_EQ(afrt.FragmentRunEntryTable[1].FirstFragmentTimestamp,
            afrt.FragmentRunEntryTable[0].FirstFragmentTimestamp + afrt.FragmentRunEntryTable[0].FragmentDuration);
  // The run tables lie inside the abst, back to back.
  EXPECT_EQ(abst->ChildAtom(1)->AtomOffset(), abst->ChildAtom(0)->AtomOffset() + abst->ChildAtom(0)->GetAtomSize() + 1);
  EXPECT_TRUE(p->reports.records.empty());
}

}  // namespace
}  // namespace tessaly
