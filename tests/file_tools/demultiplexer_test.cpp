/*
 * Drives the demultiplexer from a movie file built in memory to a receiver that records what it is
 * sent. A run needs a parser with a loaded file, then a receiver, then a selected track, and only
 * then Demultiplex; DemuxRun does the first two steps and the test the rest. The tests compare the
 * joined pieces with the media bytes, or with start-code units for avc1 tracks. Failures are read
 * from the HRESULT together with LastError, while a cancel ends in S_OK and shows in WasCanceled.
 */
#include "studio/file_tools/demultiplexer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "atoms/fourcc.h"
#include "capture.h"
#include "fake_processing_form.h"
#include "tool_test_files.h"

namespace tessaly {
namespace {

using test::Box;
using test::Bytes;

// Collects the pieces a run sends.
struct Receiver {
  std::vector<Bytes> pieces;
  std::vector<std::uint32_t> ids;
  int failAfter = -1;  // answer E_FAIL from this piece on
  // Copies the data, so the record does not depend on the sender's buffer after the call. A piece
  // is recorded before the answer is chosen, so a failed piece is counted too: with failAfter 1
  // the second call makes the size 2 and gets E_FAIL.
  HRESULT operator()(void*, const void* data, std::uint32_t size, std::uint32_t trackID) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    pieces.emplace_back(p, p + size);
    ids.push_back(trackID);
    return failAfter >= 0 && static_cast<int>(pieces.size()) > failAfter ? E_FAIL : S_OK;
  }
  Bytes All() const {
    Bytes all;
    for (const Bytes& p : pieces) test::PutBytes(all, p);
    return all;
  }
};

// The demultiplexer is given the parser's address, so the parser is declared first and destroyed
// after it. The receiver is reached in place as well: tests change failAfter after construction
// and read the pieces from this member.
struct DemuxRun {
  TQuickTimeParser parser;
  TQTDemultiplexer demultiplexer;
  Receiver receiver;
  explicit DemuxRun(Bytes file) {
    // An ASSERT cannot be used in a constructor, because it returns from the function, so a failed
    // load is only noted here.
    EXPECT_EQ(parser.LoadFromMemory(std::move(file)), S_OK);
    demultiplexer.SetQuickTimeParser(&parser);
    demultiplexer.SetReceiveDataFunctionObj(TQTReceiveDataFunctionObj::Of(receiver));
  }
  HRESULT Select(std::uint32_t index) { return demultiplexer.SetTrackIndexToDemultiplex(index); }
  HRESULT Demultiplex() { return demultiplexer.Demultiplex(nullptr); }
};

const Bytes kSps = {0x67, 0x42, 0x00, 0x0A, 0xF8, 0x41, 0xA2};
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};

// One avc1 track whose samples (2-byte NAL lengths) lie in one chunk.
Bytes AvcFile(int lengthSizeMinusOne, const std::vector<Bytes>& samples, bool withAvcC = true) {
  Bytes media;
  std::vector<std::uint32_t> sizes;
  for (const Bytes& s : samples) {
    test::PutBytes(media, s);
    sizes.push_back(static_cast<std::uint32_t>(s.size()));
  }
  // All samples go into one chunk at the start of the media data, so their order in the file is
  // the order in which they are sent.
  test::TrackTables t = test::Chunks(sizes, {static_cast<std::uint32_t>(samples.size())}, test::kMediaStart);
  Box entry = test::VideoSampleEntry("avc1");
  if (withAvcC) entry.child(test::AvcC(lengthSizeMinusOne, kSps, kPps));
  t.stsd = test::SampleDescriptions(entry);
  return test::MovieFile(media, {test::Trak(7, "vide", t)});
}

