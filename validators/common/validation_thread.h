#pragma once
// The worker thread of every validator plug-in: one per loaded file, created
// by the control object (probe_control.h). The control object posts commands
// (load, unload, play, stop) and polls the status; the worker runs the
// probe's steps, which a probe supplies by overriding ThrdLoad, ThrdUnload and
// ThrdPlay. Findings leave from the worker through ReportFunction and the
// settings list.
//
// Command and status are atomics, each written by one side at a time: the
// caller posts only while the command is 0 (waiting for that in 1 ms steps,
// never past its deadline); the worker answers with the status and resets the
// command to 0 (for play, before the play runs). A play observes
// StopRequested after every step: a stop, an unload or the thread's end
// requested meanwhile ends it, and the worker then takes up that command, so
// every report of the play precedes the stop's or the unload's answer.
//
// Workers are made by Create and freed through TValidationThreadPtr, whose
// deleter ends and joins the thread before the probe's members go.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <atomic>

#include "platform/callbacks.h"
#include "platform/hresult.h"
#include "plugin_framework/interface_ptr.h"

namespace tessaly {

class TValidationSettingList;

// Commands of the handshake, and the status that answers each.
inline constexpr std::int32_t THREAD_COMMAND_NONE = 0;
inline constexpr std::int32_t THREAD_COMMAND_LOAD = 1;
inline constexpr std::int32_t THREAD_COMMAND_UNLOAD = 2;
inline constexpr std::int32_t THREAD_COMMAND_PLAY = 3;
inline constexpr std::int32_t THREAD_COMMAND_STOP = 4;
inline constexpr std::int32_t THREAD_STATUS_LOADED = 101;
inline constexpr std::int32_t THREAD_STATUS_UNLOADED = 102;
inline constexpr std::int32_t THREAD_STATUS_PLAYING = 103;
inline constexpr std::int32_t THREAD_STATUS_STOPPED = 104;
inline constexpr std::int32_t THREAD_STATUS_LOAD_FAILED = 201;

class TValidationThread;

struct TValidationThreadEnd {
  void operator()(TValidationThread* Thread) const;
};
using TValidationThreadPtr = std::unique_ptr<TValidationThread, TValidationThreadEnd>;

class TValidationThread {
 public:
  using TDeadline = std::chrono::steady_clock::time_point;

  // Makes a worker of type T and starts its thread.
  template <typename T, typename... Args>
  static std::unique_ptr<T, TValidationThreadEnd> Create(Args&&... args) {
    std::unique_ptr<T, TValidationThreadEnd> thread(new T(std::forward<Args>(args)...));
    thread->Start();
    return thread;
  }

  TValidationThread(const TValidationThread&) = delete;
  TValidationThread& operator=(const TValidationThread&) = delete;

  // The handshake. Each waits until the worker is idle, then sets the status
  // to the command's number and posts the command; false when the worker was
  // still busy at Until (nothing posted).
  bool LoadFile(const std::string& FileName, TDeadline Until);
  bool UnloadFile(TDeadline Until);
  bool Play(TDeadline Until);
  bool Stop(TDeadline Until);
  std::int32_t GetVGThreadStatus() const { return FStatus.load(); }
  // True from taking a play command until the play has ended.
  bool Playing() const { return FPlaying.load(); }

  std::int64_t GetMediaDuration() const;
  std::int64_t GetMediaPosition() const;
  double GetProgress() const;

  // Null: a debug line and E_INVALIDARG.
  HRESULT SetKestrixReport(IKestrixReport* KestrixReport);
  // Borrowed: the control object's list outlives its workers.
  HRESULT SetValidationSettingList(TValidationSettingList* ValidationSettingList);

  // The worker's report callback for the probe's checkers: passes a report
  // on to the settings list (E_FAIL without one).
  TReportFunction ReportFunction();

 protected:
  // ClassName names the worker in debug lines. WholeFileReports: every report
  // goes out with stream -1, whatever stream its sender gave.
  TValidationThread(std::string_view ClassName, std::int32_t Module, bool WholeFileReports);
  virtual ~TValidationThread();

  // The probe's steps, on the worker thread, each inside the exception guard
  // that names it. ThrdLoad answers whether the file is loaded.
  virtual bool ThrdLoad(const std::string& FileName) = 0;
  virtual void ThrdUnload() = 0;
  virtual void ThrdPlay() = 0;

  // For the play: a stop or unload is pending, or the thread is ending.
  bool StopRequested() const;
  void SetProgress(double Progress);
  // Duration, position and progress together (load and unload).
  void SetMediaValues(std::int64_t Duration, std::int64_t Position, double Progress);
  // One report of the worker through the settings list, module kind included.
  HRESULT Report(std::int32_t ReportType, std::string_view Message, std::int32_t ValidationID,
                 std::int32_t StreamID);
  const std::string& ClassName() const { return FClassName; }
  std::int32_t Module() const { return FModule; }

 private:
  friend struct TValidationThreadEnd;

  void Start();
  // Asks the thread to end and joins it; the play ends at its next step.
  void EndThread();
  void Execute();
  bool Post(std::int32_t Command, TDeadline Until, const std::string* FileName);
  HRESULT OnReport(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                   std::int32_t ValidationID, std::int32_t StreamID);

  const std::string FClassName;
  const std::int32_t FModule;
  const bool FWholeFileReports;

  std::atomic<std::int32_t> FCommand{THREAD_COMMAND_NONE};
  std::atomic<std::int32_t> FStatus{THREAD_COMMAND_NONE};
  std::atomic<bool> FPlaying{false};
  std::atomic<bool> FExit{false};
  std::mutex FExitLock;
  std::condition_variable FExitEvent;  // signalled by a posted command and by the end
  std::string FParamFileName;          // written before the load is posted

  mutable std::mutex FCriticalSection;  // guards duration, position and progress
  std::int64_t FDuration = 0;
  std::int64_t FPosition = 0;
  double FProgress = 0;

  std::mutex FReportLock;  // guards the host interface
  TInterfacePtr<IKestrixReport> FKestrixReport;
  std::atomic<TValidationSettingList*> FValidationSettingList{nullptr};
  std::thread FThread;
};

}  // namespace tessaly
