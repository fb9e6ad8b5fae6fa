/*
 * Builds stsd boxes byte by byte, loads each one as a standalone atom at a made-up file offset,
 * and checks the descriptors, child atoms, reported message ids and offsets that come out. The
 * builders produce entries of known size, so offsets can be added up by hand: 16 bytes of stsd
 * header, then the entries back to back, each with its fixed part followed by extension boxes. The
 * track type passed to the loader decides which descriptor list the entries land in. Damaged input
 * is expected to end the entry loop with a report while the entries already read stay available.
 */
#include "atoms/sample_descriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "atoms/sample_entry_extensions.h"
#include "box_builder.h"
#include "capture.h"
#include "standalone_atom.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// A nonzero base makes absolute and stsd-relative positions differ, so an atom that reports a
// relative offset fails the checks. It also appears as 0x1000 in the expected message texts.
constexpr std::int64_t kStsdOffset = 0x1000;

// The 86-byte fixed part of a video entry.
Box VideoEntry(std::string_view format = "avc1", std::uint16_t width = 320, std::uint16_t height = 240,
               std::string_view name = "Test video") {
  // The box header takes 8 bytes, the common head 8, and the fields below 70, which gives 86. The
  // entry tests rely on that sum for every offset behind a video entry.
  Box b(format);
  b.zeros(6).u16(1);
  b.u16(0).u16(0).code("    ").u32(0).u32(512);
  b.u16(width).u16(height).u32(0x00480000).u32(0x00480000).u32(0).u16(1);
  // The compressor name fills a fixed 32-byte field: one length byte, the text, then padding. The
  // name must not exceed 31 characters, or the unsigned subtraction wraps around.
  b.u8(name.size()).text(name).zeros(31 - name.size());
  b.u16(24).u16(0xFFFF);
  return b;
}

// Common head plus the version-0 sound fields.
Box SoundEntryV0(std::string_view format, std::uint16_t version, std::uint16_t channels, std::uint16_t sampleSize,
                 std::uint16_t rate) {
  // Yields 36 bytes: 16 of common head and 20 of sound fields. The version is a parameter so that
  // a version-1 entry can start from the same fields and append its own.
  Box b(format);
  b.zeros(6).u16(1);
  // The rate is 16.16 fixed point: the integer half goes first, then a zero fraction. 0xFFFE is -2
  // when read as a signed compression ID.
  b.u16(version).u16(0).code("    ").u16(channels).u16(sampleSize).u16(0xFFFE).u16(0).u16(rate).u16(0);
  return b;
}

// Yields 72 bytes, the same number the entry stores as its own structure size. The leading 3
// channels and 16 bits are fixed values in the version-0 positions; the real channel count and bit
// depth come later.
Box SoundEntryV2(double rate, std::uint32_t channels = 2) {
  std::uint64_t bits;
  // Copies the bit pattern of the double, since the field stores the floating-point representation
  // itself and a numeric conversion would lose it.
  std::memcpy(&bits, &rate, 8);
  Box b("lpcm");
  b.zeros(6).u16(1);
  b.u16(2).u16(0).code("    ").u16(3).u16(16).u16(0xFFFE).u16(0).u32(65536).u32(72);
  b.u64(bits).u32(channels).u32(0x7F000000).u32(24).u32(0x0C).u32(6).u32(1);
  return b;
}

// The header is 16 bytes: size, type, version with flags, and count. The count is passed apart
// from the entries so that a test can make the two disagree.
Box Stsd(std::uint32_t count, std::initializer_list<Box> entries) {
  Box b("stsd");
  b.full(0, 0).u32(count);
  for (const auto& e : entries) b.child(e);
  return b;
}

// The track type is handed in because the stsd picks the entry layout from it. The returned holder
// keeps the atom together with its load result and the reports collected on the way.
std::unique_ptr<test::StandaloneAtom<TQTstsdAtom>> LoadStsd(const Bytes& bytes, std::uint32_t trackType) {
  return test::LoadStandalone<TQTstsdAtom>(bytes, kStsdOffset, trackType);
}

