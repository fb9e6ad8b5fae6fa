/*
 * Checks how a loaded trak atom turns its sample tables into a list of samples and a list of
 * chunks. Each test fills a TrackTables or builds the boxes by hand, loads the bytes through
 * LoadTrack and reads the lists back. The sample list is there as soon as the atom is loaded,
 * while the chunk list is asked for with BuildTrackChunkInfoList. A processing window or debug
 * capture has to exist before LoadTrack, because progress, cancelling and the error lines belong
 * to the load itself.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "atoms/movie_structure.h"
#include "atoms/processing.h"
#include "atoms/sample_tables.h"
#include "box_builder.h"
#include "capture.h"
#include "fake_processing_form.h"
#include "load_atom.h"
#include "movie_boxes.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::TrackTables;

std::unique_ptr<TQTtrakAtom> LoadTrack(const Box& trak) { return test::LoadAtomQuietly<TQTtrakAtom>(trak.Build()); }

TEST(TrackSamples, LongTrackKeepsTheFirst10001SamplesAndReportsProgress) {
  TrackTables t;
  // 25000 samples at 10 per chunk need 2500 chunks. A chunk holds 1000 bytes but starts 5000 after
  // the one before, so offsets that ignored the chunk table would be wrong from index 10 on.
  t.stts = {{25000, 1}};
  t.stsc = {{1, 10, 1}};
  t.sizes.assign(25000, 100);
  for (std::uint32_t c = 0; c < 2500; ++c) t.chunkOffsets.push_back(10000 + c * 5000);
  // The sync table counts samples from 1, so its entries 1, 26, 51 mark the list indexes 0, 25,
  // 50.
  t.sync = std::vector<std::uint32_t>{};
  for (std::uint32_t s = 1; s <= 25000; s += 25) t.sync->push_back(s);
  test::FakeProcessingScope window;
  auto track = LoadTrack(test::Trak(1, "vide", t));
  const auto& samples = track->TrackSampleInfoList();
  ASSERT_EQ(samples.size(), 10001u);
  // Index 9999 is the tenth sample of the chunk at index 999, at 10000 + 999 * 5000 + 900 =
  // 5005900. Index 10000, the last one kept, opens the next chunk at 5010000.
  for (std::size_t i : {0u, 1u, 9u, 10u, 25u, 9999u, 10000u}) {
    EXPECT_EQ(samples[i].Offset, 10000 + static_cast<std::int64_t>(i / 10) * 5000 + static_cast<std::int64_t>(i % 10) * 100) << i;
    EXPECT_EQ(samples[i].Size, 100) << i;
    EXPECT_EQ(samples[i].SampleType, i % 25 == 0 ? kSampleTypeSync : kSampleTypeNonSync) << i;
  }
  const auto& h = window.form->history;
  ASSERT_GE(h.size(), 3u);
  // The first text has no blank before the percent sign, the later ones do. After the two zero
  // texts come 5 to 95 in steps of 5, which makes the 19 in the size check; 100 is never shown.
  EXPECT_EQ(h.front(), "0.00%");
  EXPECT_EQ(h[1], "0.00 %");
  EXPECT_EQ(h[2], "5.00 %");
  EXPECT_EQ(h.back(), "95.00 %");
  EXPECT_EQ(h.size(), 2u + 19u);
  EXPECT_TRUE(window.form->lines.empty());
  // The chunk list covers every chunk.
  ASSERT_TRUE(track->BuildTrackChunkInfoList());
  ASSERT_EQ(track->TrackChunkInfoCount(), 2500);
  EXPECT_EQ(track->GetTrackChunkInfo(2499)->Offset, 10000 + 2499 * 5000);
  EXPECT_EQ(track->GetTrackChunkInfo(2499)->Size, 1000);
  EXPECT_TRUE(track->ChunksIncremental());
}

// A failed build does not empty the list: the samples placed before the fault stay, so the cases
// with built false still name the samples they expect.
TEST(TrackSamples, TableOfTrackShapes) {
  struct Case {
    const char* name;
    std::string handler;
    TrackTables tables;
    // Type 7 is expected where the track has no sync table. With one, a listed sample gets 5 and
    // an unlisted one 6.
    std::vector<TTrackSampleInfo> samples;
    bool built;
  };
  std::vector<Case> cases;
  {
    TrackTables t;
    t.stsc = {{1, 3, 1}};
    t.sizes = {10, 20, 30};
    // As a signed 32-bit number this offset would turn negative; the list has to show 4026531840.
    t.chunkOffsets = {0xF0000000u};
    cases.push_back({"32-bit offset above 2 GiB", "vide", t,
                     {{4026531840, 10, 7}, {4026531850, 20, 7}, {4026531870, 30, 7}}, true});
  }
  {
    TrackTables t;
    t.stsc = {{1, 4, 1}};
    t.constantSize = 1;
    t.sampleCount = 8;
    t.chunkOffsets = {500, 600};
    // The same tables give one entry for a sound track and all eight for a video track, so the
    // handler decides, not the sizes alone.
    cases.push_back({"sound of one-byte samples", "soun", t, {{500, 1, 7}}, true});
    cases.push_back({"video of one-byte samples", "vide", t,
                     {{500, 1, 7}, {501, 1, 7}, {502, 1, 7}, {503, 1, 7}, {600, 1, 7}, {601, 1, 7}, {602, 1, 7}, {603, 1, 7}},
                     true});
  }
  {
    TrackTables t;
    // The first chunk holds one sample and the second holds two, so the third sample starts 6
    // bytes, the size of the second, after the second chunk's offset.
    t.stsc = {{1, 1, 1}, {2, 2, 1}};
    t.sizes = {5, 6, 7};
    t.chunkOffsets = {0x100000000ull, 0x7FFFFFFF00000000ull};
    t.wideOffsets = true;
    t.sync = std::vector<std::uint32_t>{2};
    cases.push_back({"co64 only", "vide", t,
                     {{0x100000000ll, 5, 6}, {0x7FFFFFFF00000000ll, 6, 5}, {0x7FFFFFFF00000006ll, 7, 6}}, true});
  }
  {
    TrackTables t;
    t.stsc = {{1, 2, 1}};
    // Five samples at two per chunk reach into a third chunk. The four in the first two chunks are
    // kept before the build fails.
    t.sizes = {1, 2, 3, 4, 5};
    t.chunkOffsets = {100, 200};  // the table implies a third chunk
    cases.push_back({"chunk table too short", "vide", t, {{100, 1, 7}, {101, 2, 7}, {200, 3, 7}, {203, 4, 7}}, false});
  }
  {
    TrackTables t;
    // The second run starts at chunk 1 again and has no samples per chunk. Only the two samples of
    // the first chunk come out.
    t.stsc = {{1, 2, 1}, {1, 0, 1}};
    t.sizes = {1, 2, 3, 4};
    t.chunkOffsets = {100, 200};
    cases.push_back({"ill-formed stsc", "vide", t, {{100, 1, 7}, {101, 2, 7}}, false});
  }
  {
    TrackTables t;
    t.stsc = {{1, 2, 1}};
    t.sizes = {1, 2};
    // The first sample sits at the largest signed 64-bit offset. Adding its size of 1 for the
    // second one would overflow, so the build stops there.
    t.chunkOffsets = {0x7FFFFFFFFFFFFFFFull};
    t.wideOffsets = true;
    cases.push_back({"offset overflow", "vide", t, {{0x7FFFFFFFFFFFFFFFll, 1, 7}}, false});
  }
  {
    TrackTables t;
    t.stsc = {{1, 2, 1}};
    t.sizes = {1, 2};
    t.chunkOffsets = {100};
    t.withStsz = false;
    cases.push_back({"missing stsz", "vide", t, {}, false});
  }
  for (const auto& c : cases) {
    // Made anew for each case, so an error line from an earlier track cannot satisfy the check
    // below.
    test::DebugCapture debug;
    auto track = LoadTrack(test::Trak(1, c.handler, c.tables));
    const auto& got = track->TrackSampleInfoList();
    ASSERT_EQ(got.size(), c.samples.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Offset, c.samples[i].Offset) << c.name << " " << i;
      EXPECT_EQ(got[i].Size, c.samples[i].Size) << c.name << " " << i;
      EXPECT_EQ(got[i].SampleType, c.samples[i].SampleType) << c.name << " " << i;
    }
    EXPECT_EQ(debug.Has("Error in TQTtrakAtom.LoadFromMemory - error building sample info list call..."), !c.built)
        << c.name;
    EXPECT_EQ(track->ChildCount(), 2) << c.name;  // the track loads either way
  }
}

TEST(TrackSamples, MissingTablesNameWhatIsMissing) {
  struct Case {
    const char* name;
    Box stbl;
    const char* line;
  };
  // The three tables agree with each other: two samples of 4 bytes in one chunk at offset 8. The
  // table left out is thus the only reason for a case to fail.
  const Box stsz = Box("stsz").full(0, 0).u32(4).u32(2);
  const Box stsc = Box("stsc").full(0, 0).u32(1).u32(1).u32(2).u32(1);
  const Box stco = Box("stco").full(0, 0).u32(1).u32(8);
  const Case cases[] = {
      {"no stsz", Box("stbl").child(stsc).child(stco), "Error in TQTtrakAtom.BuildTrackSampleInfoList - stsz not found."},
      {"no stsc", Box("stbl").child(stsz).child(stco), "Error in TQTtrakAtom.BuildTrackSampleInfoList - stsc not found."},
      {"no stco", Box("stbl").child(stsz).child(stsc), "Error in TQTtrakAtom.BuildTrackSampleInfoList - stco/co64 not found."},
  };
  for (const auto& c : cases) {
    test::DebugCapture debug;
    auto track = LoadTrack(Box("trak").child(test::Tkhd(0, 1)).child(Box("mdia").child(Box("minf").child(c.stbl))));
    EXPECT_TRUE(debug.Has(c.line)) << c.name;
    EXPECT_TRUE(track->TrackSampleInfoList().empty()) << c.name;
    EXPECT_FALSE(track->BuildTrackChunkInfoList()) << c.name;
    EXPECT_EQ(track->TrackChunkInfoCount(), 0) << c.name;
  }
  // Without an mdia box there is no sample table at all, and both lists still end in a plain empty
  // or false answer.
  auto bare = LoadTrack(Box("trak").child(test::Tkhd(0, 1)));
  EXPECT_TRUE(bare->TrackSampleInfoList().empty());
  EXPECT_FALSE(bare->BuildTrackChunkInfoList());
}

TEST(TrackSamples, ChunkOrderFlagSizesAndRebuild) {
  struct Case {
    std::vector<std::uint64_t> offsets;
    bool incremental;
  };
  // Incremental means strictly rising: two equal offsets already clear the flag, and a single
  // chunk counts as rising.
  const Case cases[] = {{{100, 50, 200}, false}, {{100, 200, 300}, true}, {{100, 100, 300}, false}, {{7}, true}};
  for (const auto& c : cases) {
    TrackTables t;
    t.stsc = {{1, 1, 1}, {2, 2, 1}};
    t.sizes = {1, 2, 3, 4, 5, 6};
    t.chunkOffsets = c.offsets;
    auto track = LoadTrack(test::Trak(1, "vide", t));
    ASSERT_TRUE(track->BuildTrackChunkInfoList());
    EXPECT_EQ(track->ChunksIncremental(), c.incremental) << c.offsets.size();
    ASSERT_EQ(track->TrackChunkInfoCount(), static_cast<int>(c.offsets.size()));
    // Chunk one takes sample 1, chunk two samples 2 and 3, chunk three samples 4 and 5. The sixth
    // size belongs to no chunk, and the build succeeds all the same.
    const std::int64_t sizes[] = {1, 2 + 3, 4 + 5};
    for (int i = 0; i < track->TrackChunkInfoCount(); ++i) {
      EXPECT_EQ(track->GetTrackChunkInfo(i)->Offset, static_cast<std::int64_t>(c.offsets[static_cast<std::size_t>(i)]));
      EXPECT_EQ(track->GetTrackChunkInfo(i)->Size, sizes[i]);
    }
    EXPECT_EQ(track->GetTrackChunkInfo(-1), nullptr);
    EXPECT_EQ(track->GetTrackChunkInfo(track->TrackChunkInfoCount()), nullptr);
    // Building again gives the same list, not a doubled one.
    ASSERT_TRUE(track->BuildTrackChunkInfoList());
    EXPECT_EQ(track->TrackChunkInfoCount(), static_cast<int>(c.offsets.size()));
  }
}

TEST(TrackSamples, CancelStopsAndFragmentSamplesAppend) {
  TrackTables t;
  t.stsc = {{1, 1, 1}};
  t.sizes = {1, 2, 3};
  t.chunkOffsets = {10, 20, 30};
  {
    test::FakeProcessingScope window;
    // Set before the load, so the first look at the flag already stops the build; one sample is in
    // the list by then.
    window.form->canceled = true;
    auto track = LoadTrack(test::Trak(1, "vide", t));
    EXPECT_EQ(track->TrackSampleInfoList().size(), 1u);
  }
  auto track = LoadTrack(test::Trak(1, "vide", t));
  ASSERT_EQ(track->TrackSampleInfoList().size(), 3u);
  // Appending works on a list the load has already filled, and the offset of 4 GiB must survive in
  // full.
  EXPECT_TRUE(track->AddSampleToList(0x1'0000'0000ll, 77, kSampleTypeSync));
  ASSERT_EQ(track->TrackSampleInfoList().size(), 4u);
  EXPECT_EQ(track->TrackSampleInfoList()[3].Offset, 0x1'0000'0000ll);
  EXPECT_EQ(track->TrackSampleInfoList()[3].SampleType, kSampleTypeSync);
}

}  // namespace
}  // namespace tessaly
