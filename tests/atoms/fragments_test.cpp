/*
 * Checks the movie fragment boxes against bytes assembled in memory with Box. The earlier tests
 * load one box through LoadBox, compare its fields and report ids, and, where the box has a full
 * writer, save it and expect the same bytes back. Cut inputs are mostly one byte short, so they
 * land exactly on a size check. The later tests load a traf or moof and call CollectSamples, which
 * combines runs, tfhd values and trex defaults into absolute offsets, sizes and sample types. Most
 * of those offsets are counted from a moof position of 1000.
 */
#include "atoms/fragments.h"

#include <gtest/gtest.h>

#include "atoms/protection_data.h"
#include "atoms/segments.h"
#include "atoms/utility.h"
#include "load_box.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadBox;

// 0x01010000 sets bits 24 and 16: the low bit of the two-bit sample_depends_on and the single
// non-sync bit. With all 32 bits set, the checked fields must come out masked to their own widths:
// 3 for two bits, 7 for three, 0xFFFF for sixteen. The reserved field is 0 even then, so the
// decoder does not pass the top bits on.
TEST(SampleFlags, Decode) {
  TMP4SampleFlags f;
  DecodeSampleFlags(0x01010000, f);
  EXPECT_EQ(f.sample_depends_on, 1u);
  EXPECT_EQ(f.sample_is_non_sync_sample, 1u);
  EXPECT_EQ(f.sample_is_depended_on + f.sample_has_redundancy + f.sample_padding_value + f.sample_degradation_priority, 0u);
  DecodeSampleFlags(0xFFFFFFFF, f);
  EXPECT_EQ(f.reserved, 0u);
  EXPECT_EQ(f.sample_is_depended_on, 3u);
  EXPECT_EQ(f.sample_has_redundancy, 3u);
  EXPECT_EQ(f.sample_padding_value, 7u);
  EXPECT_EQ(f.sample_degradation_priority, 0xFFFFu);
}

// The version picks the width of the duration: 12 bytes of header, version and flags plus 4 make
// 16 bytes for version 0, plus 8 make 20 for version 1. Saving has to pick the same width again,
// also from a box filled by AssignAtom.
TEST(MehdBox, VersionsAndRoundTrips) {
  const Bytes v0 = Box("mehd").full(0, 0).u32(0xFFFFFFF0).Build();
  const Bytes v1 = Box("mehd").full(1, 0).u64(0x123456789ull).Build();
  auto l0 = LoadBox<TMP4mehdBox>(v0);
  EXPECT_EQ(l0.result, S_OK);
  // The 32-bit value has its top bit set, so it must be widened as unsigned; sign extension would
  // give -16.
  EXPECT_EQ(l0->MP4MovieExtendsHeader().FragmentDuration, 0xFFFFFFF0ll);
  EXPECT_EQ(test::SaveBox(*l0.box, 16), v0);
  auto l1 = LoadBox<TMP4mehdBox>(v1);
  EXPECT_EQ(l1.result, S_OK);
  EXPECT_EQ(l1->MP4MovieExtendsHeader().FragmentDuration, 0x123456789ll);
  EXPECT_EQ(test::SaveBox(*l1.box, 20), v1);
  TMP4mehdBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l1.box.get(), nullptr), S_OK);
  EXPECT_EQ(test::SaveBox(copy, 20), v1);

  auto cut = LoadBox<TMP4mehdBox>(v1, 19);
  EXPECT_EQ(cut.result, E_FAIL);
  EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{801});
  // An unknown version is refused under its own id, 870, and not as a short box. The 0x40 in the
  // message is not in the bytes; it is the position the box was loaded at.
  auto v2 = LoadBox<TMP4mehdBox>(Box("mehd").full(2, 0).u64(1).Build());
  EXPECT_EQ(v2.result, E_FAIL);
  ASSERT_EQ(v2.reports->records.size(), 1u);
  EXPECT_EQ(v2.reports->records[0].id, 870);
  EXPECT_EQ(v2.reports->records[0].message, "Unknown mehd box Version value. Box path: mehd (Offset: 0x0000000000000040)");

  test::DebugCapture debug;
  Bytes small(19);
  // A version 1 box needs 20 bytes, so 19 are refused. Save errors go to the debug output, which
  // is why a DebugCapture is alive here instead of a look at the reports.
  EXPECT_EQ(l1->SaveToMemory(small.data(), 19), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4mehdBox.SaveToMemory - invalid memory block size."));
}

