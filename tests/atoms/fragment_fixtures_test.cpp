/*
 * Compares the samples found in fragmented fixture files with packet lists stored beside them.
 * ReadFragments() takes the direct way: it walks the boxes, loads each trex and top-level moof by
 * itself and gathers the samples per track ID. The parameterized tests check that reading, and
 * then the track lists filled by the whole parser, against the same packets. A last test sets an
 * encrypted file against its plain counterpart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "atoms/fragments.h"
#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "box_builder.h"
#include "box_walker.h"
#include "capture.h"
#include "packets.h"

namespace tessaly {
namespace {

using test::Bytes;

// The map is ordered by track ID, which the first parameterized test relies on to number the
// streams.
struct FragmentReading {
  // Sample lists per track ID, in file order.
  std::map<std::uint32_t, std::vector<TFragmentSample>> tracks;
  int moofs = 0;
  std::vector<std::int32_t> reports;
};

// Reads every top-level moof of a file and collects its samples with the
// trex defaults of the moov's mvex.
FragmentReading ReadFragments(const Bytes& bytes) {
  FragmentReading out;
  std::vector<test::WalkedBox> boxes;
  test::WalkBoxes(bytes, 0, static_cast<std::int64_t>(bytes.size()), 0,
                  [](const std::string& type, std::int64_t) -> std::int64_t {
                    // 0 lets the walk enter moov and mvex with children right after the header,
                    // and -1 keeps it out of other boxes. This reaches each trex of the mvex but
                    // not the inside of a moof.
                    return type == "moov" || type == "mvex" ? 0 : -1;
                  },
                  boxes);
  test::ReportCollector reports;
  // Owns the trex atoms for the whole function, as trexFor hands out plain pointers into it. They
  // are all loaded before the first moof is read, so their place in the file does not matter.
  std::vector<std::unique_ptr<TMP4trexBox>> trexes;
  for (const auto& b : boxes) {
    if (b.type != "trex") continue;
    auto trex = std::make_unique<TMP4trexBox>(nullptr);
    trex->LoadFromMemory(bytes.data() + b.offset, b.size);
    trexes.push_back(std::move(trex));
  }
  auto trexFor = [&](std::uint32_t id) -> const TMP4trexBox* {
    for (const auto& t : trexes)
      if (t->MP4TrakExtendsBox().track_ID == id) return t.get();
    // A track without a trex gets null, so CollectSamples() has no defaults for it.
    return nullptr;
  };
  for (const auto& b : boxes) {
    if (b.type != "moof" || b.depth != 0) continue;
    TMP4moofBox moof(nullptr);
    // The moof is loaded from its own slice of the bytes and has to be told where it stands in the
    // file; offsets counted from the moof would otherwise start at the wrong place.
    moof.SetAtomOffset(b.offset);
    moof.SetReportFunction(reports.Function());
    moof.LoadFromMemory(bytes.data() + b.offset, b.size);
    ++out.moofs;
    for (auto& t : moof.CollectSamples(trexFor, static_cast<std::int64_t>(bytes.size()))) {
      // Creates the list on a track's first traf and appends for later ones, so samples of
      // successive fragments stay in file order.
      auto& list = out.tracks[t.TrackID];
      list.insert(list.end(), t.Samples.begin(), t.Samples.end());
    }
  }
  out.reports = reports.Ids();
  return out;
}

// An init segment and a media segment are joined into one byte string, and the positions in the
// packet list count from the start of the joined bytes. tracks is the number of tracks expected to
// have samples.
struct FixtureCase {
  std::vector<std::string> files;  // joined in this order
  std::string packets;
  std::size_t tracks;
};

class FragmentFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FragmentFixtures, EveryTrackHoldsEverySampleAsTheIndependentReaderSees) {
  const FixtureCase& c = GetParam();
  Bytes bytes;
  for (const auto& f : c.files) {
    const Bytes part = test::ReadFileBytes(test::FixturePath(f));
    ASSERT_FALSE(part.empty()) << f;
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  const FragmentReading reading = ReadFragments(bytes);
  EXPECT_TRUE(reading.reports.empty());
  EXPECT_GT(reading.moofs, 0);
  ASSERT_EQ(reading.tracks.size(), c.tracks);

  const auto packets = test::ReadPackets(test::FixturePath(c.packets));
  // An empty packet list would make the comparisons below say little, so it fails here.
  ASSERT_FALSE(packets.empty());
  // Streams are numbered in the order of the track IDs.
  int stream = 0;
  for (const auto& [trackID, samples] : reading.tracks) {
    SCOPED_TRACE(::testing::Message() << "track " << trackID);
    std::vector<test::Packet> expected;
    for (const auto& p : packets)
      if (p.stream == stream) expected.push_back(p);
    // Samples are gathered by their place in the file, so the packets are put into that order
    // before being compared index by index.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
    ASSERT_EQ(samples.size(), expected.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(samples[i].Offset, expected[i].pos);
      EXPECT_EQ(samples[i].Size, expected[i].size);
      // These samples carry plain numbers, 5 for a key packet and 6 for another; the parser's
      // lists are compared with named constants instead.
      EXPECT_EQ(samples[i].SampleType, expected[i].key ? 5 : 6);
    }
    ++stream;
  }
}

// The instantiation covers each TEST_P of this fixture class, including the one defined after it.
// The second DASH segment is joined straight to the init segment, without the first, so it must be
// readable alone.
INSTANTIATE_TEST_SUITE_P(
    Files, FragmentFixtures,
    ::testing::Values(
        FixtureCase{{"frag_keyframe_empty_moov.mp4"}, "frag_keyframe_empty_moov.mp4.packets.csv", 2},
        FixtureCase{{"frag_default_base_moof.mp4"}, "frag_default_base_moof.mp4.packets.csv", 2},
        FixtureCase{{"frag_global_sidx.mp4"}, "frag_global_sidx.mp4.packets.csv", 2},
        FixtureCase{{"frag_prft.mp4"}, "frag_prft.mp4.packets.csv", 2},
        FixtureCase{{"h264_aac.ismv"}, "h264_aac.ismv.packets.csv", 2},
        FixtureCase{{"dash_single_file_rep0.mp4"}, "dash_single_file_rep0.mp4.packets.csv", 1},
        FixtureCase{{"dash_single_file_rep1.mp4"}, "dash_single_file_rep1.mp4.packets.csv", 1},
        FixtureCase{{"dash_video_init.mp4", "dash_video_seg1.m4s"}, "dash_video_seg1.m4s.packets.csv", 1},
        FixtureCase{{"dash_video_init.mp4", "dash_video_seg2.m4s"}, "dash_video_seg2.m4s.packets.csv", 1}));

// The same through the parser: each track's sample list holds the
// fragment samples after its own (here: none, the moov is empty).
TEST_P(FragmentFixtures, ParserFillsEveryTracksSampleList) {
  const FixtureCase& c = GetParam();
  Bytes bytes;
  for (const auto& f : c.files) {
    const Bytes part = test::ReadFileBytes(test::FixturePath(f));
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  test::ReportCollector reports;
  TQuickTimeParser parser;
  parser.SetReportFunction(reports.Function());
  ASSERT_EQ(parser.LoadFromMemory(bytes), S_OK);
  EXPECT_TRUE(parser.IsFragmented());
  for (const auto& r : reports.records) EXPECT_NE(r.type, 3) << r.id << " " << r.message;
  auto* moov = dynamic_cast<TQTmoovAtom*>(parser.MovieAtom());
  ASSERT_NE(moov, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(moov->TracksCount()), c.tracks);
  const auto packets = test::ReadPackets(test::FixturePath(c.packets));
  // Here the stream number is the track's position in the moov, not its rank by track ID.
  for (int t = 0; t < moov->TracksCount(); ++t) {
    SCOPED_TRACE(t);
    const auto& list = moov->GetTrack(t)->TrackSampleInfoList();
    std::vector<test::Packet> expected;
    for (const auto& p : packets)
      if (p.stream == t) expected.push_back(p);
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].Offset, expected[i].pos);
      EXPECT_EQ(list[i].Size, expected[i].size);
      EXPECT_EQ(list[i].SampleType, expected[i].key ? kSampleTypeSync : kSampleTypeNonSync);
    }
  }
  // Every top-level fragment names its first traf's track.
  for (const auto& child : parser.MainAtom()->ChildAtoms())
    if (const auto* moof = dynamic_cast<const TMP4moofBox*>(child.get())) {
      EXPECT_GT(moof->TrackID(), 0);
      EXPECT_FALSE(moof->TrackTypeName().empty());
    }
}

// Parameterized tests run under the suite name Files/FragmentFixtures, so this plain TEST can use
// the name FragmentFixtures without a clash.
TEST(FragmentFixtures, EncryptedFragmentsHoldThePlainFilesSampleSizes) {
  const FragmentReading plain = ReadFragments(test::ReadFileBytes(test::FixturePath("frag_default_base_moof.mp4")));
  const FragmentReading cenc = ReadFragments(test::ReadFileBytes(test::FixturePath("cenc_frag.mp4")));
  EXPECT_TRUE(cenc.reports.empty());
  ASSERT_EQ(cenc.tracks.size(), 2u);
  for (const auto& [id, samples] : plain.tracks) {
    SCOPED_TRACE(id);
    // at() throws when the encrypted file lacks a track of the plain one, which fails the test.
    // Sizes and sync kinds are compared across the two files, but offsets are not.
    const auto& other = cenc.tracks.at(id);
    ASSERT_EQ(other.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(other[i].Size, samples[i].Size);
      EXPECT_EQ(other[i].SampleType, samples[i].SampleType);
    }
  }
  // Through the parser, both encrypted tracks get those samples.
  TQuickTimeParser parser;
  ASSERT_EQ(parser.LoadFromMemory(test::ReadFileBytes(test::FixturePath("cenc_frag.mp4"))), S_OK);
  auto* moov = dynamic_cast<TQTmoovAtom*>(parser.MovieAtom());
  ASSERT_NE(moov, nullptr);
  ASSERT_EQ(moov->TracksCount(), 2);
  for (int t = 0; t < 2; ++t) {
    const auto& list = moov->GetTrack(t)->TrackSampleInfoList();
    // Looked up by track ID, because ReadFragments() keys its lists that way while GetTrack()
    // takes a position. This compares two readings of one file, so the offsets have to agree too.
    const auto& expected = cenc.tracks.at(moov->GetTrack(t)->TrackID());
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].Offset, expected[i].Offset);
  }
}

}  // namespace
}  // namespace tessaly
