// The kit decoders' own reading of the stream: units, field pairs, sequence
// and picture records, references; on small streams built from headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapters/video_kit/mpeg2_scanner.h"
#include "adapters/video_kit/mpeg4_scanner.h"
#include "bit_writer.h"

namespace tessaly::kit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BitWriter;

// The buffer starts out as zeros, so setting bytes 2 and 3 completes the prefix 00 00 01 and the
// code. An empty body gives a bare start code.
Bytes StartCode(std::uint8_t code, const Bytes& body) {
  // Sized at once: GCC 12 takes the growth of the four-byte list for an overflow.
  Bytes out(4 + body.size());
  out[2] = 1;
  out[3] = code;
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Payload bytes that hold no start code.
BitWriter& Payload(BitWriter& w) { return w.u(1, 1).u(8, 0x55).u(8, 0xAA).u(8, 0x5A); }

// --- MPEG-2 ------------------------------------------------------------------

Bytes SequenceHeader(std::uint32_t width, std::uint32_t height, std::uint32_t code) {
  // The header has just the low 12 bits of each size; the upper two come from the sequence
  // extension. The last three zero bits say, among other things, that no quantizer matrices
  // follow, so the header ends after eight bytes.
  BitWriter w;
  w.u(12, width & 0xFFF).u(12, height & 0xFFF).u(4, 2).u(4, code).u(18, 0x3FFFF).u(1, 1).u(10, 112).u(3, 0);
  return StartCode(0xB3, w.bytes());
}
Bytes SequenceExtension(std::uint32_t widthHigh, std::uint32_t heightHigh, std::uint32_t n, std::uint32_t d) {
  BitWriter w;
  // Here n and d scale the rate of the header by (n + 1) / (d + 1), and the two size fields are
  // placed above the header's 12 bits.
  w.u(4, 1).u(8, 0x48).u(1, 0).u(2, 1).u(2, widthHigh).u(2, heightHigh).u(12, 0).u(1, 1).u(8, 0).u(1, 0);
  w.u(2, n).u(5, d);
  return StartCode(0xB5, w.bytes());
}
Bytes Gop(bool closed, bool brokenLink) {
  BitWriter w;
  // The time code is zero but for its marker bit, which sits above the 12 bits of seconds and
  // pictures.
  w.u(25, 1 << 12).u(1, closed).u(1, brokenLink).u(5, 0);
  return StartCode(0xB8, w.bytes());
}
// Types are 1 for I, 2 for P and 3 for B. A negative structure leaves out the picture coding
// extension, as in MPEG-1, where a picture is always a frame.
Bytes Picture(std::uint32_t type, int structure = -1, bool topFieldFirst = false) {
  BitWriter w;
  w.u(10, 0).u(3, type).u(16, 0xFFFF).u(3, 0x7).u(8, 0x40);
  Bytes out = StartCode(0x00, w.bytes());
  if (structure >= 0) {
    BitWriter e;
    e.u(4, 8).u(16, 0xFFFF).u(2, 0).u(2, static_cast<std::uint32_t>(structure)).u(1, topFieldFirst).u(7, 0x41);
    Payload(e);
    out = Join({out, StartCode(0xB5, e.bytes())});
  }
  // One short slice ends each picture, so that there is picture data after the headers.
  return Join({out, StartCode(0x01, {0x12, 0x34, 0x56})});
}

// Feeds the stream in blocks and lets the scanner drop what it no longer needs after each. A unit
// is complete only when the next one begins, so Finish is needed for the last. The closing Restart
// lets a caller scan another stream with the same scanner.
std::vector<TCodedUnit> Scan(TUnitScanner& scanner, const Bytes& stream, std::size_t block) {
  std::vector<TCodedUnit> units;
  for (std::size_t i = 0; i < stream.size(); i += block) {
    const std::size_t n = std::min(block, stream.size() - i);
    scanner.Append({stream.data() + i, n}, units);
    scanner.Compact();
  }
  scanner.Finish(units);
  scanner.Restart();
  return units;
}
template <typename S>
std::vector<TCodedUnit> Scan(const Bytes& stream, std::size_t block = 1 << 20) {
  S scanner;
  scanner.Restart();
  return Scan(scanner, stream, block);
}
// Drops the units that hold nothing but discarded bytes, so that indices count pictures.
std::vector<TCodedUnit> Pictures(std::vector<TCodedUnit> units) {
  std::erase_if(units, [](const TCodedUnit& u) { return !u.hasPicture; });
  return units;
}

// Seven coded pictures become five units. Two successive fields join when their parity differs,
// and a unit takes two at most.
TEST(Mpeg2Scanner, PairsComplementaryFieldsIntoOneUnit) {
  const Bytes stream = Join({SequenceHeader(720, 480, 4), SequenceExtension(0, 0, 0, 0), Gop(true, false),
                             Picture(1, kPictureTopField), Picture(2, kPictureBottomField),  // a pair
                             Picture(3, kPictureFrame, true),                                // a frame
                             Picture(2, kPictureBottomField), Picture(2, kPictureTopField),  // a pair, bottom first
                             Picture(2, kPictureBottomField), Picture(2, kPictureBottomField)});  // two lone fields
  struct Expected {
    int fields, structure, topFieldFirst;
  };
  // A frame has 0 fields, a pair 2 and a lone field 1. A pair takes the structure of its first
  // field, and the field order follows from it: top then bottom gives {2, 1, 1}, bottom then top
  // {2, 2, 0}. The last two bottom fields have the same parity and stay apart.
  const Expected expected[] = {{2, 1, 1}, {0, 3, 1}, {2, 2, 0}, {1, 2, 0}, {1, 2, 0}};
  for (const std::size_t block : {std::size_t{1} << 20, std::size_t{1}, std::size_t{5}}) {
    SCOPED_TRACE(block);
    const auto units = Pictures(Scan<TMpeg2Scanner>(stream, block));
    ASSERT_EQ(units.size(), std::size(expected));
    for (std::size_t i = 0; i < units.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(units[i].fields, expected[i].fields);
      EXPECT_EQ(units[i].picture.picture_structure, expected[i].structure);
      EXPECT_EQ(units[i].picture.top_field_first, expected[i].topFieldFirst);
      // Units must follow each other without gap or overlap. With the two checks after the loop,
      // all bytes of the stream are accounted for, the headers being part of the picture they
      // precede.
      if (i > 0) {
        EXPECT_EQ(units[i].begin, units[i - 1].end);
      }
    }
    EXPECT_EQ(units.front().begin, 0);
    EXPECT_EQ(units.back().end, static_cast<std::int64_t>(stream.size()));
  }
}

TEST(Mpeg2Scanner, SequenceRecordsFromTheHeaderAndItsExtension) {
  struct Case {
    const char* what;
    Bytes headers;
    std::int32_t width, height, code, numerator, denominator;
  };
  // The extension bits add 1 << 12 to each size, so 0x780 becomes 0x1780. Extension n = 1 turns 25
  // into 25 * 2 / 1 = 50. A reserved rate code gives 0/0 but is kept as read. In the cut header
  // the missing bits count as zero: 0x2D is the upper eight of the 12 width bits, hence 0x2D0.
  const Case cases[] = {
      {"MPEG-1", SequenceHeader(352, 288, 3), 352, 288, 3, 25, 1},
      {"size extension bits", Join({SequenceHeader(0x780, 0x438, 4), SequenceExtension(1, 1, 0, 0)}),
       0x1780, 0x1438, 4, 30000, 1001},
      {"frame rate extension", Join({SequenceHeader(720, 576, 3), SequenceExtension(0, 0, 1, 0)}), 720, 576, 3, 50, 1},
      {"width 0, reserved rate code", SequenceHeader(0, 576, 12), 0, 576, 12, 0, 0},
      {"a truncated header", StartCode(0xB3, {0x2D}), 0x2D0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto units = Scan<TMpeg2Scanner>(Join({c.headers, Picture(1)}));
    // The headers make no unit of their own; they travel with the picture after them.
    ASSERT_EQ(units.size(), 1u);
    ASSERT_TRUE(units[0].hasSequence);
    const video_sequence_record& s = units[0].sequence;
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.frame_rate_code, c.code);
    EXPECT_EQ(s.frame_rate_numerator, c.numerator);
    EXPECT_EQ(s.frame_rate_denominator, c.denominator);
    EXPECT_EQ(units[0].picture.picture_structure, kPictureFrame);
  }
}

TEST(Mpeg2Scanner, PicturesWithoutTheirReferencesOrHeaders) {
  const Bytes sequence = SequenceHeader(352, 288, 3);
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<bool> missing;
  };
  const Case cases[] = {
      {"a closed GOP", Join({sequence, Gop(true, false), Picture(1), Picture(3), Picture(2), Picture(3)}),
       {false, false, false, false}},
      {"an open GOP at the start", Join({sequence, Gop(false, false), Picture(1), Picture(3), Picture(2), Picture(3)}),
       {false, true, false, false}},
      {"a broken link", Join({sequence, Picture(1), Picture(2), Gop(false, true), Picture(1), Picture(3)}),
       {false, false, false, true}},
      {"P first", Join({sequence, Picture(2), Picture(1)}), {true, false}},
      {"no sequence header", Join({Picture(1), sequence, Picture(1)}), {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto units = Pictures(Scan<TMpeg2Scanner>(c.stream));
    std::vector<bool> missing;
    for (const auto& u : units) missing.push_back(u.missingReference);
    EXPECT_EQ(missing, c.missing);
  }
}

TEST(Mpeg2Scanner, BytesThatBelongToNoPicture) {
  // Leading bytes, and slices before any picture header.
  const Bytes stream = Join({Bytes{0x12, 0x00, 0x34, 0x00, 0x00}, StartCode(0x05, {0x77}), SequenceHeader(352, 288, 3),
                             Picture(1), Picture(2)});
  for (const std::size_t block : {std::size_t{1} << 20, std::size_t{2}}) {
    SCOPED_TRACE(block);
    const auto units = Scan<TMpeg2Scanner>(stream, block);
    // The leading bytes form a unit without a picture; the two pictures make the other two. The
    // discarded flag can stand beside a picture, so the two must be tested separately.
    ASSERT_EQ(units.size(), 3u);
    EXPECT_TRUE(units[0].discarded);
    EXPECT_FALSE(units[0].hasPicture);
    EXPECT_TRUE(units[1].discarded);  // the lone slice travels in front of the first picture
    EXPECT_TRUE(units[1].hasPicture);
    EXPECT_FALSE(units[2].discarded);
  }
  // Nothing but garbage: one discarded unit, nothing kept.
  const auto units = Scan<TMpeg2Scanner>(Bytes(100000, 0x47), 4096);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_TRUE(units[0].discarded);
}

TEST(Mpeg2Scanner, AnEndlessPictureIsDroppedNotHeld) {
  Bytes stream = Join({SequenceHeader(352, 288, 3), Picture(1)});
  // The padding holds no zero byte, so the first picture runs on for three MiB past the limit
  // without a start code to end it.
  stream.resize(stream.size() + TUnitScanner::kMaxUnitBytes + (3 << 20), 0x55);
  stream = Join({stream, Picture(2), Picture(2)});
  const auto units = Pictures(Scan<TMpeg2Scanner>(stream, 1 << 20));
  ASSERT_EQ(units.size(), 3u);
  EXPECT_TRUE(units[0].oversized);
  EXPECT_TRUE(units[0].discarded);
  // The unit may pass the limit by up to one block, as the stream arrives in blocks of one MiB,
  // but it must not take in all the padding.
  EXPECT_LE(units[0].end - units[0].begin, TUnitScanner::kMaxUnitBytes + (1 << 20));
  EXPECT_FALSE(units[1].oversized);
  EXPECT_FALSE(units[2].oversized);
}

TEST(Mpeg2Scanner, ANewStreamAfterTheEnd) {
  TMpeg2Scanner scanner;
  scanner.Restart();
  const Bytes stream = Join({SequenceHeader(352, 288, 3), Picture(1), Picture(2)});
  // Scan restarts the scanner at its end, so the second call begins a new stream on the same
  // object. Blocks of 7 bytes split the start codes.
  EXPECT_EQ(Pictures(Scan(scanner, stream, 7)).size(), 2u);
  // The second stream's P picture after its own sequence header: its reference is gone.
  const auto second = Pictures(Scan(scanner, Join({SequenceHeader(720, 576, 3), Picture(2)}), 7));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(second[0].missingReference);
  EXPECT_EQ(second[0].sequence.width, 720);
}

// --- MPEG-4 Part 2 and H.263 ----------------------------------------------------

struct Layer {
  // Ticks per second; the increments of the VOPs are counted in them. At 30000, a step of 1001 is
  // one frame at 29.97 per second.
  std::uint32_t resolution = 30000;
  int fixedIncrement = 0;  // 0: no fixed VOP rate
  std::uint32_t width = 176, height = 144;
  bool interlaced = false;
};
// The width of an increment depends on the resolution: the bits needed for resolution - 1, but at
// least one. 25 needs 5 bits and 30000 needs 15. Writer and scanner must agree on it, or all
// fields after the increment are shifted.
int IncrementBits(std::uint32_t resolution) {
  int bits = 1;
  while ((1u << bits) < resolution) ++bits;
  return bits;
}
Bytes VideoObjectLayer(const Layer& l) {
  BitWriter w;
  w.u(1, 0).u(8, 1).u(1, 0).u(4, 1).u(1, 0).u(2, 0).u(1, 1).u(16, l.resolution).u(1, 1);
  w.u(1, l.fixedIncrement != 0);
  // The increment is present only when the flag before it is set. The single 1 bits between the
  // fields are markers required by the syntax.
  if (l.fixedIncrement != 0) w.u(IncrementBits(l.resolution), static_cast<std::uint32_t>(l.fixedIncrement));
  w.u(1, 1).u(13, l.width).u(1, 1).u(13, l.height).u(1, 1).u(1, l.interlaced).u(1, 1).u(1, 0);
  Payload(w);
  // The layer is preceded by the start codes of the visual object sequence, the visual object and
  // the video object, as in a complete stream.
  return Join({StartCode(0xB0, {0x08}), StartCode(0xB5, {0x09}), StartCode(0x00, {}), StartCode(0x20, w.bytes())});
}
Bytes Vop(const Layer& l, std::uint32_t type, int seconds, std::uint32_t increment, bool coded = true,
          bool topFieldFirst = false) {
  BitWriter w;
  w.u(2, type);
  // Whole seconds are written as that many 1 bits, ended by a 0. They count from the time base of
  // the VOPs before, not from the start of the stream.
  for (int i = 0; i < seconds; ++i) w.u(1, 1);
  w.u(1, 0).u(1, 1).u(IncrementBits(l.resolution), increment).u(1, 1).u(1, coded);
  // A VOP that is not coded ends after this bit. Otherwise the rounding bit is there for P-VOPs
  // alone, and the two field bits for interlaced layers alone.
  if (coded) {
    if (type == 1) w.u(1, 0);  // rounding
    w.u(3, 0);
    if (l.interlaced) w.u(1, topFieldFirst).u(1, 0);
  }
  Payload(w);
  return StartCode(0xB6, w.bytes());
}

TEST(Mpeg4Scanner, LayerRecordsAndMeasuredFrameDurations) {
  const Layer fixed{25, 1};
  const Layer ntsc{30000};
  const Layer single{25};
  struct Case {
    const char* what;
    Bytes stream;
    std::int32_t numerator, denominator;
  };
  // The B-VOP case decodes times 0, 3003, 1001, 2002; in display order the step is 1001, whereas
  // the first two alone would give 3003. Across the second, the last VOP is at 30000 + 30 = 30030,
  // which is 1001 after 29029. A single VOP leaves the resolution as numerator and 0 as
  // denominator, for an unknown rate.
  const Case cases[] = {
      {"fixed VOP rate", Join({VideoObjectLayer(fixed), Vop(fixed, 0, 0, 0), Vop(fixed, 1, 0, 1)}), 25, 1},
      {"measured over B-VOPs in decoding order",
       Join({VideoObjectLayer(ntsc), Vop(ntsc, 0, 0, 0), Vop(ntsc, 1, 0, 3003), Vop(ntsc, 2, 0, 1001),
             Vop(ntsc, 2, 0, 2002)}),
       30000, 1001},
      {"measured across a second",
       Join({VideoObjectLayer(ntsc), Vop(ntsc, 0, 0, 28028), Vop(ntsc, 1, 0, 29029), Vop(ntsc, 1, 1, 30)}),
       30000, 1001},
      {"one VOP gives no measure", Join({VideoObjectLayer(single), Vop(single, 0, 0, 0)}), 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::size_t block : {std::size_t{1} << 20, std::size_t{3}}) {
      const auto units = Scan<TMpeg4Scanner>(c.stream, block);
      ASSERT_FALSE(units.empty());
      // The record belongs to the first unit, yet a measured rate depends on later VOPs. It
      // therefore can't be final when the first VOP has been read.
      ASSERT_TRUE(units[0].hasSequence);
      EXPECT_EQ(units[0].sequence.width, 176);
      EXPECT_EQ(units[0].sequence.height, 144);
      // MPEG-4 has no table of frame rates, so the code stays 0 and the rate is in the ratio.
      EXPECT_EQ(units[0].sequence.frame_rate_code, 0);
      EXPECT_EQ(units[0].sequence.frame_rate_numerator, c.numerator);
      EXPECT_EQ(units[0].sequence.frame_rate_denominator, c.denominator);
      for (std::size_t i = 1; i < units.size(); ++i) EXPECT_EQ(units[i].begin, units[i - 1].end);
    }
  }
}

TEST(Mpeg4Scanner, VopsGiveFieldOrderTypeAndCodedState) {
  const Layer l{30000, 1001, 352, 288, true};
  const auto units = Scan<TMpeg4Scanner>(
      Join({VideoObjectLayer(l), Vop(l, 0, 0, 0, true, true), Vop(l, 1, 0, 1001, true, false),
            Vop(l, 1, 0, 2002, false), Vop(l, 2, 0, 3003, true, true)}));
  // The VOP that is not coded still makes a unit of its own. The B-VOP at the end has the I-VOP
  // and P-VOPs before it, so it lacks nothing.
  ASSERT_EQ(units.size(), 4u);
  EXPECT_EQ(units[0].picture.top_field_first, 1);
  EXPECT_EQ(units[1].picture.top_field_first, 0);
  EXPECT_FALSE(units[2].coded);
  EXPECT_EQ(units[3].codingType, TCodingType::Bidirectional);
  for (const auto& u : units) EXPECT_EQ(u.picture.picture_structure, kPictureFrame);
  EXPECT_FALSE(units[3].missingReference);
  // Without a layer before them, VOPs lack what they need.
  const auto bare = Scan<TMpeg4Scanner>(Join({StartCode(0xB6, {0x10, 0x55}), StartCode(0xB6, {0x50, 0x55})}));
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_TRUE(bare[0].missingReference);
}

Bytes H263Picture(std::uint32_t format, bool inter, std::uint32_t temporalReference = 0) {
  BitWriter w;
  // The start code is 22 bits long: 16 zeros, a one and five zeros. The top two bits of the
  // temporal reference share its third byte, which is therefore 0x80 to 0x83; a reference of 250
  // gives 0x83. Formats 2 and 3 are 176x144 and 352x288.
  w.u(22, 0x20).u(8, temporalReference).u(1, 1).u(1, 0).u(3, 0).u(3, format).u(1, inter).u(4, 0);
  Payload(w);
  return w.bytes();
}
Bytes H263CustomPicture(std::uint32_t width, std::uint32_t height, std::uint32_t divisor) {
  BitWriter w;
  // Format 7 announces the extended header, which carries its own size and clock.
  w.u(22, 0x20).u(8, 0).u(1, 1).u(1, 0).u(3, 0).u(3, 7);
  w.u(3, 1).u(3, 6).u(1, 1).u(10, 0).u(4, 8);   // UFEP, OPPTYPE: custom format and clock
  w.u(3, 0).u(3, 0).u(3, 1).u(1, 0);            // MPPTYPE: I picture; CPM
  // Sizes are stored in units of four, the width less one: 320 becomes 79 and 240 becomes 60.
  w.u(4, 1).u(9, width / 4 - 1).u(1, 1).u(9, height / 4);
  // The clock runs at 1800000 / (divisor * 1001) when the first bit is set. A divisor of 60 gives
  // 29.97 again.
  w.u(1, 1).u(7, divisor);
  Payload(w);
  return w.bytes();
}

TEST(Mpeg4Scanner, H263PictureFormats) {
  const auto units = Scan<TMpeg4Scanner>(Join({Bytes{0x00}, H263Picture(2, false), H263Picture(2, true),
                                               H263Picture(3, true), H263CustomPicture(320, 240, 60)}),
                                         5);
  ASSERT_EQ(units.size(), 5u);
  EXPECT_TRUE(units[0].discarded);
  struct Expected {
    bool sequence;
    std::int32_t width, height, numerator, denominator;
  };
  // The second picture repeats the size of the first and brings no new record; the third and
  // fourth change it. All temporal references are 0 and so give no step to measure, which leaves
  // the rate of the clock.
  const Expected expected[] = {{true, 176, 144, 30000, 1001}, {false, 0, 0, 0, 0}, {true, 352, 288, 30000, 1001},
                               {true, 320, 240, 1800000, 60 * 1001}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    // Unit 0 is the stray byte in front, so picture i is unit i + 1.
    const TCodedUnit& u = units[i + 1];
    EXPECT_TRUE(u.hasPicture);
    ASSERT_EQ(u.hasSequence, expected[i].sequence);
    if (!u.hasSequence) continue;
    EXPECT_EQ(u.sequence.width, expected[i].width);
    EXPECT_EQ(u.sequence.height, expected[i].height);
    EXPECT_EQ(u.sequence.frame_rate_numerator, expected[i].numerator);
    EXPECT_EQ(u.sequence.frame_rate_denominator, expected[i].denominator);
  }
  EXPECT_EQ(units[2].codingType, TCodingType::Predicted);
}

// The frame rate comes from the temporal references' most common step.
TEST(Mpeg4Scanner, H263FrameRateFromTemporalReferences) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> references;
    std::int32_t denominator;  // over 30000
  };
  // The first case has steps 2, 3, 3, 3 and so on: 3 wins and gives 3 * 1001 = 3003. Differences
  // are taken modulo 256, so 253 to 0 is 3. A skipped picture makes one step of 6, which is
  // outvoted. A step of 40 ticks is longer than a second and is not used.
  const Case cases[] = {
      {"10 fps rounded to the clock", {0, 2, 5, 8, 11, 14, 17, 20, 23}, 3003},
      {"29.97 fps", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 1001},
      {"across the wrap at 256", {250, 253, 0, 3, 6, 9, 12, 15}, 3003},
      {"a skipped picture", {0, 3, 6, 12, 15, 18, 21, 24}, 3003},
      {"one picture: the clock's rate", {40}, 1001},
      {"steps over a second: the clock's rate", {0, 40, 80, 120, 160, 200, 240, 24}, 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes stream;
    for (std::size_t i = 0; i < c.references.size(); ++i) {
      // The first picture is intra coded, the others are predicted from it.
      const Bytes picture = H263Picture(2, i > 0, c.references[i]);
      stream.insert(stream.end(), picture.begin(), picture.end());
    }
    const auto units = Scan<TMpeg4Scanner>(stream);
    ASSERT_EQ(units.size(), c.references.size());
    ASSERT_TRUE(units[0].hasSequence);
    EXPECT_EQ(units[0].sequence.frame_rate_numerator, 30000);
    EXPECT_EQ(units[0].sequence.frame_rate_denominator, c.denominator);
    // The measured rate is in the first record from the start, so later pictures must not announce
    // a change.
    for (std::size_t i = 1; i < units.size(); ++i) EXPECT_FALSE(units[i].hasSequence);
  }
}

}  // namespace
}  // namespace tessaly::kit
