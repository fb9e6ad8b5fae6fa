/*
 * Loads media demultiplexer adapters as shared libraries at run time and turns the data they push
 * through a callback into reads that a caller pulls. TKxDemux wraps one adapter: it binds the
 * exports and makes each call answer a bool. TKXDemuxEx finds the first adapter that accepts a
 * file, then runs one stream at a time on its worker thread, which fills a bounded buffer that
 * ReadData drains. FCommand steers the worker: 1 asks for a stream, a negative value stops it and
 * 0 means idle. The order is LoadFile, StartDemultiplexingStream, then ReadData until it answers
 * 0.
 */
#include "plugin_framework/kx_demux.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/debug_log.h"
#include "platform/file_stream.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;

// Containers in the order they are tried: the full adapter and its vendor
// library, then the second adapter and its vendor library.
struct TContainerStep {
  const char* full;
  const char* fullVendor;
  const char* second;
  const char* secondVendor;
};

constexpr std::array<TContainerStep, 7> kContainerSteps{{
    {"kx_demux_mp4.so", "mc_demux_mp4.so", "demo_kx_demux_mp4.so", "demo_demux_mp4.so"},
    {"kx_demux_prores.so", "", "demo_kx_demux_prores.so", ""},
    {"kx_demux_mxf.so", "mc_demux_mxf.so", "demo_kx_demux_mxf.so", "demo_demux_mxf.so"},
    {"kx_demux_wav.so", "", "demo_kx_demux_wav.so", ""},
    {"kx_demux_avi.so", "", "demo_kx_demux_avi.so", ""},
    {"kx_demux_asf.so", "mc_demux_asf.so", "demo_kx_demux_asf.so", "demo_demux_asf.so"},
    {"kx_demux_mp2.so", "mc_demux_mp2.so", "demo_kx_demux_mp2.so", "demo_demux_mp2.so"},
}};

constexpr std::int32_t kAbortTimeOutMS = 1000;
// A stop gives the adapter this long to end its run; the abort is repeated
// every second, since one that comes before the run began is not seen.
constexpr auto kStopBound = 10s;
constexpr auto kAbortRepeat = 1s;

// The library is there, and so is the vendor library it needs, if any.
bool Present(const std::string& folder, const std::string& adapter, const std::string& vendor) {
  return !adapter.empty() && FileExists(folder + adapter) && (vendor.empty() || FileExists(folder + vendor));
}

// The method name fills the placeholder, so "LoadFile" gives "Error in TKxDemux.LoadFile call...".
std::string GuardLine(const char* method) { return fmt::format("Error in TKxDemux.{} call...\r\n", method); }

// Calls one bound export: false with a debug line when it is not bound or
// answers non-zero.
template <typename F, typename... Args>
bool CallExport(const char* method, const char* pointer, F function, Args... args) {
  if (function == nullptr) {
    DebugLog(fmt::format("Error in TKxDemux.{} - {} not initialized.", method, pointer));
    return false;
  }
  // The exports answer 0 for success, which is turned into true here.
  if (function(args...) != 0) {
    DebugLog(fmt::format("Error in TKxDemux.{} - {} call...", method, pointer));
    return false;
  }
  return true;
}

}  // namespace

TKxDemux::TKxDemux(std::string KXDemuxLibraryName, std::string KXDemoDemuxLibraryName, std::string MCDemuxLibraryName,
                   std::string MCDemoDemuxLibraryName)
    : FKXDemuxLibraryName(std::move(KXDemuxLibraryName)),
      FKXDemoDemuxLibraryName(std::move(KXDemoDemuxLibraryName)),
      FMCDemuxLibraryName(std::move(MCDemuxLibraryName)),
      FMCDemoDemuxLibraryName(std::move(MCDemoDemuxLibraryName)) {}

