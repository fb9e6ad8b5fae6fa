#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "mutations.h"
#include "rules_movies.h"
#include "rules_run.h"

namespace tessaly {
namespace {

// Fixtures with bytes overwritten, size fields changed and tails cut: the
// parser and the rules report and end (the run checks that every number sent
// has a row; the sanitizers check every read).
TEST(RulesRobustness, MutatedFilesGiveReportsNotFaults) {
  const char* files[] = {"h264_aac_faststart.mp4", "frag_keyframe_empty_moov.mp4",
                         "dash_video_seg1.m4s",    "h264_aac.ismv",
                         "timecode.mov",           "cenc.mp4"};
  std::mt19937 random(25);
  for (const char* name : files) {
    const test::Bytes original = test::ReadFileBytes(test::FixturePath(name));
    ASSERT_FALSE(original.empty()) << name;
    for (int round = 0; round < 40; ++round) {
      test::Bytes b = test::Mutate(original, random);
      test::ValidateBytes(std::move(b));
    }
  }
}

// Tables that claim far more than their bytes hold, and a hundred thousand chunks of
// two tracks on one byte range, stay quick.
TEST(RulesRobustness, HostileCountsStayBounded) {
  const auto start = std::chrono::steady_clock::now();
  test::TestMovie movie;
  for (test::TrackSpec& t : movie.tracks) {
    t.tables.chunkOffsets.assign(100000, 28);
    t.tables.stsc = {{1, 1, 1}};
    t.tables.sizes.assign(100000, 1);
    t.tables.stts = {{100000, 1}};
  }
  const auto run = test::ValidateBytes(movie.Build());
  // Every chunk of one track on every chunk of the other: the reports stop at a bound.
  EXPECT_EQ(run->Messages(QT_TRAK_CHUNK_OVERLAP_CHECK).size(), 20000u);

  test::TestMovie saiz = test::FragmentedMovie();
  saiz.after = {
      test::Moof(1, {test::Traf({test::Tfhd(1), test::Box("trun").full(0, 0).u32(0xFFFFFFFF),
                                 test::Box("saiz").full(0, 0).u8(0).u32(0xFFFFFFFF), test::Box("sdtp").full(0, 0)})}),
      test::Box("mdat").zeros(8)};
  EXPECT_EQ(test::ValidateBytes(saiz.Build())->Messages(QT_SAIZ_ZERO_SAMPLE_INFO_VALUE_CHECK).size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace tessaly
