#pragma once
#include <functional>
#include <memory>
#include <string>

namespace tessaly {

// The progress window as the atoms see it: a list of text lines and a cancel
// flag. The program installs a window factory; without one every procedure
// does nothing and nothing is ever cancelled.
class IProcessingForm {
 public:
  virtual ~IProcessingForm() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void AddLine(const std::string& text) = 0;
  // Replaces the last line; nothing when there are none.
  virtual void ReplaceLastLine(const std::string& text) = 0;
  virtual void DeleteLastLine() = 0;
  virtual void DeleteAllLines() = 0;
  virtual bool Canceled() const = 0;
  virtual void SetCanceled(bool canceled) = 0;
  // Lets the framework process all pending messages.
  virtual void ProcessMessages() = 0;
};

using TProcessingFormFactory = std::function<std::unique_ptr<IProcessingForm>()>;
void SetProcessingFormFactory(TProcessingFormFactory factory);
// The window while one is shown, else nullptr.
IProcessingForm* ProcessingForm();

void ShowProcessingForm();
void CloseProcessingForm();
void AddMessageToProcessingForm(const std::string& text);
void UpdateLastMessageToProcessingForm(const std::string& text);
void ClearLastMessageFromProcessingForm();
void ClearProcessingForm();
bool IsProcessingCanceled();
// Pumps messages when more than one second has passed since the last pump.
void PumpMessagesThrottled();

}  // namespace tessaly
