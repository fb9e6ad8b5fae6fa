// Hostile byte shapes that once made the parser crash, hang or allocate
// without bound; each stays a small byte buffer.
#include <gtest/gtest.h>

#include "atoms/bitstream.h"
#include "atoms/fragments.h"
#include "atoms/h264_parameter_sets.h"
#include "atoms/load_budget.h"
#include "atoms/movie_structure.h"
#include "atoms/protection_data.h"
#include "atoms/parser.h"
#include "bit_writer.h"
#include "box_builder.h"
#include "capture.h"
#include "movie_boxes.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// A fragment whose single run has no sample table: its count alone claims
// samples of the tfhd's default size, one after the other from the moof.
Box TablelessFragment(std::uint32_t trackID, std::uint32_t defaultSize, std::uint32_t count) {
  const Box tfhd = Box("tfhd").full(0, 0x000010).u32(trackID).u32(defaultSize);
  const Box trun = Box("trun").full(0, 0).u32(count);
  return Box("moof").children({Box("mfhd").full(0, 0).u32(1), Box("traf").children({tfhd, trun})});
}

// Samples listed by their count alone, over the whole file: 100,000, and one
// for each 16 bytes.
std::size_t UnbackedBound(const Bytes& file) {
  return static_cast<std::size_t>(TLoadBudget::kUnbackedSamplesBase) + file.size() / 16;
}

TEST(HostileFragments, TablelessRunsAddNoMoreSamplesThanTheFileAllows) {
  // Every fragment claims 2^32 - 1 one-byte samples; each used to add one
  // sample per byte up to the end of the file, so the work and the track's
  // list grew with the number of fragments times the file size.
  Bytes file = Box("moov").child(test::Trak(1, "vide", {})).Build();
  const Bytes fragment = TablelessFragment(1, 1, 0xFFFFFFFFu).Build();
  for (int i = 0; i < 200; ++i) test::PutBytes(file, fragment);
  const std::size_t firstFragmentAt = file.size() - 200 * fragment.size();
  test::PutBytes(file, Box("mdat").zeros(20000).Build());

  test::DebugCapture debug;
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(file), S_OK);
  auto* moov = dynamic_cast<TQTmoovAtom*>(parser.MovieAtom());
  ASSERT_NE(moov, nullptr);
  const auto& samples = moov->GetTrack(0)->TrackSampleInfoList();
  EXPECT_EQ(samples.size(), UnbackedBound(file));
  EXPECT_TRUE(debug.Has("rqv: Error in TMP4trafBox.CollectSamples - samples past the file's budget are not listed."));
  // The first fragment still adds its samples in full: every byte from its
  // own start to the end of the file.
  const std::size_t firstCount = file.size() - firstFragmentAt;
  ASSERT_GE(samples.size(), firstCount);
  EXPECT_EQ(samples.front().Offset, static_cast<std::int64_t>(firstFragmentAt));
  EXPECT_EQ(samples[firstCount - 1].Offset, static_cast<std::int64_t>(file.size()) - 1);
}

TEST(HostileFragments, ManyTablelessRunsInOneFragmentShareTheBound) {
  Box traf("traf");
  traf.child(Box("tfhd").full(0, 0x000010).u32(1).u32(1));
  // Each run carries a data offset, so all of them start at the same byte.
  for (int i = 0; i < 300; ++i) traf.child(Box("trun").full(0, 0x000001).u32(0xFFFFFFFFu).u32(0));
  Bytes file = Box("moov").child(test::Trak(1, "vide", {})).Build();
  test::PutBytes(file, Box("moof").children({Box("mfhd").full(0, 0).u32(1), traf}).Build());
  test::PutBytes(file, Box("mdat").zeros(20000).Build());

  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(file), S_OK);
  auto* moov = dynamic_cast<TQTmoovAtom*>(parser.MovieAtom());
  ASSERT_NE(moov, nullptr);
  EXPECT_LE(moov->GetTrack(0)->TrackSampleInfoList().size(), UnbackedBound(file));
}

