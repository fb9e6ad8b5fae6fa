#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tessaly {

enum class TPromptIcon { None, Error, Question, Warning };
enum class TPromptButtons { Ok, OkCancel, YesNo };
enum class TPromptAnswer { Ok, Cancel, Yes, No };

struct TPromptMessage {
  TPromptIcon Icon = TPromptIcon::None;
  std::string Caption;
  std::string Text;
  TPromptButtons Buttons = TPromptButtons::Ok;
};

// One entry of an open dialog's filter: a description and its patterns.
struct TFileFilter {
  std::string Description;
  std::string Patterns;
};

// Every message box and file dialog of the program goes through here, so
// tests can script the answers and read what was shown.
class TPrompts {
 public:
  virtual ~TPrompts() = default;
  virtual TPromptAnswer Ask(const TPromptMessage& message) = 0;
  // The chosen file, or nothing when the dialog was cancelled.
  virtual std::optional<std::string> OpenFileName(const std::vector<TFileFilter>& filters) = 0;

  // The shared box kinds.
  void Error(const std::string& text);
  void Plain(const std::string& text);
  TPromptAnswer Warning(const std::string& text);
  TPromptAnswer Confirm(const std::string& text, TPromptButtons buttons);
  // A box without owner captioned with the product name.
  void ProductMessage(const std::string& text);
};

// Real dialogs over a parent window.
class TQtPrompts final : public TPrompts {
 public:
  explicit TQtPrompts(QWidget* parent) : FParent(parent) {}
  TPromptAnswer Ask(const TPromptMessage& message) override;
  std::optional<std::string> OpenFileName(const std::vector<TFileFilter>& filters) override;

 private:
  QWidget* FParent;
};

// Answers from a script and a record of everything asked.
class TScriptedPrompts final : public TPrompts {
 public:
  TPromptAnswer Ask(const TPromptMessage& message) override;
  std::optional<std::string> OpenFileName(const std::vector<TFileFilter>& filters) override;

  // Answers taken in order; when none is left: Ok / Yes.
  std::deque<TPromptAnswer> Answers;
  // Chosen files taken in order; nothing left: the dialog is cancelled.
  std::deque<std::optional<std::string>> FileNames;
  std::vector<TPromptMessage> Shown;
  std::vector<std::vector<TFileFilter>> OpenDialogs;
};

}  // namespace tessaly
