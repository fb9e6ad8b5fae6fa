// "make" writes a movie of a 1,000,000-sample video track and a
// 500,000-sample sound track (per-sample stts, ctts and stsz, stss every 30
// samples, chunks of 10 and 20 samples interleaved in a sparse mdat); with
// "reversed" the sound track lists its chunks from the last to the first, so
// its chunk offsets do not ascend. "validate" parses the file and runs the
// structure rules over it, as the structure probe does; with "plain" it also
// times the chunk rule's comparison of every chunk with every chunk.
//   quicktime_rules_bench make <file> [samples] [reversed]
//   quicktime_rules_bench validate <file> [plain]
// Run "validate" under /usr/bin/time -v to see the peak memory.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "box_writer.h"
#include "validators/quicktime/quicktime_rules.h"

namespace {

using Writer = tessaly::bench::BoxWriter;

// What one track is written from. sizes is in sample order and chunkOffsets in stco order;
// WriteTrack copies both as they stand, so a change to the chunk order must be made to both. The
// handler's first letter decides between the video and the sound boxes.
struct Track {
  const char* handler;
  std::uint32_t id;
  std::uint32_t samples;
  std::uint32_t perChunk;
  std::uint32_t timeScale;
  std::uint32_t delta;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint64_t> chunkOffsets;  // in file order of the chunks
};

// Adds up the sizes of one chunk, counted from 0. The upper bound is clipped for a short last
// chunk: with 25 samples in tens, chunk 2 adds samples 20 to 24.
std::uint32_t ChunkBytes(const Track& t, std::uint32_t chunk) {
  std::uint32_t bytes = 0;
  for (std::uint32_t s = chunk * t.perChunk; s < std::min(t.samples, (chunk + 1) * t.perChunk); ++s)
    bytes += t.sizes[s];
  return bytes;
}

// Chunks of the tracks in turn from mediaStart on.
std::uint64_t Interleave(std::vector<Track>& tracks, std::uint64_t mediaStart, bool reversed) {
  std::uint64_t at = mediaStart;
  std::uint32_t most = 0;
  for (Track& t : tracks) {
    // Rounds up so that a partial chunk gets an offset too. assign also discards the offsets of an
    // earlier call, since Make lays the tracks out twice.
    t.chunkOffsets.assign((t.samples + t.perChunk - 1) / t.perChunk, 0);
    most = std::max<std::uint32_t>(most, static_cast<std::uint32_t>(t.chunkOffsets.size()));
  }
  // Round c places chunk c of each track that still has one. By default the sound track has 25,000
  // chunks against 100,000 of video, so the last 75,000 rounds place video alone.
  for (std::uint32_t c = 0; c < most; ++c)
    for (Track& t : tracks)
      if (c < t.chunkOffsets.size()) {
        // Without reversal, the first video chunk takes 500 + ... + 509 = 5045 bytes, so the first
        // sound chunk starts at mediaStart + 5045. That one takes 3790 bytes, and the second video
        // chunk starts at mediaStart + 8835.
        t.chunkOffsets[c] = at;
        at += ChunkBytes(t, c);
      }
  if (reversed) {
    // The last track stores its chunks in reverse: the stco lists them from the end.
    Track& t = tracks.back();
    std::vector<std::uint32_t> sizes;
    // Takes the chunks from the last to the first but keeps the samples inside a chunk in order.
    // The test comes before the decrement, so the unsigned counter stops after chunk 0 without
    // wrapping.
    for (std::uint32_t c = static_cast<std::uint32_t>(t.chunkOffsets.size()); c-- > 0;)
      for (std::uint32_t s = c * t.perChunk; s < std::min(t.samples, (c + 1) * t.perChunk); ++s)
        sizes.push_back(t.sizes[s]);
    // Sizes and offsets are turned round together, so each chunk keeps its own bytes. The sizes
    // stay reversed for the next call, which reverses them back; the offsets are computed anew
    // each time and so come out descending after either call.
    t.sizes = sizes;
    std::reverse(t.chunkOffsets.begin(), t.chunkOffsets.end());
  }
  return at - mediaStart;
}

void WriteTrack(Writer& w, const Track& t, std::uint32_t movieScale) {
  // 64 bits are needed for the product with movieScale below: 1,000,000,000 * 1000 / 30000 =
  // 33,333,333 for the default video track.
  const std::uint64_t duration = static_cast<std::uint64_t>(t.samples) * t.delta;
  w.open("trak");
  w.full("tkhd", 3);
  w.u32(0); w.u32(0); w.u32(t.id); w.u32(0);
  w.u32(static_cast<std::uint32_t>(duration * movieScale / t.timeScale));
  // Covers the fields from the duration to the width, so the matrix is all zeros here, unlike the
  // one in mvhd.
  w.zeros(52);
  w.u32(t.handler[0] == 'v' ? 320u << 16 : 0); w.u32(t.handler[0] == 'v' ? 240u << 16 : 0);
  w.close();
  w.open("mdia");
  w.full("mdhd");
  w.u32(0); w.u32(0); w.u32(t.timeScale); w.u32(static_cast<std::uint32_t>(duration)); w.u16(0x55C4); w.u16(0);
  w.close();
  w.full("hdlr");
  w.u32(0); w.code(t.handler); w.zeros(13);
  w.close();
  w.open("minf");
  if (t.handler[0] == 'v') { w.full("vmhd", 1); w.zeros(8); } else { w.full("smhd"); w.zeros(4); }
  w.close();
  // Flag 1 on the url box says the media is in this same file, so no location follows. The three
  // closes end url, dref and dinf.
  w.open("dinf"); w.full("dref"); w.u32(1); w.full("url ", 1); w.close(); w.close(); w.close();
  w.open("stbl");
  w.full("stsd"); w.u32(1);
  if (t.handler[0] == 'v') {
    // The picture size here, like the 48000 in the sound entry, is a literal and not taken from
    // the Track, so a change to the tracks in Make has to be repeated here.
    w.open("avc1"); w.zeros(6); w.u16(1); w.zeros(16); w.u16(320); w.u16(240); w.u32(0x480000); w.u32(0x480000);
    w.u32(0); w.u16(1); w.zeros(32); w.u16(24); w.u16(0xFFFF); w.close();
  } else {
    w.open("mp4a"); w.zeros(6); w.u16(1); w.zeros(8); w.u16(2); w.u16(16); w.u32(0); w.u16(48000); w.u16(0); w.close();
  }
  w.close();
  w.full("stts"); w.u32(t.samples);
  // All deltas are equal, yet each sample gets its own entry of count 1, which keeps the table at
  // its full 8 bytes a sample.
  for (std::uint32_t i = 0; i < t.samples; ++i) { w.u32(1); w.u32(t.delta); }
  w.close();
  if (t.handler[0] == 'v') {
    w.full("ctts"); w.u32(t.samples);
    // The offsets cycle through 0, 1 and 2 deltas, so no two neighbours are equal.
    for (std::uint32_t i = 0; i < t.samples; ++i) { w.u32(1); w.u32(t.delta * (i % 3)); }
    w.close();
    // Rounds up to match the loop below, which starts at sample 1: 1,000,000 samples give 33,334
    // entries.
    w.full("stss"); w.u32((t.samples + 29) / 30);
    for (std::uint32_t s = 1; s <= t.samples; s += 30) w.u32(s);
    w.close();
  }
  w.full("stsc"); w.u32(1); w.u32(1); w.u32(t.perChunk); w.u32(1); w.close();
  w.full("stsz"); w.u32(0); w.u32(t.samples);
  for (std::uint32_t s : t.sizes) w.u32(s);
  w.close();
  w.full("stco"); w.u32(static_cast<std::uint32_t>(t.chunkOffsets.size()));
  for (std::uint64_t o : t.chunkOffsets) w.u32(static_cast<std::uint32_t>(o));
  w.close();
  w.close();  // stbl
  w.close();  // minf
  w.close();  // mdia
  w.close();  // trak
}

// Lays out the media, then writes ftyp and moov for it. The length of the result does not depend
// on mediaStart, because each offset takes 4 bytes whatever its value; Make relies on this.
std::vector<std::uint8_t> Head(std::vector<Track>& tracks, std::uint64_t mediaStart, std::uint64_t& mediaBytes,
                               bool reversed) {
  mediaBytes = Interleave(tracks, mediaStart, reversed);
  Writer w(64u << 20);
  w.open("ftyp"); w.code("isom"); w.u32(0x200); w.code("isom"); w.close();
  w.open("moov");
  w.full("mvhd");
  const std::uint64_t duration =
      static_cast<std::uint64_t>(tracks[0].samples) * tracks[0].delta * 1000 / tracks[0].timeScale;
  // The time scale 1000 must equal the movieScale given to WriteTrack below, or the track
  // durations would be in other units than the movie's.
  w.u32(0); w.u32(0); w.u32(1000); w.u32(static_cast<std::uint32_t>(duration)); w.u32(0x10000); w.u16(0x100);
  w.zeros(10);
  // The identity matrix: 1.0 is 0x10000 in the 16.16 entries and 0x40000000 in the last, which is
  // 2.30.
  for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) w.u32(v);
  w.zeros(24);
  // The next free track ID, which holds while the IDs run from 1 without gaps.
  w.u32(static_cast<std::uint32_t>(tracks.size() + 1));
  w.close();
  for (const Track& t : tracks) WriteTrack(w, t, 1000);
  w.close();
  return std::move(w.out);
}