TEST(SampleDescription, VideoEntryWithConfigurationAndAspectBehind) {
  const Box entry = VideoEntry().child(Box("avcC").zeros(24)).child(Box("pasp").u32(1).u32(1));
  // 86 bytes of fixed part, 32 of avcC and 16 of pasp.
  ASSERT_EQ(entry.ComputedSize(), 134u);
  auto l = LoadStsd(Stsd(1, {entry}).Build(), kTrackTypeVideo);
  EXPECT_EQ(l->result, S_OK);
  EXPECT_TRUE(l->reports.records.empty());
  ASSERT_EQ(l->atom->VideoDescriptorsCount(), 1);
  const auto& v = *l->atom->VideoDescriptors()[0];
  EXPECT_EQ(v.SampleDescSize, 134);
  EXPECT_EQ(v.DataFormat, fourcc("avc1"));
  EXPECT_EQ(v.DataRefIndex, 1u);
  EXPECT_EQ(v.SpatialQuality, 512u);
  EXPECT_EQ(v.Width, 320u);
  EXPECT_EQ(v.Height, 240u);
  // The resolution 0x00480000 is stored as the bytes 00 48 00 00, so index 1 holds 0x48.
  EXPECT_EQ(v.HorResolution[1], 0x48);
  EXPECT_EQ(v.FrameCount, 1u);
  EXPECT_EQ(v.CompressorName, "Test video");
  EXPECT_EQ(v.Depth, 24u);
  EXPECT_EQ(v.ColorTableID, -1);
  // Counts the fixed part alone, while SampleDescSize above covers the extension boxes too. The
  // first extension is found at this distance from the entry's start.
  EXPECT_EQ(v.DescriptorSize(), 86u);

  ASSERT_EQ(l->atom->ChildCount(), 2);
  EXPECT_EQ(l->atom->ChildAtom(0)->AtomType(), fourcc("avcC"));
  // 16 bytes of stsd header plus the 86-byte fixed part make 102; the 32-byte avcC then puts pasp
  // at 134.
  EXPECT_EQ(l->atom->ChildAtom(0)->AtomOffset(), kStsdOffset + 102);
  auto* pasp = dynamic_cast<TMP4paspBox*>(l->atom->ChildAtom(1));
  ASSERT_NE(pasp, nullptr);
  EXPECT_EQ(pasp->AtomOffset(), kStsdOffset + 134);
  // Extension boxes of a video entry belong to the stsd, not to the entry, so they are reached
  // through the stsd's child list.
  EXPECT_EQ(pasp->OwnerAtom(), l->atom.get());
}

