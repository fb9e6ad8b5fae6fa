/*
 * Checks the abst, asrt, afrt and afra box classes. The helpers build one valid abst with an asrt
 * and an afrt inside, and the tests load it whole, cut it at each length, or build smaller boxes
 * whose counts and sizes claim more than the bytes hold. LoadAtom returns the result code, the
 * atom and the reports together. The common rule is that a claim past the end gives E_FAIL, while
 * entries that were read whole stay in the list.
 */
#include "atoms/streaming_bootstrap.h"

#include <gtest/gtest.h>

#include "box_builder.h"
#include "capture.h"
#include "load_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadAtom;

// 33 bytes: 12 of header, version and flags, a quality count of 0, a run count of 2, and two runs
// of 8 bytes each.
Box Asrt() { return Box("asrt").full(0, 0).u8(0).u32(2).u32(1).u32(5).u32(3).u32(2); }

// 57 bytes. Texts end with a zero byte that has to be added by hand, as after "hi". Runs differ in
// length, so a reader cannot find the run list's end by multiplying the count by 16.
Box Afrt() {
  return Box("afrt").full(0, 0).u32(1000).u8(1).text("hi").u8(0).u32(2)
      .u32(1).u64(0).u32(4000)   // 16 bytes
      .u32(2).u64(4000).u32(0).u8(3);  // 17 bytes: duration 0 carries the indicator
}

// The flag byte 0x9A is 10 0 1 1010 in binary: Profile 2, Live 0, Update 1 and Reserved 10. The
// box is 161 bytes long, with the asrt at byte 70 and the afrt at byte 104. Each table is preceded
// by a one-byte count.
Box Abst() {
  return Box("abst").full(0, 0).u32(1).u8(0x9A).u32(1000).u64(123456).u64(0)
      .text("movie").u8(0)
      .u8(2).text("s1").u8(0).text("s2").u8(0)
      .u8(3).text("q1").u8(0).text("q2").u8(0).text("q3").u8(0)
      .text("drm").u8(0).text("meta").u8(0)
      .u8(1).child(Asrt())
      .u8(1).child(Afrt());
}

