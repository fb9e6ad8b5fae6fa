#include "plugin_framework/validation_module.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/debug_log.h"
#include "platform/file_stream.h"
#include "platform/text.h"
#include "plugin_framework/report_sink.h"

namespace tessaly {

// The sink one plug-in reports to: forwards to the host until cut off. It
// frees itself with its last reference, so a plug-in that holds on to it
// past its unload calls into a live object.
class TModuleReport final : public TReportSink {
 public:
  explicit TModuleReport(IKestrixReport* host) : FHost(host) {}

  std::uint32_t AddRef() noexcept override { return ++FReferences; }
  std::uint32_t Release() noexcept override {
    const std::uint32_t left = --FReferences;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                 std::int32_t StreamID) noexcept override {
    std::lock_guard lock(FLock);
    if (FHost == nullptr) return E_FAIL;
    return FHost->Report(Module, ReportType, ReportMessage, StreamID);
  }

  std::uint32_t References() const { return FReferences; }
  // After this no report reaches the host; a report under way has ended.
  void CutOff() {
    std::lock_guard lock(FLock);
    FHost = nullptr;
  }

 private:
  ~TModuleReport() = default;

  std::atomic<std::uint32_t> FReferences{0};
  std::mutex FLock;
  IKestrixReport* FHost;
};

namespace {

constexpr const char* kLoadLine = "Error in TValidationModule.LoadValidationModule - ";

// Libraries whose plug-in kept the sink: never closed.
void KeepMapped(TDynamicLibrary library) {
  static auto* kept = new std::vector<TDynamicLibrary>;
  static std::mutex lock;
  std::lock_guard guard(lock);
  kept->push_back(std::move(library));
}

}  // namespace

TValidationModule::TValidationModule(IKestrixReport* host) : FHost(host) {}

TValidationModule::~TValidationModule() {
  if (!UnloadValidationModule()) DebugLog("Error in TValidationModule.Destroy - error calling UnloadValidationModule().");
}

bool TValidationModule::LoadValidationModule(const std::string& path) {
  return GuardedLine("Error in TValidationModule.LoadValidationModule call...", false, [&] {
    UnloadValidationModule();
    FLoadResult = Bind(path);
    if (FLoadResult != TModuleLoadResult::Loaded) ReleaseAll();
    return FLoadResult == TModuleLoadResult::Loaded;
  });
}

TModuleLoadResult TValidationModule::Bind(const std::string& path) {
  FLibraryError.clear();
  if (!FileExists(path)) return TModuleLoadResult::FileMissing;
  FValidationModuleFileName = path;
  // A name without a folder would make the loader search its path.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  if (!FValidationModuleHandle.Open(file, &FLibraryError)) {
    DebugLog(std::string(kLoadLine) + "error loading validation module library.");
    return TModuleLoadResult::LibraryFailed;
  }
  const auto create = reinterpret_cast<TGetKestrixControl>(FValidationModuleHandle.Symbol(kGetKestrixControlName));
  if (create == nullptr) {
    DebugLog(std::string(kLoadLine) + "error retrieving GetKestrixControl function.");
    return TModuleLoadResult::NoExport;
  }
  if (create(FKestrixControl.Receive()) != 0 || !FKestrixControl) {
    DebugLog(std::string(kLoadLine) + "error retrieving KestrixControl interface.");
    return TModuleLoadResult::NoControl;
  }
  const char16_t* title = nullptr;
  if (Failed(FKestrixControl->GetModuleName(&title)) || title == nullptr) {
    DebugLog(std::string(kLoadLine) + "error retrieving Kestrix module name.");
    return TModuleLoadResult::NoModuleName;
  }
  FValidationModuleName = Utf16ToUtf8(title);
  const TInterfacePtr<IKestrixReportSet> reportSet = FKestrixControl.Query<IKestrixReportSet>(IID_IKestrixReportSet);
  if (!reportSet) {
    DebugLog(std::string(kLoadLine) + "error retrieving KestrixReportSet interface.");
    return TModuleLoadResult::NoReportSet;
  }
  FKestrixReset = FKestrixControl.Query<IKestrixReset>(IID_IKestrixReset);
  FKestrixReport = TInterfacePtr<TModuleReport>::Share(new TModuleReport(FHost));
  if (Failed(reportSet->SetKestrixReport(FKestrixReport.get()))) {
    DebugLog(std::string(kLoadLine) + "error calling KestrixReportSet.SetKestrixReport.");
    return TModuleLoadResult::SetReportFailed;
  }
  return TModuleLoadResult::Loaded;
}

bool TValidationModule::UnloadValidationModule() {
  return GuardedLine("Error in TValidationModule.UnloadValidationModule call...", false, [&] {
    ReleaseAll();
    return true;
  });
}

void TValidationModule::ReleaseAll() {
  FValidationModuleFileName.clear();
  FValidationModuleName.clear();
  FKestrixReset.reset();
  // The control object goes with its last reference, and with it the
  // plug-in's hold on the sink; one that still holds it keeps its library.
  FKestrixControl.reset();
  if (FKestrixReport) {
    if (FKestrixReport->References() > 1) {
      FKestrixReport->CutOff();
      FSinkStillHeld = true;
      DebugLog("Error in TValidationModule.UnloadValidationModule - the module still holds the report interface.");
      KeepMapped(std::move(FValidationModuleHandle));
    }
    FKestrixReport.reset();
  }
  FValidationModuleHandle.Close();
}

}  // namespace tessaly
