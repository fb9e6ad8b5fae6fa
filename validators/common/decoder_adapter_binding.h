#pragma once
// Loads a video decoder adapter library from the program's folder and wraps
// its ten exports for the validation worker. The MPEG-2 and MPEG-4 probes use
// the two bindings below, which differ only in their library names.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "adapters/common/decoder_records.h"
#include "platform/modules.h"

namespace tessaly {

// An adapter library and the decoder library that must lie beside it.
struct TDecoderAdapterPair {
  std::string_view adapter;
  std::string_view decoder;
};

class TDecoderAdapterBinding {
 public:
  // className names the binding in its debug lines; pairs are tried in order.
  TDecoderAdapterBinding(std::string_view className, std::array<TDecoderAdapterPair, 2> pairs);
  ~TDecoderAdapterBinding();
  TDecoderAdapterBinding(const TDecoderAdapterBinding&) = delete;
  TDecoderAdapterBinding& operator=(const TDecoderAdapterBinding&) = delete;

  // 0 when an adapter was loaded and all ten exports were found, else -1.
  std::int32_t InitializeLib(const std::string& ModulePath);
  std::int32_t UninitializeLib();

  // The exports; -1 when not bound.
  std::int32_t InitializeValidator();
  std::int32_t ResetValidator();
  std::int32_t UninitializeValidator();
  std::int32_t AddData(const void* Data, std::int32_t Size, LongBool EndOfStream);
  std::int32_t GetInitialParameters(std::int32_t& Width, std::int32_t& Height, double& FPS,
                                    std::int32_t& PictureStructure, LongBool& TopFieldFirst);
  std::int32_t GetDecodedFramesCount(std::int32_t& Count);
  std::int32_t GetCorruptedFramesCount(std::int32_t& Count);
  std::int32_t GetCorruptedFramesReport(std::uint32_t CorruptedIndex, std::int32_t& StreamFrameIndex,
                                        std::int32_t& ReportType, std::int32_t& Param1, double& Param2);
  std::int32_t GetValidationParameterState(std::uint32_t ValidationIndex, LongBool& State);
  std::int32_t SetValidationParameterState(std::uint32_t ValidationIndex, LongBool State);

  const std::string& ValidationLibPath() const { return FValidationLibPath; }
  const std::string& ValidationLibName() const { return FValidationLibName; }
  bool IsLoaded() const { return FValidationLibHandle.IsOpen(); }

 private:
  template <typename F, typename... Args>
  std::int32_t Call(std::string_view wrapper, F function, Args... args);
  void ClearFunctions();

  const std::string_view FClassName;
  const std::array<TDecoderAdapterPair, 2> FPairs;
  std::string FValidationLibPath;  // the folder searched, with a trailing separator
  std::string FValidationLibName;  // the adapter loaded, empty when none
  TDynamicLibrary FValidationLibHandle;
  InitializeValidatorFunction FInitializeValidatorFunction = nullptr;
  ResetValidatorFunction FResetValidatorFunction = nullptr;
  UninitializeValidatorFunction FUninitializeValidatorFunction = nullptr;
  AddDataFunction FAddDataFunction = nullptr;
  GetInitialParametersFunction FGetInitialParametersFunction = nullptr;
  GetDecodedFramesCountFunction FGetDecodedFramesCountFunction = nullptr;
  GetCorruptedFramesCountFunction FGetCorruptedFramesCountFunction = nullptr;
  GetCorruptedFramesReportFunction FGetCorruptedFramesReportFunction = nullptr;
  GetValidationParameterStateFunction FGetValidationParameterStateFunction = nullptr;
  SetValidationParameterStateFunction FSetValidationParameterStateFunction = nullptr;
};

class Tkx_val_mp2v_class : public TDecoderAdapterBinding {
 public:
  Tkx_val_mp2v_class();
};

class Tkx_val_mp4v_class : public TDecoderAdapterBinding {
 public:
  Tkx_val_mp4v_class();
};

}  // namespace tessaly
