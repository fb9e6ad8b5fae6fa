// The plug-in contract's host without a window, for tests and diagnostics:
//   kxl_host MODULE.kxl MEDIAFILE [--timeout SECONDS]
// Binds the plug-in as the Validation window does, runs it once over the file
// and prints the module title ("# " + title), then every report as
// TYPE<TAB>STREAM<TAB>MESSAGE in arrival order. Exit code 0 when the run
// finished, 2 when LoadFile failed, 1 on any fault of the plug-in.
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "atoms/module_kinds.h"
#include "platform/modules.h"
#include "platform/text.h"
#include "plugin_framework/interface_ptr.h"
#include "plugin_framework/kestrix_control_interface.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;

constexpr int kFinished = 0;
constexpr int kFault = 1;
constexpr int kLoadFailed = 2;

void Fail(const std::string& text) { fmt::print(stderr, "kxl_host: {}\n", text); }

// The host's report sink: one line per report, written whole under a lock
// as it arrives, from whichever thread sends it.
class THostReport final : public IKestrixReport {
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Object) noexcept override {
    if (Object == nullptr) return E_INVALIDARG;
    if (IID == IID_IUnknown || IID == IID_IKestrixReport) {
      *Object = static_cast<IKestrixReport*>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on main's stack; the count tells whether the plug-in
  // let go of it.
  std::uint32_t AddRef() noexcept override { return ++FReferences; }
  std::uint32_t Release() noexcept override { return --FReferences; }

  HRESULT Report(std::int32_t, std::int32_t ReportType, const char16_t* ReportMessage,
                 std::int32_t StreamID) noexcept override {
    try {
      std::string message = ReportMessage != nullptr ? Utf16ToUtf8(ReportMessage) : std::string();
      // One report, one line.
      std::string line = fmt::format("{}\t{}\t", GetReportTypeName(ReportType), StreamID);
      for (const char c : message) {
        if (c == '\n') line += "\\n";
        else if (c == '\r') line += "\\r";
        else line += c;
      }
      line += '\n';
      std::lock_guard lock(FLock);
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

  std::uint32_t References() const { return FReferences; }

 private:
  std::atomic<std::uint32_t> FReferences{0};
  std::mutex FLock;
};

// Bounds the whole run, also a call into the plug-in that never returns.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::milliseconds limit)
      : FThread([this, limit] {
          std::unique_lock lock(FLock);
          if (FDone.wait_for(lock, limit, [this] { return FFinished; })) return;
          Fail("the plug-in did not answer in time");
          std::fflush(stdout);
          ::_exit(kFault);
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard lock(FLock);
      FFinished = true;
    }
    FDone.notify_all();
    FThread.join();
  }

 private:
  std::mutex FLock;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;
};

struct TOptions {
  std::string module, media;
  double timeoutSeconds = 600;
};

bool ParseOptions(int argc, char** argv, TOptions& options) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--timeout" && i + 1 < argc) {
      char* end = nullptr;
      options.timeoutSeconds = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(options.timeoutSeconds > 0) || options.timeoutSeconds > 1e7) return false;
    } else if (positional == 0) {
      options.module = arg;
      ++positional;
    } else if (positional == 1) {
      options.media = arg;
      ++positional;
    } else {
      return false;
    }
  }
  return positional == 2 && !options.module.empty() && !options.media.empty();
}

// The binding and the run; the library is closed by the caller after every
// interface is released.
int Run(TDynamicLibrary& library, THostReport& host, const TOptions& options) {
  const auto export_ = reinterpret_cast<TGetKestrixControl>(library.Symbol(kGetKestrixControlName));
  if (export_ == nullptr) {
    Fail("the module does not export GetKestrixControl");
    return kFault;
  }
  TInterfacePtr<IKestrixControl> control;
  if (export_(control.Receive()) != 0 || !control) {
    Fail("GetKestrixControl gave no control interface");
    return kFault;
  }
  const char16_t* title = nullptr;
  if (Failed(control->GetModuleName(&title)) || title == nullptr) {
    Fail("GetModuleName failed");
    return kFault;
  }
  fmt::print("# {}\n", Utf16ToUtf8(title));
  std::fflush(stdout);
  {
    const TInterfacePtr<IKestrixReportSet> reportSet = control.Query<IKestrixReportSet>(IID_IKestrixReportSet);
    if (!reportSet) {
      Fail("the control object offers no IKestrixReportSet");
      return kFault;
    }
    if (Failed(reportSet->SetKestrixReport(&host))) {
      Fail("SetKestrixReport failed");
      return kFault;
    }
  }
  if (const TInterfacePtr<IKestrixReset> reset = control.Query<IKestrixReset>(IID_IKestrixReset)) reset->Reset();

  if (Failed(control->LoadFile(Utf8ToUtf16(options.media).c_str()))) return kLoadFailed;
  if (Failed(control->Play())) {
    Fail("Play failed");
    return kFault;
  }
  int result = kFinished;
  const auto limit = std::chrono::duration<double>(options.timeoutSeconds);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    double progress = 0;
    if (Succeeded(control->GetProgress(&progress)) && progress >= 100.0 - 0.01) break;
    if (std::chrono::steady_clock::now() - start >= limit) {
      Fail(fmt::format("no progress to 100 within {} s", options.timeoutSeconds));
      result = kFault;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (Failed(control->Stop())) {
    Fail("Stop failed");
    result = kFault;
  }
  if (Failed(control->UnloadFile())) {
    Fail("UnloadFile failed");
    result = kFault;
  }
  return result;
}

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  using namespace tessaly;
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    fmt::print(stderr, "usage: kxl_host MODULE.kxl MEDIAFILE [--timeout SECONDS]\n");
    return kFault;
  }
  // A bare name is a file here, never a search of the library path.
  if (options.module.find('/') == std::string::npos) options.module = "./" + options.module;

  THostReport host;
  int result = kFault;
  {
    TWatchdog watchdog(std::chrono::milliseconds(static_cast<std::int64_t>(options.timeoutSeconds * 1000)) + 120s);
    TDynamicLibrary library;
    std::string error;
    if (!library.Open(options.module, &error)) {
      Fail(fmt::format("cannot load {}: {}", options.module, error));
      return kFault;
    }
    result = Run(library, host, options);
    if (host.References() != 0) {
      // Its threads may still call in: the library stays mapped.
      Fail("the plug-in still holds the host's report interface after its release");
      std::fflush(stdout);
      ::_exit(kFault);
    }
  }
  return result;
}
