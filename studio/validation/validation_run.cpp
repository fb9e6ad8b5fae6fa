/*
 * Takes the modules in turn through a blocking polling loop and hands control to the observer
 * between pauses, so the calling thread can still handle its messages. The stop flag is tested
 * between modules and inside the loop; leaving the loop early still passes through the running
 * module's Stop and UnloadFile.
 */
#include "studio/validation/validation_run.h"

#include <chrono>
#include <thread>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "plugin_framework/validation_module.h"

namespace tessaly {
namespace {

constexpr const char* kRunLine = "Error in TKestrixValidationForm.btnStartValidationClick - ";

// A progress at 100 (or past it) ends the module's polling.
bool Done(double progress) { return progress >= 100.0 - 0.01; }

}  // namespace

TRunResult TValidationRun::Run(const std::vector<TValidationModule*>& modules, const std::string& fileName,
                               TValidationRunObserver& observer) {
  // A Stop made before this point is forgotten.
  FStopping = false;
  FRunning = true;
  const std::u16string name = Utf8ToUtf16(fileName);
  for (std::size_t index = 0; index < modules.size() && !FStopping; ++index) {
    IKestrixControl* control = modules[index]->Control();
    if (control == nullptr) continue;
    if (IKestrixReset* reset = modules[index]->ResetInterface()) reset->Reset();
    if (Failed(control->LoadFile(name.c_str()))) continue;
    if (Failed(control->Play())) {
      DebugLog(std::string(kRunLine) + "cannot start file validation.");
      continue;
    }
    double progress = 0.0;
    for (;;) {
      control->GetProgress(&progress);
      observer.Poll(index, progress);
      if (Done(progress)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      observer.Pump();
      // Tested right after Pump, so a stop raised by a window message skips the next poll.
      if (FStopping) break;
    }
    if (Failed(control->Stop())) DebugLog(std::string(kRunLine) + "cannot stop file validation.");
    if (Failed(control->UnloadFile())) DebugLog(std::string(kRunLine) + "cannot unload file.");
  }
  FRunning = false;
  return FStopping ? TRunResult::Stopped : TRunResult::Finished;
}

}  // namespace tessaly
