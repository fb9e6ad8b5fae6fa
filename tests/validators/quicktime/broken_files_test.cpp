/*
 * Damages movies on purpose and compares the whole list of findings with text written out in full.
 * A file comes either from a TestMovie changed before it is built or from a fixture whose bytes
 * are patched after loading. The table in the test pairs such a file with its expected findings,
 * and one loop runs them through ValidateBytes. The expected paths carry absolute file offsets, so
 * a change to the layout of TestMovie or of a fixture also changes these strings.
 */
#include <gtest/gtest.h>

#include <functional>

#include "rules_movies.h"
#include "rules_run.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::TestMovie;
using Strings = std::vector<std::string>;

// Offset of the n-th top-level box of a type in a file image (-1 if none).
std::int64_t TopLevelBox(const Bytes& file, std::string_view type, int n = 0) {
  // Steps from header to header by the 32-bit size, so contents are not searched and a nested box
  // of the same type is not found.
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    const std::uint32_t size = ReadBE32(&file[at]);
    // n counts down on matching types alone, since && skips n-- otherwise: with n = 1 the first
    // match lowers it to 0 and the second is returned.
    if (std::string_view(reinterpret_cast<const char*>(&file[at + 4]), 4) == type && n-- == 0)
      return static_cast<std::int64_t>(at);
    // Sizes 0 (to the end of the file) and 1 (64-bit size follows) give no usable step, so the
    // walk ends there. The type was compared before this, so such a box can itself still be found.
    if (size < 8) break;
    at += size;
  }
  return -1;
}

Bytes Movie(const std::function<void(TestMovie&)>& change) {
  TestMovie m;
  change(m);
  return m.Build();
}

// The edits overwrite bytes in place and keep the length, so the boxes behind them stay at the
// offsets named in the findings. They use the result of TopLevelBox without testing for -1, so the
// fixture must contain the box.
Bytes Fixture(const char* name, const std::function<void(Bytes&)>& edit) {
  Bytes b = test::ReadFileBytes(test::FixturePath(name));
  edit(b);
  return b;
}

struct Broken {
  const char* what;
  Bytes file;
  Strings findings;  // every Warning and Error, "NNN message"
};

// Broken files, hand-built or edited from fixtures: each gives its numbered
// check with the exact message and path.
TEST(BrokenFiles, EachGivesItsCheckWithMessageAndPath) {
  // In the sidx edits, byte 12 is reference_ID, behind 8 bytes of header and 4 of version and
  // flags. Byte 40 is the first reference: 12 + 4 (ID) + 4 (timescale) + 8 + 8 (version 1 times) +
  // 2 + 2 (reserved, count).
  const std::vector<Broken> cases = {
      {"overlapping chunks",
       Movie([](TestMovie& m) {
         m.tracks[1].tables.chunkOffsets = {428, 228};
       }),
       {"898 trak chunk overlap. TrackID: 1, Chunk: 1 overlaps TrackID: 2, Chunk: 1. Atom/Box path:moov-trak[1] "
        "(Offset: 0x00000000000002E8)",
        "898 trak chunk overlap. TrackID: 2, Chunk: 1 overlaps TrackID: 1, Chunk: 1. Atom/Box path:moov-trak[2] "
        "(Offset: 0x00000000000004D2)"}},
      {"stsc past the chunk table",
       Movie([](TestMovie& m) {
         // Entry #1 is the second one: the finding counts entries from 0 and quotes its first
         // chunk, 3.
         m.tracks[0].tables.stsc = {{1, 1, 1}, {3, 1, 1}};
       }),
       {"707 stsc atom/box entry #1 has invalid FirstChunk value = 3. Atom/Box path:moov-trak[1]-mdia-minf-stbl-stsc "
        "(Offset: 0x000000000000047A)"}},
      {"sample sizes past mdat",
       Movie([](TestMovie& m) {
         // Only the last sample's end depends on the 80, so the finding names entry #3, counted
         // from 0.
         m.tracks[1].tables.sizes = {50, 50, 50, 80};
       }),
       {"725 stsz atom/box Sample Size entry #3 ends past the mdat atom/box of its chunk. "
        "Atom/Box path:moov-trak[2]-mdia-minf-stbl-stsz (Offset: 0x0000000000000632)"}},
      {"missing mvhd",
       Movie([](TestMovie& m) { m.withMvhd = false; }),
       // Without a movie time scale no track duration can be checked.
       {"603 mvhd atom/box not found. Atom/Box path:moov (Offset: 0x0000000000000274)",
        "897 tkhd cannot check track  duration. TrackID = 1. Atom/Box path:moov-trak[1]-tkhd (Offset: "
        "0x0000000000000284)",
        "897 tkhd cannot check track  duration. TrackID = 2. Atom/Box path:moov-trak[2]-tkhd (Offset: "
        "0x000000000000046E)"}},
      {"duplicate track IDs",
       Movie([](TestMovie& m) { m.tracks[1].id = 1; }),
       {"729 tkhd atom/box has overlapped TrackID = 1. Atom/Box path:moov-trak[1]-tkhd (Offset: 0x00000000000002F0)",
        "729 tkhd atom/box has overlapped TrackID = 1. Atom/Box path:moov-trak[1]-tkhd (Offset: 0x00000000000004DA)"}},
      // The first fragment's mdat renamed: its moof has no media left.
      {"moof without mdat",
       Fixture("frag_keyframe_empty_moov.mp4",
               [](Bytes& b) { std::memcpy(&b[TopLevelBox(b, "mdat") + 4], "free", 4); }),
       {"895 corresponding mdat not found for a moof atom/box. Atom/Box path:moof (Offset: 0x0000000000000D88)"}},
      {"sidx referencing no stream",
       Fixture("dash_video_seg1.m4s", [](Bytes& b) { WriteBE32(&b[TopLevelBox(b, "sidx") + 12], 0); }),
       {"886 sidx atom/box has invalid reference_ID. Atom/Box path:sidx (Offset: 0x0000000000000018)"}},
      {"sidx reference of size 0",
       Fixture("dash_video_seg1.m4s",
               [](Bytes& b) {
                 // version 1: the first reference 40 bytes in
                 WriteBE32(&b[TopLevelBox(b, "sidx") + 40], 0);
               }),
       {"890 sidx atom/box entrie # 0 has zero referenced size. Atom/Box path:sidx (Offset: 0x0000000000000018)"}},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = test::ValidateBytes(c.file);
    // Compares complete lists, so an extra finding or another order fails too.
    EXPECT_EQ(run->Findings(), c.findings);
  }
}

}  // namespace
}  // namespace tessaly