TEST(SampleDescription, MalformedEntryLoops) {
  // kept is the expected number of descriptors over the lists summed below, and ids holds the
  // expected report ids in order. An empty ids list means the input must load without a report.
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t trackType;
    int kept;
    std::vector<std::int32_t> ids;
  };
  Bytes truncated = Stsd(2, {VideoEntry(), VideoEntry()}).Build();
  // Leaves the stsd header and 40 bytes of the first entry, which still claims 86.
  truncated.resize(16 + 40);
  // The stsd's own size must match the shortened buffer, so that the entry is the part that does
  // not fit. Patching the lowest byte of the big-endian size is enough because the box was below
  // 256 bytes.
  truncated[3] = static_cast<std::uint8_t>(truncated.size());
  Bytes sizeZero = Stsd(0x7FFFFFFF, {VideoEntry()}).Build();
  // Clears the size field of the first entry, which begins right behind the 16-byte header. A loop
  // that advanced by this size would never move on.
  std::memset(sizeZero.data() + 16, 0, 4);
  Bytes tiny = Stsd(0x80000000u, {}).zeros(8).Build();
  Bytes tinyMax = Stsd(0x7FFFFFFF, {}).zeros(8).Build();
  // Here the entry size of 8 is a valid box header but too short for a video entry, so the outcome
  // is 303, whereas the zero size above gives 214.
  Bytes tinyEight = Stsd(0x7FFFFFFF, {}).u32(8).code("avc1").Build();
  // The entry says 200 bytes, the stsd holds its 86-byte fixed part.
  Bytes pastTheAtom = Stsd(1, {VideoEntry()}).Build();
  pastTheAtom[16 + 3] = 200;
  // Several rows stop one byte short of a fixed part: 35 of 36 for sound version 0, 51 of 52 for
  // version 1, 71 of 72 for version 2, 15 of 16 for a common entry, 58 of 59 for text and 45 of 46
  // for subtitles. When the count exceeds the entries present, those that were read are kept and
  // 214 is reported once.
  const Case cases[] = {
      {"truncated first of two", truncated, kTrackTypeVideo, 0, {303}},
      {"size 0, huge count", sizeZero, kTrackTypeVideo, 0, {214}},
      // A count of 2^31 is negative as a signed count: no entries.
      {"24 bytes claiming 2^31", tiny, kTrackTypeVideo, 0, {}},
      {"24 bytes claiming 2^31 - 1", tinyMax, kTrackTypeVideo, 0, {214}},
      {"8-byte entries, huge count", tinyEight, kTrackTypeVideo, 0, {303}},
      {"video entry of 60 bytes", Stsd(1, {Box("avc1").zeros(52)}).Build(), kTrackTypeVideo, 0, {303}},
      {"entry runs past the atom", pastTheAtom, kTrackTypeVideo, 1, {214}},
      {"two good entries", Stsd(2, {VideoEntry(), VideoEntry("mp4v")}).Build(), kTrackTypeVideo, 2, {}},
      {"count short of entries", Stsd(1, {VideoEntry(), VideoEntry("mp4v")}).Build(), kTrackTypeVideo, 1, {}},
      {"count beyond entries", Stsd(3, {VideoEntry()}).Build(), kTrackTypeVideo, 1, {214}},
      {"sound entry of 35 bytes", Stsd(1, {Box("mp4a").zeros(27)}).Build(), kTrackTypeSound, 0, {301}},
      {"sound v1 of 51 bytes", Stsd(1, {SoundEntryV0("mp4a", 1, 2, 16, 44100).zeros(15)}).Build(),
       kTrackTypeSound, 0, {301}},
      {"sound v2 of 71 bytes", [] {
         Bytes b = Stsd(1, {SoundEntryV2(48000.0)}).Build();
         // Dropping the last byte means both sizes must follow: the stsd's becomes 87 and the
         // entry's 71. Otherwise the mismatch between box and buffer would be tested instead of
         // the short entry.
         b.pop_back();
         b[3] = static_cast<std::uint8_t>(b.size());
         b[16 + 3] = 71;
         return b;
       }(),
       kTrackTypeSound, 0, {301}},
      {"timecode entry of 32 bytes", Stsd(1, {Box("tmcd").zeros(24)}).Build(), kTrackTypeTimecode, 0, {866}},
      {"common entry of 15 bytes", Stsd(1, {Box("abcd").zeros(7)}).Build(), 0, 0, {0}},
      {"text entry of 58 bytes", Stsd(1, {Box("text").zeros(50)}).Build(), kTrackTypeText, 0, {303}},
      {"subtitle entry of 45 bytes", Stsd(1, {Box("tx3g").zeros(37)}).Build(), kTrackTypeSubtitle, 0, {303}},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    auto l = LoadStsd(c.bytes, c.trackType);
    // With a count near 2^31, the loop has to stop at the first bad entry instead of repeating the
    // failure for each claimed one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
    // A bad entry does not fail the atom; the load still succeeds and the problem shows only in
    // the reports.
    EXPECT_EQ(l->result, S_OK) << c.name;
    const auto& s = *l->atom;
    const int kept = s.VideoDescriptorsCount() + s.SoundDescriptorsCount() + s.TimecodeDescriptorsCount() +
                     s.CommonDescriptorsCount() + s.TextDescriptorsCount() + s.SubtitleDescriptorsCount();
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_EQ(l->reports.Ids(), c.ids) << c.name;
  }
}

