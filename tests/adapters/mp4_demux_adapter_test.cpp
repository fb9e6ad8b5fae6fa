// The MP4 demultiplexer adapter over the committed fixtures: stream lists,
// pushed bytes against the packet readings, runs one after another, aborts,
// bad input and the debug lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "adapters/common/kx_demux.h"
#include "adapters/common/mp4_demux.h"
#include "capture.h"
#include "demux_streams.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using test::Bytes;
using test::FixturePath;
using test::PacketBytes;

// Gathers one run for Collect, which gets its address as the owner pointer. The chunks are joined
// in order of arrival, so the bytes compare directly with a stream read by other means, however
// they were cut.
struct TCollected {
  Bytes bytes;
  int calls = 0;
  std::int32_t largest = 0;
};

// Copies the chunk before returning, so the adapter's buffer is not needed after the call. It
// returns 0, as the runner's WriteChunk does after a complete write.
int32_t Collect(void* owner, const void* data, int32_t size) {
  auto* c = static_cast<TCollected*>(owner);
  const auto* p = static_cast<const std::uint8_t*>(data);
  c->bytes.insert(c->bytes.end(), p, p + size);
  ++c->calls;
  c->largest = std::max(c->largest, size);
  return 0;
}

// Runs one stream through Collect and hands back what arrived, even when the run fails, so a test
// can examine the bytes that came before the failure. Without a result pointer the return code is
// dropped.
Bytes Pushed(int32_t index, int32_t* result = nullptr) {
  TCollected c;
  const int32_t r = DemuxStreamCallBack(index, Collect, &c);
  if (result != nullptr) *result = r;
  return c.bytes;
}

// The position in types is the stream index, and the length of types is the expected stream count.
struct TStreamCase {
  const char* fixture;
  std::vector<int32_t> types;  // 0: the kit has no format for the stream
};

// MPEG-4 Part 2 keeps its stream headers in the esds only: they come first,
// as stored there.
void ExpectStreamHeadersFirst(const std::string& fixture, const Bytes& pushed, const Bytes& samples) {
  // Has to be strictly longer: with no bytes in front, the search below would match an empty
  // range, and a shorter push would move the iterators before the beginning. The assertion leaves
  // this helper only; the caller goes on to the next stream.
  ASSERT_GT(pushed.size(), samples.size()) << fixture;
  const Bytes headers(pushed.begin(), pushed.end() - static_cast<std::ptrdiff_t>(samples.size()));
  // The split is made from the back: of 1000 pushed bytes with 960 bytes of samples, the first 40
  // are headers and the other 960 must equal the samples.
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), pushed.end() - static_cast<std::ptrdiff_t>(samples.size())));
  // The start code of a visual object sequence.
  const Bytes vos{0x00, 0x00, 0x01, 0xB0};
  EXPECT_TRUE(std::equal(vos.begin(), vos.end(), headers.begin())) << fixture;
  // The headers must occur in the file as one unbroken run, which shows that they were passed on
  // unchanged.
  const Bytes file = test::ReadFileBytes(FixturePath(fixture));
  EXPECT_NE(std::search(file.begin(), file.end(), headers.begin(), headers.end()), file.end()) << fixture;
}

