/*
 * Checks the styp, sidx, ssix, leva, prft, sgpd, sbgp and trep box classes against bytes built
 * field by field. A Box chain makes the bytes, and LoadBox loads them and hands back the result
 * code, the box and the reports raised. Its optional second argument is the number of bytes handed
 * over, so a test can cut a box short while the size field still claims the whole. What survives a
 * cut differs: sidx, ssix and sbgp drop their whole list, while leva keeps the levels already
 * read.
 */
#include "atoms/segments.h"

#include <gtest/gtest.h>

#include "atoms/utility.h"
#include "load_box.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadBox;

// The built box has 27 bytes: 8 of header, 8 of major brand and version, two 4-byte brands and 3
// spare bytes. The brand count is (size field - 16) / 4 rounded down, so 24 and 27 both give 2,
// and 16 gives 0.
TEST(StypBox, BrandCountFollowsSizeField) {
  struct Case {
    std::uint32_t sizeField;
    std::int64_t handed;
    HRESULT result;
    std::uint32_t brands;
  };
  // In the last case the size field claims 24 bytes but 20 are handed over. No brand is kept, not
  // even the one that would fit, yet the major brand must still be readable.
  const Case cases[] = {{24, 24, S_OK, 2}, {27, 27, S_OK, 2}, {16, 16, S_OK, 0}, {24, 20, E_FAIL, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizeField);
    Bytes bytes = Box("styp").code("msdh").u32(0).code("msdh").code("msix").zeros(3).sizeField(c.sizeField).Build();
    auto l = LoadBox<TMP4stypBox>(bytes, c.handed);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l->Compatible_Brands_Count(), c.brands);
    EXPECT_EQ(l->MP4stypBoxRec().Major_Brand, fourcc("msdh"));
    if (c.result == E_FAIL) {
      ASSERT_EQ(l.reports->records.size(), 1u);
      EXPECT_EQ(l.reports->records[0].id, 845);
      EXPECT_EQ(l.reports->records[0].message, "Incomplete styp atom. Atom path: styp (Offset: 0x0000000000000040)");
    }
  }
}

