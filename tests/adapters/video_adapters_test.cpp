// The two adapter libraries as built, each over its kit decoder, on the
// committed fixtures: their frame counts are ffprobe's; damage, joins and
// hostile bytes give the findings they should and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/common/decoder_records.h"
#include "demux_streams.h"
#include "packets.h"
#include "platform/modules.h"
#include "video_adapter_library.h"

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::AdapterRun;
using test::VideoAdapterLibrary;

// A fixture that can't be opened fails the expectation but doesn't stop the caller, which goes on
// with an empty stream.
Bytes ReadFixture(const std::string& name) {
  std::ifstream file(std::string(TESSALY_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The expected count is the number after the first "nb_read_frames" in the fixture's counts file.
// Without a match the result is -1, which no decoder count equals, so the comparison that follows
// fails as well.
int CountedFrames(const std::string& name) {
  std::ifstream file(std::string(TESSALY_FIXTURES_DIR) + "/" + name + ".counts.json");
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  std::smatch m;
  EXPECT_TRUE(std::regex_search(text, m, std::regex("\"nb_read_frames\": ([0-9]+)"))) << name;
  return m.empty() ? -1 : std::stoi(m[1]);
}

// The number of samples of stream 0 of a container fixture, by its packet listing.
int SampleCount(const std::string& name) {
  // The listing holds the packets of all streams of the container, so those of other streams are
  // filtered out. The result stands for a frame count, which holds as long as each sample carries
  // one frame.
  const auto packets = test::ReadPackets(test::FixturePath(name) + ".packets.csv");
  return static_cast<int>(
      std::count_if(packets.begin(), packets.end(), [](const test::Packet& p) { return p.stream == 0; }));
}

// The decoder specific information of the first esds box: the stream headers
// a demultiplexer puts in front of the samples.
Bytes DecoderSpecificInfo(const Bytes& file) {
  // The box type is searched for as plain text, then the descriptors inside are walked until the
  // one with tag 0x05. Finding no such box or tag gives an empty result, which CleanStreams checks
  // for.
  const std::string text(file.begin(), file.end());
  const std::size_t at = text.find("esds");
  if (at == std::string::npos || at < 4) return {};
  std::size_t p = at + 8;  // type, version and flags
  // The box size is the big-endian number in the four bytes before the type and counts from its
  // own first byte. With the type at 100 and a size of 51, the box ends at 96 + 51 = 147 and the
  // walk starts at 108. The top byte is widened first, so that 0x80 or more there can't turn the
  // sum negative.
  const std::size_t end = at - 4 + (std::size_t{file[at - 4]} << 24 | file[at - 3] << 16 | file[at - 2] << 8 | file[at - 1]);
  while (p + 2 <= end && p + 2 <= file.size()) {
    const std::uint8_t tag = file[p++];
    std::size_t size = 0;
    // Descriptor sizes come seven bits to a byte, high bits first, with bit 0x80 set while another
    // byte follows, four bytes at most. So 0x81 0x00 is 128, and 0x80 0x80 0x80 0x22 is 34.
    for (int i = 0; i < 4 && p < end; ++i) {
      const std::uint8_t b = file[p++];
      size = size << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
    if (tag == 0x03) {  // ES descriptor: its fields, then the descriptors inside
      // The flags follow a two-byte id. They tell which optional fields are present, and the walk
      // has to step over exactly those to land on the nested descriptors.
      const std::uint8_t flags = file[p + 2];
      p += 3 + ((flags & 0x80) ? 2 : 0) + ((flags & 0x40) ? 1 + file[p + 3] : 0) + ((flags & 0x20) ? 2 : 0);
    } else if (tag == 0x04) {
      // The decoder configuration has 13 bytes of fixed fields. Only these are skipped, not the
      // whole descriptor, because the wanted one is nested behind them.
      p += 13;
    } else if (tag == 0x05) {
      return Bytes(file.begin() + static_cast<std::ptrdiff_t>(p), file.begin() + static_cast<std::ptrdiff_t>(p + size));
    } else {
      // Descriptors of other kinds are passed over whole, by their size.
      p += size;
    }
  }
  return {};
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One input for an adapter and what it should make of it. The fixture name is also the key into
// the table of expected initial parameters and the label in failure messages.
struct Stream {
  const char* adapter;
  const char* fixture;
  Bytes bytes;
  int frames;
};

Stream RawStream(const char* adapter, const char* fixture) {
  return {adapter, fixture, ReadFixture(fixture), CountedFrames(fixture)};
}

// The list mixes raw streams, read as they are, with the video packets of containers. Tests walk
// it whole, so a stream added here also needs an entry in the initial parameters table.
std::vector<Stream> CleanStreams() {
  std::vector<Stream> streams;
  for (const char* name : {"mpeg2_576p25.m2v", "mpeg2_486p2997.m2v", "mpeg2_486i2997.m2v", "mpeg2_1080p25.m2v",
                           "mpeg1_cif25.m1v"})
    streams.push_back(RawStream("mp2v", name));
  for (const char* name : {"mpeg4_qcif25.m4v", "mpeg4_qcif2997_bframes.m4v", "mpeg4_qcif2997_interlaced.m4v"})
    streams.push_back(RawStream("mp4v", name));
  // Container streams as a demultiplexer hands them over.
  streams.push_back({"mp4v", "h263_qcif2997.3gp", test::PacketBytes("h263_qcif2997.3gp", 0),
                     CountedFrames("h263_qcif2997.3gp")});
  // The samples of this file are preceded by the headers from its esds box, since a decoder that
  // starts with the samples alone would have no layer description to read them by.
  Bytes mpeg4Stream = DecoderSpecificInfo(ReadFixture("mpeg4_aac.mp4"));
  EXPECT_FALSE(mpeg4Stream.empty());
  const Bytes mpeg4Samples = test::PacketBytes("mpeg4_aac.mp4", 0);
  mpeg4Stream.insert(mpeg4Stream.end(), mpeg4Samples.begin(), mpeg4Samples.end());
  // The expected number is taken from the packet listing, not from a counts file as for the raw
  // streams.
  streams.push_back({"mp4v", "mpeg4_aac.mp4", mpeg4Stream, SampleCount("mpeg4_aac.mp4")});
  streams.push_back(
      {"mp2v", "mpeg2video.mp4", test::PacketBytes("mpeg2video.mp4", 0), SampleCount("mpeg2video.mp4")});
  return streams;
}

// The order of the fields matters: the table below fills them by position. A structure of 3 is a
// frame, 1 a top field and 2 a bottom field.
struct Initial {
  std::int32_t width, height;
  double fps;
  std::int32_t structure;
  LongBool topFieldFirst;
};

TEST(VideoAdapters, CleanStreamsGiveNoFindingsAndFfprobesFrameCounts) {
  // The lookup below uses at(), which throws for a fixture that has no entry. Rates such as 30000
  // / 1001, about 29.97, are written as the ratio so that they match within 1e-9.
  const std::map<std::string, Initial> initial{
      {"mpeg2_576p25.m2v", {720, 576, 25, 3, 0}},
      {"mpeg2_486p2997.m2v", {720, 486, 30000.0 / 1001, 3, 0}},
      {"mpeg2_486i2997.m2v", {720, 486, 30000.0 / 1001, 3, 1}},
      {"mpeg2_1080p25.m2v", {1920, 1080, 25, 3, 0}},
      {"mpeg1_cif25.m1v", {352, 288, 25, 3, 0}},
      {"mpeg4_qcif25.m4v", {176, 144, 25, 3, 0}},
      {"mpeg4_qcif2997_bframes.m4v", {176, 144, 30000.0 / 1001, 3, 0}},
      {"mpeg4_qcif2997_interlaced.m4v", {176, 144, 30000.0 / 1001, 3, 1}},
      {"h263_qcif2997.3gp", {176, 144, 30000.0 / 1001, 3, 0}},
      {"mpeg4_aac.mp4", {64, 48, 10, 3, 0}},
      {"mpeg2video.mp4", {64, 48, 10, 3, 0}},
  };
  for (const Stream& s : CleanStreams()) {
    SCOPED_TRACE(s.fixture);
    VideoAdapterLibrary adapter(s.adapter);
    ASSERT_TRUE(adapter.Loaded());
    const AdapterRun run = adapter.Run(s.bytes, 1 << 20);
    EXPECT_THAT(run.findings, testing::IsEmpty());
    EXPECT_EQ(run.decoded, s.frames);
    const Initial& expected = initial.at(s.fixture);
    // Asserted rather than expected, because the comparisons below mean something only when the
    // initial parameters were obtained.
    ASSERT_EQ(run.initialResult, 0);
    EXPECT_EQ(run.width, expected.width);
    EXPECT_EQ(run.height, expected.height);
    EXPECT_NEAR(run.fps, expected.fps, 1e-9);
    EXPECT_EQ(run.structure, expected.structure);
    EXPECT_EQ(run.topFieldFirst, expected.topFieldFirst);
  }
}

TEST(VideoAdapters, BlockSizesDoNotChangeTheResult) {
  for (const auto& [adapterName, fixture] :
       {std::pair{"mp2v", "mpeg2_486i2997.m2v"}, std::pair{"mp4v", "mpeg4_qcif2997_bframes.m4v"}}) {
    SCOPED_TRACE(fixture);
    VideoAdapterLibrary adapter(adapterName);
    ASSERT_TRUE(adapter.Loaded());
    const Bytes bytes = ReadFixture(fixture);
    const AdapterRun whole = adapter.Run(bytes, 1 << 20);
    // Blocks of one byte split each start code and header across writes. With 4093, an odd size,
    // the block borders fall at changing places in the data. Both must match the run with large
    // blocks.
    for (const std::size_t block : {std::size_t{1}, std::size_t{4093}}) {
      const AdapterRun run = adapter.Run(bytes, block);
      EXPECT_EQ(run.decoded, whole.decoded);
      EXPECT_EQ(run.findings, whole.findings);
      EXPECT_EQ(run.width, whole.width);
    }
  }
}

// Flips bytes in the middle of the longest chunks between start codes (slice
// data, VOP or picture data), where no start code can come of it.
Bytes Damage(Bytes bytes, int chunks, std::uint32_t seed) {
  // A chunk begins at 00 00 01, or at 00 00 followed by 0x80 to 0x83, the byte-aligned picture
  // start code of H.263. No two starts are closer than three bytes, so length / 2 below is never
  // zero.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && (bytes[i + 2] == 1 || (bytes[i + 2] & 0xFC) == 0x80)) starts.push_back(i);
  // The end of the stream serves as one more start, so that the last chunk gets a length too.
  starts.push_back(bytes.size());
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // (length, start)
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) spans.emplace_back(starts[i + 1] - starts[i], starts[i]);
  // Sorting through reverse iterators puts the longest chunk first.
  std::sort(spans.rbegin(), spans.rend());
  // The generator's sequence is fixed by the standard for a given seed, so the same bytes are
  // damaged in each run.
  std::mt19937 random(seed);
  for (int c = 0; c < chunks && c < static_cast<int>(spans.size()); ++c) {
    // Ranks 0, 3, 6 and so on are picked, which spreads the damage over more than the few largest
    // chunks. The remainder keeps the rank in range when there are few of them.
    const auto [length, start] = spans[static_cast<std::size_t>(c) * 3 % spans.size()];
    for (int k = 0; k < 4; ++k) {
      // The place lies in the middle half of the chunk, clear of the header at its front: for a
      // length of 1000, between 250 and 749.
      const std::size_t at = start + length / 4 + random() % (length / 2);
      // The mask runs from 0x11 to 0xFE. As it is never zero, the XOR itself always changes the
      // byte.
      bytes[at] ^= static_cast<std::uint8_t>(0x11 + random() % 0xEE);
      // Never the zeros or the last byte of a start code.
      const bool code = bytes[at - 1] == 0 && bytes[at - 2] == 0 && (bytes[at] == 1 || (bytes[at] & 0xFC) == 0x80);
      // A new zero could form a start code with its neighbours, which would add a picture or
      // header and upset the frame count. The fixed value 0x5A can't be part of one.
      if (bytes[at] == 0 || code) bytes[at] = 0x5A;
    }
  }
  return bytes;
}

TEST(VideoAdapters, DamagedStreamsGiveCorruptFramesAndKeepTheirCount) {
  for (const Stream& s : CleanStreams()) {
    // The .mp4 fixtures are left out; the raw streams and the .3gp one remain.
    if (std::string(s.fixture).find(".mp4") != std::string::npos) continue;
    SCOPED_TRACE(s.fixture);
    VideoAdapterLibrary adapter(s.adapter);
    ASSERT_TRUE(adapter.Loaded());
    const AdapterRun run = adapter.Run(Damage(s.bytes, 3, 7), 1 << 20);
    int corrupt = 0;
    for (const auto& f : run.findings) {
      EXPECT_EQ(f.ReportType, 0) << "frame " << f.StreamFrameIndex;
      corrupt += f.ReportType == 0;
    }
    EXPECT_GE(corrupt, 1);
    // A damaged frame leaves the decoded count and turns up as a finding of type 0, so the sum
    // stays the same. Of 18 frames with two damaged, 16 are decoded and two reported.
    EXPECT_EQ(run.decoded + corrupt, s.frames);
  }
}

// Reduces the findings to frame and type, so that a whole run can be matched in order; the
// parameters are checked apart.
std::vector<std::pair<int, int>> Kinds(const AdapterRun& run) {
  std::vector<std::pair<int, int>> kinds;  // (frame, type)
  for (const auto& f : run.findings) kinds.emplace_back(f.StreamFrameIndex, f.ReportType);
  return kinds;
}

TEST(VideoAdapters, JoinedStreamsReportTheirChanges) {
  using Kind = std::pair<int, int>;
  {
    SCOPED_TRACE("MPEG-2: 576 lines at 25 fps, then 486 lines at 29.97");
    VideoAdapterLibrary adapter("mp2v");
    ASSERT_TRUE(adapter.Loaded());
    const AdapterRun run =
        adapter.Run(Concat({ReadFixture("mpeg2_576p25.m2v"), ReadFixture("mpeg2_486p2997.m2v")}), 1 << 20);
    // Both parts have 18 frames. Numbering starts at 0 and runs on over the join, so frame 18 is
    // the first of the second part. Height (4) and frame rate (6) change there, while the width is
    // 720 in both and gives no finding of type 3.
    EXPECT_EQ(run.decoded, 36);
    EXPECT_THAT(Kinds(run), testing::ElementsAre(Kind{18, 4}, Kind{18, 6}));
    EXPECT_EQ(run.findings[0].Param1, 486);
    EXPECT_NEAR(run.findings[1].Param2, 30000.0 / 1001, 1e-9);
  }
  {
    SCOPED_TRACE("MPEG-4: 25 fps, then 29.97 with B-VOPs");
    VideoAdapterLibrary adapter("mp4v");
    ASSERT_TRUE(adapter.Loaded());
    const AdapterRun run =
        adapter.Run(Concat({ReadFixture("mpeg4_qcif25.m4v"), ReadFixture("mpeg4_qcif2997_bframes.m4v")}), 1 << 20);
    // Two parts of 30 frames. The size is the same in both, so the new frame rate is the one
    // change to report.
    EXPECT_EQ(run.decoded, 60);
    EXPECT_THAT(Kinds(run), testing::ElementsAre(Kind{30, 6}));
    EXPECT_NEAR(run.findings[0].Param2, 30000.0 / 1001, 1e-9);
  }
  {
    SCOPED_TRACE("MPEG-4: 176x144 at 25 fps, then 64x48 at 10");
    VideoAdapterLibrary adapter("mp4v");
    ASSERT_TRUE(adapter.Loaded());
    const AdapterRun run = adapter.Run(Concat({ReadFixture("mpeg4_qcif25.m4v"), ReadFixture("mpeg4.m4v")}), 1 << 20);
    // 30 frames, then 8. Width (3), height (4) and rate (6) all change at the join and are
    // reported in this order for the same frame.
    EXPECT_EQ(run.decoded, 38);
    EXPECT_THAT(Kinds(run), testing::ElementsAre(Kind{30, 3}, Kind{30, 4}, Kind{30, 6}));
  }
}

TEST(VideoAdapters, StreamsAfterTheEndStartAfresh) {
  VideoAdapterLibrary adapter("mp2v");
  ASSERT_TRUE(adapter.Loaded());
  const Bytes bytes = ReadFixture("mpeg2_576p25.m2v");
  // The entry points are called directly here instead of through Run, so that one initialization
  // spans both passes.
  ASSERT_EQ(adapter.initialize(), 0);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    // The last argument marks the end of the stream, which makes the decoder give out the frames
    // it still holds before the counts are read.
    ASSERT_EQ(adapter.addData(bytes.data(), static_cast<std::int32_t>(bytes.size()), 1), 0);
    std::int32_t decoded = 0, findings = -1;
    EXPECT_EQ(adapter.decodedCount(&decoded), 0);
    EXPECT_EQ(adapter.findingsCount(&findings), 0);
    // The second pass must give 18 again, not 36, and no change against the stream before it.
    EXPECT_EQ(decoded, 18);
    EXPECT_EQ(findings, 0);
    // The probes reset between the streams of a container; the decoder stays.
    ASSERT_EQ(adapter.reset(), 0);
  }
  EXPECT_EQ(adapter.uninitialize(), 0);
}

// The two libraries share nothing: both decode at once, each on its own
// thread, as two probes' workers would.
TEST(VideoAdapters, BothAdaptersDecodeAtOnce) {
  const Bytes mpeg2 = ReadFixture("mpeg2_486i2997.m2v");
  const Bytes mpeg4 = ReadFixture("mpeg4_qcif2997_bframes.m4v");
  AdapterRun runs[2];
  {
    // Each thread loads its own library and writes its own element of the array, so no lock is
    // needed. The results may be read once both threads are joined.
    std::thread first([&] { runs[0] = VideoAdapterLibrary("mp2v").Run(mpeg2, 65536); });
    std::thread second([&] { runs[1] = VideoAdapterLibrary("mp4v").Run(mpeg4, 4096); });
    first.join();
    second.join();
  }
  EXPECT_EQ(runs[0].decoded, 18);
  EXPECT_EQ(runs[1].decoded, 30);
  EXPECT_TRUE(runs[0].findings.empty());
  EXPECT_TRUE(runs[1].findings.empty());
}

TEST(VideoAdapters, HostileBytesEndCleanly) {
  std::mt19937 random(11);
  Bytes noise(1 << 20);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  // Start codes everywhere: every few bytes a picture or a header.
  Bytes codes;
  // The six codes take turns: picture, sequence header, extension, group of pictures, VOP and
  // video object layer. Each gets one random byte and 0xFF, far less than its header needs, which
  // makes 120000 bytes of cut headers.
  for (int i = 0; i < 20000; ++i) {
    const std::uint8_t code = std::array<std::uint8_t, 6>{0x00, 0xB3, 0xB5, 0xB8, 0xB6, 0x20}[i % 6];
    codes.insert(codes.end(), {0, 0, 1, code, static_cast<std::uint8_t>(random()), 0xFF});
  }
  Bytes truncated = ReadFixture("mpeg2_576p25.m2v");
  truncated.resize(70000);
  // Counts both forms of start code. Since a picture can't begin without one, this is an upper
  // bound for the frames of any input, whatever the decoder makes of it.
  const auto startCodes = [](const Bytes& b) {
    int n = 0;
    for (std::size_t i = 0; i + 2 < b.size(); ++i) n += b[i] == 0 && b[i + 1] == 0 && (b[i + 2] == 1 || (b[i + 2] & 0xFC) == 0x80);
    return n;
  };
  for (const char* name : {"mp2v", "mp4v"}) {
    SCOPED_TRACE(name);
    VideoAdapterLibrary adapter(name);
    ASSERT_TRUE(adapter.Loaded());
    // The three inputs go through the same adapter one after another, so each run also shows that
    // the one before left it usable.
    for (const Bytes* bytes : std::array<const Bytes*, 3>{&noise, &codes, &truncated}) {
      const AdapterRun run = adapter.Run(*bytes, 1 << 20);  // more units than one write takes
      int dropped = 0;
      for (const auto& f : run.findings) dropped += f.ReportType == 0;
      // No more frames than pictures could begin.
      EXPECT_LE(run.decoded + dropped, startCodes(*bytes));
    }
  }
  // The cut stream: its whole pictures, the last one cut.
  VideoAdapterLibrary adapter("mp2v");
  const AdapterRun run = adapter.Run(truncated, 1 << 20);
  int dropped = 0;
  for (const auto& f : run.findings) dropped += f.ReportType == 0;
  // Five pictures begin within the first 70000 bytes. The sum leaves open whether the cut one is
  // decoded or dropped, but it must be counted.
  EXPECT_EQ(run.decoded + dropped, 5);
}

}  // namespace
}  // namespace tessaly
