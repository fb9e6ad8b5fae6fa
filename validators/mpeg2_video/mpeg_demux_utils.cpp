/*
 * Splits an MPEG video elementary stream into spans of one picture each. AddData stores a piece in
 * FBuffer and runs Process, which searches for start codes, hands finished spans to the receivers
 * and then drops them from the buffer. FLastSendOffset marks where the pending span begins and
 * FLastProcessedOffset how far the search has come, both counted from the buffer's head. Flush has
 * to follow the last block, as no later start code ends the final picture.
 */
#include "validators/mpeg2_video/mpeg_demux_utils.h"

#include <algorithm>
#include <cstring>

#include "platform/debug_log.h"
#include "plugin_framework/buffer.h"

namespace tessaly {

// The range limits where a prefix starts, so its 01 byte is looked for from From + 2 to To + 1.
// For 00 00 00 01 with From 0, the hit is at 3 and the result is 1. An empty range gives -1.
std::int64_t FindMPEGStartCodePrefix(const std::uint8_t* Data, std::int64_t From, std::int64_t To) {
  // Look for the 01 byte of a prefix and check the two zeros before it.
  std::int64_t j = From + 2;
  const std::int64_t end = To + 2;
  while (j < end) {
    const void* hit = std::memchr(Data + j, 1, static_cast<std::size_t>(end - j));
    if (hit == nullptr) return -1;
    j = static_cast<const std::uint8_t*>(hit) - Data;
    if (Data[j - 1] == 0 && Data[j - 2] == 0) return j - 2;
    ++j;
  }
  return -1;
}

namespace {

// Slice and extension codes are left out, so they stay inside the span of their picture or header.
bool IsCodeOfInterest(std::uint8_t code) { return code == 0x00 || code == 0xB3 || code == 0xB7 || code == 0xB8; }

}  // namespace

// The buffer grows in steps of at least a piece, so that small blocks behind
// a long pending span do not move it again for every block.
TMPEGESVideoFrameSeparator::TMPEGESVideoFrameSeparator()
    : FBuffer(std::make_unique<TBuffer>(1024 * 1024, static_cast<std::int32_t>(kMaxPieceSize))) {}

TMPEGESVideoFrameSeparator::~TMPEGESVideoFrameSeparator() = default;

// Receivers run inside this call with FCriticalSection held, and the mutex is not recursive, so
// they must not call back into this object. Running Process after each piece lets sent spans leave
// the buffer before more is stored.
HRESULT TMPEGESVideoFrameSeparator::AddData(const std::uint8_t* Data, std::int64_t Size) {
  if (Data == nullptr || Size <= 0) return E_FAIL;
  return Guarded("TMPEGESVideoFrameSeparator.AddData", E_FAIL, [&] {
    std::lock_guard lock(FCriticalSection);
    for (std::int64_t done = 0; done < Size;) {
      const std::int64_t piece = std::min(Size - done, kMaxPieceSize);
      if (!FBuffer->AddData(Data + done, static_cast<std::int32_t>(piece))) {
        DebugLog("rqv: Error in TMPEGESVideoFrameSeparator.AddData - cannot store the data.");
        return E_FAIL;
      }
      done += piece;
      const HRESULT hr = Process();
      if (Failed(hr)) {
        DebugLogFmt("rqv: Error in TMPEGESVideoFrameSeparator.AddData - Process Result = ${:08x}",
                    static_cast<std::uint32_t>(hr));
        return E_FAIL;
      }
    }
    return S_OK;
  });
}

HRESULT TMPEGESVideoFrameSeparator::Process() {
  const std::uint8_t* data = FBuffer->Head();
  const std::int64_t len = FBuffer->Len();
  // Every position is examined once, moving 1 byte at a time and 4 over a
  // start code; the search skips the positions that hold no prefix.
  while (len - FLastProcessedOffset >= 4) {
    if (FLastProcessedOffset - FLastSendOffset >= kMaxSpanSize) {
      DebugLog("rqv: Error in TMPEGESVideoFrameSeparator.Process - no start code in the span limit, span cut.");
      if (Failed(SendFrame(FLastSendOffset, FLastProcessedOffset - FLastSendOffset))) return E_FAIL;
      FLastSendOffset = FLastProcessedOffset;
    }
    // The code byte is 3 past the start of the prefix, so the search ends before len - 3. The last
    // 3 bytes wait for more data, which is how a start code split between two blocks is found.
    const std::int64_t limit = std::min(len - 3, FLastSendOffset + kMaxSpanSize);
    const std::int64_t at = FindMPEGStartCodePrefix(data, FLastProcessedOffset, limit);
    if (at < 0) {
      FLastProcessedOffset = std::max(FLastProcessedOffset, limit);
      continue;
    }
    FLastProcessedOffset = at;
    const std::uint8_t code = data[at + 3];
    if (IsCodeOfInterest(code)) {
      // Only a picture ends a span: with a sequence header at 0, a GOP at 140 and pictures at 148
      // and 9000, the first three codes send nothing and the fourth sends bytes 0 to 8999.
      if (FLastVidCode == 0x100) {
        const HRESULT hr = SendFrame(FLastSendOffset, FLastProcessedOffset - FLastSendOffset);
        if (Failed(hr)) {
          DebugLogFmt("rqv: Error in TMPEGESVideoFrameSeparator.Process - SendFrame Result = ${:08x}",
                      static_cast<std::uint32_t>(hr));
          return E_FAIL;
        }
        FLastSendOffset = FLastProcessedOffset;
      }
      // Sent after the finished span, so a receiver has seen the old picture before it hears of
      // the code that follows it.
      SendStartCode(0x100u | code);
      FLastVidCode = 0x100u | code;
    }
    FLastProcessedOffset += 4;
  }
  if (FLastSendOffset > 0) {
    FBuffer->SetFirst(FBuffer->First() + static_cast<std::int32_t>(FLastSendOffset));
    FBuffer->Compact();
    // Both offsets count from the head and shift with it: 9000 and 9500 become 0 and 500.
    FLastProcessedOffset -= FLastSendOffset;
    FLastSendOffset = 0;
  }
  return S_OK;
}

// A receiver's failure is only logged, so splitting goes on. The span points into FBuffer and is
// valid only during the call.
HRESULT TMPEGESVideoFrameSeparator::SendFrame(std::int64_t Offset, std::int64_t Size) {
  if (Size <= 0) return S_OK;
  const std::uint8_t* span = FBuffer->Head() + Offset;
  if (FMPEGESReceiveFunction != nullptr) {
    const HRESULT hr = FMPEGESReceiveFunction(kSpanStreamID, 0, span, Size);
    if (Failed(hr))
      DebugLogFmt("rqv: Error in TMPEGESVideoFrameSeparator.SendFrame - FMPEGESReceiveFunction Result = ${:08x}",
                  static_cast<std::uint32_t>(hr));
  }
  if (FMPEGESReceiveFunctionObj) {
    const HRESULT hr = FMPEGESReceiveFunctionObj(kSpanStreamID, 0, span, Size);
    if (Failed(hr))
      DebugLogFmt("rqv: Error in TMPEGESVideoFrameSeparator.SendFrame - FMPEGESReceiveFunctionObj Result = ${:08x}",
                  static_cast<std::uint32_t>(hr));
  }
  return S_OK;
}

void TMPEGESVideoFrameSeparator::SendStartCode(std::uint32_t StartCode) {
  if (FMPEGStartCodeCallbackFunction != nullptr) FMPEGStartCodeCallbackFunction(StartCode);
  if (FMPEGStartCodeCallbackFunctionObj) FMPEGStartCodeCallbackFunctionObj(StartCode);
}

HRESULT TMPEGESVideoFrameSeparator::Flush() {
  return Guarded("TMPEGESVideoFrameSeparator.Flush", E_FAIL, [&] {
    std::lock_guard lock(FCriticalSection);
    // Process leaves the pending span at offset 0, so the whole buffer is that span, even when it
    // holds no picture.
    if (FBuffer->Len() > 0) SendFrame(0, FBuffer->Len());
    Clear();
    return S_OK;
  });
}

void TMPEGESVideoFrameSeparator::Reset() {
  std::lock_guard lock(FCriticalSection);
  Clear();
}

// The caller holds FCriticalSection. The receivers stay set.
void TMPEGESVideoFrameSeparator::Clear() {
  FBuffer->Empty();
  FLastVidCode = 0;
  FLastSendOffset = 0;
  FLastProcessedOffset = 0;
}

HRESULT TMPEGESVideoFrameSeparator::SetMPEGESReceiveFunction(TMPEGESReceiveFunction Function) {
  std::lock_guard lock(FCriticalSection);
  FMPEGESReceiveFunction = Function;
  return S_OK;
}

HRESULT TMPEGESVideoFrameSeparator::SetMPEGESReceiveFunctionObj(TMPEGESReceiveFunctionObj Function) {
  std::lock_guard lock(FCriticalSection);
  FMPEGESReceiveFunctionObj = Function;
  return S_OK;
}

HRESULT TMPEGESVideoFrameSeparator::SetMPEGStartCodeCallbackFunction(TMPEGStartCodeCallbackFunction Function) {
  std::lock_guard lock(FCriticalSection);
  FMPEGStartCodeCallbackFunction = Function;
  return S_OK;
}

HRESULT TMPEGESVideoFrameSeparator::SetMPEGStartCodeCallbackFunctionObj(TMPEGStartCodeCallbackFunctionObj Function) {
  std::lock_guard lock(FCriticalSection);
  FMPEGStartCodeCallbackFunctionObj = Function;
  return S_OK;
}

std::int64_t TMPEGESVideoFrameSeparator::BufferSize() const {
  std::lock_guard lock(FCriticalSection);
  return FBuffer->Size();
}

}  // namespace tessaly
