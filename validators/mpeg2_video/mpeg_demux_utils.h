#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/hresult.h"
#include "platform/method_pointer.h"

namespace tessaly {

class TBuffer;

// Span and start-code receivers of the splitter.
using TMPEGESReceiveFunction = HRESULT (*)(std::int32_t StreamID, std::int32_t SubStreamID, const std::uint8_t* Data,
                                           std::int64_t Size);
using TMPEGESReceiveFunctionObj =
    TMethodPointer<HRESULT(std::int32_t StreamID, std::int32_t SubStreamID, const std::uint8_t* Data, std::int64_t Size)>;
using TMPEGStartCodeCallbackFunction = HRESULT (*)(std::uint32_t StartCode);
using TMPEGStartCodeCallbackFunctionObj = TMethodPointer<HRESULT(std::uint32_t StartCode)>;

// Offset of the first 00 00 01 prefix at a position in [From, To) of Data,
// or -1. The caller makes sure the 3 bytes from To - 1 on are readable.
std::int64_t FindMPEGStartCodePrefix(const std::uint8_t* Data, std::int64_t From, std::int64_t To);

// Cuts an MPEG video elementary stream, fed in blocks of any size, into spans
// of one picture each with the headers in front of it. A span runs from the
// start code that ended the previous picture up to the next picture,
// sequence header, sequence end or GOP start code.
class TMPEGESVideoFrameSeparator {
 public:
  // A stream without a start code of interest for this long is cut there:
  // the pending span never grows beyond it.
  static constexpr std::int64_t kMaxSpanSize = 16 * 1024 * 1024;
  // Blocks are taken in pieces of at most this size.
  static constexpr std::int64_t kMaxPieceSize = 1024 * 1024;
  static constexpr std::int32_t kSpanStreamID = 0xE0;

  TMPEGESVideoFrameSeparator();
  ~TMPEGESVideoFrameSeparator();
  TMPEGESVideoFrameSeparator(const TMPEGESVideoFrameSeparator&) = delete;
  TMPEGESVideoFrameSeparator& operator=(const TMPEGESVideoFrameSeparator&) = delete;

  HRESULT AddData(const std::uint8_t* Data, std::int64_t Size);
  // Sends what is left as one last span and starts over.
  HRESULT Flush();
  // Forgets what is pending without sending it.
  void Reset();

  HRESULT SetMPEGESReceiveFunction(TMPEGESReceiveFunction Function);
  HRESULT SetMPEGESReceiveFunctionObj(TMPEGESReceiveFunctionObj Function);
  HRESULT SetMPEGStartCodeCallbackFunction(TMPEGStartCodeCallbackFunction Function);
  HRESULT SetMPEGStartCodeCallbackFunctionObj(TMPEGStartCodeCallbackFunctionObj Function);

  // Storage of the buffer, for the tests of its bound.
  std::int64_t BufferSize() const;

 private:
  HRESULT Process();
  HRESULT SendFrame(std::int64_t Offset, std::int64_t Size);
  void SendStartCode(std::uint32_t StartCode);
  void Clear();

  std::unique_ptr<TBuffer> FBuffer;
  std::uint32_t FLastVidCode = 0;
  std::int64_t FLastSendOffset = 0;
  std::int64_t FLastProcessedOffset = 0;
  mutable std::mutex FCriticalSection;
  TMPEGESReceiveFunction FMPEGESReceiveFunction = nullptr;
  TMPEGESReceiveFunctionObj FMPEGESReceiveFunctionObj;
  TMPEGStartCodeCallbackFunction FMPEGStartCodeCallbackFunction = nullptr;
  TMPEGStartCodeCallbackFunctionObj FMPEGStartCodeCallbackFunctionObj;
};

}  // namespace tessaly
