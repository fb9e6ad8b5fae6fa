/*
 * Turns each blocking host call into one command for a worker thread and waits until the worker's
 * status answers it or a time-out passes. LoadFile makes the worker and hands it the report
 * interface and the settings list. Play, Stop and UnloadFile need that worker, and a successful
 * UnloadFile frees it. The host must set a report interface before the first LoadFile. Time-outs
 * and check settings are read from the settings store at construction and written back at
 * destruction.
 */
#include "validators/common/probe_control.h"

#include <stdexcept>
#include <thread>

#include "atoms/module_kinds.h"
#include "platform/file_stream.h"
#include "platform/settings_store.h"
#include "platform/text.h"
#include "plugin_framework/settings_dialog.h"
#include "plugin_framework/text_helpers.h"

namespace tessaly {
namespace {

using Clock = std::chrono::steady_clock;

struct TTimeoutValue {
  const char* name;
  std::int32_t TProbeTimeouts::*field;
};
// Both LoadRegistry and SaveRegistry walk this table, so a time-out added here is read and stored
// without further code.
constexpr TTimeoutValue kTimeoutValues[] = {
    {"LOAD_FILE_TIMEOUT_MS", &TProbeTimeouts::LOAD_FILE_TIMEOUT_MS},
    {"UNLOAD_FILE_TIMEOUT_MS", &TProbeTimeouts::UNLOAD_FILE_TIMEOUT_MS},
    {"PLAY_TIMEOUT_MS", &TProbeTimeouts::PLAY_TIMEOUT_MS},
    {"STOP_TIMEOUT_MS", &TProbeTimeouts::STOP_TIMEOUT_MS},
};

// An absolute time lets posting and waiting share one budget. With 15000 ms, a post that waits
// 4000 ms for a busy worker leaves 11000 ms for the answer.
Clock::time_point Deadline(Clock::time_point start, std::int32_t timeoutMS) {
  return start + std::chrono::milliseconds(timeoutMS);
}

}  // namespace

TProbeControl::TProbeControl(const TProbeDescription& Description)
    : FDescription(Description),
      FModuleName(Utf8ToUtf16(GetModuleTypeName(Description.Module))),
      FTimeouts(Description.DefaultTimeouts) {
  Guarded(std::string(FDescription.ClassName) + ".Create", false, [&] {
    for (const TValidationSetting& row : FDescription.Settings) FValidationSettingList.AddItem(&row);
    FValidationSettingList.LoadFromRegistry(ValidationSettingsKey());
    LoadRegistry();
    return true;
  });
}

// The worker goes first: it borrows the settings list and can report through it until its thread
// is joined. Only then are the values saved.
TProbeControl::~TProbeControl() {
  Guarded(std::string(FDescription.ClassName) + ".Destroy", false, [&] {
    FValidationThread.reset();
    FKestrixReport.reset();
    SaveRegistry();
    FValidationSettingList.SaveToRegistry(ValidationSettingsKey());
    return true;
  });
}

std::string TProbeControl::ValidationSettingsKey() const {
  return std::string(FDescription.RegistryKey) + "ValidationSettings\\";
}

void TProbeControl::LoadRegistry() {
  TSettingsStore store{std::string(FDescription.RegistryKey)};
  for (const TTimeoutValue& value : kTimeoutValues) {
    // FTimeouts still holds the probe's defaults here, so a value missing from the store is
    // created with its default, while a stored one replaces the default.
    if (const auto stored = store.ReadInt32(value.name)) FTimeouts.*value.field = *stored;
    else store.WriteInt32(value.name, FTimeouts.*value.field);
  }
  store.Flush();
}

void TProbeControl::SaveRegistry() {
  TSettingsStore store{std::string(FDescription.RegistryKey)};
  for (const TTimeoutValue& value : kTimeoutValues) store.WriteInt32(value.name, FTimeouts.*value.field);
  store.Flush();
}

HRESULT TProbeControl::QueryInterface(const TGUID& IID, void** Object) noexcept {
  if (Object == nullptr) return E_INVALIDARG;
  *Object = nullptr;
  // Each interface is a separate base with its own address, so the cast must name the base asked
  // for. IUnknown is answered with the IKestrixControl base each time, which keeps the object's
  // identity comparable.
  if (IID == IID_IUnknown || IID == IID_IKestrixControl) *Object = static_cast<IKestrixControl*>(this);
  else if (IID == IID_IKestrixReportSet) *Object = static_cast<IKestrixReportSet*>(this);
  else if (IID == IID_IKestrixReset) *Object = static_cast<IKestrixReset*>(this);
  else if (IID == IID_IKestrixVideoControl) *Object = static_cast<IKestrixVideoControl*>(this);
  else return E_NOINTERFACE;
  // The caller receives its own reference and must release it. The refused case returns earlier
  // with a null pointer and an unchanged count.
  AddRef();
  return S_OK;
}

std::uint32_t TProbeControl::AddRef() noexcept { return ++FReferences; }

std::uint32_t TProbeControl::Release() noexcept {
  // The new count is kept in a local because no member may be read after the delete.
  const std::uint32_t left = --FReferences;
  if (left == 0) delete this;
  return left;
}

// The name handed out points into this object, so it is valid only while the caller holds a
// reference.
HRESULT TProbeControl::GetModuleName(const char16_t** ModuleName) noexcept {
  if (ModuleName == nullptr) return E_INVALIDARG;
  *ModuleName = FModuleName.c_str();
  return S_OK;
}

HRESULT TProbeControl::Report(std::int32_t ReportType, std::string_view Message, std::int32_t ValidationID) {
  return FValidationSettingList.Report(FDescription.Module, ReportType, Utf8ToUtf16(Message), ValidationID, -1);
}

// Needs a worker, and Start must be the time its command's deadline was counted from. Post has
// already replaced the old status with the command's number, so an answer left from an earlier
// command cannot match.
TProbeControl::TWait TProbeControl::WaitForThread(Clock::time_point Start, std::int32_t TimeoutMS,
                                                  std::int32_t Success) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
    // With 5000 ms, a pass at 5000 still reads the status and one at 5001 gives up, even if the
    // answer has just arrived. A stored time-out of 0 fails in the first pass, since the sleep
    // alone takes 1 ms.
    if (elapsed > TimeoutMS) return TWait::TimedOut;
    const std::int32_t status = FValidationThread->GetVGThreadStatus();
    if (status == Success) return TWait::Done;
    if (Success == THREAD_STATUS_LOADED && status == THREAD_STATUS_LOAD_FAILED) return TWait::Failed;
  }
}

