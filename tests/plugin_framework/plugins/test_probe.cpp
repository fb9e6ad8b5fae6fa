// A validator plug-in for the host tests, scripted by the file it is given:
//   load fail                              LoadFile fails after its opening lines
//   worker <id> <type> <stream> <message>  sent by the worker thread after Play
//   caller <id> <type> <stream> <message>  sent by the calling thread inside Play
//   steps <n>                              the progress ramp's steps (default 4)
// Other lines are ignored, so any file can be validated. Built in variants by
// the compile definitions TEST_PROBE_MODULE (module kind, whose name is the
// title), TEST_PROBE_RESET (offers IKestrixReset), TEST_PROBE_NEVER_DONE
// (progress stops at 50), TEST_PROBE_EXPORT_FAILS (the export answers -1) and
// TEST_PROBE_KEEPS_HOST (keeps a reference to the host's interface forever).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "atoms/module_kinds.h"
#include "platform/debug_log.h"
#include "platform/file_stream.h"
#include "platform/settings_store.h"
#include "platform/text.h"
#include "plugin_framework/settings_dialog.h"
#include "plugin_framework/kestrix_control_interface.h"
#include "plugin_framework/validation_settings.h"

#ifndef TEST_PROBE_KEEPS_HOST
#define TEST_PROBE_KEEPS_HOST 0
#endif

namespace tessaly {
namespace {

// Selects the module name the probe shows and goes out as the first argument of each report it
// sends.
constexpr std::int32_t kModule = TEST_PROBE_MODULE;
// The host's interface a faulty plug-in never lets go of.
IKestrixReport* gKeptHost = nullptr;
// The pieces join at compile time, so TEST_PROBE_KEY has to be a string literal. The constructor
// loads from this key and the destructor saves to it.
constexpr const char* kSettingsKey = "SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\" TEST_PROBE_KEY "\\ValidationSettings\\";

// The last two flags say whether the user may change the type and the enabled state; the run's own
// lines, 100 to 108, allow neither. The order matters too: the settings dialog test picks 201 and
// 202 as table rows 5 and 6.
constexpr TValidationSetting kChecks[] = {
    {100, "Reset", 1, true, "The host reset the plug-in.", 0, false, false},
    {101, "Start", 1, true, "Start of the run.", 0, false, false},
    {102, "Loading", 1, true, "The file being loaded.", 0, false, false},
    {103, "Unloading", 1, true, "The file being unloaded.", 0, false, false},
    {108, "Finish", 1, true, "End of the run.", 0, false, false},
    {201, "Test info", 1, true, "A scripted info.", 0, true, true},
    {202, "Test warning", 2, true, "A scripted warning.", 0, true, true},
    {203, "Test error", 3, true, "A scripted error.", 0, true, true},
    {204, "Off by default", 2, false, "A check that starts disabled.", 0, true, true},
};

struct TScriptedReport {
  std::int32_t id, type, stream;
  std::u16string message;
};

struct TScript {
  bool loadFails = false;
  int steps = 4;
  std::vector<TScriptedReport> worker, caller;
};

// Reads at most the first 1 MiB (1 << 20 bytes), so a large media file is cut there. A negative
// size or a failed read counts as empty text, which leaves the default script: no findings and
// four steps.
TScript ReadScript(const TFileStream& file) {
  TScript script;
  std::string text(static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(file.Size(), 0), 1 << 20)), '\0');
  const std::int64_t read = file.ReadAt(0, text.data(), static_cast<std::int64_t>(text.size()));
  text.resize(static_cast<std::size_t>(std::max<std::int64_t>(read, 0)));
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "load") {
      words >> word;
      script.loadFails = word == "fail";
    } else if (word == "steps") {
      int steps = 0;
      // A count that is missing, not a number or outside 1 to 1000 leaves the earlier value, so
      // the division by steps in Work never meets zero.
      if (words >> steps && steps > 0 && steps <= 1000) script.steps = steps;
    } else if (word == "worker" || word == "caller") {
      TScriptedReport report{};
      // A line without three leading numbers is dropped. For "worker 201 1 0 info" the id is 201,
      // the type 1, the stream 0 and the rest, "info", the message.
      if (!(words >> report.id >> report.type >> report.stream)) continue;
      std::string message;
      std::getline(words >> std::ws, message);
      report.message = Utf8ToUtf16(message);
      (word == "worker" ? script.worker : script.caller).push_back(report);
    }
  }
  return script;
}