TEST(HostileFragments, HugeCountTimesHugeDefaultSizeDoesNotOverflow) {
  // (2^32 - 1) samples of (2^32 - 1) bytes end beyond 2^63; a second run
  // without a data offset starts where that one ends.
  Box traf("traf");
  traf.child(Box("tfhd").full(0, 0x000010).u32(1).u32(0xFFFFFFFFu));
  traf.child(Box("trun").full(0, 0).u32(0xFFFFFFFFu));
  traf.child(Box("trun").full(0, 0).u32(0xFFFFFFFFu));
  Bytes file = Box("moov").child(test::Trak(1, "vide", {})).Build();
  const std::size_t moofAt = file.size();
  test::PutBytes(file, Box("moof").children({Box("mfhd").full(0, 0).u32(1), traf}).Build());

  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(file), S_OK);
  auto* moov = dynamic_cast<TQTmoovAtom*>(parser.MovieAtom());
  ASSERT_NE(moov, nullptr);
  const auto& samples = moov->GetTrack(0)->TrackSampleInfoList();
  // Only the first run's first sample starts inside the file.
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].Offset, static_cast<std::int64_t>(moofAt));
}

TEST(HostileFragments, ManyTracksAndFragmentsBindThroughOneIndex) {
  // Binding used to search the movie's tracks, and walk the found track's
  // boxes twice, for every track fragment: work that grew with the number
  // of tracks times the number of fragments. The index must still bind the
  // first track of an ID, as the search did.
  constexpr std::uint32_t kTracks = 3000;
  Box moov("moov");
  for (std::uint32_t id = 1; id <= kTracks; ++id) moov.child(Box("trak").child(test::Tkhd(0, id)));
  moov.child(test::Trak(1, "soun", {}));
  Bytes file = moov.Build();
  const auto fragment = [](std::uint32_t trackID) {
    const Box tfhd = Box("tfhd").full(0, 0).u32(trackID);
    const Box trun = Box("trun").full(0, 0x000201).u32(1).u32(0).u32(4);
    return Box("moof").children({Box("mfhd").full(0, 0).u32(1), Box("traf").children({tfhd, trun})}).Build();
  };
  for (std::uint32_t i = 0; i < kTracks; ++i) test::PutBytes(file, fragment(kTracks));
  test::PutBytes(file, fragment(1));
  test::PutBytes(file, Box("mdat").zeros(16).Build());

  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(file), S_OK);
  auto* moov2 = dynamic_cast<TQTmoovAtom*>(parser.MovieAtom());
  ASSERT_NE(moov2, nullptr);
  ASSERT_EQ(moov2->TracksCount(), static_cast<int>(kTracks) + 1);
  EXPECT_EQ(moov2->GetTrack(kTracks - 1)->TrackSampleInfoList().size(), kTracks);
  EXPECT_EQ(moov2->GetTrack(0)->TrackSampleInfoList().size(), 1u);
  EXPECT_TRUE(moov2->GetTrack(kTracks)->TrackSampleInfoList().empty());
}

TEST(HostileFragments, ManySampleGroupsVisitEachEncryptionBoxOnce) {
  // Every 'seig' group used to visit all the children before it, so a
  // track fragment of n groups did n^2 / 2 steps: 4 MB of groups took two
  // minutes. The first group's IV size still settles the senc before it.
  const Bytes kid(16, 0x5A);
  const auto seig = [&](std::uint8_t ivSize) {
    return Box("sgpd").full(1, 0).code("seig").u32(20).u32(1).u24(1).u8(ivSize).bytes(kid);
  };
  Box traf("traf");
  traf.child(Box("tfhd").full(0, 0).u32(1));
  traf.child(Box("senc").full(0, 0).u32(2).zeros(32));
  traf.child(seig(8));
  for (int i = 0; i < 5000; ++i) traf.child(Box("free")).child(seig(16));
  const Bytes bytes = traf.Build();

  TMP4trafBox box(nullptr);
  ASSERT_EQ(box.LoadFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size())), S_OK);
  const auto* senc = box.FindChild<TMP4sencBox>(fourcc("senc"));
  ASSERT_NE(senc, nullptr);
  EXPECT_EQ(senc->IVSizeSource(), TIVSizeSource::SampleGroup);
  EXPECT_EQ(senc->IV_size(), 8);
  EXPECT_EQ(senc->SampleEncryptionBox().Fsample_encryption_sample.size(), 2u);
}

