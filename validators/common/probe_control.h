#pragma once
// The control object of every validator plug-in: it answers the host's calls
// of the contract, turns LoadFile, UnloadFile, Play and Stop into commands for
// its worker (validation_thread.h) and waits for the worker's answer within
// the time-outs kept in the settings store, and it owns the plug-in's checks
// (the settings list) and sends the lines that open and close each run
// (checks 101 to 108).
//
// A probe plugs in by deriving from TProbeControl:
//   - its module kind, table of checks, settings key and time-out defaults go
//     into the TProbeDescription given to the constructor;
//   - AcceptFile is its file check (a file it refuses fails LoadFile with no
//     report); a check that loads an adapter library the worker also uses
//     calls EndRun first, so that no adapter serves two runs at once (the
//     previous run is ended anyway before the new worker is made);
//   - CreateValidationThread makes its worker, a TValidationThread whose
//     ThrdLoad, ThrdUnload and ThrdPlay are the probe's load step and play
//     loop;
// and its module exports GetKestrixControl through CreateKestrixControl<T>.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/debug_log.h"
#include "plugin_framework/interface_ptr.h"
#include "plugin_framework/kestrix_control_interface.h"
#include "plugin_framework/validation_settings.h"
#include "validators/common/validation_thread.h"

namespace tessaly {

// The four time-outs of a probe in milliseconds, stored under its key as
// "LOAD_FILE_TIMEOUT_MS" and so on; read unchecked.
struct TProbeTimeouts {
  std::int32_t LOAD_FILE_TIMEOUT_MS = 15000;
  std::int32_t UNLOAD_FILE_TIMEOUT_MS = 15000;
  std::int32_t PLAY_TIMEOUT_MS = 5000;
  std::int32_t STOP_TIMEOUT_MS = 5000;
};

// Check numbers of the control object's own lines, the same in every probe.
inline constexpr std::int32_t PROBE_START_VALIDATION = 101;
inline constexpr std::int32_t PROBE_LOADING_FILE = 102;
inline constexpr std::int32_t PROBE_UNLOADING_FILE = 103;
inline constexpr std::int32_t PROBE_LOADING_TIMEOUT = 104;
inline constexpr std::int32_t PROBE_UNLOADING_TIMEOUT = 105;
inline constexpr std::int32_t PROBE_PLAY_TIMEOUT = 106;
inline constexpr std::int32_t PROBE_STOP_TIMEOUT = 107;
inline constexpr std::int32_t PROBE_FINISH_VALIDATION = 108;

struct TProbeDescription {
  std::string_view ClassName;  // names the control object in debug lines
  std::int32_t Module;         // module kind; its display name is the module title
  std::span<const TValidationSetting> Settings;
  // The probe's key, ending in a backslash; the checks live in its
  // "ValidationSettings\" subkey.
  std::string_view RegistryKey;
  TProbeTimeouts DefaultTimeouts;
};

class TProbeControl : public IKestrixControl,
                      public IKestrixReportSet,
                      public IKestrixReset,
                      public IKestrixVideoControl {
 public:
  // IUnknown
  HRESULT QueryInterface(const TGUID& IID, void** Object) noexcept override;
  std::uint32_t AddRef() noexcept override;
  std::uint32_t Release() noexcept override;

  // IKestrixControl
  HRESULT GetModuleName(const char16_t** ModuleName) noexcept override;
  HRESULT LoadFile(const char16_t* FileName) noexcept override;
  HRESULT UnloadFile() noexcept override;
  HRESULT GetMediaDuration(std::int64_t* Duration) noexcept override;
  HRESULT GetMediaPosition(std::int64_t* Position) noexcept override;
  HRESULT Play() noexcept override;
  HRESULT Stop() noexcept override;
  HRESULT GetProgress(double* Progress) noexcept override;
  // E_FAIL while a run is active: the list is never rebuilt under a worker.
  HRESULT Configure(std::uint32_t WindowHandle) noexcept override;

  // IKestrixReportSet
  HRESULT SetKestrixReport(IKestrixReport* KestrixReport) noexcept override;
  // IKestrixReset: E_NOTIMPL.
  HRESULT Reset() noexcept override;
  // IKestrixVideoControl: E_NOTIMPL, a count of 0, no window.
  HRESULT GetVideoWindowsCount(std::uint32_t* Count) noexcept override;
  HRESULT GetVideoWindow(std::uint32_t Index, IVideoWindow** VideoWindow) noexcept override;

  const TProbeTimeouts& Timeouts() const { return FTimeouts; }
  TValidationSettingList& ValidationSettingList() { return FValidationSettingList; }

 protected:
  explicit TProbeControl(const TProbeDescription& Description);
  virtual ~TProbeControl();

  // The file check; the previous worker may still be there.
  virtual bool AcceptFile(const std::string& FileName) = 0;
  virtual TValidationThreadPtr CreateValidationThread() = 0;
  // Ends and frees the worker, if there is one.
  void EndRun() { FValidationThread.reset(); }

  // The control object's own lines: stream -1, through the settings list.
  HRESULT Report(std::int32_t ReportType, std::string_view Message, std::int32_t ValidationID);
  const TProbeDescription& Description() const { return FDescription; }

 private:
  enum class TWait { Done, Failed, TimedOut };
  // Polls the worker's status every millisecond until Success (or, for a
  // load, the failure status) or until TimeoutMS have passed since Start;
  // the time-out is tested first in every pass.
  TWait WaitForThread(std::chrono::steady_clock::time_point Start, std::int32_t TimeoutMS, std::int32_t Success);
  void LoadRegistry();
  void SaveRegistry();
  std::string ValidationSettingsKey() const;
  bool RunActive() const;

  const TProbeDescription FDescription;
  std::atomic<std::uint32_t> FReferences{0};
  const std::u16string FModuleName;
  TProbeTimeouts FTimeouts;
  TValidationSettingList FValidationSettingList;
  TInterfacePtr<IKestrixReport> FKestrixReport;
  TValidationThreadPtr FValidationThread;
};

// The body of a plug-in's GetKestrixControl: a new T with one reference in
// *Control; -1 with FailLine written when it cannot be made.
template <typename T>
std::int32_t CreateKestrixControl(IKestrixControl** Control, std::string_view FailLine) noexcept {
  if (Control == nullptr) return -1;
  *Control = nullptr;
  try {
    T* control = new T;
    control->AddRef();
    *Control = control;
    return 0;
  } catch (...) {
    DebugLog(FailLine);
    return -1;
  }
}

}  // namespace tessaly