TEST(SampleDescription, IncompleteTextsNameTheStsd) {
  Bytes truncated = Stsd(2, {VideoEntry()}).Build();
  truncated.resize(16 + 40);
  truncated[3] = static_cast<std::uint8_t>(truncated.size());
  // Must exist before the load, since the debug line is emitted while the entry is being read.
  test::DebugCapture debug;
  auto l = LoadStsd(truncated, kTrackTypeVideo);
  ASSERT_EQ(l->reports.records.size(), 1u);
  EXPECT_EQ(l->reports.records[0].message,
            "Incomplete video descriptor. Atom/Box path: stsd (Offset: 0x0000000000001000)");
  EXPECT_TRUE(debug.Has("rqv: Error in TQTVideoSampleDescription.SetData - not enough data."));

  // 15 bytes, one short of the stsd header. Unlike a cut entry, this fails the whole load.
  auto shortStsd = LoadStsd(Box("stsd").zeros(7).Build(), kTrackTypeVideo);
  EXPECT_EQ(shortStsd->result, E_FAIL);
  ASSERT_EQ(shortStsd->reports.records.size(), 1u);
  EXPECT_EQ(shortStsd->reports.records[0].id, 214);
  EXPECT_EQ(shortStsd->reports.records[0].message,
            "Incomplete stsd atom/box. Atom/Box path: stsd (Offset: 0x0000000000001000)");
}

TEST(SampleDescription, SoundVersions) {
  // Four 32-bit fields extend the 36-byte base to 52 bytes, the point where the extension boxes
  // start.
  Box v1 = SoundEntryV0("mp4a", 1, 2, 16, 44100).u32(1024).u32(1536).u32(6).u32(2);
  // The terminator box has a type of four zero bytes. The explicit length of 4 is needed because a
  // plain literal would end at its first zero.
  v1.child(Box("wave").child(Box("frma").code("mp4a")).child(Box(std::string_view("\0\0\0\0", 4))));
  v1.child(Box("chan").full(0, 0).u32(0x00650002).u32(0).u32(0));
  auto l = LoadStsd(Stsd(3, {SoundEntryV0("mp4a", 0, 2, 16, 48000), v1, SoundEntryV2(96000.0, 6)}).Build(),
                    kTrackTypeSound);
  EXPECT_TRUE(l->reports.records.empty());
  ASSERT_EQ(l->atom->SoundDescriptorsCount(), 3);
  const auto& s0 = *l->atom->SoundDescriptors()[0];
  EXPECT_EQ(s0.DescriptorSize(), 36u);
  EXPECT_EQ(s0.NumberOfChannels(), 2u);
  EXPECT_EQ(s0.SampleSize(), 16u);
  EXPECT_EQ(s0.SampleRate(), 48000u);
  EXPECT_EQ(s0.QTSoundSampleDescriptionV0.CompressionID, -2);

  const auto& s1 = *l->atom->SoundDescriptors()[1];
  EXPECT_EQ(s1.DescriptorSize(), 52u);
  EXPECT_EQ(s1.SampleRate(), 44100u);
  EXPECT_EQ(s1.QTSoundSampleDescriptionV1.samplesPerPacket, 1024u);
  EXPECT_EQ(s1.QTSoundSampleDescriptionV1.bytesPerSample, 2u);

  const auto& s2 = *l->atom->SoundDescriptors()[2];
  EXPECT_EQ(s2.DescriptorSize(), 72u);
  EXPECT_EQ(s2.SampleRate(), 96000u);
  // A version-2 entry answers 0 here, although 16 sits in the old field and 24 in
  // constBitsPerChannel. The channel count comes from the version-2 field, 6, and not from the
  // leading 3.
  EXPECT_EQ(s2.SampleSize(), 0u);
  EXPECT_EQ(s2.NumberOfChannels(), 6u);
  EXPECT_EQ(s2.QTSoundSampleDescriptionV2.AlwaysMinus2, -2);
  EXPECT_EQ(s2.QTSoundSampleDescriptionV2.constBitsPerChannel, 24u);
  // This is the bit pattern of 96000.0; the field keeps the raw 64 bits and SampleRate converts
  // them.
  EXPECT_EQ(s2.QTSoundSampleDescriptionV2.audioSampleRate, 0x40F7700000000000);

  // The wave and chan behind the version-1 entry, at their file positions.
  ASSERT_EQ(l->atom->ChildCount(), 2);
  // Skips the stsd header and the 36-byte version-0 entry in front. The wave box then starts at 52
  // and is 28 bytes long (8 of header, 12 of frma, 8 of terminator), which places chan at 52 + 28.
  const std::int64_t v1Start = kStsdOffset + 16 + 36;
  EXPECT_NE(dynamic_cast<TMP4waveBox*>(l->atom->ChildAtom(0)), nullptr);
  EXPECT_EQ(l->atom->ChildAtom(0)->AtomOffset(), v1Start + 52);
  EXPECT_EQ(l->atom->ChildAtom(0)->ChildCount(), 2);
  EXPECT_EQ(l->atom->ChildAtom(0)->ChildAtom(0)->AtomOffset(), v1Start + 52 + 8);
  EXPECT_NE(dynamic_cast<TQTchanAtom*>(l->atom->ChildAtom(1)), nullptr);
  EXPECT_EQ(l->atom->ChildAtom(1)->AtomOffset(), v1Start + 52 + 28);
}

