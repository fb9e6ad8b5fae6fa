/*
 * Keeps the unread bytes of a queue in one contiguous block, between the indexes FFirst and FLast.
 * AddData writes behind FLast and SetFirst moves FFirst; the storage before FFirst becomes usable
 * again once Compact or SetSize has moved the unread part to the start. Pointers into the block go
 * stale after either.
 */
#include "plugin_framework/buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace tessaly {

TBuffer::TBuffer(std::int32_t Size, std::int32_t Increment) : FIncrement(std::max<std::int32_t>(Increment, 0)) {
  if (Size > 0) {
    FBuf.reset(new std::uint8_t[static_cast<std::size_t>(Size)]);
    FSize = Size;
  }
}

bool TBuffer::SetSize(std::int32_t Value) {
  const std::int32_t length = Len();
  if (Value < length) return false;
  std::unique_ptr<std::uint8_t[]> block;
  if (Value > 0) {
    block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(Value)]);
    if (!block) return false;
    if (length > 0) std::memcpy(block.get(), FBuf.get() + FFirst, static_cast<std::size_t>(length));
  }
  // Replaced only after the copy, so a failed allocation above leaves the old block and both
  // indexes as they were.
  FBuf = std::move(block);
  FFirst = 0;
  FLast = length;
  FSize = Value;
  return true;
}

bool TBuffer::SetFirst(std::int32_t Value) {
  if (Value < 0) return false;
  if (Value < FLast) {
    FFirst = Value;
  } else {
    FFirst = FLast = 0;
  }
  return true;
}

void TBuffer::Compact() {
  if (FFirst < 1) return;
  const std::int32_t length = Len();
  if (length > 0) std::memmove(FBuf.get(), FBuf.get() + FFirst, static_cast<std::size_t>(length));
  FFirst = 0;
  FLast = length;
}

bool TBuffer::AddData(const void* pData, std::int32_t DataSize) {
  if (DataSize < 0 || (DataSize > 0 && pData == nullptr)) return false;
  if (DataSize == 0) return true;
  constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
  const std::int64_t needed = static_cast<std::int64_t>(FLast) + DataSize;
  if (needed > FSize) {
    // Growth compacts, so the unread bytes plus the new ones must fit the range.
    if (static_cast<std::int64_t>(Len()) + DataSize > limit) return false;
    // With Size 10, First 4, Last 8, increment 0 and 5 new bytes, needed and grown are both 13;
    // SetSize moves the 4 unread bytes to the front, which leaves Left at 9.
    const std::int64_t grown = static_cast<std::int64_t>(FLast) + std::max(FIncrement, DataSize);
    if (!SetSize(static_cast<std::int32_t>(std::min(grown, limit)))) return false;
  }
  std::memcpy(FBuf.get() + FLast, pData, static_cast<std::size_t>(DataSize));
  FLast += DataSize;
  return true;
}

}  // namespace tessaly