TEST(Mp4DemuxAdapter, ListsTheStreamsAndPushesEveryStoredSample) {
  const std::vector<TStreamCase> cases = {
      {"mpeg2video.mp4", {MP4_MEDIA_MPEG2_VIDEO}},
      {"mpeg2_pcm_s16be.mov", {MP4_MEDIA_MPEG2_VIDEO, MP4_MEDIA_PCM_AUDIO}},
      {"mpeg4_aac.mp4", {MP4_MEDIA_MPEG4_VIDEO, MP4_MEDIA_AAC_AUDIO}},
      {"mpeg4_pcm_f32le.mov", {MP4_MEDIA_MPEG4_VIDEO, MP4_MEDIA_PCM_FLOAT_AUDIO}},
      {"h264_aac.mov", {MP4_MEDIA_H264_VIDEO, MP4_MEDIA_AAC_AUDIO}},
      {"sample.mp4", {MP4_MEDIA_H264_VIDEO, MP4_MEDIA_AAC_AUDIO}},
      {"frag_keyframe_empty_moov.mp4", {MP4_MEDIA_H264_VIDEO, MP4_MEDIA_AAC_AUDIO}},
      {"hevc_hvc1.mp4", {MP4_MEDIA_HEVC_VIDEO}},
      {"hevc_pcm_s8.mov", {MP4_MEDIA_HEVC_VIDEO, MP4_MEDIA_PCM_AUDIO}},
      {"pcm_s24le_96k.mov", {MP4_MEDIA_PCM_AUDIO}},
      {"subtitles_tx3g.mp4", {MP4_MEDIA_H264_VIDEO, MP4_MEDIA_TIMED_TEXT}},
      {"subtitles_text.mov", {MP4_MEDIA_H264_VIDEO, MP4_MEDIA_TIMED_TEXT}},
      {"h263_aac.3gp", {MP4_MEDIA_H263_VIDEO, MP4_MEDIA_AAC_AUDIO}},
      {"prores_standard.mov", {MP4_MEDIA_PRORES_VIDEO}},
      {"timecode.mov", {MP4_MEDIA_H264_VIDEO, 0}},
  };
  // Each file is loaded over the one before it; the only unload follows the last.
  for (const TStreamCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    ASSERT_EQ(LoadFile(FixturePath(c.fixture).c_str()), 0);
    int32_t count = -1;
    ASSERT_EQ(GetStreamsCount(&count), 0);
    EXPECT_EQ(count, test::StreamCount(c.fixture));
    // An assertion, because the loop below uses count to index types.
    ASSERT_EQ(count, static_cast<int32_t>(c.types.size()));
    for (int32_t i = 0; i < count; ++i) {
      int32_t program = -1, stream = -1, type = -1;
      const int32_t known = GetStreamMediaType(i, &program, &stream, &type);
      // A stream without a format gets -1 and zeroed outputs, so its stream number reads 0 instead
      // of i. Stream 1 of timecode.mov is such a case, and its samples must still be pushed with
      // result 0.
      EXPECT_EQ(known, c.types[i] != 0 ? 0 : -1) << i;
      EXPECT_EQ(type, c.types[i]) << i;
      EXPECT_EQ(program, 0);
      EXPECT_EQ(stream, known == 0 ? i : 0);
      int32_t result = -1;
      const Bytes pushed = Pushed(i, &result);
      EXPECT_EQ(result, 0) << i;
      const Bytes samples = PacketBytes(c.fixture, i);
      // An empty reading would make the comparison pass for a stream that pushed nothing.
      ASSERT_FALSE(samples.empty()) << i;
      if (c.types[i] == MP4_MEDIA_MPEG4_VIDEO) {
        ExpectStreamHeadersFirst(c.fixture, pushed, samples);
      } else {
        EXPECT_TRUE(pushed == samples) << "stream " << i << ": " << pushed.size() << " bytes, " << samples.size()
                                       << " expected";
      }
    }
  }
  EXPECT_EQ(UnloadFile(), 0);
}

TEST(Mp4DemuxAdapter, RunsStartFromTheBeginningAndBadIndexesReopen) {
  test::DebugCapture debug;
  ASSERT_EQ(LoadFile(FixturePath("h264_aac.mov").c_str()), 0);
  const Bytes video = PacketBytes("h264_aac.mov", 0);
  const Bytes audio = PacketBytes("h264_aac.mov", 1);
  EXPECT_TRUE(Pushed(0) == video);
  EXPECT_TRUE(Pushed(1) == audio);
  // Stream 0 once more, after stream 1: neither an earlier run of the same stream nor one of
  // another may leave a read position behind.
  EXPECT_TRUE(Pushed(0) == video);
  // The file has streams 0 and 1, so 2 is the first index past the end; the other two cover the
  // negative side down to its limit.
  for (int32_t bad : {2, -1, INT32_MIN}) {
    int32_t result = 0;
    EXPECT_TRUE(Pushed(bad, &result).empty());
    EXPECT_EQ(result, -1) << bad;
    // Nonzero beforehand, so that the combined value below is 0 only if the failing call cleared
    // all three.
    int32_t program = 7, stream = 7, type = 7;
    EXPECT_EQ(GetStreamMediaType(bad, &program, &stream, &type), -1);
    EXPECT_EQ(program | stream | type, 0);  // outputs zeroed
  }
  EXPECT_TRUE(debug.Has("Error in mp4_demux_callback - wrong stream index.\n"));
  // The file was opened again after each failed run.
  EXPECT_TRUE(Pushed(1) == audio);
  UnloadFile();
}