// A trex is 12 bytes plus five 32-bit values, 32 in all, and an mfhd is 12 plus one, 16 in all.
// Each is cut by one byte to reach its own report id.
TEST(TrexMfhdBoxes, ReadWriteShort) {
  const Bytes trex = Box("trex").full(0, 0).u32(2).u32(1).u32(1024).u32(77).u32(0x01010000).Build();
  auto t = LoadBox<TMP4trexBox>(trex);
  ASSERT_EQ(t.result, S_OK);
  EXPECT_EQ(t->MP4TrakExtendsBox().default_sample_size, 77u);
  EXPECT_EQ(t->MP4SampleFlags().sample_is_non_sync_sample, 1u);
  EXPECT_TRUE(t->Complete());
  EXPECT_EQ(test::SaveBox(*t.box, 32), trex);
  auto tc = LoadBox<TMP4trexBox>(trex, 31);
  EXPECT_EQ(tc.reports->Ids(), std::vector<std::int32_t>{803});
  // Complete() is what tells a fully read trex from a cut one after the load has returned.
  EXPECT_FALSE(tc->Complete());
  TMP4trexBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(t.box.get(), nullptr), S_OK);
  // The decoded flags must travel with AssignAtom, not just the raw 32-bit word.
  EXPECT_EQ(copy.MP4SampleFlags().sample_depends_on, 1u);

  const Bytes mfhd = Box("mfhd").full(0, 0).u32(42).Build();
  auto m = LoadBox<TMP4mfhdBox>(mfhd);
  EXPECT_EQ(m->MP4MovieFragment().sequence_number, 42u);
  EXPECT_EQ(test::SaveBox(*m.box, 16), mfhd);
  EXPECT_EQ(LoadBox<TMP4mfhdBox>(mfhd, 15).reports->Ids(), std::vector<std::int32_t>{806});
}

// Only version 1 carries a 64-bit time, so a version 1 box with a 4-byte body is reported as
// short. Version 2 is read like version 0 and accepted, unlike mehd, which rejects it.
TEST(TfdtBox, VersionsAndHeaderOnlyWriter) {
  auto v0 = LoadBox<TMP4tfdtBox>(Box("tfdt").full(0, 0).u32(0x80000000).Build());
  EXPECT_EQ(v0.result, S_OK);
  EXPECT_EQ(v0->MP4tfdtRec().baseMediaDecodeTime, 0x80000000ll);
  auto v1 = LoadBox<TMP4tfdtBox>(Box("tfdt").full(1, 0).u64(0x100000001ull).Build());
  EXPECT_EQ(v1->MP4tfdtRec().baseMediaDecodeTime, 0x100000001ll);
  auto v1short = LoadBox<TMP4tfdtBox>(Box("tfdt").full(1, 0).u32(1).Build());
  EXPECT_EQ(v1short.result, E_FAIL);
  EXPECT_EQ(v1short.reports->Ids(), std::vector<std::int32_t>{810});
  auto v2 = LoadBox<TMP4tfdtBox>(Box("tfdt").full(2, 0).u32(5).Build());
  EXPECT_EQ(v2.result, S_OK);
  EXPECT_EQ(v2->MP4tfdtRec().baseMediaDecodeTime, 5);
  Bytes out(16, 0xEE);
  // The writer fills in the box header and then returns E_NOTIMPL. Byte 3 is the low byte of the
  // big-endian size, 16; byte 8, the first after the header, still holds the 0xEE fill.
  EXPECT_EQ(v0->SaveToMemory(out.data(), 16), E_NOTIMPL);
  EXPECT_EQ(out[3], 16);
  EXPECT_EQ(out[8], 0xEE);
}

