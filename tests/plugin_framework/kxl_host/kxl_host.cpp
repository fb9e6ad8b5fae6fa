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
#include "platform/text.h"
#include "plugin_framework/kestrix_control_interface.h"
#include "plugin_framework/report_sink.h"
#include "plugin_framework/validation_module.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;

constexpr int kFinished = 0;
constexpr int kFault = 1;
constexpr int kLoadFailed = 2;

void Fail(const std::string& text) { fmt::print(stderr, "kxl_host: {}\n", text); }

// The host's report sink: one line per report, written whole under a lock
// as it arrives, from whichever thread sends it.
class THostReport final : public TReportSink {
 public:
  // The object lives on main's stack; the module's sink tells whether the
  // plug-in let go of it.
  std::uint32_t AddRef() noexcept override { return 2; }
  std::uint32_t Release() noexcept override { return 1; }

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


 private:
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

// What a failed binding prints.
std::string BindFailure(const TValidationModule& module, const std::string& path) {
  switch (module.LoadResult()) {
    case TModuleLoadResult::FileMissing: return fmt::format("cannot load {}: no such file", path);
    case TModuleLoadResult::LibraryFailed: return fmt::format("cannot load {}: {}", path, module.LibraryError());
    case TModuleLoadResult::NoExport: return "the module does not export GetKestrixControl";
    case TModuleLoadResult::NoControl: return "GetKestrixControl gave no control interface";
    case TModuleLoadResult::NoModuleName: return "GetModuleName failed";
    case TModuleLoadResult::NoReportSet: return "the control object offers no IKestrixReportSet";
    case TModuleLoadResult::SetReportFailed: return "SetKestrixReport failed";
    default: return "the module could not be bound";
  }
}

// The run over a bound module.
int Run(const TValidationModule& module, const TOptions& options) {
  IKestrixControl* control = module.Control();
  fmt::print("# {}\n", module.ModuleName());
  std::fflush(stdout);
  if (IKestrixReset* reset = module.ResetInterface()) reset->Reset();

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

  THostReport host;
  int result = kFault;
  {
    TWatchdog watchdog(std::chrono::milliseconds(static_cast<std::int64_t>(options.timeoutSeconds * 1000)) + 120s);
    TValidationModule module(&host);
    if (!module.LoadValidationModule(options.module)) {
      Fail(BindFailure(module, options.module));
      return kFault;
    }
    result = Run(module, options);
    module.UnloadValidationModule();
    if (module.SinkStillHeld()) {
      // Its threads may still call in: the library stays mapped.
      Fail("the plug-in still holds the host's report interface after its release");
      std::fflush(stdout);
      ::_exit(kFault);
    }
  }
  return result;
}