TEST(Mp4DemuxAdapter, SecondLoadReplacesTheFirstAndBadFilesAreRefused) {
  ASSERT_EQ(LoadFile(FixturePath("h264_aac.mov").c_str()), 0);
  // No unload in between. A count of 1 shows that the streams of the new file replace the two of
  // the old one and are not added to them.
  ASSERT_EQ(LoadFile(FixturePath("mpeg2video.mp4").c_str()), 0);
  int32_t count = 0;
  GetStreamsCount(&count);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(Pushed(0) == PacketBytes("mpeg2video.mp4", 0));

  test::TempFolder dir;
  const std::vector<std::pair<std::string, Bytes>> refused = {
      {"raw.m2v", test::ReadFileBytes(FixturePath("mpeg2_576p25.m2v"))},
      {"empty.mp4", {}},
      {"text.mp4", Bytes(200, 'x')},
  };
  for (const auto& [name, bytes] : refused) {
    test::WriteFileBytes(dir / name, bytes);
    EXPECT_EQ(LoadFile((dir / name).c_str()), -1) << name;
  }
  EXPECT_EQ(LoadFile((dir / "missing.mp4").c_str()), -1);
  EXPECT_EQ(LoadFile(nullptr), -1);
  // Five characters more than PATH_MAX: the slash and the extension come on top of the letters.
  const std::string longPath = "/" + std::string(PATH_MAX, 'a') + ".mp4";
  EXPECT_EQ(LoadFile(longPath.c_str()), -1);
  // A refused file leaves no demuxer behind.
  int32_t result = 0;
  // The last successful load was mpeg2video.mp4; bytes arriving here would mean that it had
  // survived the refused ones.
  EXPECT_TRUE(Pushed(0, &result).empty());
  EXPECT_EQ(result, -1);
}

TEST(Mp4DemuxAdapter, ATruncatedStreamEndsWithAFailure) {
  test::TempFolder dir;
  Bytes file = test::ReadFileBytes(FixturePath("h264_aac_faststart.mp4"));
  // In a faststart file the index precedes the sample data, so the cut hits samples only and the
  // load still succeeds.
  file.resize(file.size() - 600);  // the last samples are cut off
  test::WriteFileBytes(dir / "cut.mp4", file);
  ASSERT_EQ(LoadFile((dir / "cut.mp4").c_str()), 0);
  int32_t result = 0;
  const Bytes pushed = Pushed(0, &result);
  EXPECT_EQ(result, -1);
  const Bytes whole = PacketBytes("h264_aac_faststart.mp4", 0);
  // What arrived must be a true prefix of the stream: shorter than the whole, with no wrong bytes
  // before the failure.
  EXPECT_LT(pushed.size(), whole.size());
  EXPECT_TRUE(std::equal(pushed.begin(), pushed.end(), whole.begin()));
  UnloadFile();
}

TEST(Mp4DemuxAdapter, ManyStreamsAreCutTo128WithOneWarning) {
  test::TempFolder dir;
  test::WriteFileBytes(dir / "many.mp4", test::SyntheticMp4({100, 200}, 200));
  test::DebugCapture debug;
  ASSERT_EQ(LoadFile((dir / "many.mp4").c_str()), 0);
  int32_t count = 0;
  GetStreamsCount(&count);
  EXPECT_EQ(count, 128);
  // One line for the file, however many streams are dropped.
  EXPECT_EQ(std::count(debug.lines.begin(), debug.lines.end(), "Warning: Video file streams count exceeds 128"), 1);
  int32_t program = 0, stream = 0, type = 0;
  // With 128 streams kept, 127 is the last valid index.
  EXPECT_EQ(GetStreamMediaType(127, &program, &stream, &type), 0);
  EXPECT_EQ(stream, 127);
  EXPECT_EQ(type, MP4_MEDIA_MPEG4_VIDEO);
  // The samples of 100 and 200 bytes, joined.
  EXPECT_TRUE(Pushed(0) == test::SyntheticStream(300));
  UnloadFile();
}