// A loaded or stopped worker counts as active too, so Configure is refused until UnloadFile has
// freed it. A worker whose load failed stays in place but does not block Configure.
bool TProbeControl::RunActive() const {
  return FValidationThread != nullptr && (FValidationThread->Playing() ||
                                          FValidationThread->GetVGThreadStatus() != THREAD_STATUS_LOAD_FAILED);
}

HRESULT TProbeControl::LoadFile(const char16_t* FileName) noexcept {
  const std::string where = std::string(FDescription.ClassName) + ".LoadFile";
  return Guarded(where, E_FAIL, [&]() -> HRESULT {
    if (FileName == nullptr) return E_INVALIDARG;
    const std::string name = Utf16ToUtf8(FileName);
    {
      // Only tests that the file can be opened. The inner scope ends the stream before AcceptFile
      // and the worker use the file, and the exception becomes E_FAIL in the guard.
      TFileStream file;
      if (!file.Open(name)) throw std::runtime_error("cannot open the file");
    }
    if (!AcceptFile(name)) return E_FAIL;
    // The previous run ends before the next worker is made: the adapters a
    // worker loads are never used by two runs at once.
    EndRun();
    FValidationThread = CreateValidationThread();
    if (!FKestrixReport || Failed(FValidationThread->SetKestrixReport(FKestrixReport.get()))) {
      DebugLogFmt("rqv: Error in {} - cannot set validation report.", where);
      return E_FAIL;
    }
    // The list must be in place before the load is posted, because the worker's reports fail
    // without one.
    if (Failed(FValidationThread->SetValidationSettingList(&FValidationSettingList))) {
      DebugLogFmt("rqv: Error in {} - cannot set validation settings list.", where);
      return E_FAIL;
    }
    // Both lines are sent before the command is posted, so they precede every finding of the load.
    Report(REPORT_INFO, "Start validation at " + GetCurrentDateTimeText(), PROBE_START_VALIDATION);
    Report(REPORT_INFO, "Loading File: " + name, PROBE_LOADING_FILE);

    const Clock::time_point start = Clock::now();
    if (!FValidationThread->LoadFile(name, Deadline(start, FTimeouts.LOAD_FILE_TIMEOUT_MS))) {
      FValidationThread.reset();
      DebugLogFmt("rqv: Error in {} - cannot load file into the validation thread.", where);
      return E_FAIL;
    }
    switch (WaitForThread(start, FTimeouts.LOAD_FILE_TIMEOUT_MS, THREAD_STATUS_LOADED)) {
      case TWait::Done:
        return S_OK;
      // Nothing is reported from here. The worker is kept until the next LoadFile, an unload or
      // the destructor ends it.
      case TWait::Failed:
        return E_FAIL;
      case TWait::TimedOut:
        break;
    }
    // The worker may still be busy with the load. It is not ended here, so a later UnloadFile
    // first waits for that load to finish.
    DebugLogFmt("rqv: Error in {} - timeout.", where);
    Report(REPORT_ERROR, "Loading timeout.", PROBE_LOADING_TIMEOUT);
    return E_FAIL;
  });
}

