/*
 * Checks reading, writing and copying of the tfra table and the mfro box, and the helpers for
 * big-endian numbers of a chosen width. A tfra entry has no fixed size: the version sets the width
 * of time and offset, and three 2-bit codes set the widths of the other numbers. The table is read
 * whole or not at all, and the writer puts out the number of entries held, not the count the
 * record claims. Saved bytes are compared with the input, so reader and writer must agree on the
 * layout.
 */
#include "atoms/random_access.h"

#include <gtest/gtest.h>

#include "atoms/utility.h"
#include "load_box.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadBox;

// These are the 24 bytes in front of the entries: a 12-byte header and three 4-byte numbers. The
// tests append the entries.
Box Tfra(std::uint8_t version, std::uint32_t lengths, std::uint32_t count) {
  return Box("tfra").full(version, 0).u32(7).u32(lengths).u32(count);
}

TEST(TfraBox, EntryLayoutFollowsVersionAndLengthCodes) {
  struct Case {
    const char* name;
    std::uint8_t version;
    std::uint32_t lengths;
    std::int64_t entryBytes;
  };
  const Case cases[] = {
      {"v1, all numbers 4 bytes", 1, 0x3F, 28},
      {"v0, all numbers 1 byte", 0, 0x00, 11},
      {"v2 reads like v0", 2, 0x00, 11},
      {"v0 mixed 2/3/4", 0, 0x1B, 8 + 2 + 3 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Box b = Tfra(c.version, c.lengths, 2);
    const bool wide = c.version == 1;
    // Each 2-bit code means its value plus one in bytes: 0x1B is 01 10 11, so traf takes 2 bytes,
    // trun 3 and sample 4, and a version 0 entry takes 8 + 9 = 17.
    const int traf = (c.lengths >> 4 & 3) + 1, trun = (c.lengths >> 2 & 3) + 1, sample = (c.lengths & 3) + 1;
    for (int i = 0; i < 2; ++i) {
      // Both values need more than 32 bits, so a 4-byte read would lose their top.
      if (wide) b.u64(0x100000000ull + i).u64(0x200000000ull + i);
      else b.u32(1000 + i).u32(5000 + i);
      Bytes n;
      // The number is big-endian with zeros in front. The second entry gets 2, 3 and 4, so a wrong
      // order or width shows.
      for (int k = traf - 1; k >= 0; --k) n.push_back(static_cast<std::uint8_t>(k == 0 ? 1 + i : 0));
      for (int k = trun - 1; k >= 0; --k) n.push_back(static_cast<std::uint8_t>(k == 0 ? 2 + i : 0));
      for (int k = sample - 1; k >= 0; --k) n.push_back(static_cast<std::uint8_t>(k == 0 ? 3 + i : 0));
      b.bytes(n);
    }
    const Bytes bytes = b.Build();
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), 24 + 2 * c.entryBytes);
    auto l = LoadBox<TMP4tfraBox>(bytes);
    EXPECT_EQ(l.result, S_OK);
    EXPECT_EQ(l->EntryLength(), c.entryBytes);
    ASSERT_EQ(l->SamplesCount(), 2u);
    const TtfraEntry* e = l->GetSampleEntry(1);
    EXPECT_EQ(e->time, wide ? 0x100000001ll : 1001);
    EXPECT_EQ(e->moof_offset, wide ? 0x200000001ll : 5001);
    EXPECT_EQ(e->traf_number, 2u);
    EXPECT_EQ(e->trun_number, 3u);
    EXPECT_EQ(e->sample_number, 4u);
    EXPECT_EQ(l->GetSampleEntry(2), nullptr);
    EXPECT_TRUE(l.reports->records.empty());
  }
}

TEST(TfraBox, ReservedBitsAndShortTables) {
  // 0x40 is bit 6, above the three codes that fill bits 0 to 5.
  auto reserved = LoadBox<TMP4tfraBox>(Tfra(0, 0x40, 0).Build());
  EXPECT_EQ(reserved.result, S_OK);
  EXPECT_EQ(reserved->MP4TrackFragmentRandomAccessBox().reserved, 1u);
  EXPECT_EQ(reserved->MP4TrackFragmentRandomAccessBox().length_size_of_traf_num, 0u);

  // Two 11-byte entries, one byte missing.
  Bytes shortTable = Tfra(0, 0, 2).zeros(21).Build();
  auto cut = LoadBox<TMP4tfraBox>(shortTable);
  EXPECT_EQ(cut.result, E_FAIL);
  EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{804});
  // One full entry was there, but none is kept; the record still holds the claimed 2.
  EXPECT_EQ(cut->SamplesCount(), 0u);
  EXPECT_EQ(cut->MP4TrackFragmentRandomAccessBox().number_of_entry, 2u);

  // A count no box can hold is refused before anything is reserved.
  auto huge = LoadBox<TMP4tfraBox>(Tfra(1, 0x3F, 0xFFFFFFFF).zeros(28).Build());
  // 4,294,967,295 entries of 28 bytes are claimed and the bytes of one are there.
  EXPECT_EQ(huge.result, E_FAIL);
  EXPECT_EQ(huge->SamplesCount(), 0u);

  auto header = LoadBox<TMP4tfraBox>(Tfra(0, 0, 0).Build(), 23);
  EXPECT_EQ(header.result, E_FAIL);
  ASSERT_EQ(header.reports->records.size(), 1u);
  EXPECT_EQ(header.reports->records[0].message, "Incomplete tfra box. Box path: tfra (Offset: 0x0000000000000040)");
}

