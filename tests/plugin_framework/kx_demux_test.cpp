// The demultiplexer client over the built MP4 adapter: binding by name, a
// stream read through the buffer on the client's thread, stops and ends.
#include "plugin_framework/kx_demux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"
#include "demux_streams.h"
#include "plugin_framework/mcdmx_media_types.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FixturePath;
using Clock = std::chrono::steady_clock;

const std::string kModules = test::BuiltModulesFolder();

// Starts the stream and collects blocks until ReadData returns 0 or less. It uses EXPECT checks
// because an ASSERT cannot be used in a function that returns a value.
Bytes ReadStream(TKXDemuxEx& demux, std::int32_t index, std::int32_t readSize) {
  Bytes out;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(readSize));
  EXPECT_TRUE(demux.StartDemultiplexingStream(index));
  for (;;) {
    const std::int32_t n = demux.ReadData(block.data(), readSize);
    if (n <= 0) break;
    EXPECT_LE(n, readSize);
    out.insert(out.end(), block.begin(), block.begin() + n);
  }
  return out;
}

TEST(MatchStreamMediaType, ClassesAndTheirCodes) {
  struct TCase {
    std::int32_t mediaClass, type;
    bool match;
  };
  // Each row is a media class, a stream type code and the expected answer. Code 4 belongs to class
  // 1002 and not to 1001, code 3 the other way round, and class 1006 matches neither 10 nor 0.
  for (const TCase& c : std::vector<TCase>{{1001, 5, true},   {1001, 2, true},  {1001, 3, true},  {1001, 4, false},
                                            {1002, 4, true},   {1002, 40, true}, {1002, 3, false}, {1006, 10, false},
                                            {1006, 0, false},  {1000, 10, true}, {1020, 231, true}, {1023, 172, true},
                                            {1025, 165, false}, {1001, 0, false}}) {
    EXPECT_EQ(MatchStreamMediaType(c.mediaClass, c.type), c.match) << c.mediaClass << " " << c.type;
  }
}

TEST(KxDemux, BindsTheAdapterFromTheModulesFolderOnce) {
  test::DebugCapture debug;
  TKxDemux demux("kx_demux_mp4.so", "demo_kx_demux_mp4.so", "mc_demux_mp4.so", "demo_demux_mp4.so");
  ASSERT_TRUE(demux.LoadKXDemuxLibrary(""));
  // The second load is refused but must leave the first binding usable, which the LoadFile below
  // depends on.
  EXPECT_FALSE(demux.LoadKXDemuxLibrary(""));
  EXPECT_TRUE(debug.Has("Error in TKxDemux.LoadKXDemuxLibrary - library already loaded.\r\n"));
  ASSERT_TRUE(demux.LoadFile(FixturePath("mpeg4_aac.mp4")));
  std::int32_t count = 0, program = -1, stream = -1, type = -1;
  EXPECT_TRUE(demux.GetStreamsCount(count));
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(demux.GetStreamMediaType(0, program, stream, type));
  EXPECT_EQ(type, 4);
  // The file has two streams, so index 5 fails. The type still holds 4 from the call before, and
  // the failure has to clear it to 0.
  EXPECT_FALSE(demux.GetStreamMediaType(5, program, stream, type));
  EXPECT_TRUE(debug.Has("Error in TKxDemux.GetStreamMediaType - FGetStreamMediaTypeFunc call..."));
  EXPECT_EQ(type, 0);
  EXPECT_TRUE(demux.UnloadKXDemuxLibrary());
  // Unloading drops the bound functions, so a query now fails with its own message, while
  // UnloadFile below counts as success.
  EXPECT_FALSE(demux.GetStreamsCount(count));
  EXPECT_TRUE(debug.Has("Error in TKxDemux.GetStreamsCount - FGetStreamsCountFunc not initialized."));
  EXPECT_TRUE(demux.UnloadFile());  // nothing bound
}

