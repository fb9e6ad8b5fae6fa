/*
 * Checks how pssh and senc boxes are read and how a default IV size is taken from a track's tenc.
 * The boxes are assembled in memory, loaded whole or with a smaller handed size, and judged by
 * result, report ids and the entries kept. For senc the IV size can be set before loading, applied
 * from the track afterwards, or inferred from the bytes. A set size wins over the track's, and the
 * track's replaces an inferred one.
 */
#include "atoms/protection_data.h"

#include <gtest/gtest.h>

#include "atoms/protection.h"
#include "load_box.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::LoadBox;

// Sixteen consecutive byte values from first, so the first byte alone tells which ID was read.
Bytes Id16(std::uint8_t first) {
  Bytes b;
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<std::uint8_t>(first + i));
  return b;
}

TEST(PsshBox, VersionsZeroAndOne) {
  auto v0 = LoadBox<TMP4psshBox>(Box("pssh").full(0, 0).bytes(Id16(0x10)).u32(0).Build());
  ASSERT_EQ(v0.result, S_OK);
  EXPECT_EQ(v0->ProtectionSystemSpecificHeaderBox().SystemID[0], 0x10);
  EXPECT_EQ(v0->ProtectionSystemSpecificHeaderBox().DataSize, 0u);
  EXPECT_EQ(v0->KIDCount(), 0u);

  const Bytes v1 = Box("pssh").full(1, 0).bytes(Id16(0x10)).u32(2).bytes(Id16(0x40)).bytes(Id16(0x80)).u32(3).u24(0xABCDEF).Build();
  auto l = LoadBox<TMP4psshBox>(v1);
  ASSERT_EQ(l.result, S_OK);
  EXPECT_EQ(l->KIDCount(), 2u);
  EXPECT_EQ(l->GetKIDEntry(1)->KID[0], 0x80);
  EXPECT_EQ(l->GetKIDEntry(2), nullptr);
  EXPECT_EQ(l->ProtectionSystemSpecificHeaderBox().DataSize, 3u);
  EXPECT_TRUE(l.reports->records.empty());

  TMP4psshBox copy(nullptr);
  ASSERT_EQ(copy.AssignAtom(l.box.get(), nullptr), S_OK);
  EXPECT_EQ(copy.KIDCount(), 2u);
  EXPECT_EQ(copy.ProtectionSystemSpecificHeaderBox().DataSize, 3u);

  // The buffer is filled with 0xEE so that a byte written by the unimplemented writer would show.
  Bytes out(v1.size(), 0xEE);
  EXPECT_EQ(l->SaveToMemory(out.data(), static_cast<std::int64_t>(out.size())), E_NOTIMPL);
  EXPECT_EQ(out, Bytes(v1.size(), 0xEE));
}

TEST(PsshBox, EveryReadIsChecked) {
  const Bytes v1 = Box("pssh").full(1, 0).bytes(Id16(0x10)).u32(2).bytes(Id16(0x40)).bytes(Id16(0x80)).u32(3).u24(1).Build();
  struct Case {
    const char* name;
    std::int64_t handed;
    std::uint32_t kids;
  };
  // 12 header, 16 system ID, 4 count, 32 KIDs, 4 data size, 3 data.
  const Case cases[] = {{"header", 11, 0}, {"system ID", 27, 0}, {"KID count", 31, 0}, {"KID list", 63, 0},
                        {"data size", 67, 2}, {"data", 70, 2}};
  // Each handed size stops one byte before the end of the named field, for example 12 + 16 - 1 =
  // 27. The KIDs are kept as a whole or not at all: at 63 the first one is complete, yet none is
  // listed, and from 67 on both are.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = LoadBox<TMP4psshBox>(v1, c.handed);
    EXPECT_EQ(l.result, E_FAIL);
    EXPECT_EQ(l.reports->Ids(), std::vector<std::int32_t>{0});
    EXPECT_EQ(l->KIDCount(), c.kids);
  }
  // The claimed list would take 16 times 4,294,967,295 bytes, while 4 bytes follow the count.
  auto huge = LoadBox<TMP4psshBox>(Box("pssh").full(1, 0).bytes(Id16(0)).u32(0xFFFFFFFF).u32(0).Build());
  EXPECT_EQ(huge.result, E_FAIL);
  EXPECT_EQ(huge->KIDCount(), 0u);
  auto l = LoadBox<TMP4psshBox>(v1, 70);
  EXPECT_EQ(l.reports->records[0].message, "Incomplete pssh box. Box path: pssh (Offset: 0x0000000000000040)");
}