TEST(TfraBox, RoundTripKeepsRecordAndEntries) {
  Box b = Tfra(1, 0x26, 3);  // traf 3 bytes, trun 2 bytes, sample 3 bytes
  for (std::uint32_t i = 0; i < 3; ++i) {
    b.u64(90000ull * i).u64(0x1234 + i);
    b.u24(i + 1).u16(1).u24(0x10000 + i);
  }
  const Bytes bytes = b.Build();
  auto l = LoadBox<TMP4tfraBox>(bytes);
  ASSERT_EQ(l.result, S_OK);
  const Bytes written = test::SaveBox(*l.box, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(written, bytes);

  TMP4tfraBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
  EXPECT_EQ(copy.SamplesCount(), 3u);
  EXPECT_EQ(copy.GetSampleEntry(2)->sample_number, 0x10002u);
  // The copy saves the same bytes, so AssignAtom took the length codes along with the entries.
  EXPECT_EQ(test::SaveBox(copy, static_cast<std::int64_t>(bytes.size())), bytes);
}

TEST(TfraBox, WriterCountsTheEntriesItHolds) {
  // Record claims 2 entries after a failed read; the list is empty.
  Bytes shortTable = Tfra(0, 0, 2).zeros(21).Build();
  auto l = LoadBox<TMP4tfraBox>(shortTable);
  ASSERT_EQ(l->SamplesCount(), 0u);
  Bytes out = test::SaveBox(*l.box, 24);
  ASSERT_EQ(out.size(), 24u);
  // Bytes 20 to 23 hold the entry count.
  EXPECT_EQ(ReadBE32(out.data() + 20), 0u);

  test::DebugCapture debug;
  // Two 11-byte entries need 24 + 22 = 46 bytes, so 45 is one short.
  Bytes tiny(45);
  auto two = LoadBox<TMP4tfraBox>(Tfra(0, 0, 2).zeros(22).Build());
  EXPECT_EQ(two->SaveToMemory(tiny.data(), 45), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4tfraBox.SaveToMemory - insufficient memory."));
}

TEST(MfroBox, ReadWriteAndShortBox) {
  const Bytes bytes = Box("mfro").full(0, 0).u32(0x1234).Build();
  auto l = LoadBox<TMP4mfroBox>(bytes);
  EXPECT_EQ(l.result, S_OK);
  EXPECT_EQ(l->MP4MovieFragmentRandomAccessBox().size, 0x1234u);
  EXPECT_EQ(test::SaveBox(*l.box, 16), bytes);

  auto cut = LoadBox<TMP4mfroBox>(bytes, 15);
  EXPECT_EQ(cut.result, E_FAIL);
  EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{805});

  test::DebugCapture debug;
  Bytes small(15);
  EXPECT_EQ(l->SaveToMemory(small.data(), 15), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4mfroBox.SaveToMemory - invalid memory block size."));

  TMP4mfroBox copy(nullptr);
  EXPECT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
  EXPECT_EQ(copy.MP4MovieFragmentRandomAccessBox().size, 0x1234u);
  // A box of another class is refused as the source of a copy.
  TMP4tfraBox other(nullptr);
  EXPECT_EQ(copy.AssignAtom(&other, nullptr), E_FAIL);
}

TEST(BigEndianValue, ReadsAndWritesNBytes) {
  std::uint8_t buf[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(ReadBigEndianValue(buf, 3), 0x010203u);
  EXPECT_EQ(ReadBigEndianValue(nullptr, 3), 0u);
  // Two bytes keep the low part of the value, CD EF, and AB is dropped.
  WriteBigEndianValue(buf, 2, 0xABCDEF);
  EXPECT_EQ(buf[0], 0xCD);
  EXPECT_EQ(buf[1], 0xEF);
  // A null buffer is accepted: nothing is written here, and the read above gives 0.
  WriteBigEndianValue(nullptr, 2, 1);
}

}  // namespace
}  // namespace tessaly
