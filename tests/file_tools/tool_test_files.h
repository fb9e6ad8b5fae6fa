#pragma once
// Small movie files for the file tools' tests: byte images built with the
// box builder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box_builder.h"
#include "capture.h"
#include "movie_boxes.h"
#include "temp_folder.h"

namespace tessaly::test {

inline Box Ftyp() { return Box("ftyp").code("isom").u32(512).code("isom").code("mp42"); }  // 24 bytes
// Where the media start in MovieFile's images: after the ftyp and the mdat header.
inline constexpr std::int64_t kMediaStart = 32;

// [ftyp][mdat media][moov mvhd traks...]
inline Bytes MovieFile(const Bytes& media, const std::vector<Box>& traks, int mvhdVersion = 0,
                       std::uint32_t nextTrackID = 0) {
  Box moov("moov");
  moov.child(Mvhd(mvhdVersion, 1000, 1000, nextTrackID != 0 ? nextTrackID : static_cast<std::uint32_t>(traks.size() + 1)));
  for (const Box& t : traks) moov.child(t);
  Bytes out = Ftyp().Build();
  PutBytes(out, Box("mdat").bytes(media).Build());
  PutBytes(out, moov.Build());
  return out;
}

inline Box AvcC(int lengthSizeMinusOne, const Bytes& sps, const Bytes& pps) {
  Box b("avcC");
  b.u8(1).u8(66).u8(0).u8(10).u8(0xFC | lengthSizeMinusOne).u8(0xE1).u16(sps.size()).bytes(sps);
  b.u8(1).u16(pps.size()).bytes(pps);
  return b;
}

// A track of samples of the given sizes, one chunk per entry of chunkSamples
// (samples in it), the chunks back to back from firstOffset; an mp4v entry.
inline TrackTables Chunks(const std::vector<std::uint32_t>& sizes, const std::vector<std::uint32_t>& chunkSamples,
                          std::int64_t firstOffset, bool wide = false) {
  TrackTables t;
  t.stts = {{static_cast<std::uint32_t>(sizes.size()), 10}};
  t.sizes = sizes;
  t.wideOffsets = wide;
  t.stsd = SampleDescriptions(VideoSampleEntry("mp4v"));
  std::int64_t offset = firstOffset;
  std::size_t sample = 0;
  for (std::size_t c = 0; c < chunkSamples.size(); ++c) {
    if (c == 0 || chunkSamples[c] != chunkSamples[c - 1])
      t.stsc.push_back({static_cast<std::uint32_t>(c + 1), chunkSamples[c], 1});
    t.chunkOffsets.push_back(static_cast<std::uint64_t>(offset));
    for (std::uint32_t k = 0; k < chunkSamples[c]; ++k) offset += sizes[sample++];
  }
  return t;
}

// Bytes 0, 1, 2 ... of the given length (distinct enough to see moved data).
inline Bytes Counting(std::size_t n, std::uint8_t start = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
  return b;
}

}  // namespace tessaly::test
