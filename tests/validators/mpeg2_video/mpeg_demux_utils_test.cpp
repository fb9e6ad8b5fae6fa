/*
 * Feeds MPEG-2 elementary stream bytes to the frame separator and checks how it cuts them into
 * spans, normally one picture with the headers in front of it. A log object is bound to both
 * callbacks, spans and start codes, and records them in one event list, so that their relative
 * order can be compared. Split is the common path: attach the log, add the bytes in blocks, then
 * flush, which brings out the last span. Other tests cover the size bound, refused input, reset
 * and the prefix search.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "mpeg2_stream.h"
#include "validators/mpeg2_video/mpeg_demux_utils.h"

namespace tessaly {
namespace {

using test::Mpeg2Stream;

// Both callbacks are bound to this object's address, so it must stay in place while the separator
// can still call it.
struct SpanLog {
  HRESULT OnSpan(std::int32_t streamID, std::int32_t subStreamID, const std::uint8_t* data, std::int64_t size) {
    EXPECT_EQ(streamID, 0xE0);
    EXPECT_EQ(subStreamID, 0);
    spans.emplace_back(data, data + size);
    events.push_back("span " + std::to_string(size));
    return S_OK;
  }
  HRESULT OnCode(std::uint32_t code) {
    events.push_back(fmt::format("code {:X}", code));
    return S_OK;
  }
  void Attach(TMPEGESVideoFrameSeparator& s) {
    s.SetMPEGESReceiveFunctionObj(TMPEGESReceiveFunctionObj::Bind<&SpanLog::OnSpan>(this));
    s.SetMPEGStartCodeCallbackFunctionObj(TMPEGStartCodeCallbackFunctionObj::Bind<&SpanLog::OnCode>(this));
  }
  std::vector<std::vector<std::uint8_t>> spans;
  std::vector<std::string> events;
};

SpanLog Split(const std::vector<std::uint8_t>& bytes, std::size_t block) {
  TMPEGESVideoFrameSeparator s;
  SpanLog log;
  log.Attach(s);
  for (std::size_t i = 0; i < bytes.size(); i += block)
    EXPECT_EQ(s.AddData(bytes.data() + i, static_cast<std::int64_t>(std::min(block, bytes.size() - i))), S_OK);
  EXPECT_EQ(s.Flush(), S_OK);
  return log;
}

TEST(FrameSeparator, SpansHoldOnePictureWithTheHeadersInFrontOfIt) {
  Mpeg2Stream m;
  m.SequenceHeader({}).SequenceExtension({}).Gop().Picture(0, 1, 3, 2);
  const std::size_t first = m.bytes.size();
  m.Picture(1, 3, 3, 2);
  const std::size_t second = m.bytes.size();
  m.Bytes({0, 0, 1, 0xB2, 7, 7}).SequenceHeader({}).SequenceExtension({}).Gop().Picture(0, 1, 3, 2);
  const std::size_t third = m.bytes.size();
  m.SequenceEnd();

  const SpanLog log = Split(m.bytes, 1 << 20);
  ASSERT_EQ(log.spans.size(), 4u);
  EXPECT_EQ(log.spans[0], std::vector<std::uint8_t>(m.bytes.begin(), m.bytes.begin() + first));
  // User data behind a picture travels with it; the next span starts at the sequence header.
  EXPECT_EQ(log.spans[1].size(), second - first + 6);
  // The six user data bytes went to the span before, so they come off here.
  EXPECT_EQ(log.spans[2].size(), third - second - 6);
  EXPECT_EQ(log.spans[3], (std::vector<std::uint8_t>{0, 0, 1, 0xB7}));
  // A span is delivered before the start code that ends it is reported: "span", then "code 100".
  // Extension, user data and slice codes do not appear in the list.
  EXPECT_EQ(log.events, (std::vector<std::string>{"code 1B3", "code 1B8", "code 100",
                                                  "span " + std::to_string(first), "code 100",
                                                  "span " + std::to_string(second - first + 6), "code 1B3",
                                                  "code 1B8", "code 100", "span " + std::to_string(third - second - 6),
                                                  "code 1B7", "span 4"}));
}

TEST(FrameSeparator, BlockSizeDoesNotChangeTheSpans) {
  const auto bytes = test::ReadFileBytes(test::FixturePath("mpeg2_486i2997.m2v"));
  const SpanLog whole = Split(bytes, 1 << 20);
  EXPECT_EQ(whole.spans.size(), 18u) << "one span per picture";
  // Blocks of one and three bytes split the four-byte start codes themselves between calls, so the
  // result depends on what the separator carries over from one call to the next.
  for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4093}}) {
    SCOPED_TRACE(block);
    const SpanLog log = Split(bytes, block);
    EXPECT_EQ(log.events, whole.events);
    EXPECT_EQ(log.spans, whole.spans);
  }
}

TEST(FrameSeparator, AStretchWithoutStartCodesIsCutAtTheBound) {
  constexpr std::int64_t kBound = TMPEGESVideoFrameSeparator::kMaxSpanSize;
  Mpeg2Stream m;
  m.SequenceHeader({}).SequenceExtension({}).Gop().Picture(0, 1, 3, 2);
  const std::size_t head = m.bytes.size();
  // 0xFF cannot form a 0 0 1 prefix. The first span takes kBound bytes and leaves head + 1000 for
  // the second.
  m.bytes.resize(head + kBound + 1000, 0xFF);
  m.Picture(1, 3, 3, 2);
  // The 40 MiB block is larger than the whole stream, so everything arrives in one call and the
  // buffer bound must hold there too.
  for (std::size_t block : {std::size_t{1} << 20, std::size_t{40} << 20}) {
    SCOPED_TRACE(block);
    TMPEGESVideoFrameSeparator s;
    SpanLog log;
    log.Attach(s);
    for (std::size_t i = 0; i < m.bytes.size(); i += block)
      ASSERT_EQ(s.AddData(m.bytes.data() + i, static_cast<std::int64_t>(std::min(block, m.bytes.size() - i))), S_OK);
    // Never more than the bound, a piece and the growth step.
    EXPECT_LE(s.BufferSize(), kBound + 3 * TMPEGESVideoFrameSeparator::kMaxPieceSize);
    s.Flush();
    ASSERT_EQ(log.spans.size(), 3u);
    EXPECT_EQ(static_cast<std::int64_t>(log.spans[0].size()), kBound);
    EXPECT_EQ(log.spans[1].size(), head + 1000);
    EXPECT_EQ(log.spans[1].back(), 0xFF);
    EXPECT_EQ(log.spans[2][3], 0x00);
  }
}

TEST(FrameSeparator, RefusesEmptyBlocksAndResetDropsWhatIsPending) {
  TMPEGESVideoFrameSeparator s;
  SpanLog log;
  log.Attach(s);
  // A picture start code with three bytes behind it: without the reset, Flush would have something
  // to deliver.
  const std::uint8_t b[] = {0, 0, 1, 0, 1, 2, 3};
  EXPECT_EQ(s.AddData(nullptr, 4), E_FAIL);
  EXPECT_EQ(s.AddData(b, 0), E_FAIL);
  EXPECT_EQ(s.AddData(b, sizeof b), S_OK);
  s.Reset();
  EXPECT_EQ(s.Flush(), S_OK);
  EXPECT_TRUE(log.spans.empty());
}

TEST(FrameSeparator, StartCodePrefixSearch) {
  const std::uint8_t d[] = {0, 0, 0, 1, 0xB3, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(FindMPEGStartCodePrefix(d, 0, 8), 1);
  EXPECT_EQ(FindMPEGStartCodePrefix(d, 1, 8), 1);
  // From 2 the bytes 0 1 0xB3 do not match, so the next prefix is the one at 5.
  EXPECT_EQ(FindMPEGStartCodePrefix(d, 2, 8), 5);
  EXPECT_EQ(FindMPEGStartCodePrefix(d, 2, 5), -1) << "a prefix at To is outside";
  EXPECT_EQ(FindMPEGStartCodePrefix(d, 6, 9), -1);
}

}  // namespace
}  // namespace tessaly
