/*
 * Loads a validator library at run time and forwards calls to its ten exported functions.
 * InitializeLib picks the first pair of adapter and decoder files found in a folder, opens the
 * adapter and binds every export, or leaves nothing bound. The wrappers go through Call, which
 * logs and returns -1 while no library is bound and otherwise returns what the library returned.
 * InitializeLib therefore has to succeed before any wrapper is of use, and UninitializeLib brings
 * the object back to the unbound state.
 */
#include "validators/common/decoder_adapter_binding.h"

#include "platform/debug_log.h"
#include "platform/file_stream.h"

namespace tessaly {

// The order of the pairs is the order of preference in InitializeLib. Nothing is loaded here.
TDecoderAdapterBinding::TDecoderAdapterBinding(std::string_view className,
                                               std::array<TDecoderAdapterPair, 2> pairs)
    : FClassName(className), FPairs(pairs) {}

// Unloads the library but does not call its UninitializeValidator export; a caller who needs that
// call has to make it before the object goes away.
TDecoderAdapterBinding::~TDecoderAdapterBinding() {
  if (UninitializeLib() != 0)
    DebugLogFmt("rqv: Error in {}.Destroy - cannot uninitialize the library.", FClassName);
}

// Null is what Call takes as "not initialized", so a new function pointer must be added here as
// well as to the binding chain in InitializeLib.
void TDecoderAdapterBinding::ClearFunctions() {
  FInitializeValidatorFunction = nullptr;
  FResetValidatorFunction = nullptr;
  FUninitializeValidatorFunction = nullptr;
  FAddDataFunction = nullptr;
  FGetInitialParametersFunction = nullptr;
  FGetDecodedFramesCountFunction = nullptr;
  FGetCorruptedFramesCountFunction = nullptr;
  FGetCorruptedFramesReportFunction = nullptr;
  FGetValidationParameterStateFunction = nullptr;
  FSetValidationParameterStateFunction = nullptr;
}

// Also runs when nothing is loaded, since InitializeLib starts with it. The pointers are cleared
// before the library is closed, because they would otherwise point into unloaded code. The folder
// in FValidationLibPath is kept.
std::int32_t TDecoderAdapterBinding::UninitializeLib() {
  return Guarded(fmt::format("{}.UninitializeLib", FClassName), std::int32_t{-1}, [&] {
    ClearFunctions();
    FValidationLibHandle.Close();
    FValidationLibName.clear();
    return std::int32_t{0};
  });
}

// Returns 0 only when all exports are bound. Every failure found on the way ends in fail, so no
// half-bound library stays behind.
std::int32_t TDecoderAdapterBinding::InitializeLib(const std::string& ModulePath) {
  return Guarded(fmt::format("{}.InitializeLib", FClassName), std::int32_t{-1}, [&] {
    UninitializeLib();  // a second call replaces the first library
    // Folders end in the platform's separator (registry keys in a backslash).
    FValidationLibPath = ModulePath;
    // "plugins" becomes "plugins/", while "plugins/" stays as it is. An empty path becomes "/",
    // the root folder, and not the current one.
    if (FValidationLibPath.empty() || FValidationLibPath.back() != '/') FValidationLibPath += '/';
    std::string chosen;
    // A pair counts only if both files exist. The decoder is merely looked for; the adapter is the
    // file opened below. The choice is final: if the chosen adapter then fails to load, the other
    // pair is not tried.
    for (const TDecoderAdapterPair& pair : FPairs) {
      const std::string adapter = FValidationLibPath + std::string(pair.adapter);
      if (FileExists(adapter) && FileExists(FValidationLibPath + std::string(pair.decoder))) {
        chosen = adapter;
        break;
      }
    }
    // Logs the reason, undoes whatever has been set up so far and gives the -1 to return.
    const auto fail = [&](std::string_view reason) {
      DebugLogFmt("rqv: Error in {}.InitializeLib - {}", FClassName, reason);
      UninitializeLib();
      return std::int32_t{-1};
    };
    if (chosen.empty()) return fail("Validation modules not found.");
    FValidationLibName = chosen;
    if (!FValidationLibHandle.Open(FValidationLibName)) return fail("Validation module cannot be loaded.");
    // Every export must be there before any is called.
    const char* missing = nullptr;
    // Generic because each export has its own pointer type. It remembers the name of an export
    // that could not be bound, for the message.
    const auto bind = [&](auto& function, const char* name) {
      const bool bound = FValidationLibHandle.Bind(function, name);
      if (!bound) missing = name;
      return bound;
    };
    // The chain stops at the first failure, so missing names the first absent export. Without
    // AddData, for example, three pointers are already set by then, and fail clears them again.
    bind(FInitializeValidatorFunction, "InitializeValidator") && bind(FResetValidatorFunction, "ResetValidator") &&
        bind(FUninitializeValidatorFunction, "UninitializeValidator") && bind(FAddDataFunction, "AddData") &&
        bind(FGetInitialParametersFunction, "GetInitialParameters") &&
        bind(FGetDecodedFramesCountFunction, "GetDecodedFramesCount") &&
        bind(FGetCorruptedFramesCountFunction, "GetCorruptedFramesCount") &&
        bind(FGetCorruptedFramesReportFunction, "GetCorruptedFramesReport") &&
        bind(FGetValidationParameterStateFunction, "GetValidationParameterState") &&
        bind(FSetValidationParameterStateFunction, "SetValidationParameterState");
    if (missing != nullptr) return fail(fmt::format("Cannot load {} function.", missing));
    return std::int32_t{0};
  });
}

// Common path of the wrappers. Arguments are taken by value, so results come back only through the
// addresses that the wrappers pass.
template <typename F, typename... Args>
std::int32_t TDecoderAdapterBinding::Call(std::string_view wrapper, F function, Args... args) {
  if (function == nullptr) {
    DebugLogFmt("Error in {}.{} - function not initialized.", FClassName, wrapper);
    return -1;
  }
  return GuardedLine(fmt::format("Error in {}.{} call...", FClassName, wrapper), std::int32_t{-1},
                     [&] { return function(args...); });
}

std::int32_t TDecoderAdapterBinding::InitializeValidator() {
  return Call("InitializeValidator", FInitializeValidatorFunction);
}
std::int32_t TDecoderAdapterBinding::ResetValidator() { return Call("ResetValidator", FResetValidatorFunction); }
std::int32_t TDecoderAdapterBinding::UninitializeValidator() {
  return Call("UninitializeValidator", FUninitializeValidatorFunction);
}
std::int32_t TDecoderAdapterBinding::AddData(const void* Data, std::int32_t Size, LongBool EndOfStream) {
  return Call("AddData", FAddDataFunction, Data, Size, EndOfStream);
}
// The references become pointers for the library. If no library is bound, Call returns before
// using them and the caller's variables keep their values, so check the result before reading
// them.
std::int32_t TDecoderAdapterBinding::GetInitialParameters(std::int32_t& Width, std::int32_t& Height, double& FPS,
                                                          std::int32_t& PictureStructure, LongBool& TopFieldFirst) {
  return Call("GetInitialParameters", FGetInitialParametersFunction, &Width, &Height, &FPS, &PictureStructure,
              &TopFieldFirst);
}
std::int32_t TDecoderAdapterBinding::GetDecodedFramesCount(std::int32_t& Count) {
  return Call("GetDecodedFramesCount", FGetDecodedFramesCountFunction, &Count);
}
std::int32_t TDecoderAdapterBinding::GetCorruptedFramesCount(std::int32_t& Count) {
  return Call("GetCorruptedFramesCount", FGetCorruptedFramesCountFunction, &Count);
}
// CorruptedIndex is handed on as given, with no range check on this side.
std::int32_t TDecoderAdapterBinding::GetCorruptedFramesReport(std::uint32_t CorruptedIndex,
                                                              std::int32_t& StreamFrameIndex,
                                                              std::int32_t& ReportType, std::int32_t& Param1,
                                                              double& Param2) {
  return Call("GetCorruptedFramesReport", FGetCorruptedFramesReportFunction, CorruptedIndex, &StreamFrameIndex,
              &ReportType, &Param1, &Param2);
}
std::int32_t TDecoderAdapterBinding::GetValidationParameterState(std::uint32_t ValidationIndex, LongBool& State) {
  return Call("GetValidationParameterState", FGetValidationParameterStateFunction, ValidationIndex, &State);
}
std::int32_t TDecoderAdapterBinding::SetValidationParameterState(std::uint32_t ValidationIndex, LongBool State) {
  return Call("SetValidationParameterState", FSetValidationParameterStateFunction, ValidationIndex, State);
}

// The demo pair is used only when a file of the first pair is missing from the folder.
Tkx_val_mp2v_class::Tkx_val_mp2v_class()
    : TDecoderAdapterBinding("Tkx_val_mp2v_class", {{{"kx_val_mp2v.so", "mc_dec_mp2v.so"},
                                                     {"demo_kval_mp2v.so", "demo_dec_mp2v.so"}}}) {}

Tkx_val_mp4v_class::Tkx_val_mp4v_class()
    : TDecoderAdapterBinding("Tkx_val_mp4v_class", {{{"kx_val_mp4v.so", "mc_dec_mp4v.so"},
                                                     {"demo_kval_mp4v.so", "demo_dec_mp4v.so"}}}) {}

}  // namespace tessaly