TEST(NALLengthPrefixToStartCode, RewritesEveryPrefixSize) {
  struct Case {
    const char* name;
    Bytes in;
    int prefix;
    Bytes out;
  };
  const Case cases[] = {
      {"4-byte lengths keep the length", {0, 0, 0, 2, 0xAA, 0xBB, 0, 0, 0, 1, 0xCC}, 4,
       {0, 0, 0, 1, 0xAA, 0xBB, 0, 0, 0, 1, 0xCC}},
      {"2-byte lengths grow by 2 per unit; a last unit under 4 bytes stays", {0, 2, 0xAA, 0xBB, 0, 1, 0xCC}, 2,
       {0, 0, 0, 1, 0xAA, 0xBB, 0, 0, 0, 1, 0xCC}},
      {"1-byte lengths", {2, 0xAA, 0xBB, 1, 0xCC}, 1, {0, 0, 0, 1, 0xAA, 0xBB, 0, 0, 0, 1, 0xCC}},
      {"a length past the sample is cut to the bytes left", {0, 0, 0, 9, 0xAA, 0xBB}, 4, {0, 0, 0, 1, 0xAA, 0xBB}},
      {"bytes too few for a prefix are dropped", {0, 0, 0, 1, 0xAA, 0, 0}, 4, {0, 0, 0, 1, 0xAA}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(2);  // grows as needed
    // Starts at -1 so that a count the function failed to set would be noticed.
    std::int64_t written = -1;
    EXPECT_TRUE(NALLengthPrefixToStartCode(c.in.data(), static_cast<std::int64_t>(c.in.size()), c.prefix, out, written))
        << c.name;
    // Only the first written bytes are compared, as the buffer may be longer than the result.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + written), c.out) << c.name;
  }
  test::DebugCapture debug;
  std::vector<std::uint8_t> out;
  std::int64_t written = -1;
  const Bytes in = {0, 0, 2, 0xAA, 0xBB};
  // Prefixes of 1, 2 and 4 bytes are converted; 3 is refused, and the count is set to 0 rather
  // than left alone.
  EXPECT_FALSE(NALLengthPrefixToStartCode(in.data(), 5, 3, out, written));
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(debug.Has("rqv: Error in NALLengthPrefixToStartCode - invalid NAL unit length size."));
}

TEST(Demultiplexer, AvcTrackSendsParameterSetsThenStartCodeUnits) {
  // The first sample holds one unit and the second holds two, so a start code has to appear inside
  // a sample as well as at its beginning.
  DemuxRun run(AvcFile(1, {{0, 2, 0x65, 0xAA}, {0, 1, 0x41, 0, 1, 0x42}}));
  test::FakeProcessingScope window;
  ASSERT_EQ(run.Select(0), S_OK);
  std::string format;
  std::uint32_t id = 0;
  EXPECT_EQ(run.demultiplexer.GetSelectedTrackDataFormat(format), S_OK);
  EXPECT_EQ(run.demultiplexer.GetSelectedTrackID(id), S_OK);
  EXPECT_EQ(format, "avc1");
  EXPECT_EQ(id, 7u);
  ASSERT_EQ(run.Demultiplex(), S_OK);
  const Bytes startCode = {0, 0, 0, 1};
  // The parameter sets come from avcC, not from the samples, and each start code is a piece of its
  // own. How the sample data is split into pieces is left open; only the joined bytes are
  // compared.
  ASSERT_GE(run.receiver.pieces.size(), 4u);
  EXPECT_EQ(run.receiver.pieces[0], startCode);
  EXPECT_EQ(run.receiver.pieces[1], kSps);
  EXPECT_EQ(run.receiver.pieces[2], startCode);
  EXPECT_EQ(run.receiver.pieces[3], kPps);
  Bytes expected = startCode;
  test::PutBytes(expected, kSps);
  test::PutBytes(expected, startCode);
  test::PutBytes(expected, kPps);
  test::PutBytes(expected, {0, 0, 0, 1, 0x65, 0xAA, 0, 0, 0, 1, 0x41, 0, 0, 0, 1, 0x42});
  EXPECT_EQ(run.receiver.All(), expected);
  EXPECT_TRUE(std::all_of(run.receiver.ids.begin(), run.receiver.ids.end(), [](std::uint32_t i) { return i == 7; }));
  EXPECT_TRUE(window.form->lines.empty());  // the progress line is gone
}

TEST(Demultiplexer, PcmFactorAppliesOnlyToOneByteUnits) {
  // 16-bit stereo: a frame is 4 bytes, whether stsz counts frames of 1 (the old
  // convention, times the factor 2 x 2) or of 4 bytes (what muxers write now).
  const Bytes media = test::Counting(12);
  // Both layouts describe the same 12 bytes: 3 units of 1 byte times 4, or 3 units of 4 bytes
  // taken as they are. Applying the factor to the second would give 48, more than the media holds.
  for (std::uint32_t unit : {1u, 4u}) {
    test::TrackTables t;
    t.stts = {{3, 1}};
    t.stsc = {{1, 3, 1}};
    t.constantSize = unit;
    t.sampleCount = 3;
    t.chunkOffsets = {test::kMediaStart};
    t.stsd = test::SampleDescriptions(test::SoundEntry("twos", 0, 2, 16, 8000));
    DemuxRun run(test::MovieFile(media, {test::Trak(1, "soun", t)}));
    ASSERT_EQ(run.Select(0), S_OK) << unit;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    EXPECT_EQ(run.demultiplexer.GetChunkOffsetAndSize(0, offset, size), S_OK);
    EXPECT_EQ(offset, test::kMediaStart);
    EXPECT_EQ(size, 12) << unit;
    ASSERT_EQ(run.Demultiplex(), S_OK) << run.demultiplexer.LastError();
    EXPECT_EQ(run.receiver.All(), media) << unit;
    // One piece per frame, also where the table counts in single bytes.
    EXPECT_EQ(run.receiver.pieces.size(), 3u);
  }
}

TEST(Demultiplexer, ChunkLookupsStayFastForManyChunks) {
  constexpr std::uint32_t kChunks = 200000;
  test::TrackTables t;
  t.stts = {{kChunks, 1}};
  // Three runs with the same count make the lookups cross run borders at chunks 100 and 150000
  // without changing any size.
  t.stsc = {{1, 1, 1}, {100, 1, 1}, {150000, 1, 1}};
  t.constantSize = 1;
  t.sampleCount = kChunks;
  t.stsd = test::SampleDescriptions(test::VideoSampleEntry("mp4v"));
  for (std::uint32_t c = 0; c < kChunks; ++c) t.chunkOffsets.push_back(test::kMediaStart + c);
  DemuxRun run(test::MovieFile(Bytes(kChunks, 0x5A), {test::Trak(1, "vide", t)}));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run.Select(0), S_OK);
  std::int64_t total = 0;
  for (std::uint32_t c = 0; c < kChunks; ++c) {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    ASSERT_EQ(run.demultiplexer.GetChunkOffsetAndSize(c, offset, size), S_OK);
    total += size;
  }
  // Each chunk holds one 1-byte sample, so the sizes must add up to the number of chunks.
  EXPECT_EQ(total, kChunks);
  // A rescan per chunk would take minutes here; the bound leaves room for a
  // loaded sanitizer build (the speed itself is measured in bench/).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(Demultiplexer, CancelStopsAfterTheCurrentChunk) {
  const Bytes media = test::Counting(6);
  DemuxRun run(test::MovieFile(media, {test::Trak(1, "vide", test::Chunks({2, 2, 2}, {1, 1, 1}, test::kMediaStart))}));
  ASSERT_EQ(run.Select(0), S_OK);
  test::FakeProcessingScope window(0);  // the first poll cancels
  // Canceling is no error: the call returns S_OK, and the first chunk's 2 bytes have already been
  // sent.
  EXPECT_EQ(run.Demultiplex(), S_OK);
  EXPECT_TRUE(run.demultiplexer.WasCanceled());
  EXPECT_EQ(run.receiver.All(), Bytes(media.begin(), media.begin() + 2));
  EXPECT_EQ(window.form->lines, (std::vector<std::string>{"0.00 %", "Canceled..."}));
}