TEST(SampleDescription, FloatingPointRatesOutOfRangeAnswerZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Rates are rounded to the nearest integer, so 44099.6 gives 44100. 4294967295 is the largest
  // value a 32-bit result can hold; 2^32, negative, infinite and NaN rates give 0.
  const struct {
    double rate;
    std::uint32_t answer;
  } cases[] = {{44100.0, 44100}, {44099.6, 44100}, {nan, 0}, {inf, 0}, {-inf, 0}, {-1.0, 0},
               {1e20, 0},        {4294967295.0, 4294967295u}, {4294967296.0, 0}};
  for (const auto& c : cases) {
    auto l = LoadStsd(Stsd(1, {SoundEntryV2(c.rate)}).Build(), kTrackTypeSound);
    // An unusable rate affects only the answer of SampleRate; the descriptor itself is kept.
    ASSERT_EQ(l->atom->SoundDescriptorsCount(), 1) << c.rate;
    EXPECT_EQ(l->atom->SoundDescriptors()[0]->SampleRate(), c.answer) << c.rate;
  }
}

TEST(SampleDescription, UnknownSoundVersionReadsExtensionsFromByte16) {
  // Bytes 16-19 of the entry (version 3, then 0x0014) read as a box size.
  constexpr std::uint32_t kBoxSize = 0x00030014;
  Box v3("lpcm");
  // The version 3 and the following 0x0014 serve twice: as the entry's fields and as the size of a
  // free box starting at byte 16. Padding the box to that size, 196628 bytes, makes it end exactly
  // with the entry, so nothing is reported.
  v3.zeros(6).u16(1).u16(3).u16(0x0014).code("free").zeros(kBoxSize - 8);
  auto l = LoadStsd(Stsd(1, {v3}).Build(), kTrackTypeSound);
  EXPECT_TRUE(l->reports.records.empty());
  ASSERT_EQ(l->atom->SoundDescriptorsCount(), 1);
  const auto& s = *l->atom->SoundDescriptors()[0];
  EXPECT_EQ(s.Version, 3u);
  // Only the 16-byte common head counts as known for this version, and the accessors below answer
  // 0 rather than interpret the bytes behind it.
  EXPECT_EQ(s.DescriptorSize(), 16u);
  EXPECT_EQ(s.SampleRate(), 0u);
  EXPECT_EQ(s.Vendor(), 0u);
  EXPECT_EQ(s.NumberOfChannels(), 0u);
  ASSERT_EQ(l->atom->ChildCount(), 1);
  EXPECT_EQ(l->atom->ChildAtom(0)->AtomOffset(), kStsdOffset + 16 + 16);
  EXPECT_EQ(l->atom->ChildAtom(0)->AtomSize(), kBoxSize);
}

