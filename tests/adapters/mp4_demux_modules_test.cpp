// The built adapter loads beside its kit, and the kit's own calls keep their
// contract. (The exports of both are checked by module_exports_* tests.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapters/common/kx_demux.h"
#include "adapters/common/mp4_demux.h"
#include "demux_streams.h"
#include "platform/modules.h"

namespace tessaly {
namespace {

using test::Bytes;
using test::FixturePath;

// Reaches the adapter through its exported names alone. The count starts at -1 so that the 0
// before any file is loaded must have been written by the call.
TEST(DemuxModules, TheLoadedAdapterListsNothingBeforeAFileAndThenItsStreams) {
  TDynamicLibrary adapter;
  std::string error;
  ASSERT_TRUE(adapter.Open(test::BuiltModulesFolder() + "/demo_kx_demux_mp4.so", &error)) << error;
  auto count = reinterpret_cast<TGetStreamsCountFunc>(adapter.Symbol("GetStreamsCount"));
  auto load = reinterpret_cast<TLoadFileFunc>(adapter.Symbol("LoadFile"));
  auto unload = reinterpret_cast<TUnloadFileFunc>(adapter.Symbol("UnloadFile"));
  ASSERT_TRUE(count && load && unload);
  int32_t n = -1;
  EXPECT_EQ(count(&n), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(load(FixturePath("mpeg4_aac.mp4").c_str()), 0);
  EXPECT_EQ(count(&n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(unload(), 0);
}

// A counting output for the kit.
struct TSink {
  // Must stay the first member: Write receives the address of bs and casts it back to the whole
  // TSink.
  bufstream bs{};
  Bytes bytes;
  // Returning n reports the whole block as taken.
  static std::uint32_t Write(bufstream* b, const std::uint8_t* d, std::uint32_t n) {
    auto* s = reinterpret_cast<TSink*>(b);
    s->bytes.insert(s->bytes.end(), d, d + n);
    return n;
  }
  static std::uint32_t Control(bufstream*, std::uint32_t, std::uint32_t, void*, std::uint32_t) { return 0; }
  TSink() {
    bs.write_bytes = Write;
    bs.control = Control;
  }
};

// Follows the kit's order of calls: create, open, make a parser, give it a stream, push until 0,
// then free the parser while its demuxer still exists.
TEST(Mp4DemuxKit, SeekingBackAfterReadingStartsTheStreamAgain) {
  mp4_demux_settings settings{};
  mp4_demuxer* demuxer = mp4DemuxNew(nullptr, 0, &settings);
  ASSERT_NE(demuxer, nullptr);
  ASSERT_EQ(mp4DemuxOpen(demuxer, 0, FixturePath("h264_aac.mov").c_str()), 0);
  EXPECT_EQ(mp4DemuxOpen(demuxer, 0, FixturePath("h264_aac.mov").c_str()), -1);  // one file per demuxer
  mp4_stream_format format;
  // Filled with ones, so a zero after the refused call proves that the kit cleared it.
  std::memset(&format, 0xFF, sizeof format);
  EXPECT_EQ(mp4DemuxGetStreamFormat(demuxer, &format, 2), -1);
  EXPECT_EQ(format.media_type, 0);  // zeroed before the answer
  EXPECT_EQ(mp4DemuxGetStreamFormat(demuxer, &format, 1), 0);
  EXPECT_EQ(format.stream_kind, MP4_KIND_AUDIO);
  // The first character sits in the lowest byte: 6D, 70, 34, 61.
  EXPECT_EQ(format.codec_tag, 0x6134706Du);  // "mp4a"

  mp4_parser_settings parserSettings{};
  mp4_parser* parser = mp4DemuxNewParser(demuxer, &parserSettings);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(mp4DemuxPush(demuxer, parser), -1);  // no stream yet
  TSink sink;
  mp4_stream_settings stream{};
  stream.stream_number = 1;
  stream.output = &sink.bs;
  ASSERT_EQ(mp4DemuxAddStream(demuxer, parser, &stream), 0);
  EXPECT_EQ(mp4DemuxAddStream(demuxer, parser, &stream), -1);  // one stream per parser
  // Moves the read position off the start, so that the seek has something to undo.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mp4DemuxPush(demuxer, parser), 1);
  ASSERT_FALSE(sink.bytes.empty());
  mp4_seek_settings seek{};
  // The fields not set here stay zero, and the seek goes back to the first sample.
  seek.parser = parser;
  seek.stream_number = 1;
  ASSERT_EQ(mp4DemuxSeek(demuxer, &seek), 0);
  // Drops the output of the three pushes, which would otherwise stand twice at the front.
  sink.bytes.clear();
  int32_t pushed = 0;
  // Ends on 0 at the end of the stream and on a negative failure alike; the check after it tells
  // them apart.
  while ((pushed = mp4DemuxPush(demuxer, parser)) > 0) {
  }
  EXPECT_EQ(pushed, 0);
  EXPECT_TRUE(sink.bytes == test::PacketBytes("h264_aac.mov", 1));
  mp4DemuxFreeParser(demuxer, parser);
  mp4DemuxFree(demuxer);
}

}  // namespace
}  // namespace tessaly