TEST(Demultiplexer, SelectionByIDAndGuards) {
  test::DebugCapture debug;
  TQTDemultiplexer alone;
  // Preset to 9 so that the reset to 0 on failure can be seen.
  std::uint32_t count = 9;
  EXPECT_EQ(alone.GetTracksCount(count), E_FAIL);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(alone.SetTrackIndexToDemultiplex(0), E_FAIL);
  EXPECT_EQ(alone.Demultiplex(nullptr), E_FAIL);
  EXPECT_TRUE(debug.Has("rqv: Error in TQTDemultiplexer.GetTracksCount - QuickTime parser not set."));
  EXPECT_TRUE(debug.Has("rqv: Error in TQTDemultiplexer.Demultiplex - QuickTime parser not set."));

  const Bytes media = test::Counting(4);
  // Each track owns one half of the media, so the bytes received at the end tell which track was
  // really used.
  DemuxRun run(test::MovieFile(media, {test::Trak(5, "vide", test::Chunks({2}, {1}, test::kMediaStart)),
                                  test::Trak(9, "vide", test::Chunks({2}, {1}, test::kMediaStart + 2))}));
  // Two tracks give the indexes 0 and 1. A bad index answers E_INVALIDARG, an unknown ID E_FAIL.
  EXPECT_EQ(run.demultiplexer.SetTrackIndexToDemultiplex(2), E_INVALIDARG);
  EXPECT_EQ(run.demultiplexer.SetTrackIDToDemultiplex(9), S_OK);
  EXPECT_EQ(run.demultiplexer.SetTrackIDToDemultiplex(4), E_FAIL);
  std::uint32_t id = 0;
  run.demultiplexer.GetSelectedTrackID(id);
  EXPECT_EQ(id, 9u);  // the earlier selection stays
  ASSERT_EQ(run.Demultiplex(), S_OK);
  EXPECT_EQ(run.receiver.All(), Bytes(media.begin() + 2, media.end()));
}

