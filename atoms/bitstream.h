#pragma once
#include <cstdint>
#include <string>

#include "platform/hresult.h"

namespace tessaly {

// Most-significant-bit-first reader over a block of memory, for the H.264 and
// HEVC parameter-set parsers. Bits behind the block read as zero; a read may
// run up to 32 bits past the end before it is refused (end of stream: result
// 0, position unchanged). The reader owns nothing.
class TBitStream4 {
 public:
  HRESULT SetData(const void* data, std::int32_t size);

  bool EndOfStream() const { return FEndOfStream; }
  void SetEndOfStream(bool value) { FEndOfStream = value; }
  // Set by an Exp-Golomb code the reader cannot hold, or by a parser that
  // meets a count beyond its record; every later read is refused.
  bool Malformed() const { return FMalformed; }
  void SetMalformed() {
    FMalformed = true;
    FEndOfStream = true;
  }
  // A count from the bitstream that the record cannot hold ends the parse.
  bool CountWithin(std::uint64_t count, std::uint64_t limit) {
    if (count <= limit) return true;
    SetMalformed();
    return false;
  }

  std::int32_t BitsTaken() const { return static_cast<std::int32_t>(FBitPosition & 7); }
  std::int32_t DataSize() const { return FDataSize; }
  std::int32_t ByteIndex() const;
  std::int64_t RemainBits() const { return 8 * static_cast<std::int64_t>(FDataSize) - FBitPosition; }
  // The current byte, or null when the position lies behind the block.
  const std::uint8_t* NextByte() const;
  std::int32_t DataSizeLeft() const { return FDataSize - ByteIndex(); }

  // n = 0..32 bits; 0 bits answer 0 without moving.
  std::uint32_t ReadBitsDW(std::int32_t bitCount);
  std::uint32_t NextBitsDW(std::int32_t bitCount);
  std::uint32_t Read1BitDW() { return ReadBitsDW(1); }
  std::uint32_t Read2BitsDW() { return ReadBitsDW(2); }
  std::uint32_t Read3BitsDW() { return ReadBitsDW(3); }
  std::uint32_t Read4BitsDW() { return ReadBitsDW(4); }
  std::uint32_t Read5BitsDW() { return ReadBitsDW(5); }
  std::uint32_t Read6BitsDW() { return ReadBitsDW(6); }
  std::uint32_t Read7BitsDW() { return ReadBitsDW(7); }
  std::uint32_t Read8BitsDW() { return ReadBitsDW(8); }
  std::uint32_t Read10BitsDW() { return ReadBitsDW(10); }
  std::uint32_t Read16BitsDW() { return ReadBitsDW(16); }
  std::uint32_t Next1BitDW() { return NextBitsDW(1); }
  std::uint32_t Next4BitsDW() { return NextBitsDW(4); }
  std::uint32_t Next11BitsDW() { return NextBitsDW(11); }
  std::uint32_t Next16BitsDW() { return NextBitsDW(16); }
  std::uint32_t Next23BitsDW() { return NextBitsDW(23); }
  std::uint32_t Read32BitsDW();
  std::uint32_t ReadUpTo32BitsDW(std::int32_t bitCount);
  std::uint32_t NextUpTo32BitsDW(std::int32_t bitCount) const;
  std::int64_t Read40BitsIntInt64();

  std::uint32_t Read_ue();
  std::int32_t Read_se();
  bool more_rbsp_data() const;

  void ReadBitsAlignToByte();
  void DumpBits(std::int32_t bitCount);

  std::uint32_t ReadAligned8BitDW();
  std::uint32_t ReadAligned16BitDW() { return ReadBitsDW(16); }
  std::uint32_t ReadAligned24BitDW() { return ReadBitsDW(24); }
  std::uint32_t ReadAligned32BitDW() { return ReadBitsDW(32); }
  std::uint32_t ReadAlignedBytesDW(std::int32_t bytesCount);
  std::uint32_t NextAligned8BitDW();
  std::uint32_t NextAligned16BitDW() { return NextBitsDW(16); }
  std::uint32_t NextAligned24BitDW() { return NextBitsDW(24); }
  std::uint32_t NextAligned32BitDW() { return NextBitsDW(32); }
  std::uint32_t NextAlignedBytes(std::int32_t bytesCount);
  void DumpAligned8Bits() { DumpBits(8); }
  void DumpAligned16Bits() { DumpBits(16); }
  void DumpAligned24Bits() { DumpBits(24); }
  void DumpAligned32Bits() { DumpBits(32); }
  void DumpAlignedBytes(std::int32_t bytes);

  std::uint32_t ReadBitsDWNoCheck(std::int32_t bitCount);
  std::uint32_t NextBitsDWNoCheck(std::int32_t bitCount);
  void DumpBitsNoCheck(std::int32_t bitCount);
  void DumpAligned8BitsNoCheck() { Skip(8); }
  void DumpAligned16BitsNoCheck() { Skip(16); }
  void DumpAligned24BitsNoCheck() { Skip(24); }
  void DumpAligned32BitsNoCheck() { Skip(32); }

  void SeekBackAlignedBytes(std::int32_t bytes);
  void OutputDebugStringNumBits(std::int32_t bitsNum);

  const std::uint8_t* FData = nullptr;

 private:
  // The end rule: n bits may be taken while at most 32 of them lie behind the block.
  bool Refuses(std::int64_t bits) const;
  bool Refuse() {
    FEndOfStream = true;
    return false;
  }
  // The next n (0..32) bits, zeros behind the block; no test, no move.
  std::uint32_t Peek(std::int32_t bitCount) const;
  void Skip(std::int64_t bits);

  std::int32_t FDataSize = 0;
  // 8 x byte index + bits taken of the current byte, in 64 bits so that no
  // skip can wrap it.
  std::int64_t FBitPosition = 0;
  bool FEndOfStream = false;
  bool FMalformed = false;
};

// Copies len bytes from data to out, dropping the 0x03 of every 00 00 03;
// out must hold len bytes. count is the number written.
bool Remove_emulation_prevention_three_bytes(const std::uint8_t* data, std::int32_t len, std::uint8_t* out,
                                             std::int32_t& count);

}  // namespace tessaly
