/*
 * Checks which reports the structure rules give for broken or unusual sample tables. A case starts
 * from a TestMovie that passes, changes a few table fields, builds the bytes, and has them parsed
 * and validated. The expected texts come from the finished run, because TablePath needs the parsed
 * atoms to name the place in the file. Whole lists are compared, so an extra, missing or reordered
 * report fails a test just as a wrong text does. Many cases also keep sample counts and total
 * durations in step with the untouched tables, so that only the rule under test has something to
 * say.
 */
#include <gtest/gtest.h>

#include "rules_cases.h"

namespace tessaly {
namespace {

using test::Box;
using test::RuleCase;
using test::Strings;
using test::TablePath;
using test::TestMovie;
using test::TrackSpec;

// Takes required tables away from both tracks at once. The expected list runs track by track, with
// stsd before stsz within the video track.
TEST(SampleTableRules, MissingTables) {
  TestMovie movie;
  movie.tracks[0].tables.stsd.reset();
  movie.tracks[0].tables.withStsz = false;
  // The compact sample size box does not stand for stsz.
  movie.tracks[1].tables.withStsz = false;
  // The stz2 holds the same four sizes of 50 as the stsz it replaces, in 16-bit fields. The sizes
  // are thus still in the file, and the 617 report is about the missing box alone.
  movie.tracks[1].tables.extras = {Box("stz2").full(0, 0).u24(0).u8(16).u32(4).u16(50).u16(50).u16(50).u16(50)};
  const auto run = test::ValidateBytes(movie.Build());
  // Without stsd there is no track type, so no stss finding either.
  EXPECT_EQ(run->RuleReports(), (Strings{"613 stsd atom/box absence. " + TablePath(*run, 0),
                                         "617 stsz atom/box absence. " + TablePath(*run, 0),
                                         "617 stsz atom/box absence. " + TablePath(*run, 1)}));
}

// An absent stss means that every sample is a sync sample, so absence is reported only where other
// tables contradict that: composition offsets that reorder samples, or an sdtp that marks samples
// as dependent.
TEST(SampleTableRules, SyncSamples) {
  // With durations of 250 the samples decode at 0, 250, 500 and 750. The offset of 500 moves
  // sample 2 to 750, behind sample 3 at 500, so the display order differs from the decoding order.
  const auto reordered = [](TestMovie& m) { m.tracks[0].tables.ctts = {{1, 0}, {1, 500}, {2, 0}}; };
  test::RunRuleCases({
      {"video without stss: every sample is a sync sample", [](TestMovie& m) { m.tracks[0].tables.sync.reset(); },
       [](const auto&) { return Strings{}; }},
      {"video without stss whose samples are reordered",
       [&](TestMovie& m) {
         reordered(m);
         m.tracks[0].tables.sync.reset();
       },
       [](const auto& r) { return Strings{"615 stss atom/box absence. " + TablePath(r, 0)}; }},
      {"video without stss whose sdtp says samples depend on others",
       [](TestMovie& m) {
         m.tracks[0].tables.sync.reset();
         // One byte per sample: 0x20 says that the sample depends on no other, 0x10 that it does.
         // Samples 2 and 4 are the dependent ones, which agrees with the key frames 1 and 3 of the
         // unchanged movie.
         m.tracks[0].tables.extras = {Box("sdtp").full(0, 0).u8(0x20).u8(0x10).u8(0x20).u8(0x10)};
       },
       [](const auto& r) { return Strings{"615 stss atom/box absence. " + TablePath(r, 0)}; }},
      {"the same with sync samples listed", reordered, [](const auto&) { return Strings{}; }},
      {"an empty stss", [](TestMovie& m) { m.tracks[0].tables.sync = std::vector<std::uint32_t>{}; },
       [](const auto& r) { return Strings{"722 stss atom/box has no entries. " + TablePath(r, 0, "stss")}; }},
      {"sample numbers 1, 5, 5",
       [](TestMovie& m) {
         // Entries count from 0 and must rise strictly, so the second 5 is entry #2 and the one
         // reported.
         m.tracks[0].tables.sync = std::vector<std::uint32_t>{1, 5, 5};
       },
       [](const auto& r) { return Strings{"723 stss atom/box has invalid entry#2. " + TablePath(r, 0, "stss")}; }},
  });
}

TEST(SampleTableRules, SampleDescriptions) {
  // Makes a change that puts this one entry in the sound track's stsd. The entry is captured by
  // value because the returned function runs later, when the argument is gone.
  const auto sound = [](Box entry) {
    return [entry](TestMovie& m) { m.tracks[1].tables.stsd = test::SampleDescriptions(entry); };
  };
  // Makes the expectation for the sound track: each tail followed by the path of its stsd. No
  // tails means that no report at all is expected.
  const auto found = [](std::vector<std::string> tails) {
    return [tails](const test::RulesRun& r) {
      Strings out;
      for (const std::string& t : tails) out.push_back(t + TablePath(r, 1, "stsd"));
      return out;
    };
  };
  // Shared start of the sound texts. A zero sample size or rate brings two reports, zero and
  // unknown, whereas zero channels bring only one.
  const std::string entry = "Sound descriptor #0 of stsd atom/box has ";
  test::RunRuleCases({
      {"no channels", sound(test::SoundEntry("mp4a", 0, 0, 16, 8000)),
       found({"715 " + entry + "zero number of channels. "})},
      {"40 channels", sound(test::SoundEntry("mp4a", 0, 40, 16, 8000)),
       found({"715 " + entry + "unknown number of channels value = 40. "})},
      {"sample size 0", sound(test::SoundEntry("mp4a", 0, 2, 0, 8000)),
       found({"716 " + entry + "zero sample size. ", "716 " + entry + "unknown sample size value = 0. "})},
      {"sample size 12", sound(test::SoundEntry("mp4a", 1, 2, 12, 8000)),
       found({"716 " + entry + "unknown sample size value = 12. "})},
      {"sample rate 0", sound(test::SoundEntry("mp4a", 0, 2, 16, 0)),
       found({"717 " + entry + "zero sample rate. ", "717 " + entry + "unknown sample rate value = 0. "})},
      {"22050 Hz", sound(test::SoundEntry("mp4a", 0, 2, 16, 22050)), found({})},
      {"11025 Hz", sound(test::SoundEntry("mp4a", 0, 2, 16, 11025)), found({})},
      {"44100 Hz", sound(test::SoundEntry("mp4a", 0, 2, 16, 44100)), found({})},
      {"7350 Hz", sound(test::SoundEntry("mp4a", 0, 2, 16, 7350)),
       found({"717 " + entry + "unknown sample rate value = 7350. "})},
      {"44101 Hz", sound(test::SoundEntry("mp4a", 0, 2, 16, 44101)),
       found({"717 " + entry + "unknown sample rate value = 44101. "})},
      {"no data format", sound(test::SoundEntry(std::string_view("\0\0\0\0", 4), 0, 2, 16, 8000)),
       found({"714 " + entry + "no data format. "})},
      {"96 kHz in a version 0 entry: the rate is the media time scale",
       [&](TestMovie& m) {
         // The 16.16 rate field of a version 0 entry cannot hold 96000, as its whole part ends at
         // 65535. The entry says 0 and the time scale carries the rate; with the time scale at
         // 8000, the same 0 is reported twice in the case above.
         sound(test::SoundEntry("mp4a", 0, 2, 16, 0))(m);
         m.tracks[1].timeScale = 96000;
         // Four samples of 24000 make 96000 units, one second at the new time scale, so the track
         // keeps its length and the durations still agree.
         m.tracks[1].tables.stts = {{4, 24000}};
         m.tracks[1].mediaDuration = 96000;
       },
       found({})},
      {"version 2, 24-bit PCM at 96 kHz", sound(test::SoundEntryV2("lpcm", 96000.0, 2, 24)), found({})},
      {"version 2, compressed (no bits per channel)", sound(test::SoundEntryV2("mp4a", 48000.0, 2, 0)), found({})},
      {"version 2, 12 bits per channel", sound(test::SoundEntryV2("lpcm", 48000.0, 2, 12)),
       found({"716 " + entry + "unknown sample size value = 12. "})},
  });

  const std::string video = "Video descriptor #0 of stsd atom/box has ";
  test::RunRuleCases({
      {"zero width and height",
       [](TestMovie& m) { m.tracks[0].tables.stsd = test::SampleDescriptions(test::VideoSampleEntry("avc1", 0, 0)); },
       [&](const auto& r) {
         return Strings{"712 " + video + "zero width. " + TablePath(r, 0, "stsd"),
                        "713 " + video + "zero height. " + TablePath(r, 0, "stsd")};
       }},
      {"no entries", [](TestMovie& m) { m.tracks[0].tables.stsd = Box("stsd").full(0, 0).u32(0); },
       [](const auto& r) {
         // An stsd that is present but empty is reported twice, once for the box and once for the
         // video track. This differs from MissingTables, where no stsd leaves the track without a
         // type.
         return Strings{"710 stsd atom/box has no description entries. " + TablePath(r, 0, "stsd"),
                        "710 stsd atom/box of video track has no description entries. " + TablePath(r, 0, "stsd")};
       }},
  });
}

TEST(SampleTableRules, TimecodeDescriptions) {
  TestMovie movie;
  // A reference into the movie, so the changes below reach the track that Build writes. The sound
  // track is turned into a timecode track by changing its handler, media header and sample
  // description together.
  TrackSpec& t = movie.tracks[1];
  t.handler = "tmcd";
  t.mediaHeader = Box("gmhd").child(Box("gmin").full(0, 0).zeros(12));
  // Format, time scale, frame duration and frame count are all zero, one for each of the checks
  // 718 to 721. The length 4 is given because a string_view made from the literal alone would end
  // at the first zero byte and be empty.
  t.tables.stsd = test::SampleDescriptions(test::TimecodeEntry(std::string_view("\0\0\0\0", 4), 0, 0, 0));
  const auto run = test::ValidateBytes(movie.Build());
  const std::string entry = "Timecode descriptor #0 of stsd atom/box has ";
  const std::string path = TablePath(*run, 1, "stsd");
  EXPECT_EQ(run->RuleReports(),
            (Strings{"718 " + entry + "no data format. " + path, "719 " + entry + "zero time scale value. " + path,
                     "720 " + entry + "zero frame duration value. " + path,
                     "721 " + entry + "zero number of frames value. " + path}));
}

TEST(SampleTableRules, TimeToSampleSampleToChunkSizesAndOffsets) {
  test::RunRuleCases({
      {"zero sample count and a zero duration before the last sample",
       [](TestMovie& m) {
         // The counts still add up to four samples (2 + 0 + 1 + 1) and the durations to 1000 (500
         // + 0 + 0 + 500), which leaves only the two zero fields to report.
         m.tracks[0].tables.stts = {{2, 250}, {0, 250}, {1, 0}, {1, 500}};
       },
       [](const auto& r) {
         return Strings{"727 stts atom/box has zero sample count entry #1. " + TablePath(r, 0, "stts"),
                        "728 stts atom/box has zero sample duration entry #2. " + TablePath(r, 0, "stts")};
       }},
      {"the last sample without duration",
       [](TestMovie& m) {
         // A zero duration is accepted in the final entry, unlike entry #2 of the case above. The
         // total is 999 here, and no report is expected for that either.
         m.tracks[0].tables.stts = {{3, 333}, {1, 0}};
       },
       [](const auto&) { return Strings{}; }},
      {"hint samples sharing a time",
       [](TestMovie& m) {
         m.tracks[0].handler = "hint";
         m.tracks[0].mediaHeader = Box("hmhd").full(0, 0).zeros(16);
         // The zero duration stands before the last sample, which is reported as 728 in a video
         // track; hint samples may share a time. The total stays 500 + 0 + 0 + 500 = 1000.
         m.tracks[0].tables.stts = {{1, 500}, {2, 0}, {1, 500}};
       },
       [](const auto&) { return Strings{}; }},
      {"FirstChunk 1, 1",
       [](TestMovie& m) {
         // FirstChunk must rise from entry to entry, so a repeated 1 is as invalid as the step
         // back to 0 in the next case.
         m.tracks[0].tables.stsc = {{1, 1, 1}, {1, 1, 1}};
       },
       [](const auto& r) {
         return Strings{"707 stsc atom/box entry #1 has invalid FirstChunk value = 1. " + TablePath(r, 0, "stsc")};
       }},
      {"FirstChunk 1, 0",
       [](TestMovie& m) {
         m.tracks[0].tables.stsc = {{1, 2, 1}, {0, 2, 1}};
       },
       [](const auto& r) {
         return Strings{"707 stsc atom/box entry #1 has invalid FirstChunk value = 0. " + TablePath(r, 0, "stsc")};
       }},
      {"no samples per chunk and an unknown description",
       [](TestMovie& m) {
         // The track's stsd has one entry, so description 3 does not exist. Both faults of the one
         // stsc entry are reported, samples per chunk first.
         m.tracks[0].tables.stsc = {{1, 0, 3}};
       },
       [](const auto& r) {
         const std::string path = TablePath(r, 0, "stsc");
         return Strings{"708 stsc atom/box entry #0 has zero Samples Per Chunk value. " + path,
                        "709 stsc atom/box entry #0 has invalid Sample Descriptoion ID value = 3. " + path};
       }},
      {"a zero sample size",
       [](TestMovie& m) {
         m.tracks[1].tables.sizes = {50, 0, 50, 50};
       },
       [](const auto& r) {
         return Strings{"725 stsz atom/box Sample Size entry #1 has zero value. " + TablePath(r, 1, "stsz")};
       }},
      {"a zero chunk offset",
       [](TestMovie& m) {
         m.tracks[0].tables.chunkOffsets = {28, 0};
       },
       [](const auto& r) {
         return Strings{"704 stco atom/box Chunk Offset entry #1 has zero value. " + TablePath(r, 0, "stco")};
       }},
      {"a zero chunk offset in co64",
       [](TestMovie& m) {
         m.tracks[0].tables.chunkOffsets = {28, 0};
         // Writes the offsets as co64 in place of stco, so the same zero offset comes out as check
         // 601 and not 704.
         m.tracks[0].tables.wideOffsets = true;
       },
       [](const auto& r) {
         return Strings{"601 co64 atom/box Chunk Offset entry #1 has zero value. " + TablePath(r, 0, "co64")};
       }},
  });
}

TEST(SampleTableRules, EmptyTablesOnlyInUnfragmentedFiles) {
  // Leaves the tables present but without entries. The second track uses wide offsets so that one
  // movie covers both stco and co64.
  const auto empty = [](TestMovie& m) {
    for (TrackSpec& t : m.tracks) {
      t.tables.stts.clear();
      t.tables.stsc.clear();
      t.tables.sizes.clear();
      t.tables.chunkOffsets.clear();
      t.mediaDuration = 1;
    }
    m.tracks[1].tables.wideOffsets = true;
  };
  TestMovie movie;
  empty(movie);
  const auto run = test::ValidateBytes(movie.Build());
  Strings expected;
  // The reports come track by track, and within a track in the order stts, stsc, stsz, chunk
  // offsets.
  for (int t = 0; t < 2; ++t) {
    expected.push_back("726 stts atom/box has no entries. " + TablePath(*run, t, "stts"));
    expected.push_back("706 stsc atom/box has no entries. " + TablePath(*run, t, "stsc"));
    expected.push_back("724 stsz atom/box has no default Sample Size entry and Sample Size table. " +
                       TablePath(*run, t, "stsz"));
    expected.push_back(t == 0 ? "703 stco atom/box has no entries. " + TablePath(*run, t, "stco")
                              : "600 co64 atom/box has no entries. " + TablePath(*run, t, "co64"));
  }
  Strings rules;
  // Reports of check 897 are left out of the comparison, as this test is about the empty tables
  // only.
  for (const std::string& s : run->RuleReports())
    if (!s.starts_with("897")) rules.push_back(s);
  EXPECT_EQ(rules, expected);

  TestMovie fragmented = test::FragmentedMovie();
  empty(fragmented);
  // FragmentedMovie removes the stss; this puts an empty one back. It would be reported as 722 in
  // an ordinary movie, but in a fragmented one the empty tables must bring no report.
  fragmented.tracks[0].tables.sync = std::vector<std::uint32_t>{};
  EXPECT_EQ(test::ValidateBytes(fragmented.Build())->RuleReports(), Strings{});
}

// Tables that point past what the file holds.
TEST(SampleTableRules, TablesPastTheirData) {
  test::RunRuleCases({
      {"a run of stsc past the chunk offset table",
       [](TestMovie& m) {
         // The track has two chunk offsets, so a run that starts at chunk 3 has no chunk to
         // describe.
         m.tracks[0].tables.stsc = {{1, 1, 1}, {3, 1, 1}};
       },
       [](const auto& r) {
         return Strings{"707 stsc atom/box entry #1 has invalid FirstChunk value = 3. " + TablePath(r, 0, "stsc")};
       }},
      {"the last sample past the end of the mdat",
       [](TestMovie& m) {
         // The last sound chunk starts at 528, so its second sample starts at 578 and ends at 629
         // with 51 bytes. The media end at 28 + 600 = 628; with 50 bytes the sample ends exactly
         // there and passes.
         m.tracks[1].tables.sizes = {50, 50, 50, 51};
       },
       [](const auto& r) {
         return Strings{"725 stsz atom/box Sample Size entry #3 ends past the mdat atom/box of its chunk. " +
                        TablePath(r, 1, "stsz")};
       }},
      {"media in another file are not looked for",
       [](TestMovie& m) {
         m.tracks[1].tables.sizes = {50, 50, 50, 51};
         // The same overlong sample as above, but the track's media are not in this file, so its
         // end cannot be held against this mdat.
         m.tracks[1].selfContained = false;
       },
       [](const auto&) { return Strings{}; }},
  });
}

}  // namespace
}  // namespace tessaly
