/*
 * Checks the text lines that summarise a movie: one block for the movie header and one for each
 * track, in the order of the boxes in moov. The first tests build small files box by box, parse
 * them and compare the lines. The last one parses fixture files, splits their lines into blocks
 * and compares the fields with separate stream readings of the same fixture, matched by track
 * position.
 */
#include "studio/quick_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../atoms/stream_readings.h"
#include "capture.h"
#include "movie_boxes.h"
#include "parse.h"

namespace tessaly {
namespace {

using test::Box;

std::vector<std::string> Lines(const test::Bytes& bytes) {
  auto parsed = test::Parse(bytes);
  const auto lines = QuickViewLines(parsed->parser);
  EXPECT_TRUE(lines.has_value());
  return lines.value_or(std::vector<std::string>{});
}

Box VideoTrak() {
  Box entry("avc1");
  // The field order is that of the avc1 sample entry: 64 and 48 are the size, 0x480000 is 72 dpi
  // in 16.16 fixed point, and the compressor name is a fixed 32 byte field, here 1 length byte, 10
  // characters and 21 zeros.
  entry.zeros(6).u16(1).u16(0).u16(0).code("FFMP").u32(0).u32(0).u16(64).u16(48).u32(0x480000).u32(0x480000)
      .u32(0).u16(1).u8(10).text("Test video").zeros(21).u16(24).u16(0xFFFF);
  const Box stsd = test::SampleDescriptions(entry);
  return Box("trak").children({test::Tkhd(0, 1), Box("mdia").children({test::Mdhd(0, 600, 1200), test::Hdlr("vide"),
                                                                        Box("minf").child(Box("stbl").child(stsd))})});
}

Box SoundTrak() {
  Box entry("mp4a");
  // The rate is 16.16 fixed point, so 44100 sits in the upper half. The u suffix matters: the
  // shifted value, 2890137600, does not fit a signed 32 bit int.
  entry.zeros(6).u16(1).u16(0).u16(0).u32(0).u16(2).u16(16).u16(0).u16(0).u32(44100u << 16);
  const Box stsd = test::SampleDescriptions(entry);
  return Box("trak").children({test::Tkhd(0, 2), Box("mdia").children({test::Mdhd(0, 44100, 1000), test::Hdlr("soun"),
                                                                        Box("minf").child(Box("stbl").child(stsd))})});
}

TEST(QuickView, MovieBlockThenOneBlockPerTrack) {
  // 1200 units at 600 per second give the 2 seconds of the Duration line. The time fields are 0,
  // which is the start of 1904, the epoch of these files.
  const auto lines = Lines(test::File({Box("moov").children({test::Mvhd(0, 600, 1200, 3), VideoTrak(), SoundTrak()})}));
  const std::vector<std::string> expected = {
      "Movie Header",
      "------------",
      "CreationTime     : 01.01.1904 00:00:00 [UTC]",
      "ModificationTime : 01.01.1904 00:00:00 [UTC]",
      "TimeScale        : 600",
      "Duration         : 1200 [00:00:02.00]",
      "",
      "Track #1 [Video Track]",
      "------------",
      "Data Format      : 'avc1'",
      "Width            : 64",
      "Height           : 48",
      "CompressorName   : 'Test video'",
      "",
      "Track #2 [Sound Track]",
      "------------",
      "Data Format      : 'mp4a'",
      "Channels         : 2",
      "Sample Size      : 16",
      "Sample Rate      : 44100",
  };
  EXPECT_EQ(lines, expected);
}

TEST(QuickView, TracksWithoutEntriesKeepTheirNumberAndZeroTimeScaleHasNoTimecode) {
  // The movie header after the tracks is shown where it stands.
  const auto lines = Lines(test::File({Box("moov").children(
      {Box("trak").child(test::Tkhd(0, 1)), VideoTrak(), Box("udta"), test::Mvhd(1, 0, 5, 3, 86400, 0x1'0000'0000)})}));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Track #1");
  EXPECT_EQ(lines[2], "------------");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Track #2 [Video Track]");
  EXPECT_EQ(lines[10], "Movie Header");
  // 86400 seconds are one day after the start of 1904.
  EXPECT_EQ(lines[12], "CreationTime     : 02.01.1904 00:00:00 [UTC]");
  // Version 1 times keep all 64 bits: 2^32 seconds is not 1904 again.
  EXPECT_EQ(lines[13], "ModificationTime : 06.02.2040 06:28:16 [UTC]");
  // With a time scale of 0 there is nothing to divide by, so the raw duration stays and the
  // timecode is dashes.
  EXPECT_EQ(lines[15], "Duration         : 5 [--:--:--.--]");
}

TEST(QuickView, NoMoovLeavesThePaneAlone) {
  test::DebugCapture debug;
  // A file type box and a movie fragment only: a moof does not stand in for the missing moov.
  auto parsed = test::Parse(test::File({Box("ftyp").code("isom").u32(0), Box("moof").child(Box("mfhd").full(0, 0).u32(1))}));
  EXPECT_FALSE(QuickViewLines(parsed->parser).has_value());
  EXPECT_TRUE(debug.Has("rqv: Error in UpdateQuickView - moov atom not found."));
}

// The value after "label : " in a block, quotes removed.
std::map<std::string, std::string> Fields(const std::vector<std::string>& block) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : block) {
    const auto colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    // Labels are padded to a common width, so the cut leaves trailing spaces after a short one
    // such as Width; they are stripped so that lookups can use the bare label.
    std::string label = line.substr(0, colon);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    std::string value = line.substr(colon + 3);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
    fields[label] = value;
  }
  return fields;
}