// The file is closed before the library, because closing it runs code inside that library. A
// failure to close is logged and does not keep the library from being unloaded.
TKxDemux::~TKxDemux() {
  GuardedLine(GuardLine("Destroy"), false, [&] {
    if (!UnloadFile()) DebugLog("Error in TKxDemux.Destroy - UnloadFile call...\r\n");
    return UnloadKXDemuxLibrary();
  });
}

bool TKxDemux::LoadKXDemuxLibrary(const std::string& LibraryPath) {
  return GuardedLine(GuardLine("LoadKXDemuxLibrary"), false, [&] {
    if (FHandle.IsOpen()) {
      DebugLog("Error in TKxDemux.LoadKXDemuxLibrary - library already loaded.\r\n");
      return false;
    }
    std::string folder = LibraryPath.empty() ? ModulesFolder() : LibraryPath;
    if (folder.back() != '/') folder += '/';
    // Only the adapter is loaded; it loads its vendor library itself.
    std::string path;
    // The first pair is preferred, and the second is looked at only when a file of the first is
    // absent. A first adapter that is present but fails to open gives false below without trying
    // the second.
    if (Present(folder, FKXDemuxLibraryName, FMCDemuxLibraryName)) {
      path = folder + FKXDemuxLibraryName;
    } else if (Present(folder, FKXDemoDemuxLibraryName, FMCDemoDemuxLibraryName)) {
      path = folder + FKXDemoDemuxLibraryName;
    } else {
      return false;
    }
    if (!FHandle.Open(path)) {
      DebugLog("Error in TKxDemux.LoadKXDemuxLibrary - error calling LoadLib().\r\n");
      return false;
    }
    const auto bind = [&](auto& pointer, const char* symbol, const char* pointerName) {
      if (FHandle.Bind(pointer, symbol)) return true;
      DebugLog(fmt::format("Error in TKxDemux.LoadKXDemuxLibrary - {} call...\r\n", pointerName));
      return false;
    };
    // Stops at the first symbol that is not found. The library then stays open with the earlier
    // pointers bound, until UnloadKXDemuxLibrary or the destructor closes it.
    return bind(FLoadFileFunc, "LoadFile", "FLoadFileFunc") && bind(FUnloadFileFunc, "UnloadFile", "FUnloadFileFunc") &&
           bind(FGetStreamsCountFunc, "GetStreamsCount", "FGetStreamsCountFunc") &&
           bind(FGetStreamMediaTypeFunc, "GetStreamMediaType", "FGetStreamMediaTypeFunc") &&
           bind(FDemuxStreamToFileFunc, "DemuxStreamToFile", "FDemuxStreamToFileFunc") &&
           bind(FDemuxStreamCallBackFunc, "DemuxStreamCallBack", "FDemuxStreamCallBackFunc") &&
           bind(FAbortDemuxFunc, "AbortDemux", "FAbortDemuxFunc");
  });
}

bool TKxDemux::UnloadKXDemuxLibrary() {
  return GuardedLine(GuardLine("UnloadKXDemuxLibrary"), false, [&] {
    // The pointers lead into the library's code, so they are cleared before it is closed; a later
    // call then ends in CallExport's null check instead of jumping into unmapped memory.
    FLoadFileFunc = nullptr;
    FUnloadFileFunc = nullptr;
    FGetStreamsCountFunc = nullptr;
    FGetStreamMediaTypeFunc = nullptr;
    FDemuxStreamToFileFunc = nullptr;
    FDemuxStreamCallBackFunc = nullptr;
    FAbortDemuxFunc = nullptr;
    FHandle.Close();
    return true;
  });
}

// File names go to the adapters as the bytes they are (UTF-8 on this platform).
bool TKxDemux::LoadFile(const std::string& FileName) {
  return GuardedLine(GuardLine("LoadFile"), false,
                     [&] { return CallExport("LoadFile", "FLoadFileFunc", FLoadFileFunc, FileName.c_str()); });
}