// Tallies reports by check and type in one key, id * 10 + type: check 12 of type 1 counts under
// 121. Validate splits it again with / 10 and % 10, which works while type stays within 0 to 9.
struct Counter {
  tessaly::HRESULT Report(std::int32_t, std::int32_t type, const char16_t*, std::int32_t id, std::int32_t) {
    ++byCheck[id * 10 + type];
    return tessaly::S_OK;
  }
  std::map<std::int32_t, std::int64_t> byCheck;
};

// The chunk rule's pairwise comparison, every chunk of one track against
// every chunk of the other, both ways.
std::int64_t PlainOverlaps(const tessaly::TQTtrakAtom& a, const tessaly::TQTtrakAtom& b) {
  std::int64_t found = 0;
  // Both directions are walked and the test is symmetric, so each overlapping pair counts twice.
  // At the default size that makes 2 * 100,000 * 25,000 = 5 billion comparisons.
  for (const auto* x : {&a, &b}) {
    const auto* y = x == &a ? &b : &a;
    for (int i = 0; i < x->TrackChunkInfoCount(); ++i) {
      const auto& p = *x->GetTrackChunkInfo(i);
      for (int j = 0; j < y->TrackChunkInfoCount(); ++j) {
        const auto& q = *y->GetTrackChunkInfo(j);
        const std::int64_t endP = p.Offset + p.Size, endQ = q.Offset + q.Size;
        // Two chunks are apart when one starts at or after the other's end and also ends later.
        // Chunks at 0 to 100 and 100 to 150 are apart; an empty chunk at exactly 100 does not end
        // later than the first and is counted.
        if (!((q.Offset >= endP && endQ > endP) || (p.Offset >= endQ && endP > endQ))) ++found;
      }
    }
  }
  return found;
}

