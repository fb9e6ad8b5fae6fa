/*
 * Checks a reader that takes bit fields, highest bit first, from a block of bytes it is given.
 * Next calls look ahead, Read calls also move on, and Dump calls only skip. Most checked calls
 * want one byte more than they use; when it is lacking they give 0, stay in place and raise an end
 * flag that holds until the next successful SetData. The NoCheck forms go up to the block's end
 * and fill in zeros beyond it.
 */
#include "plugin_framework/bitstream3.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "capture.h"

namespace tessaly {
namespace {

// A heap block of exactly these bytes, so that the address sanitizer sees any
// byte read behind it.
struct Block {
  // Allocates exactly b.size() bytes; a vector could own spare capacity that hides a read past the
  // end.
  explicit Block(std::vector<std::uint8_t> b) : size(static_cast<std::int32_t>(b.size())), data(new std::uint8_t[b.size()]) {
    std::copy(b.begin(), b.end(), data.get());
  }
  std::int32_t size;
  std::unique_ptr<std::uint8_t[]> data;
};

TEST(BitStream3, SetDataRefusesAnEmptyBlockAndKeepsThePreviousOne) {
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  TBitStream3 bits;
  // With no block set yet, reads give 0 and raise the flag, and nothing is dereferenced.
  EXPECT_EQ(bits.SetData(nullptr, 4), E_FAIL);
  EXPECT_EQ(bits.ReadBitsDW(8), 0u);
  EXPECT_TRUE(bits.EndOfStream());
  ASSERT_EQ(bits.SetData(bytes, 6), S_OK);
  EXPECT_FALSE(bits.EndOfStream());
  bits.ReadBitsDW(4);
  EXPECT_EQ(bits.SetData(bytes, 0), E_FAIL);
  EXPECT_EQ(bits.SetData(bytes, -3), E_FAIL);
  EXPECT_EQ(bits.DataSize(), 6);
  EXPECT_EQ(bits.BitsTaken(), 4);
  // The refused calls kept block and position: after the first 4 bits of 0x12, the next 8 are 2
  // and 3.
  EXPECT_EQ(bits.ReadBitsDW(8), 0x23u);
}

TEST(BitStream3, FieldsAcrossByteBoundaries) {
  const std::uint8_t bytes[] = {0xA5, 0xC3, 0xFF, 0x00, 0x81, 0x7E, 0x00, 0x00, 0x00};
  TBitStream3 bits;
  ASSERT_EQ(bits.SetData(bytes, sizeof(bytes)), S_OK);
  // 0xA5 0xC3 is 10100101 11000011: six bits give 101001, the next three 01 and 1. That makes 9
  // bits, so byte 1, bit 1, and the 7 bits left in 0xC3 are 0x43.
  EXPECT_EQ(bits.ReadBitsDW(6), 0b101001u);
  EXPECT_EQ(bits.NextBitsDW(3), 0b011u);
  EXPECT_EQ(bits.ReadBitsDW(3), 0b011u);
  EXPECT_EQ(bits.ByteIndex(), 1);
  EXPECT_EQ(bits.BitsTaken(), 1);
  EXPECT_EQ(bits.Read7BitsDW(), 0x43u);
  EXPECT_EQ(bits.Read16BitsDW(), 0xFF00u);
  EXPECT_EQ(bits.NextAligned8BitDW(), 0x81u);
  EXPECT_EQ(bits.ReadAligned16BitDW(), 0x817Eu);
  EXPECT_FALSE(bits.EndOfStream());
}

TEST(BitStream3, ZeroBitsAndFullWordsAtAnyBitPosition) {
  // 32 bits at bit 5 reach into a fifth byte; the value still comes out whole.
  const std::uint8_t bytes[] = {0b00000111, 0xFF, 0x00, 0xFF, 0b00000000, 0x55, 0x00};
  TBitStream3 bits;
  ASSERT_EQ(bits.SetData(bytes, sizeof(bytes)), S_OK);
  EXPECT_EQ(bits.ReadBitsDW(0), 0u);
  EXPECT_EQ(bits.BitsTaken(), 0);
  bits.DumpBits(5);
  // Made of 3 + 8 + 8 + 8 + 5 bits: 111, 0xFF, 0x00, 0xFF and five zeros.
  EXPECT_EQ(bits.NextBitsDW(32), 0xFFE01FE0u);
  EXPECT_EQ(bits.ReadBitsDW(32), 0xFFE01FE0u);
  EXPECT_EQ(bits.ByteIndex(), 4);
  EXPECT_EQ(bits.BitsTaken(), 5);
  // Counts outside 0 to 32 give 0 and leave the position alone.
  EXPECT_EQ(bits.ReadBitsDW(33), 0u);
  EXPECT_EQ(bits.ReadBitsDW(-1), 0u);
  EXPECT_EQ(bits.ByteIndex(), 4);
}

TEST(BitStream3, EndTestsDemandOneByteMoreAndTheFlagSticks) {
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  TBitStream3 bits;
  ASSERT_EQ(bits.SetData(bytes, 8), S_OK);
  EXPECT_EQ(bits.ReadAligned32BitDW(), 0x01020304u);
  EXPECT_EQ(bits.ReadAligned32BitDW(), 0u);  // 4 bytes remain, but not 5
  EXPECT_TRUE(bits.EndOfStream());
  EXPECT_EQ(bits.ByteIndex(), 4);
  // The raised flag does not block later reads: bytes 4 and 5 are taken while byte 6 is still
  // there.
  EXPECT_EQ(bits.ReadAligned16BitDW(), 0x0506u);  // passes its own test
  EXPECT_TRUE(bits.EndOfStream());
  EXPECT_EQ(bits.ReadAligned8BitDW(), 0x07u);
  EXPECT_EQ(bits.ReadAligned8BitDW(), 0u);  // the last byte
  ASSERT_EQ(bits.SetData(bytes, 8), S_OK);
  EXPECT_FALSE(bits.EndOfStream());
}

TEST(BitStream3, OneBitReadsReachTheLastByte) {
  Block block({0xF0, 0x00, 0x00, 0x00, 0b10110001});
  TBitStream3 bits;
  ASSERT_EQ(bits.SetData(block.data.get(), block.size), S_OK);
  bits.DumpAligned32Bits();
  // Byte 4 is the last one, so the byte read is refused and does not move.
  EXPECT_EQ(bits.Read8BitsDW(), 0u);
  EXPECT_TRUE(bits.EndOfStream());
  std::uint32_t read = 0;
  // Single bits need no spare byte, which makes them the checked way to reach the last byte.
  for (int i = 0; i < 8; ++i) read = (read << 1) | bits.Read1BitDW();
  EXPECT_EQ(read, 0b10110001u);
  EXPECT_EQ(bits.ByteIndex(), 5);
  EXPECT_EQ(bits.Read1BitDW(), 0u);
}

TEST(BitStream3, ByteCountReadsTakeOnlyTheirBytes) {
  Block block({0xAB, 0xCD, 0xEF});
  TBitStream3 bits;
  ASSERT_EQ(bits.SetData(block.data.get(), block.size), S_OK);
  EXPECT_EQ(bits.NextAlignedBytes(2), 0xABCDu);
  EXPECT_EQ(bits.ReadAlignedBytesDW(1), 0xABu);
  EXPECT_EQ(bits.ReadAlignedBytesDW(1), 0xCDu);
  // A count of zero raises no flag, even with the position on the last byte.
  EXPECT_EQ(bits.ReadAlignedBytesDW(0), 0u);
  EXPECT_FALSE(bits.EndOfStream());
  // 0xEF is there, but no byte follows it, so the read is refused and the index stays at 2.
  EXPECT_EQ(bits.ReadAlignedBytesDW(1), 0u);
  EXPECT_TRUE(bits.EndOfStream());
  EXPECT_EQ(bits.ReadAlignedBytesDW(5), 0u);
  EXPECT_EQ(bits.ByteIndex(), 2);
}

TEST(BitStream3, UncheckedFormsStayInsideTheBlockAndRaiseTheFlag) {
  Block block({0xFF, 0x80});
  TBitStream3 bits;
  ASSERT_EQ(bits.SetData(block.data.get(), block.size), S_OK);
  EXPECT_EQ(bits.NextBitsDWNoCheck(9), 0x1FFu);
  EXPECT_FALSE(bits.EndOfStream());
  EXPECT_EQ(bits.ReadBitsDWNoCheck(24), 0xFF8000u);  // the last byte is invented
  EXPECT_TRUE(bits.EndOfStream());
  // Stops at the block's size, although 24 bits would lead to byte 3.
  EXPECT_EQ(bits.ByteIndex(), 2);
  EXPECT_EQ(bits.NextByte(), block.data.get() + 2);

  ASSERT_EQ(bits.SetData(block.data.get(), block.size), S_OK);
  // Using up the block exactly raises no flag; only the next bit does.
  bits.DumpAligned16BitsNoCheck();
  EXPECT_FALSE(bits.EndOfStream());
  bits.DumpBitsNoCheck(1);
  EXPECT_TRUE(bits.EndOfStream());
  EXPECT_EQ(bits.ByteIndex(), 2);
}

TEST(BitStream3, SkipsAndAlignment) {
  std::vector<std::uint8_t> bytes(16, 0);
  bytes[3] = 0x5A;
  TBitStream3 bits;
  ASSERT_EQ(bits.SetData(bytes.data(), 16), S_OK);
  bits.DumpBits(3);
  // Three bits are gone, so aligning drops the other five of byte 0. The second call finds the
  // position aligned and does not move.
  EXPECT_EQ(bits.ReadBitsAlignToByte(), 0u);
  EXPECT_EQ(bits.ByteIndex(), 1);
  EXPECT_EQ(bits.BitsTaken(), 0);
  bits.ReadBitsAlignToByte();
  EXPECT_EQ(bits.ByteIndex(), 1);
  bits.DumpAligned16Bits();
  // The skip passed bytes 1 and 2, so 0x5A from byte 3 comes out on top.
  EXPECT_EQ(bits.NextAligned24BitDW(), 0x5A0000u);
  // A long skip from a checked position stops at the block's end, flagged.
  bits.DumpBits(8 * 100);
  EXPECT_TRUE(bits.EndOfStream());
  EXPECT_EQ(bits.ByteIndex(), 16);
  EXPECT_EQ(bits.Read1BitDW(), 0u);
}

TEST(BitStream3, DebugOutputOfTheNextBits) {
  const std::uint8_t bytes[] = {0b10100000, 0, 0, 0, 0};
  test::DebugCapture capture;
  TBitStream3 bits;
  ASSERT_EQ(bits.SetData(bytes, sizeof(bytes)), S_OK);
  // Prints the first five bits of 10100000 as one line of digits and takes none of them.
  bits.OutputDebugStringNumBits(5);
  EXPECT_EQ(bits.BitsTaken(), 0);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0], "10100");
}

}  // namespace
}  // namespace tessaly
