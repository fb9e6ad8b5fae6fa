// The movie facts the parser reports (501-513), its duration and the brand test.
#include <gtest/gtest.h>

#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "box_builder.h"
#include "capture.h"
#include "movie_boxes.h"
#include "parse.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

using test::Parse;

// One chunk at offset 100 holds two samples of 10 and 20 bytes, each lasting 100 units, so they
// start at 100 and 110. The counts in stts and stsc must agree with the two sizes.
test::TrackTables Tables() {
  test::TrackTables t;
  t.stts = {{2, 100}};
  t.stsc = {{1, 2, 1}};
  t.sizes = {10, 20};
  t.chunkOffsets = {100};
  return t;
}

// Gives the track a manufacturer code but no sample tables, so a track made here exercises the
// handler reports without adding samples.
Box TrakWithManufacturer(std::uint32_t id, std::string_view handler, std::string_view manufacturer) {
  Box mdia("mdia");
  mdia.child(test::Mdhd(0, 1000, 1000)).child(test::Hdlr(handler, "x", manufacturer));
  return Box("trak").child(test::Tkhd(0, id)).child(mdia);
}

TEST(MovieFacts, TwoTrackFile) {
  // Box order decides the first two expected messages: ftyp takes index 0, so moov reports 1 and
  // mdat 2. The dates count seconds from 1904, which makes 100 come out as 00:01:40. The rate
  // 0x00018000 is 16.16 fixed point, 1 + 0x8000/0x10000 = 1.5, while the volume 0x0100 is shown as
  // the plain integer 256.
  const Bytes bytes = test::File({Box("ftyp").code("isom").u32(0).code("isom"),
                                  Box("moov")
                                      .child(test::Mvhd(0, 600, 6000, 3, 100, 200, 0x00018000, 0x0100))
                                      .child(test::Trak(1, "vide", Tables()))
                                      .child(TrakWithManufacturer(2, "soun", "appl")),
                                  Box("mdat").zeros(30)});
  auto p = Parse(bytes);
  EXPECT_EQ(p->result, S_OK);
  EXPECT_FALSE(p->parser.IsQuickTime());
  EXPECT_DOUBLE_EQ(p->parser.Duration(), 10.0);
  const std::vector<std::string> expected = {
      "QT/MP4 moov atom/box order index = 1",
      "QT/MP4 mdat atom/box order index = 2",
      "QT/MP4 moov mvhd - Version = 0",
      "QT/MP4 moov mvhd - Creation Time = 01.01.1904 00:01:40",
      "QT/MP4 moov mvhd - Modification Time = 01.01.1904 00:03:20",
      "QT/MP4 moov mvhd - Time Scale = 600",
      "QT/MP4 moov mvhd - Duration = 6000",
      "QT/MP4 moov mvhd - Preferred Rate = 1.5",
      "QT/MP4 moov mvhd - Preferred Volume = 256",
      "QT/MP4 moov mvhd - Tracks Count = 2",
      "QT/MP4 Duration = 00:00:10.00",
      "QT/MP4 moov mvhd trak 1 mdia hdlr - Component Sub Type = 'vide'",
      "QT/MP4 moov mvhd trak 2 mdia hdlr - Component Sub Type = 'soun'",
      "QT/MP4 moov mvhd trak 2 mdia hdlr - Component Manufacturer = 'appl'",
  };
  EXPECT_EQ(p->Messages(), expected);
  // Report 512 comes once per track, 513 just for the second one, because the first track's
  // handler yields no manufacturer message. Order matters in this comparison as well as content.
  EXPECT_EQ(p->reports.Ids(), (std::vector<std::int32_t>{501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512,
                                                         512, 513}));
  // Module 32 is the number that GetModuleTypeName maps to the MP4/QuickTime probe.
  for (const auto& r : p->reports.records) {
    EXPECT_EQ(r.type, 1) << r.message;
    EXPECT_EQ(r.module, 32) << r.message;
  }
  // The tree holds the tracks with their sample lists.
  auto* moov = dynamic_cast<TQTmoovAtom*>(p->parser.MovieAtom());
  ASSERT_NE(moov, nullptr);
  ASSERT_EQ(moov->TracksCount(), 2);
  EXPECT_EQ(moov->GetTrack(0)->TrackSampleInfoList().size(), 2u);
}

TEST(MovieFacts, Version1DatesAndLongDuration) {
  // 2050-01-01 12:00:00 needs more than 32 bits: the full value is shown.
  const std::uint64_t t2050 = 4607496000ull;
  auto p = Parse(test::File({Box("moov").child(test::Mvhd(1, 90000, 0x200000000ull, 1, t2050, t2050 + 61))}));
  EXPECT_EQ(p->reports.Find(503)->message, "QT/MP4 moov mvhd - Version = 1");
  EXPECT_EQ(p->reports.Find(504)->message, "QT/MP4 moov mvhd - Creation Time = 01.01.2050 12:00:00");
  EXPECT_EQ(p->reports.Find(505)->message, "QT/MP4 moov mvhd - Modification Time = 01.01.2050 12:01:01");
  EXPECT_EQ(p->reports.Find(507)->message, "QT/MP4 moov mvhd - Duration = 8589934592");
  EXPECT_EQ(p->reports.Find(510)->message, "QT/MP4 moov mvhd - Tracks Count = 0");
  EXPECT_NEAR(p->parser.Duration(), 8589934592.0 / 90000, 1e-6);
  // 8589934592 / 90000 is about 95443.72 seconds. Taking off one day of 86400 leaves 9043.72,
  // which is 2 hours, 30 minutes and 43.72 seconds; the day count goes in parentheses in front.
  EXPECT_EQ(p->reports.Find(511)->message, "QT/MP4 Duration = (1)02:30:43.72");
}

