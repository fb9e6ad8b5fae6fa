#pragma once
// One validation run: the ticked modules one after another over one file,
// each polled every 10 ms until its progress reaches 100 or the run is
// stopped. Runs on the calling thread (the GUI thread in the window); the
// plug-ins report meanwhile from their own threads into the report list.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace tessaly {

class TValidationModule;

// What the run shows while it goes; called on the thread that runs it.
class TValidationRunObserver {
 public:
  // After each GetProgress of the module at index (in the run's list).
  virtual void Poll(std::size_t moduleIndex, double progress) = 0;
  // After each 10 ms pause: lets the window's messages run (Stop among them).
  virtual void Pump() = 0;

 protected:
  ~TValidationRunObserver() = default;
};

enum class TRunResult { Finished, Stopped };

class TValidationRun {
 public:
  // Per module: Reset (when offered), LoadFile, Play, the polls, Stop,
  // UnloadFile. A module whose LoadFile or Play fails is skipped (no Stop,
  // no UnloadFile); after a stop no further module runs.
  TRunResult Run(const std::vector<TValidationModule*>& modules, const std::string& fileName,
                 TValidationRunObserver& observer);
  // From any thread: the module running gets its Stop and UnloadFile
  // within one poll.
  void Stop() { FStopping = true; }
  bool Stopping() const { return FStopping; }
  bool Running() const { return FRunning; }

 private:
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FRunning{false};
};

}  // namespace tessaly