// A tfhd with every optional field whose bit is set.
Box Tfhd(std::uint32_t flags) {
  Box b = Box("tfhd").full(0, flags).u32(3);
  // The fields carry no tags, so they must be appended in ascending order of their flag bits, the
  // base offset with 8 bytes and the others with 4. Flags 0x3B therefore give 16 + 8 + 4 * 4 = 40
  // bytes.
  if (flags & 0x01) b.u64(5000);
  if (flags & 0x02) b.u32(1);
  if (flags & 0x08) b.u32(512);
  if (flags & 0x10) b.u32(100);
  if (flags & 0x20) b.u32(0x01010000);
  return b;
}

// The five bool columns say which fields were really read, not which bits are set. With flags 0x3B
// and 35 bytes, the base ends at 24, the index at 28 and the duration at 32, but the size would
// end at 36. Size and sample flags therefore count as absent although their bits are set. The bits
// in 0x010004 add no field to the box.
TEST(TfhdBox, FlagCombinations) {
  struct Case {
    std::uint32_t flags;
    std::int64_t handed;  // -1: whole box
    HRESULT result;
    bool base, index, duration, size, flagsPresent;
  };
  const Case cases[] = {
      {0x000000, -1, S_OK, false, false, false, false, false},
      {0x000001, -1, S_OK, true, false, false, false, false},
      {0x000001, 20, E_FAIL, false, false, false, false, false},
      {0x000038, -1, S_OK, false, false, true, true, true},
      {0x00003B, -1, S_OK, true, true, true, true, true},
      {0x00003B, 35, E_FAIL, true, true, true, false, false},
      {0x020020, -1, S_OK, false, false, false, false, true},
      {0x010004, -1, S_OK, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.flags << " " << std::dec << c.handed);
    const Bytes bytes = Tfhd(c.flags).Build();
    auto l = LoadBox<TMP4tfhdBox>(bytes, c.handed);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l->base_data_offset_presents(), c.base);
    EXPECT_EQ(l->sample_description_index_presents(), c.index);
    EXPECT_EQ(l->default_sample_duration_presents(), c.duration);
    EXPECT_EQ(l->default_sample_size_presents(), c.size);
    EXPECT_EQ(l->default_sample_flags_presents(), c.flagsPresent);
    EXPECT_EQ(l.reports->Ids(), c.result == S_OK ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{847});
    const auto& rec = l->MP4TrakFragmentHeaderBox();
    EXPECT_EQ(rec.track_ID, 3u);
    // The raw flags and the track id are kept even when a later optional field is cut off, so
    // tf_flags alone does not prove that a field holds a value.
    EXPECT_EQ(rec.tf_flags, c.flags);
    if (c.base) {
      EXPECT_EQ(rec.base_data_offset, 5000);
    }
    if (c.size) {
      EXPECT_EQ(rec.default_sample_size, 100u);
    }
    if (c.flagsPresent) {
      EXPECT_EQ(l->MP4SampleFlags().sample_is_non_sync_sample, 1u);
    }
    if (c.result == S_OK) {
      // BodySize counts the 8 header bytes too, since it equals the length of the whole box.
      EXPECT_EQ(l->BodySize(), static_cast<std::int64_t>(bytes.size()));
      EXPECT_EQ(test::SaveBox(*l.box, static_cast<std::int64_t>(bytes.size())), bytes);
      TMP4tfhdBox copy(nullptr);
      ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
      EXPECT_EQ(copy.default_sample_flags_presents(), c.flagsPresent);
      EXPECT_EQ(test::SaveBox(copy, static_cast<std::int64_t>(bytes.size())), bytes);
    }
  }
}