bool TKxDemux::UnloadFile() {
  return GuardedLine(GuardLine("UnloadFile"), false, [&] {
    // Without a library there is no file to close, which counts as success and lets the destructor
    // run quietly on an object that never loaded one.
    if (!FHandle.IsOpen()) return true;
    return CallExport("UnloadFile", "FUnloadFileFunc", FUnloadFileFunc);
  });
}

bool TKxDemux::GetStreamsCount(std::int32_t& pCount) {
  return GuardedLine(GuardLine("GetStreamsCount"), false, [&] {
    // Cleared first, so a failed call does not leave the caller's old value in place.
    pCount = 0;
    return CallExport("GetStreamsCount", "FGetStreamsCountFunc", FGetStreamsCountFunc, &pCount);
  });
}

bool TKxDemux::GetStreamMediaType(std::int32_t nIndex, std::int32_t& pProgramID, std::int32_t& pStreamID,
                                  std::int32_t& pStreamMediaType) {
  return GuardedLine(GuardLine("GetStreamMediaType"), false, [&] {
    pProgramID = pStreamID = pStreamMediaType = 0;
    return CallExport("GetStreamMediaType", "FGetStreamMediaTypeFunc", FGetStreamMediaTypeFunc, nIndex, &pProgramID,
                      &pStreamID, &pStreamMediaType);
  });
}

bool TKxDemux::DemuxStreamToFile(std::int32_t nIndex, const std::string& FileName) {
  return GuardedLine(GuardLine("DemuxStreamToFile"), false, [&] {
    return CallExport("DemuxStreamToFile", "FDemuxStreamToFileFunc", FDemuxStreamToFileFunc, nIndex,
                      FileName.c_str());
  });
}

// Execute takes the return of this call as the end of the stream, so the adapter must have
// delivered its last chunk by then.
bool TKxDemux::DemuxStreamCallBack(std::int32_t nIndex, TSendDataFunc pfnSendData, void* pSendCallbackOwner) {
  return GuardedLine(GuardLine("DemuxStreamCallBack"), false, [&] {
    return CallExport("DemuxStreamCallBack", "FDemuxStreamCallBackFunc", FDemuxStreamCallBackFunc, nIndex,
                      pfnSendData, pSendCallbackOwner);
  });
}

bool TKxDemux::AbortDemux(std::int32_t nTimeOutMS) {
  return GuardedLine(GuardLine("AbortDemux"), false,
                     [&] { return CallExport("AbortDemux", "FAbortDemuxFunc", FAbortDemuxFunc, nTimeOutMS); });
}

TKXDemuxEx::TKXDemuxEx() {
  Guarded("TKXDemuxEx.Create", false, [&] {
    FBuffer = std::make_unique<TBuffer>(kBufferSize, 0);
    // Set before the thread starts, because Execute clears it on its way out and a later store
    // here could overwrite that. If the thread cannot be created it goes back to false, and
    // StartDemultiplexingStream refuses.
    FRunning = true;
    try {
      FThread = std::thread([this] { Execute(); });
    } catch (...) {
      FRunning = false;
      throw;
    }
    return true;
  });
}

TKXDemuxEx::~TKXDemuxEx() {
  Guarded("TKXDemuxEx.Destroy", false, [&] {
    // Execute looks at FExit only between streams, and a callback waiting for room in the buffer
    // gives up only on a negative command. Without this stop the join below could wait for a
    // stream that nobody reads.
    if (FRunning && FCommand.load() != 0) StopDemultiplexing();
    {
      std::lock_guard lock(FExitLock);
      FExit = true;
    }
    FExitEvent.notify_all();
    // The worker uses the adapter, so it must have ended before FKxDemux is released.
    if (FThread.joinable()) FThread.join();
    FKxDemux.reset();
    return true;
  });
}

