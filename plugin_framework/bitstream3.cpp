/*
 * Reads bit fields through one position, a byte index plus 0 to 7 bits taken, which only SetData
 * and Advance change. Checked calls pass Refuses first, then fetch with Peek or PeekBytes, which
 * do not move. The NoCheck reads call FlagShortfall instead and carry on. Before a successful
 * SetData the block is empty, so checked reads answer 0.
 */
#include "plugin_framework/bitstream3.h"

#include <string>

#include "platform/debug_log.h"

namespace tessaly {
namespace {

// 64 bits wide because a width of 32 needs a shift by 32.
constexpr std::uint64_t Mask(std::int32_t bits) { return (std::uint64_t{1} << bits) - 1; }
constexpr bool ValidWidth(std::int32_t bits) { return bits >= 0 && bits <= 32; }

}  // namespace

HRESULT TBitStream3::SetData(const void* Data, std::int32_t Size) {
  if (Data == nullptr || Size <= 0) return E_FAIL;
  FData = static_cast<const std::uint8_t*>(Data);
  FDataSize = Size;
  FByteIndex = 0;
  FBitsTaken = 0;
  FEndOfStream = false;
  return S_OK;
}

std::uint32_t TBitStream3::Peek(std::int32_t n) const {
  if (n == 0) return 0;
  // BitsTaken (<= 7) + n (<= 32) bits always lie within 5 bytes; 64-bit
  // arithmetic keeps every shift below the type's width.
  std::uint64_t window = 0;
  for (std::int32_t i = 0; i < 5; ++i) {
    const std::int64_t at = static_cast<std::int64_t>(FByteIndex) + i;
    window = (window << 8) | (at < FDataSize ? FData[at] : 0u);
  }
  // With 3 bits taken and n = 5 the shift is 32, leaving the low five bits of the first byte: 0xB6
  // gives 10110, or 22.
  return static_cast<std::uint32_t>((window >> (40 - FBitsTaken - n)) & Mask(n));
}

std::uint32_t TBitStream3::PeekBytes(std::int32_t k) const {
  std::uint32_t value = 0;
  for (std::int32_t i = 0; i < k; ++i) {
    const std::int64_t at = static_cast<std::int64_t>(FByteIndex) + i;
    value = (value << 8) | (at < FDataSize ? FData[at] : 0u);
  }
  return value;
}

void TBitStream3::Advance(std::int64_t bits) {
  if (bits <= 0) return;
  const std::int64_t position = 8 * static_cast<std::int64_t>(FByteIndex) + FBitsTaken + bits;
  // Landing exactly on the end is allowed and sets no flag: in a 2-byte block at bit 14, 2 bits
  // fit and 3 do not. The sum is 64-bit because bit positions outgrow 32 bits in large blocks.
  if (position > 8 * static_cast<std::int64_t>(FDataSize)) {
    FByteIndex = FDataSize;
    FBitsTaken = 0;
    FEndOfStream = true;
    return;
  }
  FByteIndex = static_cast<std::int32_t>(position / 8);
  FBitsTaken = static_cast<std::int32_t>(position % 8);
}

void TBitStream3::FlagShortfall(std::int32_t n) {
  // Rounds up to whole bytes: 6 bits taken and n = 3 touch 2 bytes.
  const std::int64_t needed = (static_cast<std::int64_t>(FBitsTaken) + n + 7) / 8;
  if (static_cast<std::int64_t>(FByteIndex) + needed > FDataSize) FEndOfStream = true;
}

std::uint32_t TBitStream3::ReadBitsDW(std::int32_t BitCount) {
  // The width is tested first, so a bad one does not set the flag. The end test is the same for
  // every width: in an 8-byte block, byte 3 is the last where even one bit can be read.
  if (!ValidWidth(BitCount) || Refuses(4)) return 0;
  const std::uint32_t value = Peek(BitCount);
  Advance(BitCount);
  return value;
}

std::uint32_t TBitStream3::NextBitsDW(std::int32_t BitCount) {
  if (!ValidWidth(BitCount) || Refuses(4)) return 0;
  return Peek(BitCount);
}

std::uint32_t TBitStream3::Read1BitDW() {
  if (Refuses(0)) return 0;
  const std::uint32_t value = (FData[FByteIndex] >> (7 - FBitsTaken)) & 1u;
  Advance(1);
  return value;
}

std::uint32_t TBitStream3::ReadBitsDWNoCheck(std::int32_t BitCount) {
  if (!ValidWidth(BitCount)) return 0;
  // Has to run before Advance, as it measures from the current position.
  FlagShortfall(BitCount);
  const std::uint32_t value = Peek(BitCount);
  Advance(BitCount);
  return value;
}

std::uint32_t TBitStream3::NextBitsDWNoCheck(std::int32_t BitCount) {
  if (!ValidWidth(BitCount)) return 0;
  FlagShortfall(BitCount);
  return Peek(BitCount);
}

void TBitStream3::DumpBits(std::int32_t BitCount) {
  if (Refuses(4)) return;
  // The width is not limited here; Advance ignores counts below 1 and stops at the end.
  Advance(BitCount);
}

void TBitStream3::DumpBitsNoCheck(std::int32_t BitCount) { Advance(BitCount); }

std::uint32_t TBitStream3::ReadBitsAlignToByte() {
  // Does nothing on a byte boundary, where 8 - 0 would skip a whole byte.
  if (FBitsTaken > 0) Advance(8 - FBitsTaken);
  return 0;
}

std::uint32_t TBitStream3::ReadAligned(std::int32_t bytes, std::int32_t testBytes, bool advance) {
  // testBytes may exceed bytes, as in the 24-bit forms. Passing it keeps Advance inside the block,
  // so BitsTaken survives the move.
  if (Refuses(testBytes)) return 0;
  const std::uint32_t value = PeekBytes(bytes);
  if (advance) Advance(8 * static_cast<std::int64_t>(bytes));
  return value;
}

std::uint32_t TBitStream3::ReadAlignedBytesDW(std::int32_t BytesCount) {
  if (BytesCount < 0 || BytesCount > 4) return 0;
  return ReadAligned(BytesCount, BytesCount, true);
}

std::uint32_t TBitStream3::NextAlignedBytes(std::int32_t BytesCount) {
  if (BytesCount < 0 || BytesCount > 4) return 0;
  return ReadAligned(BytesCount, BytesCount, false);
}

void TBitStream3::DumpAligned(std::int32_t bytes) {
  if (Refuses(bytes)) return;
  Advance(8 * static_cast<std::int64_t>(bytes));
}

void TBitStream3::OutputDebugStringNumBits(std::int32_t BitsNum) {
  if (!ValidWidth(BitsNum)) return;
  // Peeks only, so the position stays; near the end a refusal prints zeros and sets the flag.
  const std::uint32_t bits = NextBitsDW(BitsNum);
  std::string text;
  for (std::int32_t i = BitsNum - 1; i >= 0; --i) text += ((bits >> i) & 1u) ? '1' : '0';
  DebugLog(text);
}

}  // namespace tessaly