// A senc table: per sample an IV and, with subsamples, their pairs.
Box Senc(std::uint32_t flags, std::uint32_t count, int ivSize, const std::vector<int>& subsamples) {
  Box b = Box("senc").full(0, flags).u32(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Sample i starts its IV at 0x10 * (i + 1), so the second sample's bytes are 0x20, 0x21 and so
    // on.
    for (int k = 0; k < ivSize; ++k) b.u8(static_cast<std::uint8_t>(0x10 * (i + 1) + k));
    if (flags & 2) {
      // The subsample counts are repeated over the samples: {1, 3} with four samples gives 1, 3,
      // 1, 3. An empty list writes a count of 0.
      const int n = subsamples.empty() ? 0 : subsamples[i % subsamples.size()];
      b.u16(static_cast<std::uint16_t>(n));
      for (int j = 0; j < n; ++j) b.u16(10 + j).u32(1000 + j);
    }
  }
  return b;
}

// The IV size must be known before the table is read, so it goes in through the callback; -1
// stands for no given size and makes the box infer one. With 0 as the third argument the
// incomplete report carries no offset.
template <typename T>
test::LoadedBox<T> LoadSenc(const Bytes& bytes, std::int32_t ivSize, std::int64_t size = -1) {
  return test::LoadBox<T>(bytes, size, 0, [ivSize](T& box) { box.SetIV_size(ivSize); });
}

TEST(SencBox, GivenIVSizeAndSubsamples) {
  const Bytes bytes = Senc(2, 2, 8, {1, 2}).Build();
  EXPECT_EQ(bytes.size(), 16u + (8 + 2 + 6) + (8 + 2 + 12));
  auto l = LoadSenc<TMP4sencBox>(bytes, 8);
  ASSERT_EQ(l.result, S_OK);
  EXPECT_EQ(l->IVSizeSource(), TIVSizeSource::SampleGroup);
  const auto& samples = l->SampleEncryptionBox().Fsample_encryption_sample;
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[1].InitializationVector, (Bytes{0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}));
  ASSERT_EQ(samples[1].subsample_count, 2u);
  EXPECT_EQ(samples[1].Fsample_encryption_sub_sample[1].BytesOfClearData, 11u);
  EXPECT_EQ(samples[1].Fsample_encryption_sub_sample[1].BytesOfEncryptedData, 1001u);
}

TEST(SencBox, InfersTheOneConsistentIVSize) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::int32_t iv;
    std::size_t samples;
  };
  const Case cases[] = {
      {"8-byte IVs, no subsamples", Senc(0, 3, 8, {}).Build(), 8, 3},
      {"16-byte IVs, no subsamples", Senc(0, 3, 16, {}).Build(), 16, 3},
      {"8-byte IVs with subsamples", Senc(2, 4, 8, {1, 3}).Build(), 8, 4},
      {"16-byte IVs with subsamples", Senc(2, 4, 16, {2}).Build(), 16, 4},
      {"no IVs, subsamples only", Senc(2, 3, 0, {1}).Build(), 0, 3},
  };
  // Just one size fits each table. In the last case 24 bytes hold three samples of 2 + 6 bytes;
  // read with 8-byte IVs, the first sample would use 16 bytes and the second would have no room
  // for its count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = LoadSenc<TMP4sencBox>(c.bytes, -1);
    EXPECT_EQ(l.result, S_OK);
    EXPECT_EQ(l->IVSizeSource(), TIVSizeSource::Inferred);
    EXPECT_EQ(l->IV_size(), c.iv);
    EXPECT_EQ(l->SampleEncryptionBox().Fsample_encryption_sample.size(), c.samples);
    EXPECT_TRUE(l.reports->records.empty());
  }
}