TEST(StypBox, RoundTripAndBrandLookup) {
  const Bytes bytes = Box("styp").code("msdh").u32(7).code("msdh").code("qt  ").Build();
  auto l = LoadBox<TMP4stypBox>(bytes);
  ASSERT_EQ(l.result, S_OK);
  EXPECT_EQ(l->GetCompatible_BrandsEntry(1), fourcc("qt  "));
  // An index past the end answers 0 instead of failing.
  EXPECT_EQ(l->GetCompatible_BrandsEntry(2), 0u);
  EXPECT_TRUE(l->HasBrand(fourcc("qt  ")));
  EXPECT_FALSE(l->HasBrand(fourcc("isom")));
  // Comparing whole blocks also covers the version number 7, which is not checked by name.
  EXPECT_EQ(test::SaveBox(*l.box, 24), bytes);
  // The copy starts empty, so whatever it saves, header included, must have come through
  // AssignAtom.
  TMP4stypBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
  EXPECT_EQ(test::SaveBox(copy, 24), bytes);

  test::DebugCapture debug;
  // 20 bytes would hold the fixed part and one brand, but the box needs 24, so the save must
  // refuse.
  Bytes small(20);
  EXPECT_EQ(l->SaveToMemory(small.data(), 20), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4stypBox.SaveToMemory - insufficient memory."));
}

// Builds a sidx up to its entry count, without entries: 32 bytes for version 0 and 40 for version
// 1, whose two time fields take 8 bytes each instead of 4. The version 1 values are 2^32 and 2^33,
// so a reader that kept only the low 32 bits would get 0. A caller must append refs entries of 12
// bytes each for a whole box.
Box Sidx(std::uint8_t version, std::uint16_t refs) {
  Box b = Box("sidx").full(version, 0).u32(1).u32(90000);
  if (version == 0) b.u32(1234).u32(56);
  else b.u64(0x100000000ull).u64(0x200000000ull);
  return b.u16(0).u16(refs);
}

TEST(SidxBox, BothVersionsAndEntryBits) {
  for (std::uint8_t version : {0, 1}) {
    SCOPED_TRACE(int(version));
    Box b = Sidx(version, 2);
    // The first word holds the reference type in its top bit and the size in the other 31, so
    // 0x80000010 gives 1 and 16. The third splits into 1, 3 and 28 bits, so 0x9000000A gives
    // starts_with_SAP 1, SAP_type 1 and SAP_delta_time 10.
    b.u32(0x80000010).u32(3000).u32(0x9000000A);
    b.u32(0x00000200).u32(4000).u32(0x00000000);
    const Bytes bytes = b.Build();
    EXPECT_EQ(bytes.size(), version == 0 ? 56u : 64u);
    auto l = LoadBox<TMP4sidxBox>(bytes);
    ASSERT_EQ(l.result, S_OK);
    const auto& rec = l->MP4sidxRec();
    EXPECT_EQ(rec.timescale, 90000u);
    if (version == 0) {
      EXPECT_EQ(rec.earliest_presentation_time_x32, 1234u);
      EXPECT_EQ(rec.first_offset_x32, 56u);
    } else {
      EXPECT_EQ(rec.earliest_presentation_time_x64, 0x100000000ll);
      EXPECT_EQ(rec.first_offset_x64, 0x200000000ll);
    }
    ASSERT_EQ(l->EntriesCount(), 2);
    const TMP4SegmentIndexEntry* e = l->GetMP4SegmentIndexEntry(0);
    EXPECT_EQ(e->reference_type, 1u);
    EXPECT_EQ(e->referenced_size, 16u);
    EXPECT_EQ(e->subsegment_duration, 3000u);
    EXPECT_EQ(e->starts_with_SAP, 1u);
    EXPECT_EQ(e->SAP_type, 1u);
    EXPECT_EQ(e->SAP_delta_time, 10u);
    // The index is signed, so both ends need a check: -1 and 2 lie just outside 0..1 and answer
    // null.
    EXPECT_EQ(l->GetMP4SegmentIndexEntry(-1), nullptr);
    EXPECT_EQ(l->GetMP4SegmentIndexEntry(2), nullptr);

    // One byte missing from the second entry drops both entries. reference_count keeps the 2 read
    // from the box, so loops must go by EntriesCount().
    auto cut = LoadBox<TMP4sidxBox>(bytes, static_cast<std::int64_t>(bytes.size()) - 1);
    EXPECT_EQ(cut.result, E_FAIL);
    EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{811});
    EXPECT_EQ(cut->EntriesCount(), 0);
    EXPECT_EQ(cut->MP4sidxRec().reference_count, 2u);
  }
  // 39 bytes is one short of the fixed part of version 1, which ends in the same report as cut
  // entries.
  auto fixed = LoadBox<TMP4sidxBox>(Sidx(1, 0).Build(), 39);
  EXPECT_EQ(fixed.result, E_FAIL);
  EXPECT_EQ(fixed.reports->Ids(), std::vector<std::int32_t>{811});
}

TEST(SidxBox, WriterIsHeaderOnlyAndCopyKeepsEntries) {
  Box b = Sidx(0, 1);
  b.u32(100).u32(200).u32(0x80000000);
  const Bytes bytes = b.Build();
  auto l = LoadBox<TMP4sidxBox>(bytes);
  // The 0xEE filling shows where the writer stops: the 8 header bytes are replaced, byte 8 is not,
  // and E_NOTIMPL tells the caller that the box is not complete.
  Bytes out(bytes.size(), 0xEE);
  EXPECT_EQ(l->SaveToMemory(out.data(), static_cast<std::int64_t>(out.size())), E_NOTIMPL);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, bytes.begin()));
  EXPECT_EQ(out[8], 0xEE);
  TMP4sidxBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
  EXPECT_EQ(copy.EntriesCount(), 1);
  EXPECT_TRUE(copy.ClearList());
  EXPECT_EQ(copy.EntriesCount(), 0);
}