// A trun whose per-sample fields follow its flag bits.
Box Trun(std::uint32_t flags, std::uint32_t count, std::uint8_t version = 0) {
  Box b = Box("trun").full(version, flags).u32(count);
  // The data offset is signed; -8 is written as its two's complement, 0xFFFFFFF8.
  if (flags & 0x001) b.u32(static_cast<std::uint32_t>(-8));
  if (flags & 0x004) b.u32(0x02000000);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Samples are stored row by row, each row holding the columns whose bits are set, in this
    // order. Sizes grow by ten, so sample 1 has size 20, the value the flag test looks for.
    if (flags & 0x100) b.u32(1000 + i);
    if (flags & 0x200) b.u32(10 * (i + 1));
    if (flags & 0x400) b.u32(i == 0 ? 0 : 0x00010000);
    if (flags & 0x800) b.u32(version == 1 ? static_cast<std::uint32_t>(-1024) : 2048);
  }
  return b;
}

// sample_count is the number in the box, while SamplesCount() is the number of table rows held.
// Flags 0x000005 with count 5 have no per-sample column, hence 5 against 0. Flags 0xF00 with count
// 0 set all four column bits but have no row, so the four present methods answer false.
TEST(TrunBox, FlagCombinations) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t count;
    std::uint32_t entries;
    bool offset, first, duration, size, sampleFlags, cto;
  };
  const Case cases[] = {
      {0x000301, 3, 3, true, false, true, true, false, false},
      {0x000F05, 2, 2, true, true, true, true, true, true},
      {0x000200, 4, 4, false, false, false, true, false, false},
      {0x000F00, 0, 0, false, false, false, false, false, false},
      {0x000005, 5, 0, true, true, false, false, false, false},  // no table: no entries
      {0x000A04, 2, 2, false, true, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.flags);
    const Bytes bytes = Trun(c.flags, c.count).Build();
    auto l = LoadBox<TMP4trunBox>(bytes);
    EXPECT_EQ(l.result, S_OK);
    EXPECT_TRUE(l.reports->records.empty());
    EXPECT_EQ(l->MP4TrackFragmentRunBox().sample_count, c.count);
    EXPECT_EQ(l->SamplesCount(), c.entries);
    EXPECT_EQ(l->data_offset_present(), c.offset);
    EXPECT_EQ(l->first_sample_flags_present(), c.first);
    EXPECT_EQ(l->sample_duration_present(), c.duration);
    EXPECT_EQ(l->sample_size_present(), c.size);
    EXPECT_EQ(l->sample_flags_present(), c.sampleFlags);
    EXPECT_EQ(l->sample_composition_time_offset_present(), c.cto);
    if (c.offset) {
      EXPECT_EQ(l->MP4TrackFragmentRunBox().data_offset, -8);
    }
    if (c.size) {
      EXPECT_EQ(l->GetSampleEntry(1)->sample_size, 20u);
    }
    // The index one past the last entry gives a null pointer, also when the table is empty and
    // that index is 0.
    EXPECT_EQ(l->GetSampleEntry(c.entries), nullptr);
    // For the run without a table the saved count must still be 5, although no entries are held.
    EXPECT_EQ(test::SaveBox(*l.box, static_cast<std::int64_t>(bytes.size())), bytes);
    TMP4trunBox copy(nullptr);
    ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
    EXPECT_EQ(copy.SamplesCount(), c.entries);
    EXPECT_EQ(test::SaveBox(copy, static_cast<std::int64_t>(bytes.size())), bytes);
  }
  // Version 1 composition offsets keep their 32 bits.
  auto v1 = LoadBox<TMP4trunBox>(Trun(0x000800, 1, 1).Build());
  // The cast brings back the sign: the stored bits 0xFFFFFC00 read as -1024 in 32 bits.
  EXPECT_EQ(static_cast<std::int32_t>(v1->GetSampleEntry(0)->sample_composition_time_offset), -1024);
}

