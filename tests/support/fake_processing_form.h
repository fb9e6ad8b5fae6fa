#pragma once
// A progress window for tests: keeps its lines and every text it was given,
// counts pumps and polls, and cancels when told or after a number of polls.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "atoms/processing.h"

namespace tessaly::test {

class FakeProcessingForm : public IProcessingForm {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  void Show() override {}
  void Hide() override {}
  void AddLine(const std::string& text) override {
    lines.push_back(text);
    history.push_back(text);
  }
  void ReplaceLastLine(const std::string& text) override {
    if (!lines.empty()) lines.back() = text;
    history.push_back(text);
    replaced.push_back(text);
  }
  void DeleteLastLine() override {
    if (!lines.empty()) lines.pop_back();
  }
  void DeleteAllLines() override { lines.clear(); }
  bool Canceled() const override { return canceled || ++polls > cancelAfter; }
  // Clearing also ends a cancel that was due after some polls.
  void SetCanceled(bool c) override {
    canceled = c;
    if (!c) cancelAfter = kNever;
  }
  void ProcessMessages() override { ++pumps; }

  std::vector<std::string> lines;
  std::vector<std::string> history;   // added and replacing texts, in order
  std::vector<std::string> replaced;  // replacing texts only
  bool canceled = false;
  std::int64_t cancelAfter = kNever;  // polls answered "not cancelled" before cancelling
  mutable std::int64_t polls = 0;
  int pumps = 0;
};

// A factory for fake windows that start with the given cancel state and
// point made at each one made.
inline TProcessingFormFactory FakeProcessingFormFactory(FakeProcessingForm*& made,
                                                         std::int64_t cancelAfter = FakeProcessingForm::kNever,
                                                         bool canceled = false) {
  return [&made, cancelAfter, canceled] {
    auto f = std::make_unique<FakeProcessingForm>();
    f->cancelAfter = cancelAfter;
    f->canceled = canceled;
    made = f.get();
    return f;
  };
}

// Installs a fake window and shows it for one scope; removes both at its end.
class FakeProcessingScope {
 public:
  explicit FakeProcessingScope(std::int64_t cancelAfter = FakeProcessingForm::kNever, bool canceled = false) {
    SetProcessingFormFactory(FakeProcessingFormFactory(form, cancelAfter, canceled));
    ShowProcessingForm();
  }
  ~FakeProcessingScope() {
    CloseProcessingForm();
    SetProcessingFormFactory(nullptr);
  }
  FakeProcessingScope(const FakeProcessingScope&) = delete;
  FakeProcessingScope& operator=(const FakeProcessingScope&) = delete;

  FakeProcessingForm* form = nullptr;
};

}  // namespace tessaly::test
