/*
 * Checks the structure rules by building a small movie in memory, changing it and comparing the
 * reports word for word. ValidateBytes parses and validates the bytes and returns a run with the
 * tree, the result and the reports. RuleReports gives the whole list with numbers, so it also
 * proves that nothing else was found, while Messages gives the texts of one check without its
 * number. Expected paths are taken from the tree of the same run, so a box that moves does not
 * break them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "rules_cases.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;
using test::Child;
using test::PathOf;
using test::Strings;
using test::TestMovie;
using test::Under;
using test::ValidateBytes;

// The index is the track's position from 0, not its ID: index 0 is the track with ID 1 in the
// unchanged movie.
const TQTBaseAtom* Trak(const test::RulesRun& run, int index) { return test::TrakAt(run, index); }

// The other tests lean on this one: they compare whole lists, so a report from the unchanged movie
// would turn up in their results too.
TEST(RulesEngine, AMovieThatKeepsEveryRuleGivesNoRuleReport) {
  const auto run = ValidateBytes(TestMovie().Build());
  EXPECT_EQ(run->validated, S_OK);
  EXPECT_EQ(run->RuleReports(), Strings{});
}

TEST(RulesEngine, TopLevelPresence) {
  // A cmov marks a movie without being looked into.
  auto cmov = ValidateBytes(test::File({Box("ftyp").code("isom").u32(0), Box("cmov").zeros(8), Box("mdat").zeros(4)}));
  EXPECT_EQ(cmov->RuleReports(), Strings{});
  EXPECT_EQ(cmov->validated, S_OK);

  // Both absences are reported in one run: a missing movie does not keep the check for mdat from
  // running.
  auto nothing = ValidateBytes(test::File({Box("ftyp").code("isom").u32(0), Box("free").zeros(4)}));
  EXPECT_EQ(nothing->RuleReports(), (Strings{"602 moov or cmov atom/box not found.", "610 mdat atom/box not found."}));
}

TEST(RulesEngine, AMoovWithoutTrakEndsTheRun) {
  TestMovie movie;
  movie.tracks.clear();
  // The zero duration and the two moofs in a row are there as bait. Tests further down get 701 and
  // 895 for such input, so a list with 611 alone shows that the run ended at the missing trak.
  movie.movieDuration = 0;
  movie.after = {test::Moof(1, {}), test::Moof(2, {})};
  const auto run = ValidateBytes(movie.Build());
  EXPECT_EQ(run->validated, E_FAIL);
  // No movie header rule, no fragment rule, no moof/mdat pairing.
  EXPECT_EQ(run->RuleReports(), Strings{"611 trak atom/box not found. " + PathOf(run->Moov())});
}

TEST(RulesEngine, OnlyTheLastMoovIsValidated) {
  // The first movie would give 702; the last holds one track of the first's two.
  TestMovie movie;
  // With two tracks this value breaks the rule, but in a moov that is not the last.
  movie.nextTrackID = 9;
  TestMovie last;
  last.tracks.resize(1);
  movie.after = {last.MoovBox()};
  EXPECT_EQ(ValidateBytes(movie.Build())->RuleReports(), Strings{});
  // The same value in the last moov is reported. The count of 1 in the message shows that only the
  // traks of that moov are counted, not the two of the first.
  last.nextTrackID = 9;
  movie.after = {last.MoovBox()};
  const auto run = ValidateBytes(movie.Build());
  EXPECT_EQ(run->Messages(QT_MVHD_NEXT_TRACK_ID_CHECK),
            Strings{"mvhd atom/box inconsistent track IDs. NextTrackID value = 9 . trak atoms/boxes count = 1. " +
                    PathOf(Child(Child(run->Root(), "moov", 1), "mvhd"))});
}

TEST(RulesEngine, NextTrackID) {
  // Two tracks with IDs 1 and 2 make 3 the next free ID; 5 skips numbers and is reported, as an
  // Info.
  for (std::uint32_t next : {3u, 5u}) {
    TestMovie movie;
    movie.nextTrackID = next;
    const auto run = ValidateBytes(movie.Build());
    if (next == 3) {
      EXPECT_EQ(run->RuleReports(), Strings{});
    } else {
      EXPECT_EQ(run->Messages(QT_MVHD_NEXT_TRACK_ID_CHECK),
                Strings{"mvhd atom/box inconsistent track IDs. NextTrackID value = 5 . trak atoms/boxes count = 2. " +
                        PathOf(Child(run->Moov(), "mvhd"))});
      EXPECT_EQ(run->records.back().type, REPORT_INFO);
    }
  }
}

TEST(RulesEngine, MovieTrackAndMediaRules) {
  // Each case starts from a fresh movie and is compared with the complete list in order, so it
  // also states which follow-up reports must not appear.
  test::RunRuleCases({
      {"movie time scale and duration 0",
       [](TestMovie& m) {
         // Without extras the moov has no mvex, so the movie is not fragmented and a duration of 0
         // is not excused.
         m.moovExtras.clear();
         m.movieDuration = 0;
       },
       [](const auto& r) {
         return Strings{"701 mvhd atom/box has invalid Duration value = 0. " + PathOf(Child(r.Moov(), "mvhd"))};
       }},
      {"track without tkhd and without mdia",
       [](TestMovie& m) {
         m.tracks[1].withTkhd = false;
         m.tracks[1].withMinf = false;
         m.tracks[1].withMdhd = false;
       },
       [](const auto& r) {
         // The mdia is still in the file, as the path of 606 is taken from it. Its missing mdhd
         // adds no line of its own, and the finding inside mdia comes before the one on the trak.
         return Strings{"606 minf atom/box not found. " + PathOf(Under(Trak(r, 1), {"mdia"})),
                        "608 tkhd atom/box not found. " + PathOf(Trak(r, 1))};
       }},
      {"mdia with minf but without mdhd: no time scale checks", [](TestMovie& m) { m.tracks[0].withMdhd = false; },
       [](const auto& r) {
         // Without a media time scale the samples' time cannot be converted to the movie's, so 897
         // says it could not check. The double space belongs to the message and is compared as
         // well.
         return Strings{"897 tkhd cannot check track  duration. TrackID = 1. " + PathOf(Child(Trak(r, 0), "tkhd"))};
       }},
      {"media time scale 0: never divided", [](TestMovie& m) { m.tracks[0].timeScale = 0; },
       [](const auto& r) {
         // A zero scale gives the same 897 as a missing mdhd, and the bad value itself is reported
         // after it.
         return Strings{
             "897 tkhd cannot check track  duration. TrackID = 1. " + PathOf(Child(Trak(r, 0), "tkhd")),
             "604 mdhd atom/box has invalid TimeScale value = 0. " + PathOf(Under(Trak(r, 0), {"mdia", "mdhd"}))};
       }},
      {"media duration 0 with samples that take time", [](TestMovie& m) { m.tracks[1].mediaDuration = 0; },
       [](const auto& r) {
         return Strings{"605 mdhd atom/box has invalid Duration value = 0. " +
                        PathOf(Under(Trak(r, 1), {"mdia", "mdhd"}))};
       }},
      {"media duration 0 with samples of no time",
       [](TestMovie& m) {
         // One sample with a delta of 0 makes 1 x 0 = 0, so a media duration of 0 is correct. The
         // sizes, chunk map and offsets are cut to one entry as well, so that the tables still
         // agree on one sample in one chunk.
         m.tracks[1].mediaDuration = 0;
         m.tracks[1].trackDuration = 0;
         m.tracks[1].tables.stts = {{1, 0}};
         m.tracks[1].tables.sizes = {50};
         m.tracks[1].tables.stsc = {{1, 1, 1}};
         m.tracks[1].tables.chunkOffsets = {428};
       },
       [](const auto&) { return Strings{}; }},
      {"duplicate track IDs, reported from both sides", [](TestMovie& m) { m.tracks[1].id = 1; },
       [](const auto& r) {
         // Each track is compared with the other, so one clash gives two equal texts that differ
         // only in their path.
         return Strings{"729 tkhd atom/box has overlapped TrackID = 1. " + PathOf(Child(Trak(r, 0), "tkhd")),
                        "729 tkhd atom/box has overlapped TrackID = 1. " + PathOf(Child(Trak(r, 1), "tkhd"))};
       }},
      {"nmhd and sthd are media headers",
       [](TestMovie& m) {
         m.tracks[0].mediaHeader = Box("nmhd").full(0, 0);
         m.tracks[1].mediaHeader = Box("sthd").full(0, 0);
       },
       [](const auto&) { return Strings{}; }},
      {"no media header", [](TestMovie& m) { m.tracks[1].mediaHeader = Box("free"); },
       [](const auto& r) {
         // A free box takes the header's place, so the minf is still there and is the box named.
         return Strings{"612 Media Header Atom/Box not found. " + PathOf(Under(Trak(r, 1), {"mdia", "minf"}))};
       }},
  });
}

TEST(RulesEngine, HandlerInMinfOnlyForUnfragmentedQuickTime) {
  TestMovie movie;
  // A brand is four characters, so the two spaces are needed. It makes the file QuickTime, where
  // the minf must have a handler too.
  movie.brand = "qt  ";
  const auto qt = ValidateBytes(movie.Build());
  EXPECT_EQ(qt->RuleReports(),
            (Strings{"607 hdlr atom/box not found. " + PathOf(Under(Trak(*qt, 0), {"mdia", "minf"})),
                     "607 hdlr atom/box not found. " + PathOf(Under(Trak(*qt, 1), {"mdia", "minf"}))}));
  // The mvex makes the movie fragmented, which lifts the demand. The mehd is included so that its
  // absence does not become a finding of its own.
  movie.moovExtras = {test::Mvex({Box("mehd").full(0, 0).u32(1000), test::Trex(1), test::Trex(2)})};
  EXPECT_EQ(ValidateBytes(movie.Build())->RuleReports(), Strings{});
}

// An edts holding an elst of (duration, media time) entries.
Box Edits(const std::vector<std::pair<std::uint32_t, std::int32_t>>& edits) {
  Box b("elst");
  b.full(0, 0).u32(edits.size());
  // A media time of -1 is written as all ones, which marks an empty edit. The last field is the
  // rate in 16.16 fixed point, so 0x00010000 is 1.0.
  for (auto [duration, time] : edits) b.u32(duration).u32(static_cast<std::uint32_t>(time)).u32(0x00010000);
  return Box("edts").child(b);
}

// The track duration against the edits or the samples, in the movie's time
// scale: one unit of rescaling is no mismatch, all ones means unknown.
TEST(RulesEngine, TrackDuration) {
  struct Duration {
    const char* what;
    std::function<void(test::TrackSpec&)> change;
    std::string found;  // the 897 message up to the path, empty for none
  };
  const Duration cases[] = {
      {"one unit above", [](auto& t) { t.trackDuration = 1001; }, ""},
      {"one unit below", [](auto& t) { t.trackDuration = 999; }, ""},
      {"two units off", [](auto& t) { t.trackDuration = 998; },
       "tkhd incorrect duration. TrackID = 1. Samples duration = 1000, TrackHeader  duration = 998. "},
      {"unknown (all ones)", [](auto& t) { t.trackDuration = 0xFFFFFFFF; }, ""},
      {"29.97 without an edit list",
       [](auto& t) {
         // 4 x 1001 = 4004 ticks of 1/30000 s are 133.47 units of the movie's 1000, so a header of
         // 134 is less than one unit away.
         t.timeScale = 30000;
         t.tables.stts = {{4, 1001}};  // 133.47 ms
         t.trackDuration = 134;
       },
       ""},
      {"edits with an empty edit count whole",
       [](auto& t) {
         // The empty edit counts as well: 500 + 1000 = 1500.
         t.trackDuration = 1500;
         t.trakExtras = {Edits({{500, -1}, {1000, 0}})};
       },
       ""},
      {"edits against a header without the empty edit",
       [](auto& t) {
         // The header stays at 1000, which would match the samples. The report shows that edits
         // take precedence over samples when there are any.
         t.trakExtras = {Edits({{500, -1}, {1000, 0}})};
       },
       "tkhd incorrect duration. TrackID = 1. Edits duration = 1500, TrackHeader  duration = 1000. "},
      {"an edit list without entries falls through to the samples",
       [](auto& t) {
         // An empty list adds up to 0, but that sum is not used: the header's 900 is held against
         // the samples' 1000.
         t.trakExtras = {Edits({})};
         t.trackDuration = 900;
       },
       "tkhd incorrect duration. TrackID = 1. Samples duration = 1000, TrackHeader  duration = 900. "},
  };
  for (const Duration& c : cases) {
    SCOPED_TRACE(c.what);
    TestMovie movie;
    c.change(movie.tracks[0]);
    const auto run = ValidateBytes(movie.Build());
    const Strings expected = c.found.empty() ? Strings{} : Strings{c.found + PathOf(Child(Trak(*run, 0), "tkhd"))};
    // Only 897 is compared, because the changed scales and edit lists may touch other rules that
    // this test is not about.
    EXPECT_EQ(run->Messages(QT_TKHD_DURATION_CHECK), expected);
  }
}

TEST(RulesEngine, TwoTracksSharingAChunkAreReportedFromBothSides) {
  TestMovie movie;
  movie.tracks[1].tables.chunkOffsets = {428, 228};  // the sound's second chunk inside the video's second
  const auto run = ValidateBytes(movie.Build());
  // Chunks are numbered from 0 in the message, so "Chunk: 1" is the second of each track. Each
  // report carries the path of the track it starts from.
  EXPECT_EQ(
      run->Messages(QT_TRAK_CHUNK_OVERLAP_CHECK),
      (Strings{"trak chunk overlap. TrackID: 1, Chunk: 1 overlaps TrackID: 2, Chunk: 1. " + PathOf(Trak(*run, 0)),
               "trak chunk overlap. TrackID: 2, Chunk: 1 overlaps TrackID: 1, Chunk: 1. " + PathOf(Trak(*run, 1))}));
}

// The moof/mdat pairing of a fragmented file, by top-level order.
TEST(RulesEngine, MoofAndMdatPairing) {
  const auto fragment = [](std::uint32_t sequence) {
    // The run's one sample has a size of 8 and so fills the mdat of 8 bytes below.
    return test::Moof(sequence, {test::Traf({test::Tfhd(1), test::Trun({{10, 8}})})});
  };
  const Box mdat = Box("mdat").zeros(8);
  struct Order {
    const char* what;
    std::vector<Box> boxes;
    Strings found;  // check and the index of the top-level box it names
  };
  // Of two moofs in a row the second is named, although an mdat follows it. A moof at the very end
  // gives no report.
  const std::vector<Order> orders = {
      {"moof mdat moof mdat", {fragment(1), mdat, fragment(2), mdat}, {}},
      {"moof moof mdat", {fragment(1), fragment(2), mdat}, {"895 moof 1"}},
      {"mdat moof mdat", {mdat, fragment(1), mdat}, {"896 mdat 0"}},
      {"a trailing moof", {fragment(1), mdat, fragment(2)}, {}},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.what);
    TestMovie movie = test::FragmentedMovie();
    movie.after = o.boxes;
    const auto run = ValidateBytes(movie.Build());
    Strings expected;
    for (const std::string& f : o.found) {
      // An entry such as "895 moof 1" is split by position: three digits, a type of four letters
      // from index 4, and one last digit. That digit counts boxes of the same type from 0, so this
      // one means the second moof.
      const std::string type = f.substr(4, 4);
      const int index = f.back() - '0';
      const TQTBaseAtom* box = Child(run->Root(), type, index == 0 ? 0 : 1);
      expected.push_back(f.substr(0, 3) +
                         (type == "moof" ? " corresponding mdat not found for a moof atom/box. "
                                         : " mdat found without corresponding moof atom/box. ") +
                         PathOf(box));
    }
    EXPECT_EQ(run->RuleReports(), expected);
  }
}

// A movie with samples of its own and movie extends: its media come before
// the first fragment and pair with no moof.
TEST(RulesEngine, TheMoviesOwnMediaBeforeTheFragments) {
  TestMovie movie;
  // The order is again mdat, moof, mdat, which gives 896 in the test above. Here the first mdat
  // belongs to samples in the moov's own tables, so it needs no moof.
  movie.moovExtras = {test::Mvex({Box("mehd").full(0, 0).u32(2000), test::Trex(1), test::Trex(2)})};
  movie.after = {test::Moof(1, {test::Traf({test::Tfhd(1), test::Trun({{250, 100}})})}), Box("mdat").zeros(100)};
  EXPECT_EQ(ValidateBytes(movie.Build())->RuleReports(), Strings{});
}

// Fragmented files and segments: the moov's tables and durations are empty by
// design, a media segment has no moov, an initialisation segment no mdat.
TEST(RulesEngine, SegmentsAndFragmentedMoviesGiveNoFinding) {
  TestMovie init = test::FragmentedMovie();
  EXPECT_EQ(ValidateBytes(init.Build())->RuleReports(), Strings{});

  TestMovie fragmented = test::FragmentedMovie();
  fragmented.after = {test::Moof(1, {test::Traf({test::Tfhd(1), test::Trun({{250, 100}})})}), Box("mdat").zeros(100)};
  EXPECT_EQ(ValidateBytes(fragmented.Build())->RuleReports(), Strings{});

  // The sequence number starts at 5, as in a segment from the middle of a stream, and gives no
  // report.
  const Box moof = test::Moof(5, {test::Traf({test::Tfhd(1), test::Trun({{250, 100}})})});
  const Bytes styp = test::File(
      {Box("styp").code("msdh").u32(0).code("msdh"), test::Sidx(1, 1000, {{500, 250}}), moof, Box("mdat").zeros(100)});
  EXPECT_EQ(ValidateBytes(styp)->RuleReports(), Strings{});
  // Even without a styp, a moof in front is enough for the missing moov not to be reported as 602.
  EXPECT_EQ(ValidateBytes(test::File({moof, Box("mdat").zeros(100)}))->RuleReports(), Strings{});
}

TEST(RulesEngine, RunsWithoutAReportFunction) {
  TQuickTimeParser parser;
  TestMovie movie;
  // The duplicate ID makes sure the rules have something to report while no function is set. The
  // result is still S_OK: findings do not make validation fail, whereas a null root does.
  movie.tracks[1].id = 1;
  ASSERT_EQ(parser.LoadFromMemory(movie.Build()), S_OK);
  TQuickTimeRules rules;
  EXPECT_EQ(rules.ValidateMainQTAtom(parser.MainAtom(), false, false), S_OK);
  EXPECT_EQ(rules.ValidateMainQTAtom(nullptr, false, false), E_FAIL);
}

}  // namespace
}  // namespace tessaly