// Three rows of 8 bytes after a 20-byte head make 44 bytes. With 43, the first two rows would
// still fit, yet the table is dropped as a whole: no entries and no size column, while
// sample_count keeps the 3 that was read.
TEST(TrunBox, TruncatedTables) {
  const Bytes bytes = Trun(0x000301, 3).Build();
  auto cut = LoadBox<TMP4trunBox>(bytes, static_cast<std::int64_t>(bytes.size()) - 1);
  EXPECT_EQ(cut.result, E_FAIL);
  EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{807});
  EXPECT_EQ(cut->SamplesCount(), 0u);
  EXPECT_EQ(cut->MP4TrackFragmentRunBox().sample_count, 3u);
  EXPECT_FALSE(cut->sample_size_present());

  // The data offset occupies bytes 16 to 19, so 19 bytes cut off its last one and it counts as
  // absent.
  auto noOffset = LoadBox<TMP4trunBox>(bytes, 19);
  EXPECT_EQ(noOffset.result, E_FAIL);
  EXPECT_FALSE(noOffset->data_offset_present());
  // 0xFFFFFFFF rows of 16 bytes would need about 64 GiB, but 16 bytes follow. The count has to be
  // held against the bytes present, without a product that wraps.
  auto huge = LoadBox<TMP4trunBox>(Box("trun").full(0, 0xF00).u32(0xFFFFFFFF).zeros(16).Build());
  EXPECT_EQ(huge.result, E_FAIL);
  EXPECT_EQ(huge->SamplesCount(), 0u);

  // The writer claims only the entries it holds.
  Bytes out = test::SaveBox(*cut.box, 20);
  ASSERT_EQ(out.size(), 20u);
  // Byte 12 is where sample_count stands, after the 8-byte header and the version and flags. The
  // 20 bytes are that head plus the data offset.
  EXPECT_EQ(ReadBE32(out.data() + 12), 0u);

  test::DebugCapture debug;
  auto whole = LoadBox<TMP4trunBox>(bytes);
  Bytes small(12);
  EXPECT_EQ(whole->SaveToMemory(small.data(), 12), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4trunBox.SaveToMemory - insufficient memory."));
}

// Sixteen bytes, so that a 'seig' entry adds up to the 20 its sgpd declares: 3 + 1 + 16.
Bytes Kid() { return Bytes(16, 0x5A); }

TEST(TrafBox, SencTakesTheSeigGroupsIVSize) {
  // Every senc of the traf takes the 'seig' group's IV size, wherever the
  // group stands; a 'roll' group gives none.
  const Box senc16 = Box("senc").full(0, 0).u32(2).zeros(32);
  // The roll entry is a valid group of another type, placed before the seig one to show that the
  // grouping type is looked at and not just the box name.
  const Box roll = Box("sgpd").full(1, 0).code("roll").u32(2).u32(1).u16(0xFFFF);
  const Box seig = Box("sgpd").full(1, 0).code("seig").u32(20).u32(1).u24(1).u8(16).bytes(Kid());
  const Bytes bytes = Box("traf").children({Box("tfhd").full(0, 0).u32(1), senc16, roll, senc16, seig,
                                            Box("senc").full(0, 0).u32(4).zeros(64)}).Build();
  auto l = LoadBox<TMP4trafBox>(bytes);
  EXPECT_EQ(l.result, S_OK);
  EXPECT_TRUE(l.reports->records.empty());
  std::vector<const TMP4sencBox*> sencs;
  for (const auto& c : l->ChildAtoms())
    if (auto* s = dynamic_cast<const TMP4sencBox*>(c.get())) sencs.push_back(s);
  // The order is that of the children: the first senc stands before both groups, the second
  // between them, the third after them. The last has 4 samples in 64 bytes, again 16 each.
  ASSERT_EQ(sencs.size(), 3u);
  EXPECT_EQ(sencs[0]->IV_size(), 16);
  EXPECT_EQ(sencs[0]->IVSizeSource(), TIVSizeSource::SampleGroup);
  EXPECT_EQ(sencs[1]->IVSizeSource(), TIVSizeSource::SampleGroup);
  EXPECT_EQ(sencs[2]->IV_size(), 16);
  EXPECT_EQ(sencs[2]->IVSizeSource(), TIVSizeSource::SampleGroup);
  EXPECT_EQ(sencs[2]->SampleEncryptionBox().Fsample_encryption_sample.size(), 4u);

  // A group after the senc re-reads it: 2 samples in 32 bytes look like
  // 16-byte IVs, the group says 8.
  const Bytes after = Box("traf").children({Box("tfhd").full(0, 0).u32(1), Box("senc").full(0, 0).u32(2).zeros(32),
                                            Box("sgpd").full(1, 0).code("seig").u32(20).u32(1).u24(1).u8(8).bytes(Kid())})
                          .Build();
  auto a = LoadBox<TMP4trafBox>(after);
  const auto* senc = a->FindChild<TMP4sencBox>(fourcc("senc"));
  ASSERT_NE(senc, nullptr);
  EXPECT_EQ(senc->IVSizeSource(), TIVSizeSource::SampleGroup);
  // With 8-byte IVs two samples use only 16 of the 32 bytes. The entry count stays 2, so the
  // re-read replaced the first result instead of adding to it.
  EXPECT_EQ(senc->IV_size(), 8);
  EXPECT_EQ(senc->SampleEncryptionBox().Fsample_encryption_sample.size(), 2u);
}

