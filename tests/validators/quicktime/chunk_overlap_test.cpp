/*
 * Proves FindChunkOverlaps, which reports chunks of different tracks that share bytes, against a
 * simple reference. PlainWalk applies the rule to pairs of chunks directly, and the tests compare
 * both results as vectors, so the order of the pairs matters as well as their content.
 * Hand-written cases fix the edges of the rule, random layouts compare the two widely, and the
 * last test covers the pair limit and offsets near the 64-bit ends.
 */
#include <gtest/gtest.h>

#include <random>

#include "validators/quicktime/chunk_overlap.h"

namespace tessaly {
namespace {

using Tracks = std::vector<std::vector<TTrakChunkInfo>>;

// The spans point into tracks, which must live until the call returns. The qualified name reaches
// the function under test instead of this wrapper.
std::vector<TChunkOverlap> FindChunkOverlaps(const Tracks& tracks, std::size_t maxPairs, bool& cut) {
  const std::vector<std::span<const TTrakChunkInfo>> views(tracks.begin(), tracks.end());
  return tessaly::FindChunkOverlaps(views, maxPairs, cut);
}

// The chunk rule as stated: B after A, B before A, else an overlap; every
// chunk against every chunk, for every ordered pair of tracks.
std::vector<TChunkOverlap> PlainWalk(const Tracks& tracks) {
  std::vector<TChunkOverlap> out;
  for (std::size_t a = 0; a < tracks.size(); ++a)
    for (std::size_t b = 0; b < tracks.size(); ++b) {
      // Chunks of one track are not compared with each other, while (a, b) and (b, a) are both
      // visited, so one overlap gives two entries.
      if (a == b) continue;
      for (std::size_t i = 0; i < tracks[a].size(); ++i)
        for (std::size_t j = 0; j < tracks[b].size(); ++j) {
          const TTrakChunkInfo& x = tracks[a][i];
          const TTrakChunkInfo& y = tracks[b][j];
          const std::int64_t endX = x.Offset + x.Size;
          const std::int64_t endY = y.Offset + y.Size;
          // The strict comparison of the ends decides for empty chunks. Against {100, 50}, an
          // empty chunk at 150 ends at 150 too, so it is not after and counts as an overlap; one
          // at 100 is before, as 150 > 100. The ends are plain sums, so this walk needs input
          // whose Offset + Size fits in 64 bits.
          const bool after = y.Offset >= endX && endY > endX;
          const bool before = x.Offset >= endY && endX > endY;
          if (!after && !before)
            out.push_back({static_cast<std::int32_t>(a), static_cast<std::int32_t>(i), static_cast<std::int32_t>(b),
                           static_cast<std::int32_t>(j)});
        }
    }
  return out;
}

TEST(ChunkOverlap, EdgesOfTheRule) {
  struct Case {
    const char* what;
    TTrakChunkInfo a, b;
    bool overlap;
  };
  const Case cases[] = {
      {"adjacent chunks", {100, 50}, {150, 10}, false},
      {"one byte shared", {100, 50}, {149, 10}, true},
      {"inside", {100, 50}, {120, 5}, true},
      {"same range", {100, 50}, {100, 50}, true},
      {"empty chunk at the end of another", {100, 50}, {150, 0}, true},
      {"empty chunk at the start of another", {100, 50}, {100, 0}, false},
      {"empty chunk inside another", {100, 50}, {120, 0}, true},
      {"two empty chunks at one offset", {100, 0}, {100, 0}, true},
      {"two empty chunks apart", {100, 0}, {101, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as true so that the check below proves the call clears it.
    bool cut = true;
    const auto found = FindChunkOverlaps({{c.a}, {c.b}}, 100, cut);
    EXPECT_FALSE(cut);
    // Fields are track, chunk, other track, other chunk, and the second entry is the first seen
    // from the other side.
    const std::vector<TChunkOverlap> expected =
        c.overlap ? std::vector<TChunkOverlap>{{0, 0, 1, 0}, {1, 0, 0, 0}} : std::vector<TChunkOverlap>{};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found, PlainWalk({{c.a}, {c.b}}));
  }
}

// The sweep against the plain walk on random layouts: small offsets so that
// chunks collide often, empty chunks, unsorted tracks and chunks of one
// track overlapping each other (never reported).
TEST(ChunkOverlap, SweepFindsWhatThePlainWalkFinds) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    Tracks tracks(1 + random() % 4);
    for (auto& track : tracks) {
      const int chunks = static_cast<int>(random() % 12);
      for (int c = 0; c < chunks; ++c)
        track.push_back({static_cast<std::int64_t>(random() % 200),
                         static_cast<std::int64_t>(random() % 3 == 0 ? 0 : random() % 40)});
    }
    bool cut = true;
    // At most 4 tracks of 11 chunks give 12 * 121 = 1452 entries, far below the limit, so nothing
    // may be cut.
    ASSERT_EQ(FindChunkOverlaps(tracks, 1000000, cut), PlainWalk(tracks)) << "round " << round;
    EXPECT_FALSE(cut);
  }
}

TEST(ChunkOverlap, PairsAreBoundedAndExtremeOffsetsDoNotWrap) {
  // Every chunk of one track on every chunk of the other: 10,000 pairs, cut at 50.
  Tracks same(2, std::vector<TTrakChunkInfo>(100, {1000, 10}));
  bool cut = false;
  // The limit of 50 leaves 100 entries because both orders of the two tracks are in the result.
  EXPECT_EQ(FindChunkOverlaps(same, 50, cut).size(), 100u);
  EXPECT_TRUE(cut);

  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The first chunk's end lies beyond the 64-bit maximum. Wrapped, it would turn negative, the
  // chunk at max - 2 would seem to come after it, and the one real overlap would be lost.
  const Tracks extreme = {{{max - 4, 100}, {std::numeric_limits<std::int64_t>::min(), 0}}, {{max - 2, 1}, {0, 5}}};
  const auto found = FindChunkOverlaps(extreme, 100, cut);
  EXPECT_FALSE(cut);
  EXPECT_EQ(found, (std::vector<TChunkOverlap>{{0, 0, 1, 0}, {1, 0, 0, 0}}));
}

}  // namespace
}  // namespace tessaly