TEST(QuickView, FixturesAgreeWithTheirStreamReadings) {
  const struct {
    const char* fixture;
    std::vector<std::string> kinds;  // the title's kind per track
  } cases[] = {
      {"sample.mp4", {"Video", "Sound"}},
      {"h264_aac.mov", {"Video", "Sound"}},
      {"pcm_s24le_96k.mov", {"Sound"}},
      {"mpeg4_pcm_f32le.mov", {"Video", "Sound"}},
      {"timecode.mov", {"Video", "Timecode"}},
      {"h264_aac_rtphint.mp4", {"Video", "Sound", "Hint", "Hint"}},
      {"subtitles_tx3g.mp4", {"Video", "Subtitle"}},
      {"subtitles_text.mov", {"Video", "Text"}},
      {"hevc_hvc1.mp4", {"Video"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto parsed = test::ParseFileOk(test::FixturePath(c.fixture));
    const auto lines = QuickViewLines(parsed->parser);
    ASSERT_TRUE(lines.has_value());
    // Blocks start after each empty line.
    std::vector<std::vector<std::string>> blocks;
    // Lines ahead of the first empty line are dropped. That is the movie header block, so
    // blocks[0] is track 1.
    for (const std::string& line : *lines) {
      if (line.empty()) blocks.emplace_back();
      else if (!blocks.empty()) blocks.back().push_back(line);
    }
    const auto readings = test::ReadStreamReadings(c.fixture);
    ASSERT_EQ(blocks.size(), c.kinds.size());
    ASSERT_EQ(readings.size(), c.kinds.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& reading = readings[i];
      EXPECT_EQ(blocks[i][0], "Track #" + std::to_string(i + 1) + " [" + c.kinds[i] + " Track]");
      const auto fields = Fields(blocks[i]);
      const std::string tag = reading.at("codec_tag_string");
      if (c.kinds[i] == "Video") {
        EXPECT_EQ(fields.at("Data Format"), tag);
        EXPECT_EQ(fields.at("Width"), reading.at("width"));
        EXPECT_EQ(fields.at("Height"), reading.at("height"));
      } else if (c.kinds[i] == "Sound") {
        EXPECT_EQ(fields.at("Data Format"), tag);
        EXPECT_EQ(fields.at("Sample Rate"), reading.at("sample_rate"));
        // The ISO entry of AAC stores 2 channels whatever the stream holds
        // (its esds tells); QuickTime entries store the stream's count.
        const bool iso = std::string(c.fixture).ends_with(".mp4");
        EXPECT_EQ(fields.at("Channels"), iso ? "2" : reading.at("channels"));
      } else if (c.kinds[i] == "Text" || c.kinds[i] == "Subtitle") {
        EXPECT_EQ(fields.at("Track Format"), tag);
      } else if (c.kinds[i] == "Timecode") {
        EXPECT_EQ(tag, "tmcd");
        EXPECT_NE(fields.at("Time Scale"), "0");
      } else {
        // What remains are the hint tracks, whose tag is compared by its first 3 characters only.
        EXPECT_EQ(tag.substr(0, 3), "rtp");
        EXPECT_EQ(fields.count("Hint Track Ver."), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace tessaly
