/*
 * Keeps one counter per temporal_reference value for the current GOP and reports repeats and gaps.
 * AddNumber counts the pictures in; StartNewGOP judges what has gathered, reports it and clears
 * the counters, so it must run before the first picture of the next GOP is added and once more at
 * the end of the stream. The picture and GOP totals run on across GOPs until Reset.
 */
#include "validators/mpeg2_video/gop_frames_number.h"

#include <fmt/format.h>

#include "platform/debug_log.h"
#include "validators/mpeg2_video/mp2_codes.h"
#include "validators/mpeg2_video/mpeg2_report.h"
#include "validators/mpeg2_video/mpeg2_settings_table.h"

namespace tessaly {

HRESULT TGOPFramesNumber::SetReportFunction(TReportFunction ReportFunction) {
  FReportFunction = ReportFunction;
  return S_OK;
}

HRESULT TGOPFramesNumber::AddNumber(std::uint32_t FrameNum) {
  return Guarded("TGOPFramesNumber.AddNumber", E_FAIL, [&] {
    if (FrameNum >= FFrames.size()) {
      DebugLog("rqv: Error in TGOPFramesNumber.AddNumber - frame number out of range.");
      return E_FAIL;
    }
    if (FFrames[FrameNum] == CompleteCount()) {
      // A field stream has two pictures per frame, so picture 100 is timed as frame 50.
      const std::int64_t frame = FTotalFramesCount / CompleteCount();
      SendMpeg2Check(FReportFunction, MP2V_DUPLICATE_FRAME_IN_GOP,
                     fmt::format("Duplicate frame in GOP. GOP #{}, GOP Frame #{}, Stream Frame #{} [{}]",
                                 FTotalGOPsCount, FrameNum, FTotalFramesCount, Clock().TimeText(frame)),
                     FStreamID);
    } else {
      ++FFrames[FrameNum];
    }
    ++FTotalFramesCount;
    return S_OK;
  });
}

HRESULT TGOPFramesNumber::StartNewGOP(bool EndOfStream) {
  return Guarded("TGOPFramesNumber.StartNewGOP", E_FAIL, [&] {
    // The string is built first because IsGOPValid logs it, and the counters are cleared after
    // both have read them. With no pictures counted, the GOP passes as valid.
    UpdateLastGOPString();
    if (!IsGOPValid()) {
      const std::string text =
          FTotalGOPsCount > 0
              ? fmt::format("Invalid GOP #{} at {}. GOP Structure : {}", FTotalGOPsCount - 1,
                            Clock().FrameText(FGOPFirstPicture / CompleteCount()), FLastGOPString)
              : "Possibly invalid GOP at the beginning. GOP Structure : " + FLastGOPString;
      SendMpeg2Check(FReportFunction, MP2V_INVALID_GOP, text, FStreamID);
    }
    Clear();
    FGOPFirstPicture = FTotalFramesCount;
    if (!EndOfStream) ++FTotalGOPsCount;
    return S_OK;
  });
}

const TFrameClock& TGOPFramesNumber::Clock() const {
  static const TFrameClock kNoRate;
  return FFrameClock != nullptr ? *FFrameClock : kNoRate;
}

HRESULT TGOPFramesNumber::Reset() {
  // The clock, stream ID, field mode and report function survive a reset.
  Clear();
  FTotalFramesCount = 0;
  FTotalGOPsCount = 0;
  FGOPFirstPicture = 0;
  return S_OK;
}

void TGOPFramesNumber::Clear() { FFrames.fill(0); }

std::int32_t TGOPFramesNumber::HighestCompleteValue() const {
  for (std::int32_t v = static_cast<std::int32_t>(FFrames.size()) - 1; v >= 0; --v)
    if (FFrames[v] == CompleteCount()) return v;
  return -1;
}

bool TGOPFramesNumber::IsGOPValid() {
  const std::int32_t highest = HighestCompleteValue();
  // Values above the highest complete one are not looked at. In a frame stream, pictures 0, 1 and
  // 3 leave value 2 at zero below 3, so the GOP is invalid and its string shows 0 1 3.
  for (std::int32_t v = 0; v < highest; ++v) {
    if (FFrames[v] == 0) {
      DebugLog(FLastGOPString);
      return false;
    }
  }
  return true;
}

void TGOPFramesNumber::UpdateLastGOPString() {
  FLastGOPString.clear();
  const std::int32_t highest = HighestCompleteValue();
  for (std::int32_t v = 0; v <= highest; ++v)
    if (FFrames[v] == CompleteCount()) fmt::format_to(std::back_inserter(FLastGOPString), "{} ", v);
}

HRESULT TGOPFramesNumber::Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                                 std::int32_t ValidationID, std::int32_t StreamID) {
  if (!FReportFunction) return E_FAIL;
  return FReportFunction(Module, ReportType, ReportMessage, ValidationID, StreamID);
}

}  // namespace tessaly