HRESULT TProbeControl::UnloadFile() noexcept {
  const std::string where = std::string(FDescription.ClassName) + ".UnloadFile";
  return Guarded(where, E_FAIL, [&]() -> HRESULT {
    if (FValidationThread == nullptr) return E_FAIL;
    const Clock::time_point start = Clock::now();
    const bool posted = FValidationThread->UnloadFile(Deadline(start, FTimeouts.UNLOAD_FILE_TIMEOUT_MS));
    if (posted && WaitForThread(start, FTimeouts.UNLOAD_FILE_TIMEOUT_MS, THREAD_STATUS_UNLOADED) == TWait::Done) {
      // Freeing the worker joins its thread, so no finding can follow the finish line below. After
      // a time-out the worker is kept and UnloadFile can be called again.
      FValidationThread.reset();
      Report(REPORT_INFO, "Unloading File.", PROBE_UNLOADING_FILE);
      Report(REPORT_INFO, "Finish validation at " + GetCurrentDateTimeText(), PROBE_FINISH_VALIDATION);
      return S_OK;
    }
    DebugLogFmt("rqv: Error in {} - timeout.", where);
    Report(REPORT_INFO, "Unloading File.", PROBE_UNLOADING_FILE);
    Report(REPORT_ERROR, "Unloading timeout.", PROBE_UNLOADING_TIMEOUT);
    return E_FAIL;
  });
}

HRESULT TProbeControl::Play() noexcept {
  const std::string where = std::string(FDescription.ClassName) + ".Play";
  return Guarded(where, E_FAIL, [&]() -> HRESULT {
    if (FValidationThread == nullptr) return E_FAIL;
    const Clock::time_point start = Clock::now();
    // Success means the play has begun, not that it has ended. The worker keeps the playing status
    // after the play returns, so a play shorter than one poll is still seen.
    if (FValidationThread->Play(Deadline(start, FTimeouts.PLAY_TIMEOUT_MS)) &&
        WaitForThread(start, FTimeouts.PLAY_TIMEOUT_MS, THREAD_STATUS_PLAYING) == TWait::Done)
      return S_OK;
    DebugLogFmt("rqv: Error in {} - timeout.", where);
    Report(REPORT_ERROR, "Play timeout.", PROBE_PLAY_TIMEOUT);
    return E_FAIL;
  });
}