int Make(const char* file, std::uint32_t samples, bool reversed) {
  // Sound samples in whole chunks, so that reversing the chunks keeps every chunk full.
  std::vector<Track> tracks = {{"vide", 1, samples, 10, 30000, 1000, {}, {}},
                               {"soun", 2, samples / 40 * 20, 20, 48000, 1024, {}, {}}};
  for (std::uint32_t i = 0; i < tracks[0].samples; ++i) tracks[0].sizes.push_back(500 + i % 1000);
  for (std::uint32_t i = 0; i < tracks[1].samples; ++i) tracks[1].sizes.push_back(180 + i % 40);
  std::uint64_t mediaBytes = 0;
  // The first pass only measures the head, as the chunk offsets depend on its length and are
  // stored inside it. The second pass starts the media after the head and the 8-byte mdat header.
  const std::size_t headBytes = Head(tracks, 0, mediaBytes, reversed).size();
  const std::vector<std::uint8_t> head = Head(tracks, headBytes + 8, mediaBytes, reversed);
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::uint8_t mdat[8] = {0, 0, 0, 0, 'm', 'd', 'a', 't'};
  const std::uint64_t mdatSize = mediaBytes + 8;
  for (int i = 0; i < 4; ++i) mdat[i] = static_cast<std::uint8_t>(mdatSize >> (24 - 8 * i));
  // Runs left to right and stops at the first failure, a short write included. The size must fit
  // the 32-bit mdat field. ftruncate then extends the file over the media without writing it,
  // leaving a hole that reads as zeros.
  const bool written = fd >= 0 && mdatSize <= 0xFFFFFFFFu &&
                       ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                       ::write(fd, mdat, 8) == 8 && ::ftruncate(fd, static_cast<off_t>(head.size() + mdatSize)) == 0;
  if (fd >= 0) ::close(fd);
  if (!written) {
    fmt::print(stderr, "cannot write {}\n", file);
    return 1;
  }
  fmt::print("samples {} + {}, moov {} bytes ({:.1f} MiB), chunks {} + {}, sound chunks {}\n", tracks[0].samples,
             tracks[1].samples, head.size(), head.size() / 1048576.0, tracks[0].chunkOffsets.size(),
             tracks[1].chunkOffsets.size(), reversed ? "reversed" : "ascending");
  return 0;
}