// Which library a step loads depends on what lies in the folder: the full
// adapter (here a file that is no library) only beside its vendor library.
TEST(KxDemux, FallsBackToTheSecondAdapterWithoutTheVendorLibrary) {
  test::TempFolder dir;
  namespace fs = std::filesystem;
  // Loading this file as a library would fail, so a successful load proves that the demo pair was
  // chosen.
  test::WriteFileBytes(dir / "kx_demux_mp4.so", Bytes(64, 'x'));
  fs::create_symlink(kModules + "/demo_kx_demux_mp4.so", dir / "demo_kx_demux_mp4.so");
  fs::create_symlink(kModules + "/demo_demux_mp4.so", dir / "demo_demux_mp4.so");
  test::DebugCapture debug;
  {
    TKxDemux demux("kx_demux_mp4.so", "demo_kx_demux_mp4.so", "mc_demux_mp4.so", "demo_demux_mp4.so");
    EXPECT_TRUE(demux.LoadKXDemuxLibrary(dir.Path().string()));
  }
  // With the vendor file present the first pair counts as complete, so its unusable adapter is
  // tried. The load then fails although the demo pair is still whole: the choice goes by which
  // files exist, and a failed load does not move on to the next pair.
  test::WriteFileBytes(dir / "mc_demux_mp4.so", Bytes(64, 'x'));
  {
    TKxDemux demux("kx_demux_mp4.so", "demo_kx_demux_mp4.so", "mc_demux_mp4.so", "demo_demux_mp4.so");
    EXPECT_FALSE(demux.LoadKXDemuxLibrary(dir.Path().string() + "/"));
    EXPECT_TRUE(debug.Has("Error in TKxDemux.LoadKXDemuxLibrary - error calling LoadLib().\r\n"));
  }
  // Both adapters stay in the folder but lose their vendor libraries, so no pair is complete.
  fs::remove(dir / "demo_demux_mp4.so");
  fs::remove(dir / "mc_demux_mp4.so");
  // The line from the failed load above is still recorded and would spoil the check for silence.
  debug.lines.clear();
  {
    TKxDemux demux("kx_demux_mp4.so", "demo_kx_demux_mp4.so", "mc_demux_mp4.so", "demo_demux_mp4.so");
    EXPECT_FALSE(demux.LoadKXDemuxLibrary(dir.Path().string()));  // neither is complete: no line
    EXPECT_TRUE(debug.lines.empty());
  }
}

TEST(KxDemux, AMissingExportIsNamed) {
  test::TempFolder dir;
  // The linked library lacks an export that the binding needs. The load must fail and name that
  // function, so that a mismatched adapter can be told from a missing one.
  std::filesystem::create_symlink(std::string(TESSALY_TEST_MODULES_DIR) + "/test_partial_demux.so",
                                  dir / "partial.so");
  test::DebugCapture debug;
  TKxDemux demux("partial.so", "", "", "");
  EXPECT_FALSE(demux.LoadKXDemuxLibrary(dir.Path().string()));
  EXPECT_TRUE(debug.Has("Error in TKxDemux.LoadKXDemuxLibrary - FAbortDemuxFunc call...\r\n"));
}

TEST(KXDemuxEx, AStreamReadsTheSameWithAnyReadSize) {
  TKXDemuxEx demux;
  ASSERT_TRUE(demux.LoadFile(FixturePath("mpeg2video.mp4")));
  std::int32_t count = 0, program = 0, stream = 0, type = 0;
  ASSERT_TRUE(demux.GetStreamsCount(count));
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(demux.GetStreamMediaType(0, program, stream, type));
  EXPECT_TRUE(MatchStreamMediaType(kMediaClassMpeg2Video, type));
  const Bytes expected = test::PacketBytes("mpeg2video.mp4", 0);
  // One byte, a size that fits no power-of-two block, and 1 MiB. The same object starts stream 0
  // anew for each size, so this also covers a restart after a stream was read to its end.
  for (std::int32_t size : {1, 4097, 1 << 20}) {
    EXPECT_TRUE(ReadStream(demux, 0, size) == expected) << size;
    std::uint8_t byte = 0;
    EXPECT_EQ(demux.ReadData(&byte, 1), 0);  // the end stays the end
  }
}

TEST(KXDemuxEx, StreamsOneAfterAnotherAndLargeSamples) {
  test::TempFolder dir;
  // Together 1000 + 12,582,912 + 3,145,728 = 15,729,640 bytes, with one sample much larger than
  // the 1 MiB read size.
  const std::vector<std::uint32_t> sizes = {1000, 12u << 20, 3u << 20};
  test::WriteFileBytes(dir / "large.mp4", test::SyntheticMp4(sizes, 2));
  TKXDemuxEx demux;
  ASSERT_TRUE(demux.LoadFile(dir / "large.mp4"));
  EXPECT_TRUE(ReadStream(demux, 0, 1 << 20) == test::SyntheticStream(1000 + (12u << 20) + (3u << 20)));
  // 16 is not a multiple of 7, so at least one read returns less than was asked for.
  EXPECT_TRUE(ReadStream(demux, 1, 7) == Bytes(16, 0xEE));
  // Going back to the first stream shows that neither its earlier end nor the other stream's data
  // lingers.
  EXPECT_TRUE(ReadStream(demux, 0, 1 << 20).size() == 1000 + (12u << 20) + (3u << 20));
}