HRESULT TProbeControl::Stop() noexcept {
  const std::string where = std::string(FDescription.ClassName) + ".Stop";
  return Guarded(where, E_FAIL, [&]() -> HRESULT {
    if (FValidationThread == nullptr) return E_FAIL;
    const Clock::time_point start = Clock::now();
    // A running play must return before the worker answers, so this time-out has to cover the
    // longest single step of a play as well.
    if (FValidationThread->Stop(Deadline(start, FTimeouts.STOP_TIMEOUT_MS)) &&
        WaitForThread(start, FTimeouts.STOP_TIMEOUT_MS, THREAD_STATUS_STOPPED) == TWait::Done)
      return S_OK;
    DebugLogFmt("rqv: Error in {} - timeout.", where);
    Report(REPORT_ERROR, "Stop timeout.", PROBE_STOP_TIMEOUT);
    return E_FAIL;
  });
}

HRESULT TProbeControl::GetMediaDuration(std::int64_t* Duration) noexcept {
  if (Duration == nullptr) return E_INVALIDARG;
  // Without a worker the caller's variable is left as it was, unlike in GetProgress, which sets it
  // to 0 first.
  if (FValidationThread == nullptr) return E_FAIL;
  *Duration = FValidationThread->GetMediaDuration();
  return S_OK;
}

HRESULT TProbeControl::GetMediaPosition(std::int64_t* Position) noexcept {
  if (Position == nullptr) return E_INVALIDARG;
  if (FValidationThread == nullptr) return E_FAIL;
  *Position = FValidationThread->GetMediaPosition();
  return S_OK;
}

HRESULT TProbeControl::GetProgress(double* Progress) noexcept {
  if (Progress == nullptr) return E_INVALIDARG;
  *Progress = 0.0;
  if (FValidationThread == nullptr) return E_FAIL;
  // Read once so that the tests and the result use the same value. 103.5 gives 100, -2 gives 0,
  // and a NaN fails both comparisons and gives 0.
  const double progress = FValidationThread->GetProgress();
  *Progress = progress > 100.0 ? 100.0 : progress > 0.0 ? progress : 0.0;
  return S_OK;
}

HRESULT TProbeControl::Configure(std::uint32_t) noexcept {
  const std::string where = std::string(FDescription.ClassName) + ".Configure";
  return Guarded(where, E_FAIL, [&]() -> HRESULT {
    if (RunActive()) {
      DebugLogFmt("rqv: Error in {} - a validation is running.", where);
      return E_FAIL;
    }
    return ConfigureValidationSettings(FValidationSettingList);
  });
}

HRESULT TProbeControl::SetKestrixReport(IKestrixReport* KestrixReport) noexcept {
  const std::string where = std::string(FDescription.ClassName) + ".SetKestrixReport";
  return Guarded(where, E_FAIL, [&]() -> HRESULT {
    if (KestrixReport == nullptr) {
      DebugLogFmt("rqv: Error in {} call...", where);
      return E_INVALIDARG;
    }
    // The interface is kept for workers made later and passed to the present worker and to the
    // settings list. Only the list's answer is returned.
    FKestrixReport = TInterfacePtr<IKestrixReport>::Share(KestrixReport);
    if (FValidationThread != nullptr) FValidationThread->SetKestrixReport(KestrixReport);
    return FValidationSettingList.SetKestrixReport(KestrixReport);
  });
}

HRESULT TProbeControl::Reset() noexcept { return E_NOTIMPL; }

HRESULT TProbeControl::GetVideoWindowsCount(std::uint32_t* Count) noexcept {
  if (Count != nullptr) *Count = 0;
  return E_NOTIMPL;
}

HRESULT TProbeControl::GetVideoWindow(std::uint32_t, IVideoWindow** VideoWindow) noexcept {
  if (VideoWindow != nullptr) *VideoWindow = nullptr;
  return E_NOTIMPL;
}

}  // namespace tessaly
