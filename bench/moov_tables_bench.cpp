// Loads a moov with one 1,000,000-sample track (per-sample stts, ctts and
// stsz, 10 samples per chunk, a sync sample every 30) from memory and builds
// the track's sample and chunk lists. Run it under /usr/bin/time -v to see
// the peak memory beside the table bytes it prints.
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "atoms/sample_tables.h"
#include "box_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Writer = tessaly::bench::BoxWriter;

// MakeFile writes one stts, one ctts and one stsz entry for each of these samples, so no table
// shrinks by grouping equal samples.
constexpr std::uint32_t kSamples = 1000000;
constexpr std::uint32_t kPerChunk = 10;
// Exact only because kPerChunk divides kSamples: 1,000,000 / 10 = 100,000. With a remainder, the
// short last chunk would have no stco entry.
constexpr std::uint32_t kChunks = kSamples / kPerChunk;
constexpr std::uint32_t kSyncEvery = 30;

// Builds ftyp and moov only, with no mdat. tableBytes becomes the sum of what close() returns for
// the six sample tables, leaving the other boxes out.
Bytes MakeFile(std::uint64_t& tableBytes) {
  Writer w(21u << 20);
  w.open("ftyp");
  w.code("isom");
  w.u32(0);
  w.code("isom");
  w.close();
  w.open("moov");
  w.full("mvhd");
  // The duration, 1000 units a sample, is 1,000,000,000 and fits the 32-bit field. The rate
  // 0x10000 and the volume 0x100 are both 1.0 in fixed point.
  w.u32(0); w.u32(0); w.u32(30000); w.u32(kSamples * 1000); w.u32(0x10000); w.u16(0x100);
  w.zeros(70);
  w.u32(2);
  w.close();
  w.open("trak");
  w.full("tkhd", 3);
  w.u32(0); w.u32(0); w.u32(1);
  // Covers everything between the track ID and the width, the duration and the matrix included.
  w.zeros(60);
  w.u32(320 << 16); w.u32(240 << 16);
  w.close();
  w.open("mdia");
  w.full("mdhd");
  w.u32(0); w.u32(0); w.u32(30000); w.u32(kSamples * 1000); w.u16(0x55C4); w.u16(0);
  w.close();
  w.full("hdlr");
  w.u32(0); w.code("vide"); w.zeros(13);
  w.close();
  w.open("minf");
  w.open("stbl");
  tableBytes = 0;
  w.full("stts");
  w.u32(kSamples);
  // The deltas cycle through 1000, 1001 and 1002, so neighbouring entries always differ and cannot
  // be merged into runs.
  for (std::uint32_t i = 0; i < kSamples; ++i) { w.u32(1); w.u32(1000 + i % 3); }
  tableBytes += w.close();
  w.full("ctts");
  w.u32(kSamples);
  for (std::uint32_t i = 0; i < kSamples; ++i) { w.u32(1); w.u32(2000 * (i % 4)); }
  tableBytes += w.close();
  w.full("stss");
  // Rounds up because sample 1 is itself a sync sample: 1,000,029 / 30 gives 33,334 entries, the
  // last being sample 999,991. It must match what the loop below writes.
  w.u32((kSamples + kSyncEvery - 1) / kSyncEvery);
  for (std::uint32_t s = 1; s <= kSamples; s += kSyncEvery) w.u32(s);
  tableBytes += w.close();
  w.full("stsc");
  // A single entry starting at chunk 1 holds for all later chunks too.
  w.u32(1); w.u32(1); w.u32(kPerChunk); w.u32(1);
  tableBytes += w.close();
  w.full("stsz");
  // A common size of 0 tells the reader that a size for each sample follows.
  w.u32(0);
  w.u32(kSamples);
  for (std::uint32_t i = 0; i < kSamples; ++i) w.u32(500 + i % 1000);
  tableBytes += w.close();
  w.full("stco");
  w.u32(kChunks);
  // The last offset is 64 + 99,999 * 10,000 = 999,990,064, which fits stco's 32 bits.
  for (std::uint32_t c = 0; c < kChunks; ++c) w.u32(64 + c * kPerChunk * 1000);
  tableBytes += w.close();
  while (!w.starts.empty()) w.close();
  // A member of a local is not moved implicitly on return; without std::move the whole buffer
  // would be copied.
  return std::move(w.out);
}

}  // namespace

int main() {
  std::uint64_t tableBytes = 0;
  Bytes file = MakeFile(tableBytes);
  // Taken before the buffer is moved into the parser, after which file no longer has a dependable
  // size.
  const std::size_t fileBytes = file.size();

  const auto start = std::chrono::steady_clock::now();
  tessaly::TQuickTimeParser parser;
  if (parser.LoadFromMemory(std::move(file)) != tessaly::S_OK) {
    fmt::print("load failed\n");
    return 1;
  }
  const auto loaded = std::chrono::steady_clock::now();
  // The cast also gives null for a missing movie atom, so the one test of track covers a missing
  // moov as well as a missing track.
  auto* moov = dynamic_cast<tessaly::TQTmoovAtom*>(parser.MovieAtom());
  tessaly::TQTtrakAtom* track = moov ? moov->GetTrack(0) : nullptr;
  if (track == nullptr || !track->BuildTrackChunkInfoList()) {
    fmt::print("no chunk list\n");
    return 1;
  }
  const auto built = std::chrono::steady_clock::now();

  // Every sample's position through the lookups, as the demultiplexer and the rules walk them.
  const tessaly::TQTstblAtom* stbl = track->SampleTable();
  // Printed at the end, so the optimizer cannot drop the lookups as unused.
  std::int64_t checksum = 0;
  for (std::int64_t i = 0; i < kSamples; ++i) {
    std::int64_t chunk = 0, delta = 0, before = 0;
    // delta is how far sample i lies past the first sample of its chunk, so i - delta is that
    // first sample and the next call adds up the bytes before i. Sample 25 has delta 5, and before
    // becomes 520 + 521 + 522 + 523 + 524 = 2610.
    stbl->QTstscAtom()->GetSampleChunkNumber(i, chunk, delta);
    stbl->QTstszAtom()->GetSamplesGroupSize(i - delta, delta, before);
    checksum += stbl->QTstcoAtom()->GetChunkOffset32Entry(chunk)->ChunkOffset + before +
                (stbl->QTstssAtom()->IsSampleSync(i) ? 1 : 0);
  }
  const auto walked = std::chrono::steady_clock::now();

  using ms = std::chrono::duration<double, std::milli>;
  fmt::print("moov file bytes        : {}\n", fileBytes);
  fmt::print("sample table bytes     : {}\n", tableBytes);
  fmt::print("sample list records    : {}\n", track->TrackSampleInfoList().size());
  fmt::print("chunk list records     : {}\n", track->TrackChunkInfoCount());
  fmt::print("parse + sample list    : {:.1f} ms\n", ms(loaded - start).count());
  fmt::print("chunk list             : {:.1f} ms\n", ms(built - loaded).count());
  fmt::print("1,000,000 lookups      : {:.1f} ms (checksum {})\n", ms(walked - built).count(), checksum);
  return 0;
}
