#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "atoms/movie_structure.h"

namespace tessaly {

// Chunk ChunkA of track TrackA overlaps chunk ChunkB of track TrackB (track
// and chunk indexes).
struct TChunkOverlap {
  std::int32_t TrackA = 0;
  std::int32_t ChunkA = 0;
  std::int32_t TrackB = 0;
  std::int32_t ChunkB = 0;
  bool operator==(const TChunkOverlap&) const = default;
};

// Every overlap of chunks of different tracks, each pair once from either
// side, ordered by track A, track B, chunk of A, chunk of B. Two chunks
// overlap unless one lies wholly after the other: B lies after A when
// B.Offset >= A's end and B's end > A's end (so a chunk without bytes at the
// very end of another, or two of them at one offset, overlap). One sweep by
// offset: O(n log n) plus the pairs found. At most maxPairs pairs are found;
// cut tells whether more were left out.
std::vector<TChunkOverlap> FindChunkOverlaps(std::span<const std::span<const TTrakChunkInfo>> tracks,
                                             std::size_t maxPairs, bool& cut);

}  // namespace tessaly
