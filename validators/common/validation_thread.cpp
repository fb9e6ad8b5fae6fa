/*
 * Runs one worker thread that takes commands from a single slot. Post fills the slot once it is
 * empty; Execute runs the matching step, publishes the status and empties the slot. The order of
 * these writes on both sides keeps an answer from being lost or mistaken for another. Progress and
 * media values have their own lock, so they can be read while a step runs.
 */
#include "validators/common/validation_thread.h"

#include <fmt/format.h>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "plugin_framework/validation_settings.h"

namespace tessaly {

using namespace std::chrono_literals;

void TValidationThreadEnd::operator()(TValidationThread* Thread) const {
  if (Thread == nullptr) return;
  Thread->EndThread();
  delete Thread;
}

TValidationThread::TValidationThread(std::string_view ClassName, std::int32_t Module, bool WholeFileReports)
    : FClassName(ClassName), FModule(Module), FWholeFileReports(WholeFileReports) {}

TValidationThread::~TValidationThread() = default;

// Execute calls pure virtual steps, so the thread may start only after the derived constructor has
// finished; Create keeps that order.
void TValidationThread::Start() { FThread = std::thread([this] { Execute(); }); }

void TValidationThread::EndThread() {
  {
    // Set under the lock so that the worker cannot miss the signal between testing its condition
    // and sleeping. The lock is released before the join, since the worker needs it to see the
    // flag.
    std::lock_guard lock(FExitLock);
    FExit = true;
  }
  FExitEvent.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TValidationThread::Execute() {
  for (;;) {
    {
      std::unique_lock lock(FExitLock);
      FExitEvent.wait_for(lock, 1ms, [&] { return FExit.load() || FCommand.load() != THREAD_COMMAND_NONE; });
      // The end wins over a waiting command, which is then dropped without an answer.
      if (FExit.load()) break;
    }
    switch (FCommand.load()) {
      case THREAD_COMMAND_LOAD: {
        const bool loaded = Guarded(FClassName + ".ThrdLoad", false, [&] { return ThrdLoad(FParamFileName); });
        // The status is written before the slot is emptied. In the other order a new Post could
        // set its own number and have it overwritten by this late answer. An exception in ThrdLoad
        // counts as a failed load.
        FStatus = loaded ? THREAD_STATUS_LOADED : THREAD_STATUS_LOAD_FAILED;
        FCommand = THREAD_COMMAND_NONE;
        break;
      }
      case THREAD_COMMAND_UNLOAD:
        Guarded(FClassName + ".ThrdUnload", false, [&] {
          ThrdUnload();
          return true;
        });
        // Set even when ThrdUnload threw, so the caller's unload still completes.
        FStatus = THREAD_STATUS_UNLOADED;
        FCommand = THREAD_COMMAND_NONE;
        break;
      case THREAD_COMMAND_PLAY:
        FPlaying = true;
        FStatus = THREAD_STATUS_PLAYING;
        // Emptied before the play so that a stop or unload can be posted while it runs;
        // StopRequested looks for it in this same slot.
        FCommand = THREAD_COMMAND_NONE;
        Guarded(FClassName + ".ThrdPlay", false, [&] {
          ThrdPlay();
          return true;
        });
        FPlaying = false;
        // A stop or unload posted during the play is taken up by the next pass.
        break;
      case THREAD_COMMAND_STOP:
        FStatus = THREAD_STATUS_STOPPED;
        FCommand = THREAD_COMMAND_NONE;
        break;
      default:
        break;
    }
  }
}

// The deadline is tested only while the slot is full, so an idle worker accepts a command even
// after Until. The test and the post are separate steps, so commands must come from one caller at
// a time.
bool TValidationThread::Post(std::int32_t Command, TDeadline Until, const std::string* FileName) {
  while (FCommand.load() != THREAD_COMMAND_NONE) {
    if (std::chrono::steady_clock::now() >= Until) return false;
    std::this_thread::sleep_for(1ms);
  }
  if (FileName != nullptr) FParamFileName = *FileName;
  // Must precede the command: a fast worker could otherwise answer 101 and have it overwritten by
  // 1, leaving the caller to wait until its time-out.
  FStatus = Command;
  {
    std::lock_guard lock(FExitLock);
    FCommand = Command;
  }
  FExitEvent.notify_all();
  return true;
}

bool TValidationThread::LoadFile(const std::string& FileName, TDeadline Until) {
  return Post(THREAD_COMMAND_LOAD, Until, &FileName);
}
bool TValidationThread::UnloadFile(TDeadline Until) { return Post(THREAD_COMMAND_UNLOAD, Until, nullptr); }
bool TValidationThread::Play(TDeadline Until) { return Post(THREAD_COMMAND_PLAY, Until, nullptr); }
bool TValidationThread::Stop(TDeadline Until) { return Post(THREAD_COMMAND_STOP, Until, nullptr); }

bool TValidationThread::StopRequested() const {
  // Read once so that both comparisons see the same command. A second play command does not end
  // the current play; it waits in the slot.
  const std::int32_t command = FCommand.load();
  return FExit.load() || command == THREAD_COMMAND_STOP || command == THREAD_COMMAND_UNLOAD;
}

std::int64_t TValidationThread::GetMediaDuration() const {
  std::lock_guard lock(FCriticalSection);
  return FDuration;
}

std::int64_t TValidationThread::GetMediaPosition() const {
  std::lock_guard lock(FCriticalSection);
  return FPosition;
}

double TValidationThread::GetProgress() const {
  std::lock_guard lock(FCriticalSection);
  return FProgress;
}

void TValidationThread::SetProgress(double Progress) {
  std::lock_guard lock(FCriticalSection);
  FProgress = Progress;
}

// One lock covers all three values, but each getter locks separately, so two getter calls may see
// different updates.
void TValidationThread::SetMediaValues(std::int64_t Duration, std::int64_t Position, double Progress) {
  std::lock_guard lock(FCriticalSection);
  FDuration = Duration;
  FPosition = Position;
  FProgress = Progress;
}

HRESULT TValidationThread::SetKestrixReport(IKestrixReport* KestrixReport) {
  if (KestrixReport == nullptr) {
    DebugLogFmt("rqv: Error in {}.SetKestrixReport - invalid argument.", FClassName);
    return E_INVALIDARG;
  }
  std::lock_guard lock(FReportLock);
  FKestrixReport = TInterfacePtr<IKestrixReport>::Share(KestrixReport);
  return S_OK;
}

HRESULT TValidationThread::SetValidationSettingList(TValidationSettingList* ValidationSettingList) {
  if (ValidationSettingList == nullptr) return E_INVALIDARG;
  FValidationSettingList = ValidationSettingList;
  return S_OK;
}

// The callback is bound to this worker and must not be called after the worker is deleted.
TReportFunction TValidationThread::ReportFunction() {
  return TReportFunction::Bind<&TValidationThread::OnReport>(this);
}

HRESULT TValidationThread::OnReport(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                                    std::int32_t ValidationID, std::int32_t StreamID) {
  return Guarded(FClassName + ".ReportFunction", E_FAIL, [&] {
    TValidationSettingList* list = FValidationSettingList.load();
    if (list == nullptr) return E_FAIL;
    return list->Report(Module, ReportType, ReportMessage != nullptr ? ReportMessage : u"", ValidationID,
                        FWholeFileReports ? -1 : StreamID);
  });
}

// Takes the same path as the checkers' reports, so with FWholeFileReports set a StreamID of 2 also
// goes out as -1.
HRESULT TValidationThread::Report(std::int32_t ReportType, std::string_view Message, std::int32_t ValidationID,
                                  std::int32_t StreamID) {
  const std::u16string text = Utf8ToUtf16(Message);
  return OnReport(FModule, ReportType, text.c_str(), ValidationID, StreamID);
}

}  // namespace tessaly
