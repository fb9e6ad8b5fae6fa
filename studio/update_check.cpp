/*
 * Runs one update check on a background thread and lets callers poll for its answer.
 * InitializeOVUpdate creates the single check object, whose constructor starts the thread; the
 * thread passes the program's folder to the updater and stores the answer. CheckOVUpdateResult
 * hands that answer out once the ready flag is up, and DeinitializeOVUpdate takes the object away
 * and joins its thread. The owning pointer is touched only under the mutex, while the answer
 * crosses threads through two atomics.
 */
#include "studio/update_check.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/debug_log.h"

namespace tessaly {
namespace {

// The unit's single check, set and cleared on the GUI thread.
std::mutex gCheckMutex;
std::unique_ptr<TNeedToOVUpdateThread> gCheck;

// The slash is added only when absent: "/opt/app/run" gives "/opt/app/", while "/run" gives "/"
// and so does an empty name.
std::string FolderWithSeparator(const std::string& file) {
  std::string folder = std::filesystem::path(file).parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

bool TOMSUpdater::CheckAndUpdateFiles(bool CheckOnly) {
  static_cast<void>(CheckOnly);
  // Only a configured product (MainApplication) has files to compare, and
  // none is: no update is needed, nothing is read or fetched.
  return false;
}

bool IsOMSComponentUpdateRequired(const std::string& Folder) {
  return GuardedLine("Error in IsOMSComponentUpdateRequired call...", false, [&] {
    TOMSUpdater updater;
    updater.DestinationFolder = Folder;
    return updater.CheckAndUpdateFiles(true);
  });
}

TNeedToOVUpdateThread::TNeedToOVUpdateThread(std::string ApplicationEXEName)
    : FApplicationEXEName(std::move(ApplicationEXEName)) {
  try {
    // The thread may run before the constructor returns. FThread is declared last, so the name and
    // both flags are initialised by then.
    FThread = std::thread([this] { Execute(); });
  } catch (...) {
    DebugLog("rqv: Error in TNeedToOVUpdateThread.Create call...");
    throw;
  }
}

TNeedToOVUpdateThread::~TNeedToOVUpdateThread() {
  try {
    if (FThread.joinable()) FThread.join();
  } catch (...) {
    DebugLog("rqv: Error in TNeedToOVUpdateThread.Destroy call...");
  }
}

void TNeedToOVUpdateThread::Execute() {
  try {
    FNeedToOVUpdate.store(IsOMSComponentUpdateRequired(FolderWithSeparator(FApplicationEXEName)),
                          std::memory_order_relaxed);
    // Release pairs with the acquire load in Ready(): a reader that sees true also sees the
    // answer, although that was stored relaxed.
    FReady.store(true, std::memory_order_release);
  } catch (...) {
    DebugLog("rqv: Error in TNeedToOVUpdateThread.Execute call...");
  }
}

bool InitializeOVUpdate() {
  return GuardedLine("Kestrix: Error in InitializeOVUpdate call...", false, [] {
    std::lock_guard lock(gCheckMutex);
    if (gCheck != nullptr) return false;
    gCheck = std::make_unique<TNeedToOVUpdateThread>(ProgramFileName());
    return true;
  });
}

bool CheckOVUpdateResult(bool& NeedToUpdate) {
  std::lock_guard lock(gCheckMutex);
  if (gCheck == nullptr || !gCheck->Ready()) return false;
  NeedToUpdate = gCheck->NeedToOVUpdate();
  return true;
}

bool DeinitializeOVUpdate() {
  return GuardedLine("Kestrix: Error in DeinitializeOVUpdate call...", false, [] {
    std::unique_ptr<TNeedToOVUpdateThread> check;
    {
      std::lock_guard lock(gCheckMutex);
      // Only the move is done under the lock. The join follows outside it, so other callers need
      // not wait for the thread.
      check = std::move(gCheck);
    }
    check.reset();  // joins
    return true;
  });
}

std::string ProgramFileName() {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : file.string();
}

}  // namespace tessaly