TEST(Mp4DemuxAdapter, LargeSamplesReachTheCallbackInPiecesOfAtMost5MiB) {
  test::TempFolder dir;
  // Only the 12 MiB sample exceeds the limit and has to be split, for example into 5, 5 and 2 MiB.
  const std::vector<std::uint32_t> sizes = {3000, 12u << 20, 1u << 20, 7};
  test::WriteFileBytes(dir / "large.mp4", test::SyntheticMp4(sizes));
  ASSERT_EQ(LoadFile((dir / "large.mp4").c_str()), 0);
  TCollected c;
  ASSERT_EQ(DemuxStreamCallBack(0, Collect, &c), 0);
  // Equality instead of an upper bound: at least one piece must fill the limit exactly.
  EXPECT_EQ(c.largest, KX_DEMUX_MAX_CHUNK);
  // The joined pieces must match the continuous stream, so none may be lost, repeated or swapped
  // at a cut.
  EXPECT_TRUE(c.bytes == test::SyntheticStream(3000 + (12u << 20) + (1u << 20) + 7));
  UnloadFile();
}

// AbortDemux from another thread: the running push ends with success after
// the current sample and nothing more reaches the callback.
TEST(Mp4DemuxAdapter, AbortFromAnotherThreadEndsTheRun) {
  test::TempFolder dir;
  // At 1 MiB each sample fits into one piece, so one callback stands for one sample and the count
  // below tells where the run stopped.
  test::WriteFileBytes(dir / "long.mp4", test::SyntheticMp4(std::vector<std::uint32_t>(40, 1u << 20)));
  ASSERT_EQ(LoadFile((dir / "long.mp4").c_str()), 0);
  // Used by the pushing thread and the aborter at once, hence the atomics.
  struct TState {
    std::atomic<int> calls{0};
    std::atomic<bool> aborting{false};
  } state;
  // Captures nothing, so it converts to a plain function pointer; the state travels through owner.
  auto send = [](void* owner, const void*, int32_t) -> int32_t {
    auto* s = static_cast<TState*>(owner);
    // fetch_add returns the old value, so only the first call enters. The flag is set before the
    // sleep to let the abort arrive while this callback is still running.
    if (s->calls.fetch_add(1) == 0) {
      s->aborting = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the abort clears the function meanwhile
    }
    return 0;
  };
  // Waits for the first callback, since an abort sent before the run began would test nothing.
  std::thread aborter([&] {
    while (!state.aborting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AbortDemux(1000);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DemuxStreamCallBack(0, send, &state), 0);
  // Joined before the checks, so that AbortDemux has returned before the next run starts.
  aborter.join();
  EXPECT_EQ(state.calls.load(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The file is open again and whole.
  EXPECT_EQ(Pushed(0).size(), 40u << 20);
  UnloadFile();
}

TEST(Mp4DemuxAdapter, RunsWithoutAFileSayWhy) {
  // The adapter keeps its file between calls, so one left by an earlier test in the same process
  // is dropped first.
  UnloadFile();
  test::DebugCapture debug;
  int32_t result = 0;
  Pushed(0, &result);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(debug.Has("Error in mp4_demux_callback - no demuxer connected.\n"));
  // Writing to a file reports the missing demuxer in other words than pushing does, so both
  // messages are checked.
  EXPECT_EQ(DemuxStreamToFile(0, "/tmp/none"), -1);
  EXPECT_TRUE(debug.Has("Error: no demuxer connected\n"));
  EXPECT_EQ(GetStreamsCount(nullptr), -1);
}

}  // namespace
}  // namespace tessaly