TEST(SampleDescription, TimecodeAndCommonEntriesAreAtomsAtTheirFilePositions) {
  Box tmcd("tmcd");
  tmcd.zeros(6).u16(1).u32(0).u32(0x0F).u32(30000).u32(1001).u8(30).u8(0);
  auto t = LoadStsd(Stsd(2, {tmcd, tmcd}).Build(), kTrackTypeTimecode);
  EXPECT_TRUE(t->reports.records.empty());
  ASSERT_EQ(t->atom->TimecodeDescriptorsCount(), 2);
  const auto& e = *t->atom->TimecodeDescriptors()[1];
  // Each timecode entry built here is 34 bytes, so the second starts at 16 + 34 = 50, or 0x32,
  // which is the 0x1032 in the path string.
  EXPECT_EQ(e.AtomOffset(), kStsdOffset + 16 + 34);
  EXPECT_EQ(e.QTTimecodeDescriptorAtom().Flags, 0x0Fu);
  EXPECT_EQ(e.QTTimecodeDescriptorAtom().TimeScale, 30000u);
  EXPECT_EQ(e.QTTimecodeDescriptorAtom().FrameDuration, 1001u);
  EXPECT_EQ(e.QTTimecodeDescriptorAtom().NumberOfFrames, 30u);
  EXPECT_EQ(e.GetAtomPathString(), "stsd-tmcd (Offset: 0x0000000000001032)");
  // Entries are not children.
  EXPECT_EQ(t->atom->ChildCount(), 0);

  // A handler met after minf leaves track type 0: every entry is common.
  auto c = LoadStsd(Stsd(2, {VideoEntry(), Box("mp4s").zeros(6).u16(7)}).Build(), 0);
  ASSERT_EQ(c->atom->CommonDescriptorsCount(), 2);
  EXPECT_EQ(c->atom->CommonDescriptors()[0]->QTCommonDescriptorAtom().AtomType, fourcc("avc1"));
  EXPECT_EQ(c->atom->CommonDescriptors()[1]->AtomOffset(), kStsdOffset + 16 + 86);
  EXPECT_EQ(c->atom->CommonDescriptors()[1]->QTCommonDescriptorAtom().DataReferenceIndex, 7u);
  EXPECT_EQ(c->atom->VideoDescriptorsCount(), 0);
  EXPECT_EQ(c->atom->ChildCount(), 0);

  // Closed-caption entries have a list of their own, chosen by the track type.
  auto cc = LoadStsd(Stsd(1, {Box("c608").zeros(6).u16(1)}).Build(), kTrackTypeClosedCaption);
  EXPECT_EQ(cc->atom->ClosedCaptionDescriptorsCount(), 1);
}