// The five trailing zeros are too few for an 8-byte box header, which gives report 850. The four
// children read before them are kept.
TEST(TrafBox, ChildrenAndIncompleteReport) {
  const Bytes bytes = Box("traf").children({Box("tfhd").full(0, 0).u32(1), Box("tfdt").full(1, 0).u64(9),
                                            Box("sbgp").full(0, 0).code("roll").u32(0), Trun(0x201, 1)})
                          .zeros(5)
                          .Build();
  auto l = LoadBox<TMP4trafBox>(bytes);
  EXPECT_EQ(l->ChildCount(), 4);
  EXPECT_NE(l->FindChild<TMP4tfdtBox>(fourcc("tfdt")), nullptr);
  EXPECT_NE(l->FindChild<TMP4sbgpBox>(fourcc("sbgp")), nullptr);
  EXPECT_EQ(l.reports->Ids(), std::vector<std::int32_t>{850});
}

// A traf whose runs are given; sizes and flags fall back on tfhd then trex.
std::vector<TFragmentSample> Collect(const Box& traf, const TMP4trexBox* trex = nullptr, std::int64_t base = 1000,
                                     std::int64_t fileSize = 1 << 20) {
  // Loads the traf on its own and passes the moof position in as base. CollectSamples also returns
  // an end position through its last argument, which these tests do not look at.
  auto l = LoadBox<TMP4trafBox>(traf.Build());
  std::int64_t end = 0;
  return l->CollectSamples(base, trex, fileSize, end);
}

// A data offset counts from the moof unless the tfhd brings a base: 1000 + 120 = 1120 in the first
// case, 5000 + 120 = 5120 in the second. The next sample starts where the one before it ends, 10
// bytes on.
TEST(TrafSamples, OffsetsFromMoofOrBase) {
  const Box run = Box("trun").full(0, 0x201).u32(2).u32(120).u32(10).u32(20);
  auto fromMoof = Collect(Box("traf").children({Box("tfhd").full(0, 0).u32(1), run}));
  ASSERT_EQ(fromMoof.size(), 2u);
  EXPECT_EQ(fromMoof[0].Offset, 1120);
  EXPECT_EQ(fromMoof[1].Offset, 1130);
  EXPECT_EQ(fromMoof[1].Size, 20);
  // Neither the run, the tfhd nor a trex gives sample flags here, and 7 stands for that.
  EXPECT_EQ(fromMoof[0].SampleType, 7);  // nothing says

  auto fromBase = Collect(Box("traf").children({Box("tfhd").full(0, 1).u32(1).u64(5000), run}));
  ASSERT_EQ(fromBase.size(), 2u);
  EXPECT_EQ(fromBase[0].Offset, 5120);
  EXPECT_EQ(fromBase[1].Offset, 5130);
}