TEST(SencBox, CountsTheBytesCannotHold) {
  // 16 bytes claiming 2^32 - 1 samples: none listed, one report.
  auto empty = LoadSenc<TMP4sencBox>(Box("senc").full(0, 0).u32(0xFFFFFFFF).Build(), -1);
  EXPECT_EQ(empty.result, E_FAIL);
  EXPECT_EQ(empty.reports->Ids(), std::vector<std::int32_t>{228});
  EXPECT_TRUE(empty->SampleEncryptionBox().Fsample_encryption_sample.empty());
  EXPECT_EQ(empty->SampleEncryptionBox().sample_count, 0xFFFFFFFFu);
  auto given = LoadSenc<TMP4sencBox>(Box("senc").full(0, 2).u32(0xFFFFFFFF).Build(), 16);
  EXPECT_EQ(given.result, E_FAIL);
  EXPECT_TRUE(given->SampleEncryptionBox().Fsample_encryption_sample.empty());

  // A subsample count past the bytes: the samples before it stay.
  Bytes bytes = Senc(2, 2, 8, {1}).Build();
  // The second sample loses half of its one 6-byte pair: 45 bytes are left of 48.
  bytes.resize(bytes.size() - 3);
  auto cut = LoadSenc<TMP4sencBox>(bytes, 8);
  EXPECT_EQ(cut.result, E_FAIL);
  EXPECT_EQ(cut.reports->Ids(), std::vector<std::int32_t>{228});
  EXPECT_EQ(cut->SampleEncryptionBox().Fsample_encryption_sample.size(), 1u);

  auto header = LoadSenc<TMP4sencBox>(Box("senc").full(0, 0).u32(1).Build(), -1, 15);
  EXPECT_EQ(header.result, E_FAIL);
  EXPECT_EQ(header.reports->records[0].message, "Incomplete senc box. Box path: senc");
}

TEST(SencBox, TrackIVSizeRereadsInferredTable) {
  // Two samples in 32 bytes: only 16-byte IVs fill them.
  const Bytes bytes = Senc(0, 2, 16, {}).Build();
  auto l = LoadSenc<TMP4sencBox>(bytes, -1);
  ASSERT_EQ(l->IV_size(), 16);
  // Applying the size that was already inferred still changes the source to the track.
  EXPECT_EQ(l->ApplyTrackIVSize(16), S_OK);
  EXPECT_EQ(l->IVSizeSource(), TIVSizeSource::TrackEncryption);
  // The track's size wins over the inferred one, even when it leaves the
  // table short (reported, nothing read past the bytes).
  const Bytes eight = Senc(0, 4, 8, {}).Build();
  auto e = LoadSenc<TMP4sencBox>(eight, -1);
  ASSERT_EQ(e->IV_size(), 8);
  EXPECT_EQ(e->ApplyTrackIVSize(16), E_FAIL);  // 4 x 16 does not fit in 32 bytes
  EXPECT_EQ(e->IV_size(), 16);
  // A size given by the sample group is never replaced.
  auto g = LoadSenc<TMP4sencBox>(eight, 8);
  // The call succeeds without touching the table, and the four samples read with 8-byte IVs stay.
  EXPECT_EQ(g->ApplyTrackIVSize(16), S_OK);
  EXPECT_EQ(g->IV_size(), 8);
  EXPECT_EQ(g->SampleEncryptionBox().Fsample_encryption_sample.size(), 4u);
}

TEST(SencBox, WritersAreNotImplemented) {
  TMP4sencBox senc(nullptr);
  Bytes out(16, 0xEE);
  EXPECT_EQ(senc.SaveToMemory(out.data(), 16), E_NOTIMPL);
  EXPECT_EQ(senc.AssignAtom(&senc, nullptr), E_NOTIMPL);
  EXPECT_EQ(out, Bytes(16, 0xEE));
}

TEST(TrackDefaultIVSize, FromTheTencBelowTheTrack) {
  TQTBaseAtom trak(nullptr);
  // -1 says that no tenc was found, which keeps it apart from a size of 0.
  EXPECT_EQ(TrackDefaultIVSize(trak), -1);
  const Bytes sinf = Box("sinf").children({Box("frma").code("avc1"), Box("schm").full(0, 0).code("cenc").u32(0x10000),
                                           Box("schi").child(Box("tenc").full(0, 0).bytes({0, 0, 1, 16}).zeros(16))})
                         .Build();
  auto l = LoadBox<TMP4sinfBox>(sinf);
  ASSERT_EQ(l.result, S_OK);
  // The last of the four bytes ahead of the KID is the IV size, 16. The search also works when it
  // starts at the sinf itself.
  EXPECT_EQ(TrackDefaultIVSize(*l.box), 16);
  // A cut tenc gives no size.
  const Bytes cut = Box("sinf").child(Box("schi").child(Box("tenc").full(0, 0).bytes({0, 0, 1, 16}).zeros(8))).Build();
  // The tenc holds 8 of the 16 KID bytes, so its IV size byte is present but not used.
  auto c = LoadBox<TMP4sinfBox>(cut);
  EXPECT_EQ(TrackDefaultIVSize(*c.box), -1);
}

}  // namespace
}  // namespace tessaly
