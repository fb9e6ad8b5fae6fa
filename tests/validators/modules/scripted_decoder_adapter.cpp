// A decoder adapter for the binding's tests: fixed answers.
// Built twice, once without SetValidationParameterState among its exports.
#include "adapters/common/decoder_records.h"

extern "C" {

int32_t InitializeValidator(void) { return 0; }
int32_t UninitializeValidator(void) { return 0; }
int32_t ResetValidator(void) { return 0; }
// Echoes the size so that a caller can see its argument arrive: a block of 5 gives 5. A null block
// gives 0 at the end of the stream and -3 otherwise.
int32_t AddData(const void* Data, int32_t Size, LongBool EndOfStream) {
  return Data != nullptr ? Size : EndOfStream != 0 ? 0 : -3;
}
int32_t GetInitialParameters(int32_t* Width, int32_t* Height, double* FPS, int32_t* PictureStructure,
                             LongBool* TopFieldFirst) {
  *Width = 720;
  *Height = 576;
  *FPS = 25;
  *PictureStructure = 3;
  *TopFieldFirst = 1;
  return 0;
}
int32_t GetDecodedFramesCount(int32_t* Count) { *Count = 18; return 0; }
// Must agree with the index limit in GetCorruptedFramesReport, which answers for 0 and 1.
int32_t GetCorruptedFramesCount(int32_t* Count) { *Count = 2; return 0; }
int32_t GetCorruptedFramesReport(uint32_t Index, int32_t* StreamFrameIndex, int32_t* ReportType, int32_t* Param1,
                                 double* Param2) {
  // Returns before any out parameter is written, so the caller's values stay as they were.
  if (Index >= 2) return -4;
  *StreamFrameIndex = 10 + static_cast<int32_t>(Index);
  *ReportType = 6;
  *Param1 = static_cast<int32_t>(Index);
  *Param2 = 29.97;
  return 0;
}
// Ids 0 to 12 are known. For 13 and above the state is left untouched.
int32_t GetValidationParameterState(uint32_t Id, LongBool* State) {
  if (Id > 12) return -1;
  *State = 1;
  return 0;
}
int32_t SetValidationParameterState(uint32_t Id, LongBool) { return Id > 12 ? -1 : 0; }

}  // extern "C"