TEST(Demultiplexer, RefusesWhatItCannotWriteWhole) {
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;  // part of LastError
  };
  test::TrackTables pastStsz = test::Chunks({2, 2}, {2}, test::kMediaStart);
  // Only one chunk offset exists, so the run starting at chunk 3 is never reached and the chunks
  // cover 2 of the 3 listed samples.
  pastStsz.stsc = {{1, 2, 1}, {3, 5, 1}};  // a second run of chunks the offset table does not have
  pastStsz.sizes = {2, 2, 2};              // one more sample than the chunks hold
  test::TrackTables pastEnd = test::Chunks({2, 2}, {1, 1}, test::kMediaStart);
  // Only the second chunk is moved out of the file; the first can still be read.
  pastEnd.chunkOffsets[1] = 100000;
  const Case cases[] = {
      {"chunks holding fewer samples than stsz lists", test::MovieFile(test::Counting(6), {test::Trak(1, "vide", pastStsz)}),
       "hold 2 samples"},
      {"a chunk offset past the end of the file", test::MovieFile(test::Counting(4), {test::Trak(1, "vide", pastEnd)}),
       "past the end of the file"},
      {"avc1 without avcC", AvcFile(3, {{0, 0, 0, 1, 0x65}}, false), "no avcC"},
      {"3-byte NAL lengths", AvcFile(2, {{0, 0, 1, 0x65}}), "3 bytes"},
  };
  for (const Case& c : cases) {
    DemuxRun run(c.file);
    // Selecting the track succeeds in all of these cases; the fault is reported by Demultiplex.
    ASSERT_EQ(run.Select(0), S_OK) << c.name;
    EXPECT_EQ(run.Demultiplex(), E_FAIL) << c.name;
    EXPECT_NE(run.demultiplexer.LastError().find(c.reason), std::string::npos) << c.name << ": " << run.demultiplexer.LastError();
    // The first chunk of that case is good and may be sent before the second is reached, so only
    // the others must send nothing. The text has to match the case name above; without std::string
    // the comparison would be between pointers.
    if (std::string(c.name) != "a chunk offset past the end of the file") {
      EXPECT_TRUE(run.receiver.pieces.empty()) << c.name;
    }
  }
}

TEST(Demultiplexer, AFailingReceiverStopsTheRun) {
  DemuxRun run(test::MovieFile(test::Counting(6), {test::Trak(1, "vide", test::Chunks({2, 2, 2}, {1, 1, 1}, test::kMediaStart))}));
  run.receiver.failAfter = 1;  // the second piece fails
  ASSERT_EQ(run.Select(0), S_OK);
  EXPECT_EQ(run.Demultiplex(), E_FAIL);
  // No third piece may follow the one that failed.
  EXPECT_EQ(run.receiver.pieces.size(), 2u);
  EXPECT_EQ(run.demultiplexer.LastError(), "the output cannot be written");
}

}  // namespace
}  // namespace tessaly
