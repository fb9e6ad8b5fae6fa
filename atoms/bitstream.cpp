/*
 * Reads numbers out of a memory block bit by bit through one 64-bit bit position. SetData must
 * come first; after that, the checked reads ask Refuses, take their value from Peek and advance
 * with Skip, while the Next forms leave out the Skip. A refused read answers 0 and raises the end
 * flag, so a parser can run on and test the flags later. The NoCheck forms only log and then go
 * ahead. A separate function strips emulation prevention bytes from a buffer and shares no state
 * with the reader.
 */
#include "atoms/bitstream.h"

#include <fmt/format.h>

#include "platform/debug_log.h"

namespace tessaly {

namespace {
// Shifting a 64-bit value by 64 is undefined, hence the separate case for a full mask.
constexpr std::uint64_t Mask(std::int32_t bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }
}  // namespace

// Keeps the pointer, not a copy, so the block must outlive the reading. A null pointer or a size
// below 1 fails before any field changes, leaving the earlier block and position in place.
HRESULT TBitStream4::SetData(const void* data, std::int32_t size) {
  return Guarded("TBitStream4.SetData", E_FAIL, [&] {
    if (data == nullptr || size <= 0) return E_FAIL;
    FData = static_cast<const std::uint8_t*>(data);
    FDataSize = size;
    FBitPosition = 0;
    FEndOfStream = false;
    FMalformed = false;
    return S_OK;
  });
}

std::int32_t TBitStream4::ByteIndex() const {
  const std::int64_t index = FBitPosition >> 3;
  // Clamped because skips can carry the 64-bit position far behind the block, where a plain cast
  // would wrap.
  return index > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(index);
}

const std::uint8_t* TBitStream4::NextByte() const {
  const std::int64_t index = FBitPosition >> 3;
  if (FData == nullptr || index >= FDataSize) return nullptr;
  return FData + index;
}

// With 0 bits left, a 32-bit read still passes (0 < 0 is false) and a 33-bit one is refused.
bool TBitStream4::Refuses(std::int64_t bits) const { return FMalformed || RemainBits() < bits - 32; }

std::uint32_t TBitStream4::Peek(std::int32_t bitCount) const {
  if (bitCount <= 0 || bitCount > 32) return 0;
  // Five bytes cover any 32 bits that start inside the current byte.
  const std::int64_t first = FBitPosition >> 3;
  std::uint64_t window = 0;
  for (std::int64_t k = 0; k < 5; ++k) {
    const std::int64_t index = first + k;
    const std::uint8_t b = (FData != nullptr && index >= 0 && index < FDataSize) ? FData[index] : 0;
    window = window << 8 | b;
  }
  // Drops the bits behind the wanted ones. At bit 5 of a byte, 3 bits give a shift of 32, leaving
  // the low 3 bits of the first byte. The worst case, 7 + 32 bits, still shifts by 1.
  const std::int32_t shift = 40 - static_cast<std::int32_t>(FBitPosition & 7) - bitCount;
  return static_cast<std::uint32_t>((window >> shift) & Mask(bitCount));
}

void TBitStream4::Skip(std::int64_t bits) {
  if (bits > 0) FBitPosition += bits;
}

std::uint32_t TBitStream4::ReadBitsDW(std::int32_t bitCount) {
  if (bitCount == 0) return 0;
  // Refuse returns false, which converts to the 0 the caller gets.
  if (bitCount < 0 || bitCount > 32 || Refuses(bitCount)) return Refuse();
  const std::uint32_t v = Peek(bitCount);
  Skip(bitCount);
  return v;
}

// Moves nothing, but a refused look ahead still raises the end flag, so it cannot be const.
std::uint32_t TBitStream4::NextBitsDW(std::int32_t bitCount) {
  if (bitCount == 0) return 0;
  if (bitCount < 0 || bitCount > 32 || Refuses(bitCount)) return Refuse();
  return Peek(bitCount);
}

std::uint32_t TBitStream4::Read32BitsDW() {
  // The start must not lie behind the block. From exactly the end, both 16-bit halves still fit
  // the 32-bit allowance, so the second is not refused after the first has moved.
  if (RemainBits() < 0 || FMalformed) return Refuse();
  const std::uint64_t high = Read16BitsDW();
  return static_cast<std::uint32_t>(high << 16 | Read16BitsDW());
}

std::uint32_t TBitStream4::ReadUpTo32BitsDW(std::int32_t bitCount) {
  if (RemainBits() < 0 || FMalformed || bitCount < 0 || bitCount > 32) return Refuse();
  // Longer reads are split in two: 30 bits become 16 high bits shifted left by 14, then 14 low
  // bits.
  if (bitCount < 25) return ReadBitsDW(bitCount);
  const std::uint64_t high = Read16BitsDW();
  return static_cast<std::uint32_t>(high << (bitCount - 16) | ReadBitsDW(bitCount - 16));
}

std::uint32_t TBitStream4::NextUpTo32BitsDW(std::int32_t) const { return 0; }

std::int64_t TBitStream4::Read40BitsIntInt64() {
  // 8 is 40 less the 32 bits allowed behind the end. Starting with 8 left, the first half leaves
  // -12, just enough for the second 20 bits.
  if (RemainBits() < 8 || FMalformed) return Refuse();
  const std::int64_t high = ReadBitsDW(20);
  return high << 20 | ReadBitsDW(20);
}

// Counts zeros up to the first 1 bit, then reads as many bits again. 00101 has two zeros and the
// suffix 01, giving 3 + 1 = 4.
std::uint32_t TBitStream4::Read_ue() {
  if (RemainBits() < 0 || FMalformed) return Refuse();
  std::int32_t leadingZeros = 0;
  while (true) {
    if (Refuses(1)) return Refuse();
    if (Read1BitDW() == 1) break;
    // Bits behind the block read as zero, so without this stop they would be counted as part of
    // the prefix.
    if (RemainBits() < 0) return Refuse();
    // 32 zeros announce a value of at least 2^32 - 1: beyond any ue(v).
    if (++leadingZeros >= 32) {
      SetMalformed();
      return 0;
    }
  }
  // At most 31 zeros get here, so the largest result is 2^32 - 2. With no zeros the suffix read
  // answers 0 and the value is 0.
  const std::uint64_t value = (1ull << leadingZeros) - 1 + ReadBitsDW(leadingZeros);
  return static_cast<std::uint32_t>(value);
}

// Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2. A refused Read_ue gives 0, and so does this.
std::int32_t TBitStream4::Read_se() {
  if (RemainBits() < 0 || FMalformed) return Refuse();
  const std::uint64_t k = Read_ue();
  const std::int64_t c = static_cast<std::int64_t>((k + 1) / 2);
  return static_cast<std::int32_t>((k & 1) ? c : -c);
}

// Looks for the stop bit: a 1 followed only by zeros up to the end of the block means no more
// data. It neither moves nor sets a flag.
bool TBitStream4::more_rbsp_data() const {
  const std::int64_t remain = RemainBits();
  if (remain > 8) return true;
  if (remain <= 0 || FData == nullptr) return false;
  const std::int64_t index = FBitPosition >> 3;
  if (index < 0 || index >= FDataSize) return false;
  // Here 1 to 8 bits are left, all in the last byte. With 4 left in 0xA8 the masked value is 8,
  // equal to 1 << 3, so the answer is false.
  const std::uint32_t bits = FData[index] & static_cast<std::uint32_t>(Mask(static_cast<std::int32_t>(remain)));
  return bits != (1u << (remain - 1));
}

void TBitStream4::ReadBitsAlignToByte() {
  // Position 13 becomes 15, then 16; an aligned position stays.
  if (FBitPosition & 7) FBitPosition = (FBitPosition | 7) + 1;
}

void TBitStream4::DumpBits(std::int32_t bitCount) {
  if (bitCount < 0) {
    DebugLog("rqv: Error in TBitStream4.DumpBits - negative value...");
    return;
  }
  // Unlike the reads, a skip has no 32-bit limit on its length, only the end rule.
  if (Refuses(bitCount)) {
    Refuse();
    return;
  }
  Skip(bitCount);
}

// Both tests only log. ReadBitsDW still decides on refusal, and an unaligned call reads 8 bits
// from where the position stands.
std::uint32_t TBitStream4::ReadAligned8BitDW() {
  if (Refuses(8)) DebugLog("rqv: Error in TBitStream4.ReadAligned8BitDW - no enough bits call...");
  if (BitsTaken() != 0) DebugLog("rqv: Error in TBitStream4.ReadAligned8BitDW - not aligned.");
  return ReadBitsDW(8);
}

std::uint32_t TBitStream4::NextAligned8BitDW() {
  if (Refuses(8)) DebugLog("rqv: Error in TBitStream4.NextAligned8BitDW - no enough bits call...");
  if (BitsTaken() != 0) DebugLog("rqv: Error in TBitStream4.NextAligned8BitDW - not aligned.");
  return NextBitsDW(8);
}

std::uint32_t TBitStream4::ReadAlignedBytesDW(std::int32_t bytesCount) {
  // A bad byte count answers 0 without moving or raising the end flag.
  if (bytesCount < 1 || bytesCount > 4) return 0;
  if (Refuses(8 * bytesCount)) DebugLog("rqv: Error in TBitStream4.ReadAlignedBytesDW - no enough bits call...");
  if (BitsTaken() != 0) DebugLog("rqv: Error in TBitStream4.ReadAlignedBytesDW - not aligned.");
  return ReadBitsDW(8 * bytesCount);
}

std::uint32_t TBitStream4::NextAlignedBytes(std::int32_t bytesCount) {
  if (bytesCount < 1 || bytesCount > 4) return 0;
  if (Refuses(8 * bytesCount)) DebugLog("rqv: Error in TBitStream4.NextAlignedBytes - no enough bits call...");
  if (BitsTaken() != 0) DebugLog("rqv: Error in TBitStream4.NextAlignedBytes - not aligned.");
  return NextBitsDW(8 * bytesCount);
}

void TBitStream4::DumpAlignedBytes(std::int32_t bytes) {
  if (bytes < 0) return;
  // Multiplied in 64 bits, since 8 times a large byte count would overflow 32.
  if (Refuses(8 * static_cast<std::int64_t>(bytes))) {
    Refuse();
    return;
  }
  Skip(8 * static_cast<std::int64_t>(bytes));
}

// Goes ahead even when Refuses says no, also after SetMalformed: bits behind the block come back
// as zeros, the position moves on and neither flag changes.
std::uint32_t TBitStream4::ReadBitsDWNoCheck(std::int32_t bitCount) {
  if (bitCount <= 0 || bitCount > 32) return 0;
  if (Refuses(bitCount)) DebugLog("rqv: Error in TBitStream4.ReadBitsDWNoCheck - no enough bits call...");
  const std::uint32_t v = Peek(bitCount);
  Skip(bitCount);
  return v;
}

std::uint32_t TBitStream4::NextBitsDWNoCheck(std::int32_t bitCount) {
  if (bitCount <= 0 || bitCount > 32) return 0;
  if (Refuses(bitCount)) DebugLog("rqv: Error in TBitStream4.NextBitsDWNoCheck - no enough bits call...");
  return Peek(bitCount);
}

void TBitStream4::DumpBitsNoCheck(std::int32_t bitCount) {
  if (bitCount <= 0) return;
  if (Refuses(bitCount)) DebugLog("rqv: Error in TBitStream4.DumpBitsNoCheck - no enough bits call...");
  Skip(bitCount);
}

void TBitStream4::SeekBackAlignedBytes(std::int32_t bytes) {
  // Never before the block's first byte.
  if (bytes <= 0 || 8 * static_cast<std::int64_t>(bytes) > FBitPosition) return;
  // A step too far back is ignored, not clamped: from bit 20, 2 bytes lead to bit 4, while 3 bytes
  // do nothing.
  FBitPosition -= 8 * static_cast<std::int64_t>(bytes);
  // A malformed stream stays malformed; only the end flag is lifted.
  FEndOfStream = false;
}

// Logs the coming bits, highest first, without moving or raising the end flag.
void TBitStream4::OutputDebugStringNumBits(std::int32_t bitsNum) {
  if (bitsNum < 0 || bitsNum > 32 || Refuses(bitsNum)) {
    DebugLog("rqv: Error in TBitStream4.OutputDebugStringNumBits - not enough bits");
    return;
  }
  const std::uint32_t v = Peek(bitsNum);
  std::string text;
  for (std::int32_t i = bitsNum - 1; i >= 0; --i) text += ((v >> i) & 1) ? '1' : '0';
  DebugLog(text);
}

bool Remove_emulation_prevention_three_bytes(const std::uint8_t* data, std::int32_t len, std::uint8_t* out,
                                             std::int32_t& count) {
  // Set before the work and again only at the end, so empty or null input, which counts as
  // success, leaves 0.
  count = 0;
  return GuardedLine("rqv: Error in Remove_emulation_prevention_three_bytes call...", false, [&] {
    if (data == nullptr || out == nullptr || len <= 0) return true;
    std::int32_t i = 0;
    std::int32_t n = 0;
    while (i < len) {
      // The test also holds for the last three bytes, so a closing 00 00 03 loses its 03. Scanning
      // resumes behind the 03, so zeros already copied never count towards the next match: 00 00
      // 03 00 00 03 01 gives 00 00 00 00 01.
      if (len - i >= 3 && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 3) {
        out[n++] = 0;
        out[n++] = 0;
        i += 3;
      } else {
        out[n++] = data[i++];
      }
    }
    count = n;
    return true;
  });
}

}  // namespace tessaly
