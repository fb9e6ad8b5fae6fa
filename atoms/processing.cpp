/*
 * Keeps one optional progress window for the whole process and forwards text lines, cancel polls
 * and message pumping to it. Showing it builds the window from the installed factory and publishes
 * its raw pointer; the other calls read that pointer and do nothing while it is null. An exception
 * thrown by the window is logged and dropped, so a failing window does not stop the work that
 * reports to it.
 */
#include "atoms/processing.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/debug_log.h"

namespace tessaly {
namespace {

// The window lives on the GUI thread; the pointer is atomic so a worker's
// cancel poll never races its creation.
struct TProcessingState {
  std::mutex factoryMutex;
  TProcessingFormFactory factory;
  std::unique_ptr<IProcessingForm> form;
  // Non-owning view of form: set once form is filled, nulled before form is freed.
  std::atomic<IProcessingForm*> current{nullptr};
  std::chrono::steady_clock::time_point lastPump{};
};

TProcessingState& State() {
  static TProcessingState state;
  return state;
}

template <typename F>
void Guard(const char* name, F&& body) {
  try {
    body();
  } catch (...) {
    DebugLog(std::string("Error in ") + name + " call...");
  }
}

}  // namespace

void SetProcessingFormFactory(TProcessingFormFactory factory) {
  std::lock_guard lock(State().factoryMutex);
  State().factory = std::move(factory);
}

IProcessingForm* ProcessingForm() { return State().current.load(); }

void ShowProcessingForm() {
  Guard("ShowProcessingForm", [] {
    auto& s = State();
    if (s.current.load() != nullptr) {
      s.current.load()->Show();
      return;
    }
    TProcessingFormFactory factory;
    {
      // Copied under the lock but called outside it: a factory that itself installs another
      // factory would otherwise lock this non-recursive mutex twice.
      std::lock_guard lock(s.factoryMutex);
      factory = s.factory;
    }
    if (!factory) return;
    s.form = factory();
    if (!s.form) return;
    s.current.store(s.form.get());
    s.form->Show();
  });
}

void CloseProcessingForm() {
  Guard("CloseProcessingForm", [] {
    auto& s = State();
    if (!s.form) return;
    s.form->Hide();
    s.current.store(nullptr);
    s.form.reset();
  });
}

void AddMessageToProcessingForm(const std::string& text) {
  Guard("AddMessageToProcessingForm", [&] {
    if (IProcessingForm* f = ProcessingForm()) {
      f->AddLine(text);
      PumpMessagesThrottled();
    }
  });
}

void UpdateLastMessageToProcessingForm(const std::string& text) {
  Guard("UpdateLastMessageToProcessingForm", [&] {
    if (IProcessingForm* f = ProcessingForm()) {
      f->ReplaceLastLine(text);
      PumpMessagesThrottled();
    }
  });
}

void ClearLastMessageFromProcessingForm() {
  Guard("ClearLastMessageFromProcessingForm", [] {
    if (IProcessingForm* f = ProcessingForm()) {
      f->DeleteLastLine();
      PumpMessagesThrottled();
    }
  });
}

void ClearProcessingForm() {
  Guard("ClearProcessingForm", [] {
    if (IProcessingForm* f = ProcessingForm()) {
      f->DeleteAllLines();
      // Drops an earlier cancel too, so the same window can serve the next job.
      f->SetCanceled(false);
      PumpMessagesThrottled();
    }
  });
}

// Has its own try block because Guard returns no value; a window that throws counts as not
// cancelled.
bool IsProcessingCanceled() {
  try {
    IProcessingForm* f = ProcessingForm();
    return f != nullptr && f->Canceled();
  } catch (...) {
    DebugLog("Error in IsProcessingCanceled call...");
    return false;
  }
}

void PumpMessagesThrottled() {
  Guard("PumpMessagesThrottled", [] {
    IProcessingForm* f = ProcessingForm();
    if (f == nullptr) return;
    auto& s = State();
    const auto now = std::chrono::steady_clock::now();
    if (now - s.lastPump > std::chrono::seconds(1)) {
      // Stamped before pumping, so a call made from inside a message handler within the same
      // second returns without nesting another pump.
      s.lastPump = now;
      f->ProcessMessages();
    }
  });
}

}  // namespace tessaly