// The worker's loop: it wakes about every millisecond to look at FCommand, or at once when the
// destructor signals the exit.
void TKXDemuxEx::Execute() {
  for (;;) {
    {
      std::unique_lock lock(FExitLock);
      if (FExitEvent.wait_for(lock, 1ms, [&] { return FExit; })) break;
    }
    const std::int32_t command = FCommand.load();
    if (command == 1) {
      // Whatever the adapter answers, or throws, the stream ends here, so a
      // reader never waits for data that will not come.
      try {
        // FKxDemux is set here, since a start is refused without it and LoadFile refuses to
        // replace it while a command is pending. The last argument comes back as Owner in
        // SendDataFunc.
        FKxDemux->DemuxStreamCallBack(FDemuxStreamIndex.load(), &TKXDemuxEx::SendDataFunc, this);
      } catch (...) {
        DebugLog("rqv: Error in TKXDemuxEx.Execute call...");
      }
      EndStream();
    } else if (command < 0) {
      EndStream();  // stopped before the stream began
    }
  }
  FRunning = false;
}

// Both values change under the buffer's lock, so a reader cannot check FEndOfStream, miss the
// change and then miss the wake-up too. Bytes still in the buffer stay readable.
void TKXDemuxEx::EndStream() {
  {
    std::lock_guard lock(FCriticalSection);
    FEndOfStream = true;
    FCommand = 0;
  }
  FBufferChanged.notify_all();
}

bool TKXDemuxEx::LoadFile(const std::string& FileName) {
  return Guarded("TKXDemuxEx.LoadFile", false, [&] {
    // The worker may be inside the current adapter, which must not be destroyed under it.
    if (FCommand.load() != 0) return false;
    // Released before the search, so after a failed load no adapter is left and the stream queries
    // answer false.
    FKxDemux.reset();
    for (const TContainerStep& step : kContainerSteps) {
      // The constructor takes both adapters first and then both vendor libraries, unlike the field
      // order of TContainerStep.
      auto demux = std::make_unique<TKxDemux>(step.full, step.second, step.fullVendor, step.secondVendor);
      // A library that loads but rejects the file does not end the search; its wrapper goes out of
      // scope, which unloads it, and the next container is tried.
      if (demux->LoadKXDemuxLibrary("") && demux->LoadFile(FileName)) {
        FKxDemux = std::move(demux);
        return true;
      }
    }
    return false;
  });
}

bool TKXDemuxEx::GetStreamsCount(std::int32_t& pCount) {
  pCount = 0;
  return FKxDemux != nullptr && FKxDemux->GetStreamsCount(pCount);
}

bool TKXDemuxEx::GetStreamMediaType(std::int32_t nIndex, std::int32_t& pProgramID, std::int32_t& pStreamID,
                                    std::int32_t& pStreamMediaType) {
  pProgramID = pStreamID = pStreamMediaType = 0;
  return FKxDemux != nullptr && FKxDemux->GetStreamMediaType(nIndex, pProgramID, pStreamID, pStreamMediaType);
}

bool TKXDemuxEx::StartDemultiplexingStream(std::int32_t nIndex) {
  return Guarded("TKXDemuxEx.StartDemultiplexingStream", false, [&] {
    if (FKxDemux == nullptr || !FRunning) return false;
    std::lock_guard lock(FCriticalSection);
    if (FCommand.load() != 0) return false;  // another stream still runs
    // Bytes left over from the previous stream would otherwise be read as the start of this one.
    FBuffer->Empty();
    FDemuxStreamIndex = nIndex;
    FEndOfStream = false;
    // Written last, because Execute reads the command without this lock and then takes the stream
    // index at once.
    FCommand = 1;
    return true;
  });
}