// Each range is a level byte and a 24-bit size. The box takes 16 bytes up to the subsegment count,
// then 4 + 2 * 4 and 4 + 4, which makes 36. The size 0xABCDEF has three different bytes, so a
// wrong byte order would show.
TEST(SsixBox, RangesPerSubsegment) {
  // Two subsegments: 2 ranges, then 1 range.
  const Bytes bytes = Box("ssix").full(0, 0).u32(2).u32(2).u8(0).u24(100).u8(1).u24(200).u32(1).u8(3).u24(0xABCDEF).Build();
  auto l = LoadBox<TMP4ssixBox>(bytes);
  ASSERT_EQ(l.result, S_OK);
  ASSERT_EQ(l->EntriesCount(), 2);
  const auto* first = l->GetMP4SubsegmentIndexEntry(0);
  ASSERT_EQ(first->range_count, 2u);
  EXPECT_EQ(first->ranges[1].level, 1u);
  EXPECT_EQ(first->ranges[1].range_size, 200u);
  const auto* second = l->GetMP4SubsegmentIndexEntry(1);
  ASSERT_EQ(second->ranges.size(), 1u);
  EXPECT_EQ(second->ranges[0].level, 3u);
  EXPECT_EQ(second->ranges[0].range_size, 0xABCDEFu);

  // The cuts end inside the subsegment count (15), inside the first range count (19) and inside
  // the last range (35). Even at 35, where the first subsegment is whole, no entry is kept.
  for (std::int64_t cut : {std::int64_t{15}, std::int64_t{19}, static_cast<std::int64_t>(bytes.size()) - 1}) {
    SCOPED_TRACE(cut);
    auto s = LoadBox<TMP4ssixBox>(bytes, cut);
    EXPECT_EQ(s.result, E_FAIL);
    EXPECT_EQ(s.reports->Ids(), std::vector<std::int32_t>{802});
    EXPECT_EQ(s->EntriesCount(), 0);
  }
  // Counts far beyond the bytes: refused before any reservation.
  auto huge = LoadBox<TMP4ssixBox>(Box("ssix").full(0, 0).u32(0xFFFFFFFF).u32(0xFFFFFFFF).Build());
  EXPECT_EQ(huge.result, E_FAIL);
  // Here the subsegment count is plausible and only the range count is not, so the range count
  // needs its own check against the bytes left.
  auto hugeRanges = LoadBox<TMP4ssixBox>(Box("ssix").full(0, 0).u32(1).u32(0xFFFFFFFF).Build());
  EXPECT_EQ(hugeRanges.result, E_FAIL);
  EXPECT_EQ(hugeRanges->EntriesCount(), 0);

  TMP4ssixBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
  EXPECT_EQ(copy.GetMP4SubsegmentIndexEntry(1)->ranges[0].range_size, 0xABCDEFu);
}

TEST(LevaBox, AssignmentTypesTakeTheirFields) {
  // Types 0 (9 bytes), 1 (13 bytes), 2 (5 bytes), 4 (9 bytes).
  const Bytes bytes = Box("leva").full(0, 0).u8(4)
                          .u32(1).u8(0x80).code("roll")
                          .u32(2).u8(1).u32(0x73656967).u32(77)
                          .u32(3).u8(2)
                          .u32(4).u8(4).u32(9)
                          .Build();
  // The 13 bytes in front are the header, version and flags, and the level count.
  EXPECT_EQ(bytes.size(), 13u + 9 + 13 + 5 + 9);
  auto l = LoadBox<TMP4levaBox>(bytes);
  ASSERT_EQ(l.result, S_OK);
  ASSERT_EQ(l->EntriesCount(), 4);
  const auto* a = l->GetMP4LevelAssignmentEntry(0);
  // The byte 0x80 carries the padding flag in its top bit and assignment type 0 in the low 7 bits.
  EXPECT_EQ(a->padding_flag, 1u);
  EXPECT_EQ(a->grouping_type, 0x726F6C6Cu);  // 'roll' as a big-endian number
  EXPECT_EQ(l->GetMP4LevelAssignmentEntry(1)->grouping_type_parameter, 77u);
  EXPECT_EQ(l->GetMP4LevelAssignmentEntry(2)->track_id, 3u);
  // Type 2 has no grouping type, so the field must be 0 and not a leftover from the level before.
  EXPECT_EQ(l->GetMP4LevelAssignmentEntry(2)->grouping_type, 0u);
  EXPECT_EQ(l->GetMP4LevelAssignmentEntry(3)->sub_track_id, 9u);
  EXPECT_EQ(l->GetMP4LevelAssignmentEntry(4), nullptr);

  // Cut inside the third level: the two whole levels stay, one report.
  auto cut = LoadBox<TMP4levaBox>(bytes, 13 + 9 + 13 + 4);
  // 39 bytes leave 4 of the third level's 5 bytes.
  EXPECT_EQ(cut.result, E_FAIL);
  EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{0});
  EXPECT_EQ(cut->EntriesCount(), 2);
  EXPECT_EQ(cut.reports->records[0].message, "Incomplete leva box. Box path: leva (Offset: 0x0000000000000040)");

  TMP4levaBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
  EXPECT_EQ(copy.EntriesCount(), 4);
}