// Times parsing and rules apart. Only a failed load gives exit code 1; the rules' result and
// findings are just printed.
int Validate(const char* file, bool plain) {
  using Clock = std::chrono::steady_clock;
  using seconds = std::chrono::duration<double>;
  const auto t0 = Clock::now();
  tessaly::TQuickTimeParser parser;
  if (parser.LoadFile(file) != tessaly::S_OK) {
    fmt::print(stderr, "cannot load {}\n", file);
    return 1;
  }
  const auto t1 = Clock::now();
  // Must outlive rules, which reports into it.
  Counter counter;
  tessaly::TQuickTimeRules rules;
  rules.SetReportFunction(tessaly::TReportFunction::Bind<&Counter::Report>(&counter));
  const tessaly::HRESULT result =
      rules.ValidateMainQTAtom(parser.MainAtom(), parser.IsFragmented(), parser.IsQuickTime());
  const auto t2 = Clock::now();
  fmt::print("parse {:.3f} s  rules {:.3f} s  (result {:#x})\n", seconds(t1 - t0).count(), seconds(t2 - t1).count(),
             static_cast<std::uint32_t>(result));
  for (const auto& [key, count] : counter.byCheck) fmt::print("  check {} type {}: {}\n", key / 10, key % 10, count);
  // Expects a movie with at least two tracks, as "make" writes. It has its own clock, so the rules
  // time above is unaffected.
  if (plain) {
    auto* moov = dynamic_cast<tessaly::TQTmoovAtom*>(parser.MovieAtom());
    const auto t3 = Clock::now();
    const std::int64_t found = PlainOverlaps(*moov->GetTrack(0), *moov->GetTrack(1));
    fmt::print("pairwise chunk comparison {:.3f} s ({} overlaps)\n", seconds(Clock::now() - t3).count(), found);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Looks from the fourth argument on, so the word may stand before or after a sample count.
  const auto has = [&](const char* word) {
    for (int i = 3; i < argc; ++i)
      if (std::strcmp(argv[i], word) == 0) return true;
    return false;
  };
  if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
    // "reversed" directly after the file name means that no count was given: the default of
    // 1,000,000 then applies.
    const bool count = argc > 3 && std::strcmp(argv[3], "reversed") != 0;
    return Make(argv[2], count ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1000000u,
                has("reversed"));
  }
  if (argc >= 3 && std::strcmp(argv[1], "validate") == 0) return Validate(argv[2], has("plain"));
  fmt::print(stderr, "usage: quicktime_rules_bench make <file> [samples] [reversed] | validate <file> [plain]\n");
  return 2;
}