TEST(SampleDescription, SubtitleEntryOwnsItsFontTable) {
  Box tx3g("tx3g");
  tx3g.zeros(6).u16(1).u32(0x20000000).u8(1).u8(0xFF).u32(0);
  // The box is stored as top, left, bottom, right, and the color as red, green, blue, alpha. The
  // differing values show up a swapped pair such as bottom and right.
  tx3g.u16(0).u16(0).u16(60).u16(400).u32(0).u16(1).u8(1).u8(18).u8(255).u8(254).u8(253).u8(255);
  tx3g.child(Box("ftab").u16(1).u16(1).u8(5).text("Serif"));
  auto l = LoadStsd(Stsd(1, {tx3g}).Build(), kTrackTypeSubtitle);
  EXPECT_TRUE(l->reports.records.empty());
  ASSERT_EQ(l->atom->SubtitleDescriptorsCount(), 1);
  const auto& s = *l->atom->SubtitleDescriptors()[0];
  EXPECT_EQ(s.AtomOffset(), kStsdOffset + 16);
  EXPECT_EQ(s.DisplayFlags, 0x20000000u);
  EXPECT_EQ(s.Reserved2, 0xFFu);
  EXPECT_EQ(s.DefaultTextBox.Bottom, 60u);
  EXPECT_EQ(s.DefaultTextBox.Right, 400u);
  EXPECT_EQ(s.FontSize, 18u);
  EXPECT_EQ(s.ForegroundColor.G, 254u);
  EXPECT_EQ(s.ForegroundColor.A, 255u);
  const TQTftabAtom* ftab = s.FontTable();
  ASSERT_NE(ftab, nullptr);
  // The fixed part of a subtitle entry is 46 bytes, so the table lies at 16 + 46 = 62, or 0x3E.
  // Its path runs through tx3g because here the entry is the owner, not the stsd.
  EXPECT_EQ(ftab->AtomOffset(), kStsdOffset + 16 + 46);
  EXPECT_EQ(ftab->QTFontTableAtom().FontName, "Serif");
  EXPECT_EQ(ftab->QTFontTableAtom().Count, 1u);
  EXPECT_EQ(ftab->GetAtomPathString(), "stsd-tx3g-ftab (Offset: 0x000000000000103E)");

  // A font name running past the entry: 857, the entry stays.
  Box cut("tx3g");
  // The 46 fixed bytes are complete; the table claims a 9-character name but only 4 characters
  // follow.
  cut.zeros(6).u16(1).zeros(30).child(Box("ftab").u16(1).u16(1).u8(9).text("Seri"));
  auto m = LoadStsd(Stsd(1, {cut}).Build(), kTrackTypeSubtitle);
  EXPECT_EQ(m->reports.Ids(), std::vector<std::int32_t>{857});
  EXPECT_EQ(m->atom->SubtitleDescriptorsCount(), 1);
}

TEST(SampleDescription, TextEntry) {
  Box text("text");
  // The justification is a signed field, so 0xFFFFFFFF reads back as -1.
  text.zeros(6).u16(1).u32(0x20).u32(0xFFFFFFFF).u16(0xFFFF).u16(0x8000).u16(1);
  text.u16(0).u16(0).u16(100).u16(200).u64(0).u16(3).u16(1).u8(0).u16(0).u16(1).u16(2).u16(3);
  text.u8(5).text("Times");
  auto l = LoadStsd(Stsd(1, {text}).Build(), kTrackTypeText);
  ASSERT_EQ(l->atom->TextDescriptorsCount(), 1);
  const auto& t = *l->atom->TextDescriptors()[0];
  EXPECT_EQ(t.DisplayFlags, 0x20u);
  EXPECT_EQ(t.TextJustification, -1);
  EXPECT_EQ(t.BackgroundColor.G, 0x8000u);
  EXPECT_EQ(t.DefaultTextBox.Right, 200u);
  EXPECT_EQ(t.FontNumber, 3u);
  EXPECT_EQ(t.ForegroundColor.B, 3u);
  EXPECT_EQ(t.TextName, "Times");

  // The name's length byte claims more than the entry holds: kept, no name.
  Box cut("text");
  // 16 + 43 gives the full 59-byte fixed part, followed by a length of 40 with only 3 characters
  // behind it.
  cut.zeros(6).u16(1).zeros(43).u8(40).text("Tim");
  auto m = LoadStsd(Stsd(1, {cut}).Build(), kTrackTypeText);
  ASSERT_EQ(m->atom->TextDescriptorsCount(), 1);
  EXPECT_EQ(m->atom->TextDescriptors()[0]->TextName, "");
}

