/*
 * Checks a bit reader at its edges, and a function that strips emulation prevention bytes. Each
 * reader test hands over a block with SetData, moves through it and compares values as well as
 * position. SetData starts again from the first bit, which the tests use to read one block twice.
 * Reads past the block give zero bits up to a limit, and after that the end-of-stream state is
 * set. The reader is given only a pointer, so the byte vectors stay alive while it is used.
 */
#include "atoms/bitstream.h"

#include <gtest/gtest.h>

#include <vector>

#include "bit_writer.h"
#include "capture.h"

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BitStream4, SetDataRefusesEmptyBlocksAndKeepsThePreviousOne) {
  const Bytes a{0xAB};
  TBitStream4 bs;
  EXPECT_EQ(bs.SetData(nullptr, 4), E_FAIL);
  ASSERT_EQ(bs.SetData(a.data(), 1), S_OK);
  // Moves off the start, so that a refused SetData which reset the position would be noticed: the
  // next four bits must be 0xB, not 0xA.
  bs.Read4BitsDW();
  EXPECT_EQ(bs.SetData(a.data(), 0), E_FAIL);
  EXPECT_EQ(bs.BitsTaken(), 4);
  EXPECT_EQ(bs.Read4BitsDW(), 0xBu);
}

TEST(BitStream4, ReadsAcrossBytesAtAnyBitPosition) {
  const Bytes b{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  TBitStream4 bs;
  bs.SetData(b.data(), 6);
  EXPECT_EQ(bs.ReadBitsDW(0), 0u);  // 0 bits: 0, nothing moves
  EXPECT_EQ(bs.RemainBits(), 48);
  EXPECT_EQ(bs.ReadBitsDW(4), 0x1u);
  // 32 bits from bit 4: no shift by the width of the type.
  EXPECT_EQ(bs.ReadBitsDW(32), 0x23456789u);
  // 4 + 32 bits are consumed, which is byte 4, bit 4. The NextBitsDW call that follows only peeks,
  // so the 32-bit read starts with the same ABC.
  EXPECT_EQ(bs.ByteIndex(), 4);
  EXPECT_EQ(bs.BitsTaken(), 4);
  EXPECT_EQ(bs.NextBitsDW(12), 0xABCu);
  EXPECT_EQ(bs.Read32BitsDW(), 0xABC00000u);  // 20 bits behind the block read as zero
  EXPECT_FALSE(bs.EndOfStream());
}

TEST(BitStream4, EndRuleAllowsThirtyTwoBitsPastTheBlock) {
  const Bytes one{0xA5};
  TBitStream4 bs;
  bs.SetData(one.data(), 1);
  EXPECT_EQ(bs.Read8BitsDW(), 0xA5u);
  // Four zero bytes bring the reader to exactly 32 bits past the end, which is still allowed.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bs.Read8BitsDW(), 0u);
  EXPECT_EQ(bs.RemainBits(), -32);
  EXPECT_FALSE(bs.EndOfStream());
  // This read would go to 40 bits past the end. It returns 0, sets the end state and leaves the
  // position at -32.
  EXPECT_EQ(bs.Read8BitsDW(), 0u);
  EXPECT_TRUE(bs.EndOfStream());
  EXPECT_EQ(bs.RemainBits(), -32);

  // A new SetData also clears the end state left by the reads above.
  bs.SetData(one.data(), 1);
  bs.Read1BitDW();
  EXPECT_EQ(bs.Read8BitsDW(), 0x4Au);  // 7 bits of 0xA5, then one zero bit
  EXPECT_EQ(bs.RemainBits(), -1);
  EXPECT_FALSE(bs.EndOfStream());
}

TEST(BitStream4, ExpGolombCodes) {
  struct Case {
    std::vector<int> bits;
    std::uint32_t ue;
    std::int32_t se;
  };
  // Bits 00111 have two leading zeros, so ue is 7 - 1 = 6. For se an odd code k maps to (k + 1) /
  // 2 and an even one to -k / 2, which gives -3 here.
  const Case cases[] = {
      {{1}, 0, 0}, {{0, 1, 0}, 1, 1}, {{0, 1, 1}, 2, -1}, {{0, 0, 1, 0, 0}, 3, 2}, {{0, 0, 1, 1, 1}, 6, -3}};
  for (const auto& c : cases) {
    test::BitWriter w;
    for (int b : c.bits) w.u(1, static_cast<std::uint64_t>(b));
    const Bytes bytes = w.bytes();
    TBitStream4 bs;
    bs.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(bs.Read_ue(), c.ue);
    bs.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(bs.Read_se(), c.se);
  }
}

TEST(BitStream4, ExpGolombAtTheLimitsOfThirtyTwoBits) {
  // 31 leading zeros: the largest value a ue(v) may have, 2^32 - 2.
  test::BitWriter w;
  // The code takes 63 bits: 31 zeros and the 32 bits of 0xFFFFFFFF. Reading 0x5A right after it
  // proves that exactly those bits were consumed.
  w.ue(0xFFFFFFFEull).u(8, 0x5A);
  Bytes b = w.bytes();
  TBitStream4 bs;
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  EXPECT_EQ(bs.Read_ue(), 0xFFFFFFFEu);
  EXPECT_EQ(bs.Read8BitsDW(), 0x5Au);
  EXPECT_FALSE(bs.Malformed());

  // se(v) of 2^32 - 2 is -(2^31 - 1); of 2^32 - 3 it is 2^31 - 1.
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  EXPECT_EQ(bs.Read_se(), -2147483647);
  test::BitWriter w2;
  w2.ue(0xFFFFFFFDull);
  b = w2.bytes();
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  EXPECT_EQ(bs.Read_se(), 2147483647);

  // 32 leading zeros announce a value the reader cannot hold: malformed, and
  // every later read is refused.
  test::BitWriter w3;
  w3.zeros(32).u(1, 1).zeros(32).u(8, 0xFF);
  b = w3.bytes();
  bs.SetData(b.data(), static_cast<std::int32_t>(b.size()));
  EXPECT_EQ(bs.Read_ue(), 0u);
  EXPECT_TRUE(bs.Malformed());
  // Data is still left in the block, so the end state comes from the malformed code. A loop that
  // watches only EndOfStream therefore stops too.
  EXPECT_TRUE(bs.EndOfStream());
  EXPECT_EQ(bs.Read1BitDW(), 0u);
  EXPECT_EQ(bs.Read_ue(), 0u);
}

TEST(BitStream4, ExpGolombRunningOutOfData) {
  const Bytes zeros{0, 0};
  TBitStream4 bs;
  bs.SetData(zeros.data(), 2);
  // No one bit ever ends the prefix. The 0 returned is also a valid value, so a caller has to look
  // at the flags; running out sets the end state but not the malformed one.
  EXPECT_EQ(bs.Read_ue(), 0u);
  EXPECT_TRUE(bs.EndOfStream());
  EXPECT_FALSE(bs.Malformed());
}

TEST(BitStream4, MoreRbspData) {
  struct Case {
    Bytes bytes;
    int skip;
    bool more;
  };
  // In 0xC0 the last one bit, at bit 1, is the stop bit, so from bit 0 there is still one data bit
  // to read.
  const Case cases[] = {
      {{0x80}, 0, false},        // the stop bit alone
      {{0xC0}, 0, true},         // a one bit before the stop bit
      {{0x01}, 7, false},        // stop bit in the last bit
      {{0x80, 0x00}, 0, true},   // zero bytes after the stop bit count as data
      {{0xFF}, 8, false},        // nothing left
  };
  for (const auto& c : cases) {
    TBitStream4 bs;
    bs.SetData(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    bs.DumpBits(c.skip);
    EXPECT_EQ(bs.more_rbsp_data(), c.more);
  }
}

TEST(BitStream4, SkipsAlignsAndSeeksBackInsideTheBlock) {
  const Bytes b{0xF0, 0x0F, 0xAA};
  TBitStream4 bs;
  bs.SetData(b.data(), 3);
  bs.Read3BitsDW();
  // Three bits of the first byte are taken; aligning drops the other five.
  bs.ReadBitsAlignToByte();
  EXPECT_EQ(bs.ByteIndex(), 1);
  EXPECT_EQ(bs.RemainBits(), 16);
  EXPECT_EQ(bs.ReadAligned8BitDW(), 0x0Fu);
  bs.SeekBackAlignedBytes(5);  // before the first byte: refused
  EXPECT_EQ(bs.ByteIndex(), 2);
  bs.SeekBackAlignedBytes(2);
  EXPECT_EQ(bs.ByteIndex(), 0);
  {
    test::DebugCapture capture;
    bs.DumpBits(-1);
    EXPECT_TRUE(capture.Has("rqv: Error in TBitStream4.DumpBits - negative value..."));
  }
  EXPECT_EQ(bs.NextUpTo32BitsDW(8), 0u);
  // The block has 24 bits, so the last four of these 28 are zeros from behind it.
  EXPECT_EQ(bs.ReadUpTo32BitsDW(28), 0xF00FAA0u);
  EXPECT_EQ(bs.ReadUpTo32BitsDW(33), 0u);
  EXPECT_TRUE(bs.EndOfStream());
}

TEST(BitStream4, Read40Bits) {
  const Bytes b{0x12, 0x34, 0x56, 0x78, 0x9A};
  TBitStream4 bs;
  bs.SetData(b.data(), 5);
  // The literal is 0x123456789A with the suffix ll; the final A is a digit.
  EXPECT_EQ(bs.Read40BitsIntInt64(), 0x123456789All);
}

TEST(EmulationPrevention, RemovesThreeBytesAtEveryPosition) {
  struct Case {
    Bytes in;
    Bytes out;
  };
  // A 03 goes only when two or more zeros stand before it, and removing it restarts the count. In
  // 00 00 03 03 the second 03 therefore stays.
  const Case cases[] = {
      {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
      {{0x00, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00}},  // 00 00 03 at the very end
      {{0x00, 0x00}, {0x00, 0x00}},
      {{0x00, 0x03}, {0x00, 0x03}},
      {{0x00, 0x00, 0x03}, {0x00, 0x00}},
      {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00}},
      {{0x67, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x03}, {0x67, 0x00, 0x00, 0x00, 0x00, 0x03}},
      {{0x03, 0x00, 0x03}, {0x03, 0x00, 0x03}},
  };
  for (const auto& c : cases) {
    // The output has four spare bytes filled with 0xEE, so a write past the input's length changes
    // a known value.
    Bytes out(c.in.size() + 4, 0xEE);
    std::int32_t count = -1;
    ASSERT_TRUE(Remove_emulation_prevention_three_bytes(c.in.data(), static_cast<std::int32_t>(c.in.size()),
                                                        out.data(), count));
    ASSERT_EQ(count, static_cast<std::int32_t>(c.out.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + count), c.out);
    EXPECT_EQ(out[c.in.size()], 0xEE);  // nothing written past the input's length
  }
}

}  // namespace
}  // namespace tessaly