TEST(PrftBox, VersionsAndNtpTime) {
  auto v0 = LoadBox<TMP4prftBox>(Box("prft").full(0, 0).u32(1).u32(5).u32(0x80000000).u32(9000).Build());
  ASSERT_EQ(v0.result, S_OK);
  // The NTP time is one 64-bit number with seconds in the high half and the fraction in the low
  // half: 5 seconds and 0x80000000, which is half a second.
  EXPECT_EQ(v0->MP4ProducerReferenceTime().ntp_timestamp, 5ll * (1ll << 32) + (1ll << 31));
  EXPECT_EQ(v0->MP4ProducerReferenceTime().media_time, 9000);
  // Version 1 widens the media time from 4 to 8 bytes, so the box grows from 28 to 32 bytes and a
  // load of 31 loses the last one. The value 0x123456789 does not fit in 32 bits.
  const Bytes v1 = Box("prft").full(1, 0).u32(2).u64(7).u64(0x123456789ull).Build();
  auto l1 = LoadBox<TMP4prftBox>(v1);
  ASSERT_EQ(l1.result, S_OK);
  EXPECT_EQ(l1->MP4ProducerReferenceTime().media_time, 0x123456789ll);
  auto cut = LoadBox<TMP4prftBox>(v1, 31);
  EXPECT_EQ(cut.result, E_FAIL);
  EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{840});
}

// The encryption fields may be filled only from a whole entry of a seig group; other grouping
// types load without error and just report their entry count. A seig entry here is 20 bytes: 3 for
// the encryption flag, 1 for the IV size and 16 for the KID.
TEST(SgpdBox, SeigLayoutOnlyForSeig) {
  struct Case {
    const char* name;
    Bytes bytes;
    HRESULT result;
    bool seig;
    std::uint32_t ivSize;
    std::uint32_t entries;
    std::vector<std::int32_t> ids;
  };
  Bytes kid;
  for (int i = 0; i < 16; ++i) kid.push_back(static_cast<std::uint8_t>(0xA0 + i));
  const Box seigV1 = Box("sgpd").full(1, 0).code("seig").u32(20).u32(1).u24(1).u8(8).bytes(kid);
  std::vector<Case> cases;
  cases.push_back({"seig v1", seigV1.Build(), S_OK, true, 8, 1, {}});
  cases.push_back({"seig v0 has no default length", Box("sgpd").full(0, 0).code("seig").u32(1).u24(1).u8(16).bytes(kid).Build(), S_OK, true, 16, 1, {}});
  // With a default length of 0 each entry brings its own length, so the 20 after the count must be
  // stepped over before the entry is read.
  cases.push_back({"seig v1 with own length", Box("sgpd").full(1, 0).code("seig").u32(0).u32(1).u32(20).u24(1).u8(8).bytes(kid).Build(), S_OK, true, 8, 1, {}});
  // In version 2 the word after the grouping type is a description index. Taken for a length it
  // would give 1 instead of 20.
  cases.push_back({"seig v2 skips description index", Box("sgpd").full(2, 0).code("seig").u32(1).u32(1).u24(1).u8(8).bytes(kid).Build(), S_OK, true, 8, 1, {}});
  // Without the last KID byte the entry count of 1 stays, as it was read before, but
  // HasSeigEntry() and IV_Size must not expose the partial entry.
  Bytes cut = seigV1.Build();
  cut.pop_back();
  cases.push_back({"seig one byte short", cut, E_FAIL, false, 0, 1, {227}});
  cases.push_back({"roll v1", Box("sgpd").full(1, 0).code("roll").u32(2).u32(2).u16(0xFFFF).u16(0xFFFE).Build(), S_OK, false, 0, 2, {}});
  cases.push_back({"roll v0", Box("sgpd").full(0, 0).code("roll").u32(1).u16(0xFFFF).Build(), S_OK, false, 0, 1, {}});
  cases.push_back({"seig without entries", Box("sgpd").full(1, 0).code("seig").u32(20).u32(0).Build(), S_OK, false, 0, 0, {}});
  // Version 1 needs a count after the default length. The box ends before it, so the count stays
  // 0.
  cases.push_back({"fixed part short", Box("sgpd").full(1, 0).code("seig").u32(20).Build(), E_FAIL, false, 0, 0, {227}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = LoadBox<TMP4sgpdBox>(c.bytes);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l->HasSeigEntry(), c.seig);
    EXPECT_EQ(l->SampleGroupDescriptionBox().IV_Size, c.ivSize);
    EXPECT_EQ(l->SampleGroupDescriptionBox().entry_count, c.entries);
    EXPECT_EQ(l.reports->Ids(), c.ids);
    if (c.seig) {
      // The last KID byte is 0xA0 + 15, so a reader that started one byte off in either direction
      // would fail here.
      EXPECT_EQ(l->SampleGroupDescriptionBox().KID[15], 0xAF);
    }
  }
  auto v1 = LoadBox<TMP4sgpdBox>(seigV1.Build());
  EXPECT_EQ(v1->SampleGroupDescriptionBox().default_lenght, 20u);
  EXPECT_EQ(v1->SampleGroupDescriptionBox().is_encrypted, 1u);
  EXPECT_EQ(v1->SampleGroupDescriptionBox().grouping_type, fourcc("seig"));
}