TEST(AbstBox, ReadsFieldsTextsAndRunTables) {
  const Bytes bytes = Abst().Build();
  auto l = LoadAtom<TMP4abstBox>(bytes, -1, 0x1000);
  EXPECT_EQ(l->result, S_OK);
  const auto& rec = l->atom->MP4BootstrapInfoBox();
  EXPECT_EQ(rec.Profile, 2u);
  EXPECT_EQ(rec.Live, 0u);
  EXPECT_EQ(rec.Update, 1u);
  EXPECT_EQ(rec.Reserved, 10u);
  EXPECT_EQ(rec.TimeScale, 1000u);
  EXPECT_EQ(rec.CurrentMediaTime, 123456u);
  EXPECT_EQ(rec.MovieIdentifier, "movie");
  EXPECT_EQ(rec.ServerEntryTable, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(rec.QualityEntryTable, (std::vector<std::string>{"q1", "q2", "q3"}));
  EXPECT_EQ(rec.DrmData, "drm");
  EXPECT_EQ(rec.MetaData, "meta");
  ASSERT_EQ(l->atom->ChildCount(), 2);
  ASSERT_EQ(rec.SegmentRunTableEntries.size(), 1u);
  ASSERT_EQ(rec.FragmentRunTableEntries.size(), 1u);
  // The run table lists point at the same objects as the child list, so a table can be reached
  // either way.
  EXPECT_EQ(rec.SegmentRunTableEntries[0], l->atom->ChildAtom(0));
  // Worked out from the end: 161 - 57 - 1 - 33 = 70, where the 1 is the fragment table count
  // between the two children. Child offsets must include the 0x1000 at which the abst itself lies.
  const std::int64_t asrtPos = static_cast<std::int64_t>(bytes.size()) - Afrt().ComputedSize() - 1 - Asrt().ComputedSize();
  EXPECT_EQ(l->atom->ChildAtom(0)->AtomOffset(), 0x1000 + asrtPos);
  EXPECT_EQ(l->atom->ChildAtom(1)->AtomOffset(), 0x1000 + asrtPos + static_cast<std::int64_t>(Asrt().ComputedSize()) + 1);

  const auto& asrt = rec.SegmentRunTableEntries[0]->MP4SegmentRunTableBox();
  ASSERT_EQ(asrt.SegmentRunEntryTable.size(), 2u);
  EXPECT_EQ(asrt.SegmentRunEntryTable[1].FirstSegment, 3u);
  EXPECT_EQ(asrt.SegmentRunEntryTable[1].FragmentsPerSegment, 2u);
  const auto& afrt = rec.FragmentRunTableEntries[0]->MP4FragmentRunTableBox();
  EXPECT_EQ(afrt.QualitySegmentUrlModifiers, (std::vector<std::string>{"hi"}));
  ASSERT_EQ(afrt.FragmentRunEntryTable.size(), 2u);
  EXPECT_EQ(afrt.FragmentRunEntryTable[1].FirstFragmentTimestamp, 4000u);
  EXPECT_EQ(afrt.FragmentRunEntryTable[1].DiscontinuityIndicator, 3);
  EXPECT_TRUE(l->reports.records.empty());
}

TEST(AbstBox, TruncatedFormsReportAndKeepWhatWasRead) {
  const Bytes whole = Abst().Build();
  // Every cut must end in the incomplete report without a read past the bytes.
  for (std::size_t cut = 8; cut < whole.size(); ++cut) {
    // Each prefix gets a block of its own with exactly that many bytes, while the size field
    // inside still claims 161. The cuts start at 8, where just the header is left.
    Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    auto l = LoadAtom<TMP4abstBox>(bytes);
    EXPECT_EQ(l->result, E_FAIL) << cut;
    EXPECT_TRUE(l->reports.Has(814)) << cut;
  }
}

// The five zero bytes are an empty identifier, no servers, no qualities, and empty DRM and meta
// texts. The run table then claims 0x7FFFFFFF bytes with one byte of content, so it must not
// become a child.
TEST(AbstBox, RunTableLargerThanTheAbstIsNotStepped) {
  const Bytes bytes = Box("abst").full(0, 0).u32(1).u8(0).u32(1000).u64(0).u64(0)
                          .u8(0).u8(0).u8(0).u8(0).u8(0)
                          .u8(1).u32(0x7FFFFFFF).code("asrt").u8(0).Build();
  auto l = LoadAtom<TMP4abstBox>(bytes);
  EXPECT_EQ(l->result, E_FAIL);
  EXPECT_EQ(l->atom->ChildCount(), 0);
  EXPECT_TRUE(l->reports.Has(814));
}

TEST(RunTables, CountsLargerThanBytesAreReportedAndCut) {
  // After the one whole run 4 bytes are left, half a run, which must not be added.
  auto asrt = LoadAtom<TMP4asrtBox>(Box("asrt").full(0, 0).u8(0).u32(0xFFFFFFFFu).u32(1).u32(2).u32(9).Build());
  EXPECT_EQ(asrt->result, E_FAIL);
  EXPECT_EQ(asrt->atom->MP4SegmentRunTableBox().SegmentRunEntryTable.size(), 1u);
  EXPECT_TRUE(asrt->reports.Has(0));

  // 0x10000000 runs of 16 bytes are exactly 2^32 bytes, which is 0 in 32-bit arithmetic, so a size
  // check has to be done in a wider type. The one run present is kept.
  auto afrt = LoadAtom<TMP4afrtBox>(Box("afrt").full(0, 0).u32(1).u8(0).u32(0x10000000u).u32(1).u64(2).u32(3).Build());
  EXPECT_EQ(afrt->result, E_FAIL);
  EXPECT_EQ(afrt->atom->MP4FragmentRunTableBox().FragmentRunEntryTable.size(), 1u);
  EXPECT_TRUE(afrt->reports.Has(818));

  // 200 texts are claimed, and the single one present has no ending zero byte.
  auto quality = LoadAtom<TMP4asrtBox>(Box("asrt").full(0, 0).u8(200).text("ab").Build());
  EXPECT_EQ(quality->result, E_FAIL);

  // This box and the next end right after the quality count, where the run count should follow.
  auto shortAfrt = LoadAtom<TMP4afrtBox>(Box("afrt").full(0, 0).u32(1).u8(0).Build());
  EXPECT_EQ(shortAfrt->result, E_FAIL);
  EXPECT_TRUE(shortAfrt->reports.Has(818));
  auto shortAsrt = LoadAtom<TMP4asrtBox>(Box("asrt").full(0, 0).u8(0).Build());
  EXPECT_EQ(shortAsrt->result, E_FAIL);
  ASSERT_TRUE(shortAsrt->reports.Has(0));
  EXPECT_EQ(shortAsrt->reports.Find(0)->message, "Incomplete asrt atom/box. Atom/Box path: asrt (Offset: 0x0000000000000100)");
}

// In the flag byte 0x20 announces global entries. 0xE0 also sets the two bits above it, which
// widen the segment and fragment numbers from 2 to 4 bytes and the offsets from 4 to 8. A local
// entry then takes 16 bytes instead of 12, and a global one 32 instead of 20.
TEST(AfraBox, LocalAndGlobalEntriesInBothWidths) {
  // Short IDs and offsets: a global entry takes 8 + 2 + 2 + 4 + 4 bytes.
  const Bytes narrow = Box("afra").full(0, 0).u8(0x20).u32(1000).u32(1).u64(10).u32(20)
                           .u32(1).u64(30).u16(4).u16(5).u32(6).u32(7).Build();
  auto n = LoadAtom<TMP4afraBox>(narrow);
  EXPECT_EQ(n->result, S_OK);
  const auto& a = n->atom->MP4FragmentRandomAccessBox();
  EXPECT_EQ(a.GlobalEntries, 1u);
  ASSERT_EQ(a.LocalAccessEntries.size(), 1u);
  EXPECT_EQ(a.LocalAccessEntries[0].Offset, 20u);
  ASSERT_EQ(a.GlobalAccessEntries.size(), 1u);
  EXPECT_EQ(a.GlobalAccessEntries[0].Segment, 4u);
  EXPECT_EQ(a.GlobalAccessEntries[0].Fragment, 5u);
  EXPECT_EQ(a.GlobalAccessEntries[0].OffsetFromAfra, 7u);

  const Bytes wide = Box("afra").full(0, 0).u8(0xE0).u32(1000).u32(1).u64(10).u64(1ull << 40)
                         .u32(1).u64(30).u32(4).u32(5).u64(6).u64(7).Build();
  auto w = LoadAtom<TMP4afraBox>(wide);
  EXPECT_EQ(w->result, S_OK);
  // 2^40 needs the 8-byte form; cut to 32 bits it would read as 0.
  EXPECT_EQ(w->atom->MP4FragmentRandomAccessBox().LocalAccessEntries[0].Offset, 1ull << 40);
  EXPECT_EQ(w->atom->MP4FragmentRandomAccessBox().GlobalAccessEntries[0].AfraOffset, 6u);

  // With no flag set there is no global count after the local entries, and its absence is not an
  // error.
  const Bytes localOnly = Box("afra").full(0, 0).u8(0x00).u32(1000).u32(2).u64(1).u32(2).u64(3).u32(4).Build();
  auto lo = LoadAtom<TMP4afraBox>(localOnly);
  EXPECT_EQ(lo->result, S_OK);
  EXPECT_EQ(lo->atom->MP4FragmentRandomAccessBox().LocalAccessEntries.size(), 2u);
  EXPECT_EQ(lo->atom->MP4FragmentRandomAccessBox().GlobalAccessEntries.size(), 0u);
}

TEST(AfraBox, CountsLargerThanBytesAndShortBoxAreReported) {
  const Bytes locals = Box("afra").full(0, 0).u8(0).u32(1).u32(0xFFFFFFFFu).u64(1).u32(2).Build();
  auto l = LoadAtom<TMP4afraBox>(locals);
  EXPECT_EQ(l->result, E_FAIL);
  EXPECT_EQ(l->atom->MP4FragmentRandomAccessBox().LocalAccessEntries.size(), 1u);
  EXPECT_TRUE(l->reports.Has(817));

  // Only 8 of the 20 bytes of a global entry are present, so none is added.
  const Bytes globals = Box("afra").full(0, 0).u8(0x20).u32(1).u32(0).u32(0x7FFFFFFF).u64(1).Build();
  auto g = LoadAtom<TMP4afraBox>(globals);
  EXPECT_EQ(g->result, E_FAIL);
  EXPECT_EQ(g->atom->MP4FragmentRandomAccessBox().GlobalAccessEntries.size(), 0u);

  // The box has 21 bytes, and handing over 20 cuts the last byte of the local entry count.
  auto s = LoadAtom<TMP4afraBox>(Box("afra").full(0, 0).u8(0).u32(1).u32(0).Build(), 20);
  EXPECT_EQ(s->result, E_FAIL);
  ASSERT_TRUE(s->reports.Has(817));
  EXPECT_EQ(s->reports.Find(817)->message, "Incomplete afra atom/box. Atom/Box path: afra (Offset: 0x0000000000000100)");
}

}  // namespace
}  // namespace tessaly