TEST(TrafSamples, RunsFollowEachOtherAndDefaultsApply) {
  // Run 1 at +100 with sizes 10, 20; run 2 without data offset follows it;
  // run 3 carries no sizes and takes the tfhd default of 7.
  const Box traf = Box("traf").children({
      Box("tfhd").full(0, 0x30).u32(1).u32(7).u32(0x01010000),
      Box("trun").full(0, 0x205).u32(2).u32(100).u32(0x02000000).u32(10).u32(20),
      Box("trun").full(0, 0x200).u32(1).u32(5),
      Box("trun").full(0, 0x000).u32(3),
  });
  auto s = Collect(traf);
  ASSERT_EQ(s.size(), 6u);
  const std::int64_t offsets[] = {1100, 1110, 1130, 1135, 1142, 1149};
  const std::int32_t sizes[] = {10, 20, 5, 7, 7, 7};
  // The first-sample flags, 0x02000000, lack the non-sync bit and give 5 for sample 0 only. All
  // other samples take the tfhd default 0x01010000, which has the bit, and give 6.
  const std::int32_t kinds[] = {5, 6, 6, 6, 6, 6};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].Offset, offsets[i]);
    EXPECT_EQ(s[i].Size, sizes[i]);
    EXPECT_EQ(s[i].SampleType, kinds[i]);
  }
}

// The trex is the last source for both values: size 9 puts the second sample at 1000 + 9. Its
// flags are 0, which still counts as a statement, so the type is 5 and not the 7 of a traf without
// any flags.
TEST(TrafSamples, TrexDefaultsWhenTfhdHasNone) {
  auto trex = LoadBox<TMP4trexBox>(Box("trex").full(0, 0).u32(1).u32(1).u32(1024).u32(9).u32(0).Build());
  const Box traf = Box("traf").children({Box("tfhd").full(0, 0).u32(1), Box("trun").full(0, 0x001).u32(2).u32(0)});
  auto s = Collect(traf, trex.box.get());
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].Offset, 1009);
  EXPECT_EQ(s[1].Size, 9);
  EXPECT_EQ(s[1].SampleType, 5);
  // Without any size, a run without a table adds nothing.
  EXPECT_TRUE(Collect(traf).empty());
}

TEST(TrafSamples, OffsetsOutsideTheFileAreLeftOut) {
  const Box run = Box("trun").full(0, 0x201).u32(3).u32(static_cast<std::uint32_t>(-1015)).u32(10).u32(10).u32(10);
  // First sample at -15, second at -5, third at 5.
  auto s = Collect(Box("traf").children({Box("tfhd").full(0, 0).u32(1), run}));
  // Left-out samples still move the position on, or the third would not land at 5. The second
  // covers bytes -5 to 4 and is dropped as well, since the start decides.
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Offset, 5);
  // Past the end of a 1,015-byte file: only the sample starting below it.
  auto tail = Collect(Box("traf").children({Box("tfhd").full(0, 0).u32(1), Box("trun").full(0, 0x201).u32(2).u32(0).u32(15).u32(1)}), nullptr, 1000, 1015);
  // The first sample fills 1000 to 1014, and the second would start at 1015, which is already the
  // file size.
  ASSERT_EQ(tail.size(), 1u);
  // A table-less run of 2^32 - 1 samples visits only what the file holds.
  auto many = Collect(Box("traf").children({Box("tfhd").full(0, 0x10).u32(1).u32(100), Box("trun").full(0, 0x001).u32(0xFFFFFFFF).u32(static_cast<std::uint32_t>(-1500))}), nullptr, 1000, 2000);
  // The run starts at 1000 - 1500 = -500. Five samples of 100 bytes lie below 0, then 20 start at
  // 0, 100 and so on up to 1900; the next would start at 2000, the end of the file.
  ASSERT_EQ(many.size(), 20u);
  EXPECT_EQ(many.front().Offset, 0);
  EXPECT_EQ(many.back().Offset, 1900);
  // Offsets that overflow stay out instead of wrapping.
  auto far = Collect(Box("traf").children({Box("tfhd").full(0, 0x11).u32(1).u64(0x7FFFFFFFFFFFFFF0ull).u32(0x7FFFFFFF), Box("trun").full(0, 0x001).u32(4).u32(0x7FFFFFFF)}));
  // The base lies 15 below the largest signed 64-bit value, so adding the data offset already
  // overflows.
  EXPECT_TRUE(far.empty());
}