// Version 0 has 20 fixed bytes and 8 per entry, so two entries make 36.
TEST(SbgpBox, EntriesCountsAndRoundTrip) {
  const Bytes bytes = Box("sbgp").full(0, 0).code("roll").u32(2).u32(10).u32(1).u32(5).u32(0).Build();
  auto l = LoadBox<TMP4sbgpBox>(bytes);
  ASSERT_EQ(l.result, S_OK);
  ASSERT_EQ(l->SamplesCount(), 2u);
  EXPECT_EQ(l->GetSampleEntry(1)->sample_count, 5u);
  EXPECT_EQ(l->GetSampleEntry(2), nullptr);
  EXPECT_EQ(test::SaveBox(*l.box, static_cast<std::int64_t>(bytes.size())), bytes);

  // Version 1 carries a grouping type parameter before the count.
  const Bytes v1 = Box("sbgp").full(1, 0).code("seig").u32(0x11).u32(1).u32(3).u32(1).Build();
  auto l1 = LoadBox<TMP4sbgpBox>(v1);
  ASSERT_EQ(l1.result, S_OK);
  EXPECT_EQ(l1->MP4SampleToGroupBox().grouping_type_parameter, 0x11u);
  EXPECT_EQ(l1->SamplesCount(), 1u);
  // The fixed part is 24 bytes in version 1. Equal bytes show that the writer puts the parameter
  // back in front of the count.
  EXPECT_EQ(test::SaveBox(*l1.box, static_cast<std::int64_t>(v1.size())), v1);

  // One byte short drops both entries, although the first is whole.
  auto cut = LoadBox<TMP4sbgpBox>(bytes, 35);
  EXPECT_EQ(cut.result, E_FAIL);
  EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{809});
  EXPECT_EQ(cut->SamplesCount(), 0u);

  // The one entry present is not kept, while entry_count still shows the claimed number, so
  // SamplesCount() is the value to loop by.
  auto huge = LoadBox<TMP4sbgpBox>(Box("sbgp").full(0, 0).code("roll").u32(0xFFFFFFFF).u32(1).u32(1).Build());
  EXPECT_EQ(huge.result, E_FAIL);
  EXPECT_EQ(huge->SamplesCount(), 0u);
  EXPECT_EQ(huge->MP4SampleToGroupBox().entry_count, 0xFFFFFFFFu);
  // Written back, it claims only what it carries.
  Bytes out = test::SaveBox(*huge.box, 20);
  ASSERT_EQ(out.size(), 20u);
  // Bytes 16 to 19 hold the count. The writer takes it from the list it holds, which is empty, and
  // not from entry_count, so 20 bytes are enough.
  EXPECT_EQ(ReadBE32(out.data() + 16), 0u);
  EXPECT_EQ(std::string(out.begin() + 12, out.begin() + 16), "roll");

  TMP4sbgpBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
  EXPECT_EQ(test::SaveBox(copy, static_cast<std::int64_t>(bytes.size())), bytes);
}

// A whole trep has 16 bytes. The second one ends after 2 of the 4 track id bytes, and its size
// field agrees with that, so the class must check for its own minimum.
TEST(TrepBox, TrackIdAndShortBox) {
  auto l = LoadBox<TMP4trepBox>(Box("trep").full(0, 0).u32(2).Build());
  EXPECT_EQ(l.result, S_OK);
  EXPECT_EQ(l->TrackExtensionPropertiesBox().track_id, 2u);
  auto cut = LoadBox<TMP4trepBox>(Box("trep").full(0, 0).u16(2).Build());
  EXPECT_EQ(cut.result, E_FAIL);
  ASSERT_EQ(cut.reports->records.size(), 1u);
  EXPECT_EQ(cut.reports->records[0].id, 225);
  EXPECT_EQ(cut.reports->records[0].message,
            "Incomplete trep atom/box. Atom/Box path: trep (Offset: 0x0000000000000040)");
}

}  // namespace
}  // namespace tessaly
