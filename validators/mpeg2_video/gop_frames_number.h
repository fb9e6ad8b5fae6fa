#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/callbacks.h"

namespace tessaly {

class TFrameClock;

// Checks, GOP by GOP, that the pictures' temporal_reference values form a
// gap-free run without repeats (checks 211 and 212), and counts the stream's
// pictures and GOP start codes.
class TGOPFramesNumber {
 public:
  TGOPFramesNumber() = default;

  HRESULT SetReportFunction(TReportFunction ReportFunction);
  // Times in the findings come from this clock (none: "no frame rate").
  void SetFrameClock(const TFrameClock* FrameClock) { FFrameClock = FrameClock; }

  // One picture with its temporal_reference; values above 1023 are refused.
  HRESULT AddNumber(std::uint32_t FrameNum);
  // Closes the current GOP: at every GOP start code, and once at the end.
  HRESULT StartNewGOP(bool EndOfStream);
  HRESULT Reset();
  void Clear();
  bool IsGOPValid();
  void UpdateLastGOPString();

  HRESULT Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                 std::int32_t ValidationID, std::int32_t StreamID);

  bool FieldMPEGStream() const { return FFieldMPEGStream; }
  void SetFieldMPEGStream(bool Value) { FFieldMPEGStream = Value; }
  std::int64_t TotalFramesCount() const { return FTotalFramesCount; }
  std::int64_t TotalGOPsCount() const { return FTotalGOPsCount; }
  std::int32_t StreamID() const { return FStreamID; }
  void SetStreamID(std::int32_t Value) { FStreamID = Value; }

 private:
  // Pictures per complete value: one frame, or two fields.
  std::int32_t CompleteCount() const { return FFieldMPEGStream ? 2 : 1; }
  // The highest value whose counter is complete, or -1.
  std::int32_t HighestCompleteValue() const;
  // The clock set, or one without a rate.
  const TFrameClock& Clock() const;

  std::array<std::int32_t, 1024> FFrames{};
  std::int64_t FTotalFramesCount = 0;
  std::int64_t FTotalGOPsCount = 0;
  // Pictures counted before the current GOP began.
  std::int64_t FGOPFirstPicture = 0;
  std::string FLastGOPString;
  TReportFunction FReportFunction;
  const TFrameClock* FFrameClock = nullptr;
  bool FFieldMPEGStream = false;
  std::int32_t FStreamID = 0;
};

}  // namespace tessaly