// Two tracks in one fragment; the second traf follows the first one's data.
Box TwoTrackMoof(std::uint32_t secondFlags) {
  // The first run covers 1200 to 1229 when the moof is at 1000. The second has no data offset, so
  // its start depends on secondFlags alone. Pass only bits that add no tfhd field, because nothing
  // is written after the track id.
  return Box("moof").children({
      Box("mfhd").full(0, 0).u32(1),
      Box("traf").children({Box("tfhd").full(0, 0).u32(1), Box("trun").full(0, 0x201).u32(2).u32(200).u32(10).u32(20)}),
      Box("traf").children({Box("tfhd").full(0, secondFlags).u32(2), Box("trun").full(0, 0x200).u32(1).u32(4)}),
  });
}

TEST(MoofSamples, EveryTrafToItsOwnTrack) {
  const Bytes bytes = TwoTrackMoof(0).Build();
  TMP4moofBox moof(nullptr);
  // The moof position has to be set before CollectSamples runs, since offsets without an explicit
  // base are counted from it.
  moof.SetAtomOffset(1000);
  ASSERT_EQ(moof.LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size())), S_OK);
  // With trafs for tracks 1 and 2 the moof itself answers -1; the ids come with each element
  // CollectSamples returns.
  EXPECT_EQ(moof.TrackID(), -1);
  auto trafs = moof.CollectSamples(nullptr, 1 << 20);
  ASSERT_EQ(trafs.size(), 2u);
  EXPECT_EQ(trafs[0].TrackID, 1u);
  EXPECT_EQ(trafs[1].TrackID, 2u);
  ASSERT_EQ(trafs[1].Samples.size(), 1u);
  // The second traf continues at the end of the first one's data: 1000 + 200 + 10 + 20.
  EXPECT_EQ(trafs[1].Samples[0].Offset, 1230);

  const Bytes fromMoof = TwoTrackMoof(0x020000).Build();
  TMP4moofBox moof2(nullptr);
  moof2.SetAtomOffset(1000);
  moof2.LoadFromMemory(fromMoof.data(), static_cast<std::int64_t>(fromMoof.size()));
  auto trafs2 = moof2.CollectSamples(nullptr, 1 << 20);
  ASSERT_EQ(trafs2.size(), 2u);
  // Bit 0x020000 makes the moof the base of the second traf, and without a data offset its sample
  // starts at the moof itself.
  EXPECT_EQ(trafs2[1].Samples[0].Offset, 1000);
}

TEST(MoofBox, ChildrenAndIncompleteReport) {
  const Bytes bytes = Box("moof").children({Box("mfhd").full(0, 0).u32(1), Box("pssh").full(0, 0).zeros(16).u32(0)}).zeros(6).Build();
  // Must exist before the load, because the message checked at the end is written while the box is
  // being read.
  test::DebugCapture debug;
  auto l = LoadBox<TMP4moofBox>(bytes);
  EXPECT_NE(l->FindChild<TMP4mfhdBox>(fourcc("mfhd")), nullptr);
  EXPECT_NE(l->FindChild<TMP4psshBox>(fourcc("pssh")), nullptr);
  EXPECT_EQ(l.reports->Ids(), std::vector<std::int32_t>{835});
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4moofBox.LoadFromMemory - incomplete atom/box."));
}

}  // namespace
}  // namespace tessaly
