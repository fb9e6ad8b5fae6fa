// A decoder adapter for the binding's tests: fixed answers and a call count.
// Built twice, once without SetValidationParameterState among its exports.
#include "adapters/common/decoder_records.h"

namespace {
int32_t calls = 0;
}

extern "C" {

int32_t ScriptedAdapterCalls(void) { return calls; }
int32_t InitializeValidator(void) { return ++calls, 0; }
int32_t UninitializeValidator(void) { return ++calls, 0; }
int32_t ResetValidator(void) { return ++calls, 0; }
int32_t AddData(const void* Data, int32_t Size, LongBool EndOfStream) {
  ++calls;
  return Data != nullptr ? Size : EndOfStream != 0 ? 0 : -3;
}
int32_t GetInitialParameters(int32_t* Width, int32_t* Height, double* FPS, int32_t* PictureStructure,
                             LongBool* TopFieldFirst) {
  ++calls;
  *Width = 720;
  *Height = 576;
  *FPS = 25;
  *PictureStructure = 3;
  *TopFieldFirst = 1;
  return 0;
}
int32_t GetDecodedFramesCount(int32_t* Count) { return ++calls, *Count = 18, 0; }
int32_t GetCorruptedFramesCount(int32_t* Count) { return ++calls, *Count = 2, 0; }
int32_t GetCorruptedFramesReport(uint32_t Index, int32_t* StreamFrameIndex, int32_t* ReportType, int32_t* Param1,
                                 double* Param2) {
  ++calls;
  if (Index >= 2) return -4;
  *StreamFrameIndex = 10 + static_cast<int32_t>(Index);
  *ReportType = 6;
  *Param1 = static_cast<int32_t>(Index);
  *Param2 = 29.97;
  return 0;
}
int32_t GetValidationParameterState(uint32_t Id, LongBool* State) {
  ++calls;
  if (Id > 12) return -1;
  *State = 1;
  return 0;
}
int32_t SetValidationParameterState(uint32_t Id, LongBool) { return ++calls, Id > 12 ? -1 : 0; }

}  // extern "C"
