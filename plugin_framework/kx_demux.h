#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "adapters/common/kx_demux.h"
#include "platform/modules.h"
#include "plugin_framework/buffer.h"

namespace tessaly {

// One demultiplexer adapter library, bound by name, and its seven exports.
// Every method answers false on failure, with a debug line.
class TKxDemux {
 public:
  // The full and the second adapter's file names, and the codec vendor's
  // library each needs beside it (empty: none).
  TKxDemux(std::string KXDemuxLibraryName, std::string KXDemoDemuxLibraryName, std::string MCDemuxLibraryName,
           std::string MCDemoDemuxLibraryName);
  // Unloads the file, then the library.
  ~TKxDemux();
  TKxDemux(const TKxDemux&) = delete;
  TKxDemux& operator=(const TKxDemux&) = delete;

  // Loads the full adapter from LibraryPath (the modules folder when empty)
  // when it and its vendor library are there, else the second adapter on the
  // same terms; false when neither is there.
  bool LoadKXDemuxLibrary(const std::string& LibraryPath);
  bool UnloadKXDemuxLibrary();
  bool LoadFile(const std::string& FileName);
  // True also when no library is bound.
  bool UnloadFile();
  bool GetStreamsCount(std::int32_t& pCount);
  bool GetStreamMediaType(std::int32_t nIndex, std::int32_t& pProgramID, std::int32_t& pStreamID,
                          std::int32_t& pStreamMediaType);
  bool DemuxStreamToFile(std::int32_t nIndex, const std::string& FileName);
  bool DemuxStreamCallBack(std::int32_t nIndex, TSendDataFunc pfnSendData, void* pSendCallbackOwner);
  bool AbortDemux(std::int32_t nTimeOutMS);

 private:
  std::string FKXDemuxLibraryName;
  std::string FKXDemoDemuxLibraryName;
  std::string FMCDemuxLibraryName;
  std::string FMCDemoDemuxLibraryName;
  TDynamicLibrary FHandle;
  TLoadFileFunc FLoadFileFunc = nullptr;
  TUnloadFileFunc FUnloadFileFunc = nullptr;
  TGetStreamsCountFunc FGetStreamsCountFunc = nullptr;
  TGetStreamMediaTypeFunc FGetStreamMediaTypeFunc = nullptr;
  TDemuxStreamToFileFunc FDemuxStreamToFileFunc = nullptr;
  TDemuxStreamCallBackFunc FDemuxStreamCallBackFunc = nullptr;
  TAbortDemuxFunc FAbortDemuxFunc = nullptr;
};

// A thread that has a demultiplexer adapter push one stream of a container
// file into a 10 MiB buffer, from which the validation worker reads it like a
// file. The worker's thread calls every method; the object's own thread runs
// the adapter.
class TKXDemuxEx {
 public:
  static constexpr std::int32_t kBufferSize = 10485760;

  // Starts the thread at once.
  TKXDemuxEx();
  // Stops a running stream, ends and joins the thread, then frees the adapter
  // (which unloads the file and the library).
  ~TKXDemuxEx();
  TKXDemuxEx(const TKXDemuxEx&) = delete;
  TKXDemuxEx& operator=(const TKXDemuxEx&) = delete;

  // Tries the known containers in order; true when an adapter opened the file.
  // Refused while a stream is being demultiplexed.
  bool LoadFile(const std::string& FileName);
  bool GetStreamsCount(std::int32_t& pCount);
  bool GetStreamMediaType(std::int32_t nIndex, std::int32_t& pProgramID, std::int32_t& pStreamID,
                          std::int32_t& pStreamMediaType);
  // Empties the buffer and has the thread demultiplex stream nIndex. Refused
  // without a file or while another stream runs.
  bool StartDemultiplexingStream(std::int32_t nIndex);
  // Aborts the running stream and waits until the thread is idle again
  // (within a bound); true at once when nothing runs.
  bool StopDemultiplexing();
  // Up to Size bytes of the stream; waits while the buffer is empty and the
  // stream goes on; 0 at the end of the stream (at once when none was started).
  std::int32_t ReadData(void* Data, std::int32_t Size);

  // The adapter's send function: appends one chunk once the buffer has room,
  // or drops it once a stop was requested.
  static std::int32_t SendDataFunc(void* Owner, const void* Data, std::int32_t Size);

 private:
  void Execute();
  // Marks the end of the stream and the thread idle, together.
  void EndStream();

  std::mutex FCriticalSection;  // guards FBuffer and FEndOfStream's pairing with it
  // Signalled when bytes come or go and when a stream ends; the writer and the
  // reader wait on it in steps of at most 10 ms.
  std::condition_variable FBufferChanged;
  std::unique_ptr<TBuffer> FBuffer;
  std::unique_ptr<TKxDemux> FKxDemux;
  std::atomic<std::int32_t> FDemuxStreamIndex{0};
  std::atomic<std::int32_t> FCommand{0};  // 0 idle, 1 demultiplex, -1 stop requested
  std::atomic<bool> FEndOfStream{true};
  std::mutex FExitLock;
  std::condition_variable FExitEvent;
  bool FExit = false;
  std::atomic<bool> FRunning{false};
  std::thread FThread;
};

}  // namespace tessaly
