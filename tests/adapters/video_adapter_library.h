/*
 * Loads a decoder adapter by codec name, binds its exports to typed function pointers and runs a
 * whole stream through them. Run gathers what the adapter reports into an AdapterRun, which tests
 * can compare field by field, the findings through the operator below. The adapter must be
 * initialized before data is added, and its results are read before it is uninitialized. Problems
 * on the way are recorded as test failures and do not stop the run.
 */
#pragma once
// One of the built video decoder adapters, loaded from the modules folder,
// and a run of a stream through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/common/decoder_records.h"
#include "demux_streams.h"
#include "platform/modules.h"

// Declared outside the namespace, beside the record type, so that comparing whole vectors of
// findings can find it.
inline bool operator==(const corrupted_frame_entry& a, const corrupted_frame_entry& b) {
  return a.StreamFrameIndex == b.StreamFrameIndex && a.ReportType == b.ReportType && a.Param1 == b.Param1 &&
         a.Param2 == b.Param2;
}

namespace tessaly::test {

// The results start at -1, so a value that was never filled in does not look like success.
struct AdapterRun {
  std::int32_t initialResult = -1;
  std::int32_t width = 0, height = 0, structure = 0;
  double fps = 0;
  LongBool topFieldFirst = 0;
  std::int32_t decoded = -1;
  std::vector<corrupted_frame_entry> findings;
};

class VideoAdapterLibrary {
 public:
  // If the library does not open, the pointers stay null, so check Loaded before calling Run.
  explicit VideoAdapterLibrary(const std::string& codec) {
    std::string error;
    if (!library_.Open(BuiltModulesFolder() + "/demo_kval_" + codec + ".so", &error)) {
      ADD_FAILURE() << error;
      return;
    }
    Bind(initialize, "InitializeValidator");
    Bind(uninitialize, "UninitializeValidator");
    Bind(addData, "AddData");
    Bind(initialParameters, "GetInitialParameters");
    Bind(decodedCount, "GetDecodedFramesCount");
    Bind(findingsCount, "GetCorruptedFramesCount");
    Bind(finding, "GetCorruptedFramesReport");
    Bind(reset, "ResetValidator");
    Bind(getState, "GetValidationParameterState");
    Bind(setState, "SetValidationParameterState");
  }
  bool Loaded() const { return library_.IsOpen() && setState != nullptr; }

  // Initializes, feeds the stream in blocks (the last with the end of the
  // stream), reads everything back and uninitializes.
  AdapterRun Run(const std::vector<std::uint8_t>& bytes, std::size_t block) {
    // The block size must be above 0, or the loop would never advance. Ten bytes in blocks of 4 go
    // in as 4, 4 and 2, and only the last call carries the end flag.
    AdapterRun run;
    EXPECT_EQ(initialize(), 0);
    for (std::size_t i = 0; i < bytes.size(); i += block) {
      const std::size_t n = std::min(block, bytes.size() - i);
      EXPECT_EQ(addData(bytes.data() + i, static_cast<std::int32_t>(n), i + n == bytes.size()), 0);
    }
    // The loop does not run for an empty stream, so the end has to be signalled separately.
    if (bytes.empty()) {
      EXPECT_EQ(addData(nullptr, 0, 1), 0);
    }
    // Stored without a check, leaving it to the caller which result is right for the stream.
    run.initialResult = initialParameters(&run.width, &run.height, &run.fps, &run.structure, &run.topFieldFirst);
    EXPECT_EQ(decodedCount(&run.decoded), 0);
    std::int32_t count = 0;
    EXPECT_EQ(findingsCount(&count), 0);
    for (std::int32_t i = 0; i < count; ++i) {
      corrupted_frame_entry e{};
      EXPECT_EQ(finding(static_cast<std::uint32_t>(i), &e.StreamFrameIndex, &e.ReportType, &e.Param1, &e.Param2), 0);
      run.findings.push_back(e);
    }
    EXPECT_EQ(uninitialize(), 0);
    return run;
  }

  InitializeValidatorFunction initialize = nullptr;
  UninitializeValidatorFunction uninitialize = nullptr;
  AddDataFunction addData = nullptr;
  GetInitialParametersFunction initialParameters = nullptr;
  GetDecodedFramesCountFunction decodedCount = nullptr;
  GetCorruptedFramesCountFunction findingsCount = nullptr;
  GetCorruptedFramesReportFunction finding = nullptr;
  ResetValidatorFunction reset = nullptr;
  GetValidationParameterStateFunction getState = nullptr;
  SetValidationParameterStateFunction setState = nullptr;

 private:
  // A template because each export has its own function type; a missing one is reported by name.
  template <typename F>
  void Bind(F& function, const char* name) {
    function = reinterpret_cast<F>(library_.Symbol(name));
    EXPECT_NE(function, nullptr) << name;
  }
  // The pointers above lead into this library, so it has to stay open while they are used.
  TDynamicLibrary library_;
};

}  // namespace tessaly::test