// Asks the running stream to end and waits until the worker has set FCommand back to 0. The
// negative command makes SendDataFunc drop its chunks, so a callback waiting on a full buffer
// returns and the adapter can finish. With no stream running it answers true at once.
bool TKXDemuxEx::StopDemultiplexing() {
  return Guarded("TKXDemuxEx.StopDemultiplexing", false, [&] {
    if (FCommand.load() == 0) return true;
    FCommand = -1;
    // This first abort decides the answer once the stream has ended; the repeats below do not
    // change it.
    const bool result = FKxDemux != nullptr && FKxDemux->AbortDemux(kAbortTimeOutMS);
    const auto start = std::chrono::steady_clock::now();
    auto aborted = start;
    while (FCommand.load() != 0) {
      // With no worker left, nobody else would reset the command, so the stream is ended here.
      if (!FRunning) {
        EndStream();
        break;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - start > kStopBound) {
        DebugLog("rqv: Error in TKXDemuxEx.StopDemultiplexing - the stream did not stop.");
        // The command stays negative, so LoadFile and StartDemultiplexingStream keep refusing
        // until the worker has come back from the adapter.
        return false;
      }
      if (now - aborted >= kAbortRepeat && FKxDemux != nullptr) {
        FKxDemux->AbortDemux(kAbortTimeOutMS);
        // Taken after the call, so the time spent in the abort itself does not count towards the
        // next repeat.
        aborted = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(100ms);
    }
    FCommand = 0;
    return result;
  });
}

// Waits until there is at least one byte, then hands out what is there without waiting for Size to
// fill: with 100 bytes buffered and a Size of 4096 it answers 100. A 0 means the end of the
// stream, but also unusable arguments.
std::int32_t TKXDemuxEx::ReadData(void* Data, std::int32_t Size) {
  return Guarded("TKXDemuxEx.ReadData", std::int32_t{0}, [&]() -> std::int32_t {
    if (Data == nullptr || Size <= 0 || !FBuffer) return 0;
    std::unique_lock lock(FCriticalSection);
    for (;;) {
      const std::int32_t length = FBuffer->Len();
      if (length > 0) {
        const std::int32_t n = std::min(length, Size);
        std::memcpy(Data, FBuffer->Head(), static_cast<std::size_t>(n));
        FBuffer->SetFirst(FBuffer->First() + n);
        lock.unlock();
        // Wakes a callback that waits in SendDataFunc for the space just consumed.
        FBufferChanged.notify_all();
        return n;
      }
      // Checked only once the buffer is empty, so the last bytes of a finished stream are
      // delivered before the 0.
      if (FEndOfStream.load() || !FRunning) return 0;
      FBufferChanged.wait_for(lock, 10ms);
    }
  });
}

// Runs on the worker thread, inside DemuxStreamCallBack. While the chunk does not fit it waits,
// which holds the adapter back to the reader's pace. An empty chunk is answered with 0 like a
// stored one.
std::int32_t TKXDemuxEx::SendDataFunc(void* Owner, const void* Data, std::int32_t Size) {
  return Guarded("SendDataFunc", std::int32_t{-1}, [&]() -> std::int32_t {
    auto* self = static_cast<TKXDemuxEx*>(Owner);
    if (self == nullptr || Data == nullptr || Size <= 0) return 0;
    std::unique_lock lock(self->FCriticalSection);
    TBuffer& buffer = *self->FBuffer;
    while (self->FCommand.load() >= 0) {
      // The space the reader has consumed is reclaimed when the chunk needs it,
      // so Left is the whole free space without a move after every read.
      if (buffer.Left() < Size && buffer.Size() - buffer.Len() >= Size) buffer.Compact();
      if (buffer.Left() >= Size) {
        // The room was checked under the same lock, so AddData does not grow the block here and
        // the buffer keeps its size.
        buffer.AddData(Data, Size);
        lock.unlock();
        self->FBufferChanged.notify_all();
        return 0;
      }
      // The timeout matters for a stop: StopDemultiplexing sets the command without a
      // notification, and the loop sees it within about 10 ms.
      self->FBufferChanged.wait_for(lock, 10ms);
    }
    return 0;  // stopped: the chunk is dropped
  });
}

}  // namespace tessaly