TEST(SampleDescription, CompressorNameForms) {
  Box printable("avc1");
  // The name field starts at byte 50 without a length byte. Its first byte, 'A', is 65 and cannot
  // be a length within 32 bytes, so the field is read as text up to the zero, with the control
  // byte 0x01 dropped. The literal is split because \x01c would be taken as a single escape.
  printable.zeros(6).u16(1).zeros(34).text("Ab\x01" "c").u8(0).zeros(27).u16(24).u16(0xFFFF);
  auto l = LoadStsd(Stsd(1, {printable}).Build(), kTrackTypeVideo);
  ASSERT_EQ(l->atom->VideoDescriptorsCount(), 1);
  EXPECT_EQ(l->atom->VideoDescriptors()[0]->CompressorName, "Abc");
  // Shows that the fields behind the name are still read from their fixed place, whichever form
  // the name has.
  EXPECT_EQ(l->atom->VideoDescriptors()[0]->Depth, 24u);

  auto cp = LoadStsd(Stsd(1, {VideoEntry("avc1", 1, 1, "Caf\xE9")}).Build(), kTrackTypeVideo);
  // Kept as stored; the lines decide how to show it.
  EXPECT_EQ(cp->atom->VideoDescriptors()[0]->CompressorName, "Caf\xE9");
}

TEST(SampleDescription, BoxesAfterTheEntries) {
  // No entries: the boxes after the header are children.
  auto l = LoadStsd(Stsd(0, {Box("pasp").u32(4).u32(3), Box("zzzz").zeros(2)}).Build(), kTrackTypeVideo);
  ASSERT_EQ(l->atom->ChildCount(), 2);
  EXPECT_NE(dynamic_cast<TMP4paspBox*>(l->atom->ChildAtom(0)), nullptr);
  EXPECT_EQ(l->atom->ChildAtom(0)->AtomOffset(), kStsdOffset + 16);
  EXPECT_EQ(l->atom->ChildAtom(1)->AtomType(), fourcc("zzzz"));
  EXPECT_EQ(l->atom->ChildAtom(1)->AtomSize(), 10u);
  // The header's 16 bytes plus the 16-byte pasp.
  EXPECT_EQ(l->atom->ChildAtom(1)->AtomOffset(), kStsdOffset + 32);

  // An extension box with size field 4 ends the loop.
  Box entry = VideoEntry();
  // A size of 4 is less than the 8-byte box header, so there is no dependable step to the next
  // box. The well-formed btrt behind it is therefore not reached either.
  entry.u32(4).code("pasp").u32(1).u32(1).child(Box("btrt").zeros(12));
  auto m = LoadStsd(Stsd(1, {entry}).Build(), kTrackTypeVideo);
  EXPECT_EQ(m->atom->VideoDescriptorsCount(), 1);
  EXPECT_EQ(m->atom->ChildCount(), 0);

  // An extension box running past its entry is not read.
  Box past = VideoEntry();
  // The box claims 40 bytes while the entry holds 20 of it. The entry was already complete and is
  // kept; only the extension is dropped, with a report.
  past.u32(40).code("btrt").zeros(12);
  auto n = LoadStsd(Stsd(1, {past}).Build(), kTrackTypeVideo);
  EXPECT_EQ(n->atom->VideoDescriptorsCount(), 1);
  EXPECT_EQ(n->atom->ChildCount(), 0);
  EXPECT_EQ(n->reports.Ids(), std::vector<std::int32_t>{214});

  // After a failed entry nothing more is read.
  auto o = LoadStsd(Stsd(2, {Box("avc1").zeros(52), Box("pasp").u32(1).u32(1)}).Build(), kTrackTypeVideo);
  EXPECT_EQ(o->atom->ChildCount(), 0);
}

TEST(SampleDescription, WritesOnlyItsHeader) {
  const Bytes bytes = Stsd(1, {VideoEntry()}).Build();
  auto l = LoadStsd(bytes, kTrackTypeVideo);
  // The 0xCC fill marks bytes that saving leaves alone, so the check below can tell an untouched
  // byte from a written zero.
  Bytes out(bytes.size(), 0xCC);
  ASSERT_EQ(l->atom->SaveToMemory(out.data(), static_cast<std::int64_t>(out.size())), S_OK);
  // The 8 bytes written are size and type, and the size still covers the whole box, entries
  // included. The version, count and entries are not written by this call.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, bytes.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 8, out.end(), [](std::uint8_t b) { return b == 0xCC; }));
}

}  // namespace
}  // namespace tessaly