TEST(HostileParameterSets, HugePictureSizeInMapUnitsIsZeroNotAnOverflow) {
  // Width and height in map units of 2^32 - 1 each: their product, the
  // picture size, overflowed 64 bits.
  test::BitWriter w;
  w.u(8, 66).u(8, 0).u(8, 30).ue(0);  // Baseline: no chroma fields
  w.ue(0).ue(2);                      // log2_max_frame_num_minus4, no POC fields
  w.ue(1).flag(false);
  w.ue(0xFFFFFFFEull).ue(0xFFFFFFFEull);
  w.flag(true).flag(false).flag(false).flag(false).trailing();
  const Bytes payload = w.bytes();
  TBitStream4 bs;
  ASSERT_EQ(bs.SetData(payload.data(), static_cast<std::int32_t>(payload.size())), S_OK);
  h264::Tseq_parameter_set_rbsp r;
  EXPECT_TRUE(h264::Parse_seq_parameter_set_rbsp(bs, r));
  const auto& d = r.seq_parameter_set_data;
  EXPECT_EQ(d.pic_width_in_mbs_minus1, 0xFFFFFFFEu);
  EXPECT_EQ(d.pic_height_in_map_units_minus1, 0xFFFFFFFEu);
  EXPECT_EQ(d.PicSizeInMapUnits, 0);
  EXPECT_EQ(d.PicWidthInMbs, 0);
}

TEST(HostileTracks, ConstantSizeTracksListNoMoreSamplesThanTheFileAllows) {
  // A 116-byte track whose stsz has a constant size claims 2^32 - 1 samples
  // in one chunk, and lists 10,001 of them; 300 such tracks listed three
  // million samples from a 35 KB file (a 1 MB file took 2.4 GB).
  const auto full = [](std::string_view type, Bytes body) { return Box(type).full(0, 0).bytes(body); };
  Bytes stsz, stsc, stco, none;
  test::Put32(stsz, 1);
  test::Put32(stsz, 0xFFFFFFFFu);
  for (std::uint32_t v : {1u, 1u, 100000u, 1u}) test::Put32(stsc, v);
  test::Put32(stco, 1);
  test::Put32(stco, 0);
  test::Put32(none, 0);
  const Box stbl = Box("stbl").children({full("stsd", none), full("stsz", stsz), full("stsc", stsc), full("stco", stco)});
  const Box trak = Box("trak").child(Box("mdia").child(Box("minf").child(stbl)));
  Box moov("moov");
  for (int i = 0; i < 300; ++i) moov.child(trak);
  const Bytes file = moov.Build();

  test::DebugCapture debug;
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(file), S_OK);
  auto* movie = dynamic_cast<TQTmoovAtom*>(parser.MovieAtom());
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->TracksCount(), 300);
  std::size_t listed = 0;
  for (int i = 0; i < movie->TracksCount(); ++i) listed += movie->GetTrack(i)->TrackSampleInfoList().size();
  EXPECT_EQ(listed, UnbackedBound(file));
  EXPECT_TRUE(debug.Has("Error in TQTtrakAtom.BuildTrackSampleInfoList - samples past the file's budget are not listed."));
  // The first tracks still list their 10,001 samples.
  EXPECT_EQ(movie->GetTrack(0)->TrackSampleInfoList().size(), 10001u);
  EXPECT_EQ(movie->GetTrack(2)->TrackSampleInfoList().size(), 10001u);
}

}  // namespace
}  // namespace tessaly
