// The sample descriptions of the ffmpeg fixtures, read standalone from the
// stsd bytes that an independent box walk finds, against ffprobe's readings.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "atoms/media_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/parser.h"
#include "atoms/sample_descriptions.h"
#include "atoms/sample_entry_extensions.h"
#include "atoms/utility.h"
#include "box_builder.h"
#include "box_walker.h"
#include "capture.h"
#include "parse.h"
#include "stream_readings.h"

namespace tessaly {
namespace {

// What the walk collects for one trak: its handler type, the place of its stsd in the file and the
// boxes inside its minf. An offset of -1 means that no stsd was found, and CheckAgainstReadings
// tests for it.
struct FoundTrack {
  std::uint32_t trackType = 0;
  std::int64_t stsdOffset = -1;
  std::int64_t stsdSize = 0;
  // The minf's children.
  std::vector<test::WalkedBox> mediaInformation;
};

// Finds the tracks without the parser, so that the parser's offsets and types are compared with an
// independent source. The loop needs the boxes in file order with a parent before its children,
// because tracks.back() stands for the trak that the current box belongs to.
std::vector<FoundTrack> FindTracks(const test::Bytes& bytes) {
  std::vector<test::WalkedBox> boxes;
  // A result of 0 lets the walk go into a box, -1 treats it as a leaf. The depths used below
  // follow from this list: moov 0, trak 1, mdia 2, minf 3, stbl 4, stsd 5.
  auto childStart = [](const std::string& type, std::int64_t) -> std::int64_t {
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" ? 0 : -1;
  };
  test::WalkBoxes(bytes, 0, static_cast<std::int64_t>(bytes.size()), 0, childStart, boxes);
  std::vector<FoundTrack> tracks;
  for (const auto& b : boxes) {
    if (b.type == "trak" && b.depth == 1) tracks.emplace_back();
    // Boxes ahead of the first trak, such as ftyp and mvhd, belong to no track.
    if (tracks.empty()) continue;
    // The media handler (the one in minf names the data handler).
    if (b.type == "hdlr" && b.depth == 3 && b.size >= 20) tracks.back().trackType = ReadBE32(&bytes[b.offset + 16]);
    if (b.depth == 4) tracks.back().mediaInformation.push_back(b);
    if (b.type == "stsd" && b.depth == 5) {
      tracks.back().stsdOffset = b.offset;
      tracks.back().stsdSize = b.size;
    }
  }
  return tracks;
}

// Keeps the atom together with the collector it reports to. It is held by pointer, so neither
// changes its address when the result is returned or stored in a vector.
struct LoadedStsd {
  std::unique_ptr<TQTstsdAtom> stsd;
  test::ReportCollector reports;
};

// Reads one stsd straight from its bytes in the file, without a parser or a parent atom. The
// handler type goes to the constructor because it decides whether the entries are read as video,
// sound, timecode or another kind.
std::unique_ptr<LoadedStsd> LoadStsd(const test::Bytes& bytes, const FoundTrack& track) {
  auto l = std::make_unique<LoadedStsd>();
  l->stsd = std::make_unique<TQTstsdAtom>(nullptr, track.trackType);
  // The children's offsets build on this one, and ExpectAtFilePositions compares them with the
  // file.
  l->stsd->SetAtomOffset(track.stsdOffset);
  l->stsd->SetReportFunction(l->reports.Function());
  EXPECT_EQ(l->stsd->LoadFromMemory(bytes.data() + track.stsdOffset, track.stsdSize), S_OK);
  return l;
}

// The extension boxes of an entry hang directly from the stsd, so for a stsd the list has names
// such as avcC or esds and not the format of the entry.
std::vector<std::string> ChildTypes(const TQTBaseAtom& atom) {
  std::vector<std::string> types;
  for (const auto& c : atom.ChildAtoms()) types.push_back(FourCCToString(c->AtomType()));
  return types;
}

// Every atom below the stsd sits at its offset in the file.
void ExpectAtFilePositions(const test::Bytes& bytes, const TQTBaseAtom& atom) {
  for (const auto& c : atom.ChildAtoms()) {
    SCOPED_TRACE(c->GetAtomPathString());
    // Both limits are asserted before the reads, because the 8 bytes of size and type must lie
    // inside the file. A failed assertion leaves this call at once.
    ASSERT_GE(c->AtomOffset(), 0);
    ASSERT_LE(c->AtomOffset() + 8, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(ReadBE32(&bytes[c->AtomOffset()]), c->AtomSize());
    std::uint32_t type;
    // The type is copied in file byte order, as AtomType keeps it, whereas the size is a
    // big-endian number.
    std::memcpy(&type, &bytes[c->AtomOffset() + 4], 4);
    EXPECT_EQ(type, c->AtomType());
    ExpectAtFilePositions(bytes, *c);
  }
}

// ffprobe names an encrypted entry by its original format, kept in the
// protection box behind the entry.
void ExpectCodecTag(std::uint32_t format, const test::StreamReading& s) {
  if (format == fourcc("encv") || format == fourcc("enca")) return;
  EXPECT_EQ(FourCCToString(format), s.at("codec_tag_string"));
}

// Checks each track's entries against ffprobe's stream of the same index and
// answers the loaded descriptions for the caller's own checks.
std::vector<std::unique_ptr<LoadedStsd>> CheckAgainstReadings(const std::string& fixture) {
  const test::Bytes bytes = test::ReadFileBytes(test::FixturePath(fixture));
  const auto tracks = FindTracks(bytes);
  const auto streams = test::ReadStreamReadings(fixture);
  // A media segment's streams come from its initialisation segment.
  if (tracks.empty()) return {};
  // EXPECT is used here because ASSERT needs a function that returns nothing. The test goes on
  // after a failure, so the loop bound and the continue below keep the indices and offsets valid.
  EXPECT_EQ(tracks.size(), streams.size());
  std::vector<std::unique_ptr<LoadedStsd>> loaded;
  for (std::size_t i = 0; i < tracks.size() && i < streams.size(); ++i) {
    SCOPED_TRACE(fixture + " track " + std::to_string(i + 1));
    EXPECT_GE(tracks[i].stsdOffset, 0);
    // A skipped track adds nothing to the result, which moves later ones to a lower index. Tests
    // that index the result therefore check its size first.
    if (tracks[i].stsdOffset < 0) continue;
    auto l = LoadStsd(bytes, tracks[i]);
    EXPECT_TRUE(l->reports.records.empty());
    ExpectAtFilePositions(bytes, *l->stsd);
    const auto& s = streams[i];
    const auto& stsd = *l->stsd;
    if (tracks[i].trackType == kTrackTypeVideo) {
      EXPECT_EQ(s.at("codec_type"), "video");
      EXPECT_EQ(stsd.VideoDescriptorsCount(), 1);
      for (const auto& v : stsd.VideoDescriptors()) {
        ExpectCodecTag(v->DataFormat, s);
        // The readings are text, so numbers are turned into strings before the comparison.
        EXPECT_EQ(std::to_string(v->Width), s.at("width"));
        EXPECT_EQ(std::to_string(v->Height), s.at("height"));
      }
    } else if (tracks[i].trackType == kTrackTypeSound) {
      EXPECT_EQ(s.at("codec_type"), "audio");
      EXPECT_EQ(stsd.SoundDescriptorsCount(), 1);
      for (const auto& a : stsd.SoundDescriptors()) {
        ExpectCodecTag(a->DataFormat, s);
        // A version-0 entry of an ISO file holds the template count 2; the
        // real count is in the decoder configuration.
        if (a->Version >= 1) {
          EXPECT_EQ(std::to_string(a->NumberOfChannels()), s.at("channels"));
        }
        // A 16.16 rate field cannot hold 65536 Hz or more: such entries store 0
        // and the decoder configuration holds the rate.
        if (std::stoll(s.at("sample_rate")) <= 0xFFFF || a->SampleRate() != 0) {
          // For the 96000 Hz fixture the first half of the condition is false, and the rate is
          // still compared because its version 2 entry gives a value other than 0.
          EXPECT_EQ(std::to_string(a->SampleRate()), s.at("sample_rate"));
        }
        // ffprobe gives 0 for compressed audio, where the entry's field is nominal.
        // Version 2 keeps the sample size in constBitsPerChannel; in version 1
        // the sample size field is nominal; for uncompressed sound bytesPerPacket
        // holds the bytes of one channel's sample.
        const std::uint32_t bits =
            a->Version == 2   ? a->QTSoundSampleDescriptionV2.constBitsPerChannel
            : a->Version == 1 ? a->QTSoundSampleDescriptionV1.bytesPerPacket * 8
                              : a->SampleSize();
        // The key is looked up first because at() throws when it is absent. In the version 2
        // fixture SampleSize() is 0, so the choice by version above is what makes the numbers
        // comparable.
        if (s.count("bits_per_sample") && s.at("bits_per_sample") != "0") {
          EXPECT_EQ(std::to_string(bits), s.at("bits_per_sample"));
        }
      }
    }
    // For the remaining kinds just the format name is compared. Timecode and hint entries give it
    // as AtomType, subtitle and text entries as DataFormat.
    for (const auto& t : stsd.TimecodeDescriptors()) ExpectCodecTag(t->AtomType(), s);
    for (const auto& t : stsd.SubtitleDescriptors()) ExpectCodecTag(t->DataFormat, s);
    for (const auto& t : stsd.TextDescriptors()) ExpectCodecTag(t->DataFormat, s);
    for (const auto& t : stsd.HintDescriptors()) ExpectCodecTag(t->AtomType(), s);
    loaded.push_back(std::move(l));
  }
  return loaded;
}

TEST(SampleDescriptionFixtures, Mp4VideoWithAspectAndBitRateAndSoundVersion0) {
  // Tracks keep their file order: 0 is the video and 1 the sound. The ChildAtom indices below rely
  // on the order of types that the list check confirms first.
  auto tracks = CheckAgainstReadings("sample.mp4");
  ASSERT_EQ(tracks.size(), 2u);
  const auto& video = *tracks[0]->stsd;
  EXPECT_EQ(ChildTypes(video), (std::vector<std::string>{"avcC", "pasp", "btrt"}));
  auto* pasp = dynamic_cast<TMP4paspBox*>(video.ChildAtom(1));
  ASSERT_NE(pasp, nullptr);
  EXPECT_EQ(pasp->MP4PixelAspectRatio().hSpacing, 1u);
  EXPECT_EQ(pasp->MP4PixelAspectRatio().vSpacing, 1u);
  auto* btrt = dynamic_cast<TMP4btrtBox*>(video.ChildAtom(2));
  ASSERT_NE(btrt, nullptr);
  EXPECT_GT(btrt->MP4BitRateBox().avgBitrate, 0u);

  const auto& sound = *tracks[1]->stsd;
  ASSERT_EQ(sound.SoundDescriptorsCount(), 1);
  EXPECT_EQ(sound.SoundDescriptors()[0]->Version, 0u);
  // Version 0 takes 36 bytes: 16 for the part that sample entries share and 20 for the sound
  // fields. Version 1 adds 16 bytes and gives 52, version 2 adds 36 and gives 72, as the next two
  // tests expect.
  EXPECT_EQ(sound.SoundDescriptors()[0]->DescriptorSize(), 36u);
  EXPECT_EQ(sound.SoundDescriptors()[0]->NumberOfChannels(), 2u);
  EXPECT_EQ(ChildTypes(sound), (std::vector<std::string>{"esds", "btrt"}));
}

TEST(SampleDescriptionFixtures, QuickTimeSoundVersion1WithWaveAndChannelLayout) {
  auto tracks = CheckAgainstReadings("h264_aac.mov");
  ASSERT_EQ(tracks.size(), 2u);
  const auto& sound = *tracks[1]->stsd;
  ASSERT_EQ(sound.SoundDescriptorsCount(), 1);
  const auto& entry = *sound.SoundDescriptors()[0];
  EXPECT_EQ(entry.Version, 1u);
  EXPECT_EQ(entry.DescriptorSize(), 52u);
  EXPECT_EQ(ChildTypes(sound), (std::vector<std::string>{"wave", "chan"}));
  const TQTBaseAtom* wave = sound.ChildAtom(0);
  // The wave box has children of its own, among them an inner mp4a box. The type of the last one
  // shows as four blanks.
  EXPECT_EQ(ChildTypes(*wave), (std::vector<std::string>{"frma", "mp4a", "esds", "    "}));
  auto* frma = dynamic_cast<const TMP4frmaBox*>(wave->ChildAtom(0));
  ASSERT_NE(frma, nullptr);
  EXPECT_EQ(frma->MP4OriginalFormatBox().data_format, fourcc("mp4a"));
  auto* chan = dynamic_cast<const TQTchanAtom*>(sound.ChildAtom(1));
  ASSERT_NE(chan, nullptr);
  // Mono: the layout tag of one channel.
  EXPECT_EQ(chan->QTchanAtom().AudioChannelLayout.mChannelLayoutTag, (100u << 16) | 1u);
}

TEST(SampleDescriptionFixtures, SoundVersion2At96kHz) {
  auto tracks = CheckAgainstReadings("pcm_s24le_96k.mov");
  ASSERT_EQ(tracks.size(), 1u);
  const auto& sound = *tracks[0]->stsd;
  ASSERT_EQ(sound.SoundDescriptorsCount(), 1);
  const auto& entry = *sound.SoundDescriptors()[0];
  EXPECT_EQ(entry.Version, 2u);
  EXPECT_EQ(entry.DescriptorSize(), 72u);
  // 96000 does not fit the whole part of a 16.16 rate, which ends at 65535. Version 2 keeps the
  // rate as a floating-point number, and SampleRate() gives the same value.
  EXPECT_EQ(entry.QTSoundSampleDescriptionV2.audioSampleRateD, 96000.0);
  EXPECT_EQ(entry.SampleRate(), 96000u);
  EXPECT_EQ(entry.SampleSize(), 0u);
  EXPECT_EQ(entry.QTSoundSampleDescriptionV2.always7F000000, 0x7F000000u);
  EXPECT_EQ(ChildTypes(sound), (std::vector<std::string>{"chan"}));
}

// The minf child of the given type, read standalone as T.
template <class T>
std::unique_ptr<T> LoadMediaHeader(const test::Bytes& bytes, const FoundTrack& track, const std::string& type,
                                   test::ReportCollector& reports) {
  // The first match is loaded and returned; null means that the minf has no such box, and the
  // tests check for that. The collector belongs to the caller, who can pass the same one to
  // several loads.
  for (const auto& b : track.mediaInformation) {
    if (b.type != type) continue;
    auto atom = std::make_unique<T>(nullptr);
    atom->SetAtomOffset(b.offset);
    atom->SetReportFunction(reports.Function());
    EXPECT_EQ(atom->LoadFromMemory(bytes.data() + b.offset, b.size), S_OK);
    return atom;
  }
  return nullptr;
}

// Writes the rate in ffprobe's form: 10240 / 1024 gives "10/1". The integer division drops a
// remainder, so the comparison needs a rate that divides evenly; 30000 / 1001 would give "29/1".
// The guard keeps a zero duration out of the division.
std::string RateOf(const TQTtmcdAtom& tmcd) {
  const auto& r = tmcd.QTTimecodeDescriptorAtom();
  return r.FrameDuration == 0 ? "0" : std::to_string(r.TimeScale / r.FrameDuration) + "/1";
}

TEST(SampleDescriptionFixtures, TimecodeEntriesAndTheirMediaHeaders) {
  for (const std::string fixture : {"timecode.mov", "timecode.mp4"}) {
    SCOPED_TRACE(fixture);
    auto tracks = CheckAgainstReadings(fixture);
    const auto streams = test::ReadStreamReadings(fixture);
    ASSERT_EQ(tracks.size(), 2u);
    const auto& stsd = *tracks[1]->stsd;
    ASSERT_EQ(stsd.TimecodeDescriptorsCount(), 1);
    const auto& tmcd = *stsd.TimecodeDescriptors()[0];
    // The timecode counts frames at the video's rate.
    EXPECT_EQ(RateOf(tmcd), streams[0].at("r_frame_rate"));
    EXPECT_EQ(tmcd.QTTimecodeDescriptorAtom().NumberOfFrames, 10u);
    EXPECT_EQ(tmcd.QTTimecodeDescriptorAtom().DataReferenceIndex, 1u);
  }

  const test::Bytes mov = test::ReadFileBytes(test::FixturePath("timecode.mov"));
  const auto movTracks = FindTracks(mov);
  test::ReportCollector reports;
  auto gmhd = LoadMediaHeader<TQTgmhdAtom>(mov, movTracks[1], "gmhd", reports);
  ASSERT_NE(gmhd, nullptr);
  EXPECT_TRUE(reports.records.empty());
  EXPECT_EQ(ChildTypes(*gmhd), (std::vector<std::string>{"gmin", "text", "tmcd"}));
  // The media header is loaded apart from the stsd, so the offsets of its children need their own
  // check.
  ExpectAtFilePositions(mov, *gmhd);
  auto* gmin = dynamic_cast<const TQTgminAtom*>(gmhd->ChildAtom(0));
  ASSERT_NE(gmin, nullptr);
  EXPECT_EQ(gmin->QTBaseMediaInfoAtom().GraphicsMode, 0x40u);
  EXPECT_EQ(gmin->QTBaseMediaInfoAtom().Opcolor_Red, 0x8000u);
  // This tmcd sits in the gmhd and holds a tcmi with font settings. Its class differs from that of
  // the tmcd entry in the stsd, though both carry the same type code.
  auto* tmcd = dynamic_cast<const TQTtmcdXAtom*>(gmhd->ChildAtom(2));
  ASSERT_NE(tmcd, nullptr);
  ASSERT_EQ(tmcd->ChildCount(), 1);
  auto* tcmi = dynamic_cast<const TQTtcmiAtom*>(tmcd->ChildAtom(0));
  ASSERT_NE(tcmi, nullptr);
  EXPECT_EQ(tcmi->QTTimecodeMediaInformationAtom().TextSize, 12u);
  EXPECT_FALSE(tcmi->QTTimecodeMediaInformationAtom().FontName.empty());

  const test::Bytes mp4 = test::ReadFileBytes(test::FixturePath("timecode.mp4"));
  // The MP4 file has an nmhd where the QuickTime file has a gmhd. The collector is the one used
  // above and is still expected to be empty.
  auto nmhd = LoadMediaHeader<TMP4nmhdBox>(mp4, FindTracks(mp4)[1], "nmhd", reports);
  ASSERT_NE(nmhd, nullptr);
  EXPECT_TRUE(reports.records.empty());
}

TEST(SampleDescriptionFixtures, SubtitleAndTextEntries) {
  auto tx3g = CheckAgainstReadings("subtitles_tx3g.mp4");
  ASSERT_EQ(tx3g.size(), 2u);
  ASSERT_EQ(tx3g[1]->stsd->SubtitleDescriptorsCount(), 1);
  const auto& subtitle = *tx3g[1]->stsd->SubtitleDescriptors()[0];
  const TQTftabAtom* ftab = subtitle.FontTable();
  ASSERT_NE(ftab, nullptr);
  EXPECT_EQ(ftab->QTFontTableAtom().Count, 1u);
  EXPECT_EQ(ftab->QTFontTableAtom().FontName, "Arial");
  const test::Bytes bytes = test::ReadFileBytes(test::FixturePath("subtitles_tx3g.mp4"));
  // The font table is reached through the entry and not through the child list, so its position is
  // checked here: the four bytes after its size must be its type.
  EXPECT_EQ(std::string(bytes.begin() + ftab->AtomOffset() + 4, bytes.begin() + ftab->AtomOffset() + 8), "ftab");
  test::ReportCollector reports;
  EXPECT_NE(LoadMediaHeader<TMP4nmhdBox>(bytes, FindTracks(bytes)[1], "nmhd", reports), nullptr);
  EXPECT_TRUE(reports.records.empty());

  // Called for its checks alone; the result is not needed.
  CheckAgainstReadings("subtitles_tx3g.mov");
  auto text = CheckAgainstReadings("subtitles_text.mov");
  ASSERT_EQ(text.size(), 2u);
  ASSERT_EQ(text[1]->stsd->TextDescriptorsCount(), 1);
  EXPECT_EQ(text[1]->stsd->TextDescriptors()[0]->DataFormat, fourcc("text"));
}

TEST(SampleDescriptionFixtures, HintTracks) {
  auto tracks = CheckAgainstReadings("h264_aac_rtphint.mp4");
  ASSERT_EQ(tracks.size(), 4u);
  const test::Bytes bytes = test::ReadFileBytes(test::FixturePath("h264_aac_rtphint.mp4"));
  const auto found = FindTracks(bytes);
  // Tracks 0 and 1 are the media, 2 and 3 the hint tracks that go with them.
  for (std::size_t i : {2u, 3u}) {
    EXPECT_EQ(tracks[i]->stsd->HintDescriptorsCount(), 1);
    test::ReportCollector reports;
    auto hmhd = LoadMediaHeader<TMP4hmhdBox>(bytes, found[i], "hmhd", reports);
    ASSERT_NE(hmhd, nullptr);
    EXPECT_TRUE(reports.records.empty());
    // This muxer leaves every field 0.
    EXPECT_EQ(hmhd->MP4HintMediaHeaderBox().AtomSize, 28u);
    EXPECT_EQ(hmhd->MP4HintMediaHeaderBox().maxPDUsize, 0u);
    EXPECT_EQ(hmhd->MP4HintMediaHeaderBox().avgbitrate, 0u);
  }
}

// The writers give back the very bytes of the file.
TEST(SampleDescriptionFixtures, ExtensionBoxesWriteBackTheirFileBytes) {
  struct Case {
    const char* fixture;
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {"h264_colr_nclc.mov", {"colr"}},
      {"h264_colr_nclx_full_range.mp4", {"colr", "pasp", "btrt"}},
      {"h264_sar_4x3.mp4", {"pasp"}},
      {"prores_standard.mov", {"fiel", "pasp"}},
      {"prores_hq_interlaced.mov", {"fiel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto tracks = CheckAgainstReadings(c.fixture);
    ASSERT_FALSE(tracks.empty());
    const test::Bytes bytes = test::ReadFileBytes(test::FixturePath(c.fixture));
    const TQTstsdAtom& video = *tracks[0]->stsd;
    for (const auto& type : c.types) {
      SCOPED_TRACE(type);
      // Stays null when the type is not there, which the assertion below catches. The search does
      // not stop at a hit, so the last box of the type is taken.
      const TQTBaseAtom* box = nullptr;
      for (const auto& child : video.ChildAtoms())
        if (FourCCToString(child->AtomType()) == type) box = child.get();
      ASSERT_NE(box, nullptr);
      // The original bytes are cut out at the offset the atom holds, so a wrong offset fails the
      // test as well as a wrong writer.
      const auto from = bytes.begin() + box->AtomOffset();
      const test::Bytes original(from, from + box->AtomSize());
      // Filled with 0xCC so that bytes the writer skips stand out in the comparison.
      test::Bytes written(original.size(), 0xCC);
      ASSERT_EQ(box->SaveToMemory(written.data(), static_cast<std::int64_t>(written.size())), S_OK);
      EXPECT_EQ(written, original);
    }
  }
  // Equal bytes say nothing about how a field was understood, so the range flag and the field
  // count are checked on their own.
  auto nclx = CheckAgainstReadings("h264_colr_nclx_full_range.mp4");
  const TMP4colrBox* colr = nclx[0]->stsd->FindChild<TMP4colrBox>(fourcc("colr"));
  ASSERT_NE(colr, nullptr);
  EXPECT_TRUE(colr->FullRangeFlag());
  auto hq = CheckAgainstReadings("prores_hq_interlaced.mov");
  const TMP4fielBox* fiel = hq[0]->stsd->FindChild<TMP4fielBox>(fourcc("fiel"));
  ASSERT_NE(fiel, nullptr);
  EXPECT_EQ(fiel->MP4FieldHeader().FieldCount, 2u);
}

// Fixtures that later runs of the fixture script add are checked as they come.
TEST(SampleDescriptionFixtures, EveryFixtureWithReadingsAgrees) {
  // A new movie needs no change here: a file with its name plus .streams.json is enough to have it
  // checked.
  for (const auto& entry : std::filesystem::directory_iterator(TESSALY_FIXTURES_DIR)) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".streams.json";
    // The length test comes first and keeps the subtraction from wrapping below zero; it also
    // rejects a name that is nothing but the suffix. sample.mp4.streams.json has 23 characters,
    // and dropping 13 leaves sample.mp4.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string fixture = name.substr(0, name.size() - suffix.size());
    // Fragment and segment files keep their samples elsewhere; their stsd is still read.
    CheckAgainstReadings(fixture);
  }
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// Runs the whole file through the parser, unlike the tests above, which load single atoms.
std::unique_ptr<test::Parsed> ParseFixture(const std::string& name) {
  return test::ParseFileOk(test::FixturePath(name));
}

// Puts the atom path in front of a fact. The track number counts from 1 here, while the indices of
// the readings and of GetTrack count from 0.
std::string Fact(int track, const std::string& text) {
  return "QT/MP4 moov mvhd trak " + std::to_string(track) + " mdia minf stbl stsd - " + text;
}

// The parser's Info reports carry the facts ffprobe reads from the same entries.
TEST(SampleDescriptionFacts, ReportsAgreeWithTheReadings) {
  {
    auto p = ParseFixture("h264_aac.mov");
    const auto s = test::ReadStreamReadings("h264_aac.mov");
    // The whole list of messages for an id is compared, so a fact that is reported twice fails as
    // well as one that is absent.
    EXPECT_EQ(p->Messages(514), std::vector<std::string>{Fact(1, "Video Descriptors Count = 1")});
    EXPECT_EQ(p->Messages(515), std::vector<std::string>{Fact(1, "Video Descriptor # 1 Data Format = '" +
                                                                     s[0].at("codec_tag_string") + "'")});
    EXPECT_EQ(p->Messages(516), std::vector<std::string>{Fact(1, "Video Descriptor # 1 Vendor = 'FFMP'")});
    EXPECT_EQ(p->Messages(517), std::vector<std::string>{Fact(1, "Video Descriptor # 1 Width = " + s[0].at("width"))});
    EXPECT_EQ(p->Messages(518), std::vector<std::string>{Fact(1, "Video Descriptor # 1 Height = " + s[0].at("height"))});
    EXPECT_EQ(p->Messages(519), std::vector<std::string>{Fact(2, "Sound Descriptors Count = 1")});
    EXPECT_EQ(p->Messages(520), std::vector<std::string>{Fact(2, "Sound Descriptor # 1 Data Format = 'mp4a'")});
    EXPECT_EQ(p->Messages(522), std::vector<std::string>{Fact(2, "Sound Descriptor # 1 Number Of Channels = " +
                                                                     s[1].at("channels"))});
    EXPECT_EQ(p->Messages(523), std::vector<std::string>{Fact(2, "Sound Descriptor # 1 Sample Size = 16")});
    EXPECT_EQ(p->Messages(524), std::vector<std::string>{Fact(2, "Sound Descriptor # 1 Sample Rate = " +
                                                                     s[1].at("sample_rate"))});
  }
  {
    auto p = ParseFixture("pcm_s24le_96k.mov");
    EXPECT_EQ(p->Messages(524), std::vector<std::string>{Fact(1, "Sound Descriptor # 1 Sample Rate = 96000")});
    // Version 2 keeps the sample size elsewhere; the fact is 0.
    EXPECT_EQ(p->Messages(523), std::vector<std::string>{Fact(1, "Sound Descriptor # 1 Sample Size = 0")});
  }
  {
    auto p = ParseFixture("timecode.mov");
    EXPECT_EQ(p->Messages(525), std::vector<std::string>{Fact(2, "Timecode Descriptors Count = 1")});
    EXPECT_EQ(p->Messages(526), std::vector<std::string>{Fact(2, "Timecode Descriptor # 1 Data Format = 'tmcd'")});
    EXPECT_EQ(p->Messages(527), std::vector<std::string>{Fact(2, "Timecode Descriptor # 1 Time Scale = 10240")});
    EXPECT_EQ(p->Messages(528), std::vector<std::string>{Fact(2, "Timecode Descriptor # 1 Frame Duration = 1024")});
    EXPECT_EQ(p->Messages(529), std::vector<std::string>{Fact(2, "Timecode Descriptor # 1 Number Of Frames = 10")});
    // 10240 / 1024 frames a second, ffprobe's rate for the video the timecode counts.
    EXPECT_EQ(test::ReadStreamReadings("timecode.mov")[0].at("r_frame_rate"), "10/1");
  }
}

// Through the parser the entries get their track's type and the media
// headers their classes.
TEST(SampleDescriptionFacts, ParsedTreeHoldsTheClasses) {
  // The track field is the index for GetTrack, counted from 0; the trace adds 1 to match the
  // numbers in the reports.
  struct Case {
    const char* fixture;
    int track;
    const char* mediaHeader;
    std::uint32_t trackType;
  };
  const Case cases[] = {
      {"timecode.mov", 1, "gmhd", kTrackTypeTimecode},   {"timecode.mp4", 1, "nmhd", kTrackTypeTimecode},
      {"subtitles_tx3g.mp4", 1, "nmhd", kTrackTypeSubtitle}, {"subtitles_text.mov", 1, "gmhd", kTrackTypeText},
      {"h264_aac_rtphint.mp4", 2, "hmhd", kTrackTypeHint}, {"h264_aac_rtphint.mp4", 3, "hmhd", kTrackTypeHint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " track " + std::to_string(c.track + 1));
    auto p = ParseFixture(c.fixture);
    auto* moov = dynamic_cast<TQTmoovAtom*>(p->parser.MovieAtom());
    ASSERT_NE(moov, nullptr);
    TQTtrakAtom* trak = moov->GetTrack(c.track);
    ASSERT_NE(trak, nullptr);
    TQTBaseAtom* mdia = nullptr;
    TQTBaseAtom* minf = nullptr;
    TQTBaseAtom* stbl = nullptr;
    // The order matters: each lookup fills the pointer that the next one calls, and && stops at
    // the first that fails.
    ASSERT_TRUE(trak->FindAtom(fourcc("mdia"), mdia) && mdia->FindAtom(fourcc("minf"), minf) &&
                minf->FindAtom(fourcc("stbl"), stbl));
    const auto* stsd = stbl->FindChild<TQTstsdAtom>(fourcc("stsd"));
    ASSERT_NE(stsd, nullptr);
    // On this path the parser has to supply the type from the track's handler; the tests above
    // pass it by hand.
    EXPECT_EQ(stsd->TrackType(), c.trackType);
    // The accessor of the stbl must lead to the same object as the search by type.
    EXPECT_EQ(dynamic_cast<TQTstblAtom*>(stbl)->QTstsdAtom(), stsd);
    // Type codes keep their characters in file order, so the four letters are copied as they are.
    std::uint32_t header;
    std::memcpy(&header, c.mediaHeader, 4);
    TQTBaseAtom* mh = nullptr;
    ASSERT_TRUE(minf->FindAtom(header, mh));
    // FindAtom answers the base class, so the casts show that one of the three header classes was
    // created.
    const bool typed = dynamic_cast<TQTgmhdAtom*>(mh) || dynamic_cast<TMP4nmhdBox*>(mh) || dynamic_cast<TMP4hmhdBox*>(mh);
    EXPECT_TRUE(typed);
    // No sample description or media header report on these files.
    for (std::int32_t id : {214, 301, 303, 837, 833, 859, 860, 865, 866, 857})
      EXPECT_FALSE(p->reports.Has(id)) << id;
  }
}

}  // namespace
}  // namespace tessaly
