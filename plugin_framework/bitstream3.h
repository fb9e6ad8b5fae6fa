#pragma once
#include <cstdint>

#include "platform/hresult.h"

namespace tessaly {

// Most-significant-bit-first reader over a memory block the caller owns, for
// the plug-ins' MPEG-2 header parsers and sniffers. It never fails loudly: a
// read whose end test fails sets the sticky end-of-stream flag, answers 0 and
// does not move. Every end test demands one byte more than the read needs, so
// a 4-byte read at the last 4 bytes of the block fails. No read, checked or
// not, touches a byte outside the block; the NoCheck forms read bytes behind
// the block as zeros and then set the flag, so a caller always learns that a
// value was invented.
class TBitStream3 {
 public:
  // No data or Size <= 0: E_FAIL and nothing changes. Else starts at byte 0,
  // bit 0, with the flag cleared.
  HRESULT SetData(const void* Data, std::int32_t Size);

  bool EndOfStream() const { return FEndOfStream; }
  std::int32_t BitsTaken() const { return FBitsTaken; }
  std::int32_t DataSize() const { return FDataSize; }
  std::int32_t ByteIndex() const { return FByteIndex; }
  // The current byte's address (the block's end once everything is taken).
  const std::uint8_t* NextByte() const { return FData + FByteIndex; }

  // 0 to 32 bits; other widths answer 0 and do not move.
  std::uint32_t ReadBitsDW(std::int32_t BitCount);
  std::uint32_t NextBitsDW(std::int32_t BitCount);
  std::uint32_t Read3BitsDW() { return ReadBitsDW(3); }
  std::uint32_t Read5BitsDW() { return ReadBitsDW(5); }
  std::uint32_t Read7BitsDW() { return ReadBitsDW(7); }
  std::uint32_t Read8BitsDW() { return ReadBitsDW(8); }
  std::uint32_t Read10BitsDW() { return ReadBitsDW(10); }
  std::uint32_t Read16BitsDW() { return ReadBitsDW(16); }
  std::uint32_t Next1BitDW() { return NextBitsDW(1); }
  std::uint32_t Next4BitsDW() { return NextBitsDW(4); }
  std::uint32_t Next11BitsDW() { return NextBitsDW(11); }
  std::uint32_t Next16BitsDW() { return NextBitsDW(16); }
  std::uint32_t Next23BitsDW() { return NextBitsDW(23); }
  // Reads the current byte alone, so it works up to the block's last bit.
  std::uint32_t Read1BitDW();
  std::uint32_t ReadBitsDWNoCheck(std::int32_t BitCount);
  std::uint32_t NextBitsDWNoCheck(std::int32_t BitCount);

  void DumpBits(std::int32_t BitCount);
  void DumpBitsNoCheck(std::int32_t BitCount);
  std::uint32_t ReadBitsAlignToByte();

  // Byte-aligned forms: they read at the current byte whatever BitsTaken is
  // and leave BitsTaken as it is.
  std::uint32_t ReadAligned8BitDW() { return ReadAligned(1, 1, true); }
  std::uint32_t NextAligned8BitDW() { return ReadAligned(1, 1, false); }
  std::uint32_t ReadAligned16BitDW() { return ReadAligned(2, 2, true); }
  std::uint32_t NextAligned16BitDW() { return ReadAligned(2, 2, false); }
  std::uint32_t ReadAligned24BitDW() { return ReadAligned(3, 4, true); }
  std::uint32_t NextAligned24BitDW() { return ReadAligned(3, 4, false); }
  std::uint32_t ReadAligned32BitDW() { return ReadAligned(4, 4, true); }
  std::uint32_t NextAligned32BitDW() { return ReadAligned(4, 4, false); }
  // 0 to 4 bytes; reads only those bytes. Other counts answer 0 and do not move.
  std::uint32_t ReadAlignedBytesDW(std::int32_t BytesCount);
  std::uint32_t NextAlignedBytes(std::int32_t BytesCount);
  void DumpAligned8Bits() { DumpAligned(1); }
  void DumpAligned16Bits() { DumpAligned(2); }
  void DumpAligned24Bits() { DumpAligned(3); }
  void DumpAligned32Bits() { DumpAligned(4); }
  void DumpAligned8BitsNoCheck() { Advance(8); }
  void DumpAligned16BitsNoCheck() { Advance(16); }
  void DumpAligned24BitsNoCheck() { Advance(24); }
  void DumpAligned32BitsNoCheck() { Advance(32); }

  // Writes the next BitsNum bits (0 to 32) to the debug output as "0" and "1".
  void OutputDebugStringNumBits(std::int32_t BitsNum);

 private:
  // The end rule: true when `bytes` more than the read needs are not there.
  bool Refuses(std::int64_t bytes) {
    if (static_cast<std::int64_t>(FByteIndex) + bytes < FDataSize) return false;
    FEndOfStream = true;
    return true;
  }
  // The next n (0..32) bits from a 5-byte window, zeros behind the block.
  std::uint32_t Peek(std::int32_t n) const;
  // The next k (0..4) whole bytes, big-endian, zeros behind the block.
  std::uint32_t PeekBytes(std::int32_t k) const;
  // Moves on; a move past the block stops at its end and sets the flag.
  void Advance(std::int64_t bits);
  // Sets the flag when the next n bits reach behind the block.
  void FlagShortfall(std::int32_t n);
  std::uint32_t ReadAligned(std::int32_t bytes, std::int32_t testBytes, bool advance);
  void DumpAligned(std::int32_t bytes);

  const std::uint8_t* FData = nullptr;
  std::int32_t FDataSize = 0;
  std::int32_t FByteIndex = 0;
  std::int32_t FBitsTaken = 0;
  bool FEndOfStream = false;
};

}  // namespace tessaly
