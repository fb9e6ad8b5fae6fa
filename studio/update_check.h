#pragma once
// The background check whether the program's component files need an
// update. It is dormant: the component updater has no product configured,
// so it answers at once that none is needed, reading no file and making no
// network request; nothing acts on the answer.
#include <atomic>
#include <string>
#include <thread>

namespace tessaly {

// The component updater: only its check-only entry exists.
class TOMSUpdater {
 public:
  std::string DestinationFolder;
  // The product's program file name; never set in this program.
  std::string MainApplication;
  // Without a product (MainApplication empty) answers false at once.
  bool CheckAndUpdateFiles(bool CheckOnly);
};

// Creates an updater for the folder and answers its check-only answer.
bool IsOMSComponentUpdateRequired(const std::string& Folder);

// One check, run on its own thread from creation; joined on destruction.
class TNeedToOVUpdateThread {
 public:
  explicit TNeedToOVUpdateThread(std::string ApplicationEXEName);
  ~TNeedToOVUpdateThread();
  TNeedToOVUpdateThread(const TNeedToOVUpdateThread&) = delete;
  TNeedToOVUpdateThread& operator=(const TNeedToOVUpdateThread&) = delete;

  bool Ready() const { return FReady.load(std::memory_order_acquire); }
  bool NeedToOVUpdate() const { return FNeedToOVUpdate.load(std::memory_order_relaxed); }

 private:
  void Execute();

  std::string FApplicationEXEName;
  // The answer is written before the ready flag.
  std::atomic<bool> FReady{false};
  std::atomic<bool> FNeedToOVUpdate{false};
  std::thread FThread;
};

// The single check of the program: false when one exists already.
bool InitializeOVUpdate();
// False while there is no check or it is not ready; else its answer.
bool CheckOVUpdateResult(bool& NeedToUpdate);
// Frees the check, waiting for its thread; true also when there was none.
bool DeinitializeOVUpdate();

// The running program's file ("/proc/self/exe" followed).
std::string ProgramFileName();

}  // namespace tessaly
