// The ten exports of a video decoder adapter over its one validator; compiled
// into each adapter library, which defines AdapterInstance.
#include <string_view>
#include <type_traits>

#include "adapters/kval_common/video_validator.h"
#include "platform/debug_log.h"

namespace tessaly::kval {
// Turns plain C calls into method calls on the object AdapterInstance returns, and keeps C++
// exceptions from reaching the C caller. Each exported function wraps one method call in a lambda
// and hands it, with its own name for the log, to Export, which runs it and returns its result
// unchanged. Arguments pass through unchecked, so null pointers and bad indexes are left to the
// validator. Nothing here keeps state or takes a lock.
TVideoValidator& AdapterInstance();
}

namespace {

template <typename F>
int32_t Export(std::string_view name, F&& body) noexcept {
  try {
    // AdapterInstance is called inside the try, so an exception while getting the validator also
    // ends as -1.
    return body(tessaly::kval::AdapterInstance());
  } catch (...) {
    // Formatting and logging can throw too, and an exception leaving this noexcept function would
    // end the process; the inner try drops it, losing only the log line.
    try {
      tessaly::DebugLog(fmt::format("\nError in {} call...", name));
    } catch (...) {
    }
    // The same -1 also stands for "not available or unknown id", so the caller cannot tell an
    // exception from that by the code alone.
    return -1;
  }
}

}  // namespace

using tessaly::kval::TVideoValidator;

extern "C" {

int32_t InitializeValidator(void) {
  return Export("InitializeValidator", [](TVideoValidator& v) { return v.InitializeValidator(); });
}
int32_t UninitializeValidator(void) {
  return Export("UninitializeValidator", [](TVideoValidator& v) { return v.UninitializeValidator(); });
}
int32_t AddData(const void* Data, int32_t Size, LongBool EndOfStream) {
  // Capturing the parameters by reference works because Export runs the lambda before this
  // function returns.
  return Export("AddData", [&](TVideoValidator& v) { return v.AddData(Data, Size, EndOfStream); });
}
int32_t GetInitialParameters(int32_t* Width, int32_t* Height, double* FPS, int32_t* PictureStructure,
                             LongBool* TopFieldFirst) {
  return Export("GetInitialParameters", [&](TVideoValidator& v) {
    return v.GetInitialParameters(Width, Height, FPS, PictureStructure, TopFieldFirst);
  });
}
int32_t GetDecodedFramesCount(int32_t* Count) {
  return Export("GetDecodedFramesCount", [&](TVideoValidator& v) { return v.GetDecodedFramesCount(Count); });
}
int32_t GetCorruptedFramesCount(int32_t* Count) {
  return Export("GetCorruptedFramesCount", [&](TVideoValidator& v) { return v.GetCorruptedFramesCount(Count); });
}
int32_t GetCorruptedFramesReport(uint32_t Index, int32_t* StreamFrameIndex, int32_t* ReportType, int32_t* Param1,
                                 double* Param2) {
  return Export("GetCorruptedFramesReport", [&](TVideoValidator& v) {
    return v.GetCorruptedFramesReport(Index, StreamFrameIndex, ReportType, Param1, Param2);
  });
}
int32_t ResetValidator(void) {
  return Export("ResetValidator", [](TVideoValidator& v) { return v.ResetValidator(); });
}
int32_t GetValidationParameterState(uint32_t Id, LongBool* State) {
  return Export("GetValidationParameterState",
                [&](TVideoValidator& v) { return v.GetValidationParameterState(Id, State); });
}
int32_t SetValidationParameterState(uint32_t Id, LongBool State) {
  return Export("SetValidationParameterState",
                [&](TVideoValidator& v) { return v.SetValidationParameterState(Id, State); });
}

}  // extern "C"

// The exports keep the types the callers bind them by.
static_assert(std::is_same_v<decltype(&InitializeValidator), InitializeValidatorFunction>);
// C linkage names carry no parameter types, so a mismatch would still bind by name; these checks
// stop the build instead.
static_assert(std::is_same_v<decltype(&UninitializeValidator), UninitializeValidatorFunction>);
static_assert(std::is_same_v<decltype(&AddData), AddDataFunction>);
static_assert(std::is_same_v<decltype(&GetInitialParameters), GetInitialParametersFunction>);
static_assert(std::is_same_v<decltype(&GetDecodedFramesCount), GetDecodedFramesCountFunction>);
static_assert(std::is_same_v<decltype(&GetCorruptedFramesCount), GetCorruptedFramesCountFunction>);
static_assert(std::is_same_v<decltype(&GetCorruptedFramesReport), GetCorruptedFramesReportFunction>);
static_assert(std::is_same_v<decltype(&ResetValidator), ResetValidatorFunction>);
static_assert(std::is_same_v<decltype(&GetValidationParameterState), GetValidationParameterStateFunction>);
static_assert(std::is_same_v<decltype(&SetValidationParameterState), SetValidationParameterStateFunction>);