TEST(KXDemuxEx, NothingStartedReadsNothingAtOnceAndStopAfterStartReturns) {
  TKXDemuxEx demux;
  std::uint8_t byte = 0;
  auto start = Clock::now();
  // With no stream running there is no data to wait for; the time limit catches a read that
  // blocks.
  EXPECT_EQ(demux.ReadData(&byte, 1), 0);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_FALSE(demux.StartDemultiplexingStream(0));  // no file
  ASSERT_TRUE(demux.LoadFile(FixturePath("mpeg4_aac.mp4")));
  start = Clock::now();
  // Loading a file starts nothing, so the read must still return at once.
  EXPECT_EQ(demux.ReadData(&byte, 1), 0);
  EXPECT_LT(Clock::now() - start, 1s);
  // The stop follows the start directly and may meet the thread at any early point; three rounds
  // give different timings a chance.
  for (int i = 0; i < 3; ++i) {
    start = Clock::now();
    ASSERT_TRUE(demux.StartDemultiplexingStream(1));
    EXPECT_TRUE(demux.StopDemultiplexing());
    EXPECT_LT(Clock::now() - start, 5s);
    // Bytes buffered before the stop may still be readable. Draining them also shows that the
    // reader reaches an end after a stop.
    while (demux.ReadData(&byte, 1) > 0) {
    }
  }
  EXPECT_TRUE(demux.StopDemultiplexing());  // idle: at once
  // An exact match proves that the stopped rounds left no bytes in front of the new stream.
  EXPECT_TRUE(ReadStream(demux, 1, 999) == test::PacketBytes("mpeg4_aac.mp4", 1));
}

// The adapter waits for room in the full buffer: the stop drops the waiting
// chunk, aborts the adapter and returns once the thread is idle.
TEST(KXDemuxEx, StopWhileTheBufferIsFull) {
  test::TempFolder dir;
  // Forty samples of 1 MiB. The total has to exceed kBufferSize, or the adapter could deliver
  // everything and the stop would find no waiting chunk.
  test::WriteFileBytes(dir / "long.mp4", test::SyntheticMp4(std::vector<std::uint32_t>(40, 1u << 20)));
  TKXDemuxEx demux;
  ASSERT_TRUE(demux.LoadFile(dir / "long.mp4"));
  ASSERT_TRUE(demux.StartDemultiplexingStream(0));
  std::vector<std::uint8_t> block(1 << 20);
  // Getting the full 4096 bytes shows that the adapter is already delivering before the pause
  // starts.
  ASSERT_EQ(demux.ReadData(block.data(), 4096), 4096);
  std::this_thread::sleep_for(300ms);  // the buffer fills
  const auto start = Clock::now();
  EXPECT_TRUE(demux.StopDemultiplexing());
  EXPECT_LT(Clock::now() - start, 3s);  // the abort's 500 ms and the 100 ms steps
  std::int64_t rest = 0;
  // Only what was in the buffer may come out after the stop. More than its capacity would mean
  // that the waiting chunk was stored after all.
  for (std::int32_t n; (n = demux.ReadData(block.data(), 1 << 20)) > 0;) rest += n;
  EXPECT_LE(rest, TKXDemuxEx::kBufferSize);
  // The adapter's file is open again for the next stream.
  EXPECT_EQ(ReadStream(demux, 0, 1 << 20).size(), 40u << 20);
}

TEST(KXDemuxEx, DestroyStopsARunningStream) {
  test::TempFolder dir;
  test::WriteFileBytes(dir / "long.mp4", test::SyntheticMp4(std::vector<std::uint32_t>(40, 1u << 20)));
  const auto start = Clock::now();
  {
    TKXDemuxEx demux;
    ASSERT_TRUE(demux.LoadFile(dir / "long.mp4"));
    ASSERT_TRUE(demux.StartDemultiplexingStream(0));
    // Gives the thread time to get going, so the destructor at the end of the block meets a
    // running stream. The time is taken after the block and therefore includes the destructor.
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST(KXDemuxEx, FilesNoAdapterOpensAndStreamsThatFail) {
  test::TempFolder dir;
  test::DebugCapture debug;
  {
    TKXDemuxEx demux;
    EXPECT_FALSE(demux.LoadFile(FixturePath("mpeg2_576p25.m2v")));
    EXPECT_EQ(std::count(debug.lines.begin(), debug.lines.end(), "Error in TKxDemux.LoadFile - FLoadFileFunc call..."),
              1);
    // Starts at a value other than 0 to show that the failed call writes the 0.
    std::int32_t count = 5;
    EXPECT_FALSE(demux.GetStreamsCount(count));
    EXPECT_EQ(count, 0);

    // A cut file: the run fails, the reader gets what came and then the end.
    Bytes file = test::ReadFileBytes(FixturePath("h264_aac_faststart.mp4"));
    // A faststart file has its index in front of the media data, so cutting the end leaves a file
    // that opens and fails only when the missing samples are read.
    file.resize(file.size() - 600);
    test::WriteFileBytes(dir / "cut.mp4", file);
    ASSERT_TRUE(demux.LoadFile(dir / "cut.mp4"));
    const Bytes got = ReadStream(demux, 0, 100);
    const Bytes whole = test::PacketBytes("h264_aac_faststart.mp4", 0);
    EXPECT_LT(got.size(), whole.size());
    // What arrived must be an unchanged beginning of the whole stream; the size check above keeps
    // this comparison inside it.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
  }
  // Looked up after the object is destroyed, so a line that its thread writes late still counts.
  EXPECT_TRUE(debug.Has("Error in TKxDemux.DemuxStreamCallBack - FDemuxStreamCallBackFunc call..."));
}

}  // namespace
}  // namespace tessaly