// A run goes LoadFile, Play, Stop, UnloadFile, and FLoaded and FWorker decide which calls are
// accepted. Play starts one worker that sends the scripted findings and moves the progress.
// Whatever replaces the script, closes the run or destroys the object calls EndRun first, because
// the worker reads the members without a lock. Its life is governed by the reference count alone.
class TTestProbe final : public IKestrixControl,
                         public IKestrixReportSet,
                         public IKestrixReset,
                         public IKestrixVideoControl {
 public:
  TTestProbe() : FModuleName(Utf8ToUtf16(GetModuleTypeName(kModule))) {
    // The built-in checks go in before the stored settings are loaded, so the user's earlier
    // choices win over the defaults above.
    for (const TValidationSetting& check : kChecks) FValidationSettingList.AddItem(&check);
    FValidationSettingList.LoadFromRegistry(kSettingsKey);
  }

  // IUnknown
  HRESULT QueryInterface(const TGUID& IID, void** Object) noexcept override {
    if (Object == nullptr) return E_INVALIDARG;
    *Object = nullptr;
    // Each base has its own address inside the object, so the cast must come before the pointer
    // turns into void*. IUnknown is answered through IKestrixControl, so a caller gets the same
    // identity pointer each time.
    if (IID == IID_IUnknown || IID == IID_IKestrixControl) *Object = static_cast<IKestrixControl*>(this);
    else if (IID == IID_IKestrixReportSet) *Object = static_cast<IKestrixReportSet*>(this);
    else if (IID == IID_IKestrixReset && TEST_PROBE_RESET) *Object = static_cast<IKestrixReset*>(this);
    else if (IID == IID_IKestrixVideoControl) *Object = static_cast<IKestrixVideoControl*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() noexcept override { return ++FReferences; }
  std::uint32_t Release() noexcept override {
    // The count is copied to a local because FReferences no longer exists after the delete.
    const std::uint32_t left = --FReferences;
    if (left == 0) delete this;
    return left;
  }

  // IKestrixControl
  HRESULT GetModuleName(const char16_t** ModuleName) noexcept override {
    if (ModuleName == nullptr) return E_INVALIDARG;
    *ModuleName = FModuleName.c_str();
    return S_OK;
  }
  HRESULT LoadFile(const char16_t* FileName) noexcept override {
    return Guarded("TTestProbe.LoadFile", E_FAIL, [&] {
      if (FileName == nullptr) return E_INVALIDARG;
      // The old worker must be gone before FScript is replaced, since it may still be walking the
      // script's findings. A null name returns before this and leaves the current run alone; from
      // here on a failure leaves no file loaded.
      EndRun();
      FLoaded = false;
      const std::string name = Utf16ToUtf8(FileName);
      TFileStream file;
      if (!file.Open(name)) return E_FAIL;
      FScript = ReadScript(file);
      Report(REPORT_INFO, u"Start validation.", 101);
      Report(REPORT_INFO, u"Loading File: " + Utf8ToUtf16(name), 102);
      if (FScript.loadFails) return E_FAIL;
      FProgress = 0.0;
      FLoaded = true;
      return S_OK;
    });
  }
  HRESULT UnloadFile() noexcept override {
    return Guarded("TTestProbe.UnloadFile", E_FAIL, [&] {
      if (!FLoaded) return E_FAIL;
      // Joining the worker first keeps its findings from arriving after the closing lines.
      EndRun();
      FLoaded = false;
      Report(REPORT_INFO, u"Unloading File.", 103);
      Report(REPORT_INFO, u"Finish validation.", 108);
      return S_OK;
    });
  }
  HRESULT GetMediaDuration(std::int64_t* Duration) noexcept override { return MediaValue(Duration); }
  HRESULT GetMediaPosition(std::int64_t* Position) noexcept override { return MediaValue(Position); }
  HRESULT Play() noexcept override {
    return Guarded("TTestProbe.Play", E_FAIL, [&] {
      // The worker stays joinable after its progress ramp ends, so a second Play fails until Stop
      // or another call has joined it.
      if (!FLoaded || FWorker.joinable()) return E_FAIL;
      // Cleared before the thread starts; a flag left over from the last Stop would make the new
      // worker skip its ramp and leave at once.
      FStopping = false;
      FWorker = std::thread([this] { Work(); });
      // The calling thread's lines go out while the worker sends its own.
      for (const TScriptedReport& r : FScript.caller) FValidationSettingList.Report(kModule, r.type, r.message, r.id, r.stream);
      return S_OK;
    });
  }
  HRESULT Stop() noexcept override {
    return Guarded("TTestProbe.Stop", E_FAIL, [&] {
      // Stop may be repeated while a file is loaded: with no worker left, EndRun does nothing and
      // the answer is still S_OK.
      if (!FLoaded) return E_FAIL;
      EndRun();
      return S_OK;
    });
  }
  HRESULT GetProgress(double* Progress) noexcept override {
    if (Progress == nullptr) return E_INVALIDARG;
    *Progress = FLoaded ? FProgress.load() : 0.0;
    return FLoaded ? S_OK : E_FAIL;
  }
  HRESULT Configure(std::uint32_t) noexcept override {
    return Guarded("TTestProbe.Configure", E_FAIL, [&] {
      // The list is never rebuilt under a running worker.
      if (FWorker.joinable()) return E_FAIL;
      return ConfigureValidationSettings(FValidationSettingList);
    });
  }

  // IKestrixReportSet
  HRESULT SetKestrixReport(IKestrixReport* KestrixReport) noexcept override {
    // Only the first host is kept, with one added reference that is never released.
    if (TEST_PROBE_KEEPS_HOST && KestrixReport != nullptr && gKeptHost == nullptr) {
      KestrixReport->AddRef();
      gKeptHost = KestrixReport;
    }
    return Guarded("TTestProbe.SetKestrixReport", E_FAIL,
                   [&] { return FValidationSettingList.SetKestrixReport(KestrixReport); });
  }

  // IKestrixReset
  HRESULT Reset() noexcept override {
    return Guarded("TTestProbe.Reset", E_FAIL, [&] { return Report(REPORT_INFO, u"Reset.", 100); });
  }

  // IKestrixVideoControl
  HRESULT GetVideoWindowsCount(std::uint32_t* Count) noexcept override {
    // The output is set even though the call answers E_NOTIMPL, so the caller reads no stale
    // count.
    if (Count != nullptr) *Count = 0;
    return E_NOTIMPL;
  }
  HRESULT GetVideoWindow(std::uint32_t, IVideoWindow** VideoWindow) noexcept override {
    if (VideoWindow != nullptr) *VideoWindow = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~TTestProbe() {
    // Destroying a joinable std::thread ends the process, and the worker uses the settings list,
    // so the run ends before anything is saved or torn down. Choices made in Configure are saved
    // here, when the last reference goes.
    EndRun();
    FValidationSettingList.SaveToRegistry(kSettingsKey);
  }

  // Sends the probe's own lines with stream -1, which lets a test tell them from scripted findings
  // on stream 0.
  HRESULT Report(std::int32_t type, const std::u16string& message, std::int32_t id) {
    return FValidationSettingList.Report(kModule, type, message, id, -1);
  }

  HRESULT MediaValue(std::int64_t* value) {
    if (value == nullptr) return E_INVALIDARG;
    if (!FLoaded) return E_FAIL;
    *value = 0;
    return S_OK;
  }

  void Work() {
    // All findings go out before the ramp begins, so a host that sees 100 knows the worker has
    // sent its last one.
    for (const TScriptedReport& r : FScript.worker) FValidationSettingList.Report(kModule, r.type, r.message, r.id, r.stream);
    const int steps = TEST_PROBE_NEVER_DONE ? 2 : FScript.steps;
    for (int step = 1; step <= steps && !FStopping; ++step) {
      // Four steps give 25, 50, 75 and 100. Multiplying before dividing makes the last step
      // exactly 100. The variant that never finishes takes two steps, 25 and 50, whatever the
      // script says.
      FProgress = TEST_PROBE_NEVER_DONE ? 25.0 * step : 100.0 * step / steps;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::unique_lock lock(FStopLock);
    // The predicate also covers a stop that was signalled before the wait began.
    FStopSignal.wait(lock, [this] { return FStopping.load(); });
  }

  // Ends the worker: it leaves within a millisecond of the stop signal.
  void EndRun() {
    // Without a worker this is a no-op, so callers need not check first. It must not run on the
    // worker thread itself, which cannot join itself.
    if (!FWorker.joinable()) return;
    {
      // Setting the flag under the lock keeps the worker from testing it, missing the notification
      // and then sleeping for good.
      std::lock_guard lock(FStopLock);
      FStopping = true;
    }
    FStopSignal.notify_all();
    FWorker.join();
  }

  // Starts at zero; the export function adds the first reference.
  std::atomic<std::uint32_t> FReferences{0};
  const std::u16string FModuleName;
  TValidationSettingList FValidationSettingList;
  TScript FScript;
  bool FLoaded = false;
  std::atomic<double> FProgress{0.0};
  std::atomic<bool> FStopping{false};
  std::mutex FStopLock;
  std::condition_variable FStopSignal;
  std::thread FWorker;
};

}  // namespace
}  // namespace tessaly

// On success the caller owns one reference and must release it. On failure *Control is null, and
// no exception crosses the C boundary.
extern "C" std::int32_t GetKestrixControl(tessaly::IKestrixControl** Control) noexcept {
  if (Control == nullptr) return -1;
  *Control = nullptr;
  if (TEST_PROBE_EXPORT_FAILS) return -1;
  try {
    auto* probe = new tessaly::TTestProbe;
    probe->AddRef();
    *Control = probe;
    return 0;
  } catch (...) {
    tessaly::DebugLog("rqv: Error in GetKestrixControl - cannot load Test Probe module.");
    return -1;
  }
}
