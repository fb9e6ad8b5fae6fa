// A decoder adapter whose findings are scripted, for the probes' play loops.
// TESSALY_TEST_FINDINGS, read by InitializeValidator:
//   FPS STRUCTURE [KIND FRAME PARAM1 PARAM2]...
// (blank-separated). Once data has come, GetInitialParameters answers 720x576
// at FPS with STRUCTURE (a negative FPS: never known), and every finding is
// listed, with the top-field-first flag TESSALY_TEST_TOP_FIELD_FIRST (default 1).
// The decoded count is the blocks since the last reset. Each AddData of a
// block takes TESSALY_TEST_ADAPTER_DELAY_MS (default 0).
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adapters/common/decoder_records.h"

namespace {

struct Script {
  double fps = 25;
  int32_t structure = 3;
  std::vector<corrupted_frame_entry> findings;
  int delayMs = 0;
  LongBool topFieldFirst = 1;
};
Script script;
bool haveData = false;
int32_t blocks = 0;

}  // namespace

extern "C" {

int32_t InitializeValidator(void) {
  script = Script{};
  haveData = false;
  blocks = 0;
  if (const char* text = std::getenv("TESSALY_TEST_FINDINGS")) {
    std::istringstream in(text);
    in >> script.fps >> script.structure;
    corrupted_frame_entry e{};
    while (in >> e.ReportType >> e.StreamFrameIndex >> e.Param1 >> e.Param2) script.findings.push_back(e);
  }
  if (const char* delay = std::getenv("TESSALY_TEST_ADAPTER_DELAY_MS")) script.delayMs = std::atoi(delay);
  if (const char* flag = std::getenv("TESSALY_TEST_TOP_FIELD_FIRST")) script.topFieldFirst = std::atoi(flag);
  return 0;
}
int32_t UninitializeValidator(void) { return 0; }
int32_t ResetValidator(void) {
  haveData = false;
  blocks = 0;
  return 0;
}
int32_t AddData(const void* Data, int32_t Size, LongBool EndOfStream) {
  if (Data != nullptr && Size > 0) {
    ++blocks;
    std::this_thread::sleep_for(std::chrono::milliseconds(script.delayMs));
  }
  haveData = true;
  return Data != nullptr || EndOfStream != 0 ? 0 : -3;
}
int32_t GetInitialParameters(int32_t* Width, int32_t* Height, double* FPS, int32_t* PictureStructure,
                             LongBool* TopFieldFirst) {
  if (!haveData || script.fps < 0) return -1;
  *Width = 720;
  *Height = 576;
  *FPS = script.fps;
  *PictureStructure = script.structure;
  *TopFieldFirst = script.topFieldFirst;
  return 0;
}
int32_t GetDecodedFramesCount(int32_t* Count) { return *Count = blocks, 0; }
int32_t GetCorruptedFramesCount(int32_t* Count) {
  *Count = haveData ? static_cast<int32_t>(script.findings.size()) : 0;
  return 0;
}
int32_t GetCorruptedFramesReport(uint32_t Index, int32_t* StreamFrameIndex, int32_t* ReportType, int32_t* Param1,
                                 double* Param2) {
  if (!haveData || Index >= script.findings.size()) return -4;
  const corrupted_frame_entry& e = script.findings[Index];
  *StreamFrameIndex = e.StreamFrameIndex;
  *ReportType = e.ReportType;
  *Param1 = e.Param1;
  *Param2 = e.Param2;
  return 0;
}
int32_t GetValidationParameterState(uint32_t, LongBool* State) { return *State = 1, 0; }
int32_t SetValidationParameterState(uint32_t, LongBool) { return 0; }

}  // extern "C"