TEST(MovieFacts, TwoMvhdMissingMvhdAndZeroTimeScale) {
  // Each movie header reports for itself as it is met, and the later one overwrites the parser's
  // duration: first 6000 / 600 = 10 seconds, then 3000 / 1000 = 3.
  auto two = Parse(test::File({Box("moov").child(test::Mvhd(0, 600, 6000, 2)).child(test::Mvhd(0, 1000, 3000, 2))}));
  std::vector<std::string> durations;
  for (const auto& r : two->reports.records)
    if (r.id == 503 || r.id == 511) durations.push_back(r.message);
  EXPECT_EQ(durations, (std::vector<std::string>{"QT/MP4 moov mvhd - Version = 0", "QT/MP4 Duration = 00:00:10.00",
                                                 "QT/MP4 moov mvhd - Version = 0", "QT/MP4 Duration = 00:00:03.00"}));
  EXPECT_DOUBLE_EQ(two->parser.Duration(), 3.0);

  // Without a movie header the facts 503 to 511 stay silent and the duration is 0, yet the handler
  // fact of the track still arrives.
  auto none = Parse(test::File({Box("moov").child(test::Trak(1, "vide", Tables()))}));
  EXPECT_EQ(none->parser.Duration(), 0.0);
  for (std::int32_t id = 503; id <= 511; ++id) EXPECT_FALSE(none->reports.Has(id)) << id;
  EXPECT_TRUE(none->reports.Has(512));

  // A time scale of 0 must not be used as a divisor. The duration becomes 0 and fact 511 is still
  // reported.
  auto zero = Parse(test::File({Box("moov").child(test::Mvhd(0, 0, 6000, 2))}));
  EXPECT_EQ(zero->parser.Duration(), 0.0);
  EXPECT_EQ(zero->reports.Find(511)->message, "QT/MP4 Duration = 00:00:00.00");
}

TEST(MovieFacts, QuickTimeBrand) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool quickTime;
    bool fragmented;
  };
  // The brand counts whether it is the major or a compatible one, but a moof or mfra in the file
  // turns the QuickTime answer off and the fragmented one on. In the last case ftyp ends before
  // its minor version: parsing still succeeds, and the qt brand in it is not taken up.
  const Case cases[] = {
      {"compatible qt", test::File({Box("ftyp").code("isom").u32(0).code("isom").code("qt  "), Box("moov")}), true, false},
      {"major qt", test::File({Box("ftyp").code("qt  ").u32(0x20050300), Box("moov")}), true, false},
      {"no qt", test::File({Box("ftyp").code("isom").u32(0).code("mp41"), Box("moov")}), false, false},
      {"qt but fragmented", test::File({Box("ftyp").code("isom").u32(0).code("qt  "), Box("moov"), Box("moof")}), false, true},
      {"qt with mfra", test::File({Box("ftyp").code("qt  ").u32(0), Box("moov"), Box("mfra")}), false, true},
      {"short ftyp", test::File({Box("ftyp").code("qt  "), Box("moov")}), false, false},
  };
  for (const auto& c : cases) {
    auto p = Parse(c.bytes);
    EXPECT_EQ(p->result, S_OK) << c.name;
    EXPECT_EQ(p->parser.IsQuickTime(), c.quickTime) << c.name;
    EXPECT_EQ(p->parser.IsFragmented(), c.fragmented) << c.name;
  }
}

TEST(MovieFacts, TopLevelMetaAndMfraAreContainers) {
  // The children of meta follow four bytes of version and flags, those of mfra follow the box
  // header directly. Reading meta like mfra would misplace its hdlr child.
  auto p = Parse(test::File({Box("meta").full(0, 0).child(test::Hdlr("mdir")), Box("mfra").child(Box("mfro").full(0, 0).u32(16))}));
  ASSERT_EQ(p->parser.MainAtom()->ChildCount(), 2);
  EXPECT_NE(dynamic_cast<TMP4metaBox*>(p->parser.MainAtom()->ChildAtom(0)), nullptr);
  EXPECT_EQ(p->parser.MainAtom()->ChildAtom(0)->ChildCount(), 1);
  EXPECT_NE(dynamic_cast<TMP4mfraBox*>(p->parser.MainAtom()->ChildAtom(1)), nullptr);
  EXPECT_EQ(p->parser.MainAtom()->ChildAtom(1)->ChildCount(), 1);
}

}  // namespace
}  // namespace tessaly
