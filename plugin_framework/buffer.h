#pragma once
#include <cstdint>
#include <memory>

namespace tessaly {

// Growable first-in first-out byte buffer: bytes are added at the tail, taken
// from the head, and the consumed space is reclaimed by Compact (or by a
// growth, which moves the unread bytes to the front). No lock: users that
// share one between threads guard it themselves.
//
// Invariant: 0 <= First <= Last <= Size. Requests that would break it (a size
// below the unread length, a negative index, a length past the 32-bit range)
// are refused with false and change nothing.
class TBuffer {
 public:
  // Size <= 0 gives no storage; a negative increment counts as 0.
  TBuffer(std::int32_t Size, std::int32_t Increment);
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  std::uint8_t* Buf() const { return FBuf.get(); }
  std::int32_t Size() const { return FSize; }
  std::int32_t First() const { return FFirst; }
  std::int32_t Last() const { return FLast; }
  std::int32_t Increment() const { return FIncrement; }
  // The first unread byte and where the next byte goes (null without storage).
  std::uint8_t* Head() const { return FBuf ? FBuf.get() + FFirst : nullptr; }
  std::uint8_t* Tail() const { return FBuf ? FBuf.get() + FLast : nullptr; }
  // Unread bytes, and free bytes behind the tail (consumed space before the
  // head is not counted until Compact).
  std::int32_t Len() const { return FLast - FFirst; }
  std::int32_t Left() const { return FSize - FLast; }

  // A new block of Value bytes holding the unread bytes at its start.
  // Refused below Len or when the block cannot be allocated.
  bool SetSize(std::int32_t Value);
  // Consumes up to index Value; Value >= Last empties the buffer.
  bool SetFirst(std::int32_t Value);
  // Moves the unread bytes to the front of the block.
  void Compact();
  // Appends DataSize bytes, growing by at least the increment when they do
  // not fit behind the tail.
  bool AddData(const void* pData, std::int32_t DataSize);
  // Forgets the content; the storage stays.
  void Empty() { FFirst = FLast = 0; }

 private:
  std::unique_ptr<std::uint8_t[]> FBuf;
  std::int32_t FSize = 0;
  std::int32_t FFirst = 0;
  std::int32_t FLast = 0;
  std::int32_t FIncrement = 0;
};

}  // namespace tessaly
