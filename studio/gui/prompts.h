#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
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

// A save dialog's answer: the name as chosen and the filter selected in it
// (0 for the first; 0 also when the dialog has no filter).
struct TSaveAnswer {
  std::string FileName;
  int FilterIndex = 0;
};

// Every message box, file dialog and input box of the program, the clipboard
// and the desktop's viewers go through here, so tests can script the answers,
// read what was shown and never start a viewer.
class TPrompts {
 public:
  virtual ~TPrompts() = default;
  virtual TPromptAnswer Ask(const TPromptMessage& message) = 0;
  // The chosen file, or nothing when the dialog was cancelled.
  virtual std::optional<std::string> OpenFileName(const std::vector<TFileFilter>& filters) = 0;
  // The name to write, or nothing when cancelled; fileName is the name shown
  // first. The dialog never asks about replacing a file: the commands do.
  virtual std::optional<TSaveAnswer> SaveFileName(const std::vector<TFileFilter>& filters,
                                                  const std::string& fileName = "") = 0;
  // A line of text with a caption, a prompt and the text shown first;
  // nothing when cancelled.
  virtual std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                                const std::string& text) = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // Opens the file with the desktop's viewer for its type; false when none could be started.
  virtual bool OpenWithDesktop(const std::string& fileName) = 0;
  // Runs a dialog of the program (Properties, About, ...) modally and
  // answers its result (QDialog::Accepted or Rejected).
  virtual int ExecDialog(QDialog& dialog) = 0;

  // The input query answering defaultText when cancelled.
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText);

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
  std::optional<TSaveAnswer> SaveFileName(const std::vector<TFileFilter>& filters,
                                          const std::string& fileName = "") override;
  std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                        const std::string& text) override;
  void SetClipboardText(const std::string& text) override;
  bool OpenWithDesktop(const std::string& fileName) override;
  int ExecDialog(QDialog& dialog) override;

 private:
  QWidget* FParent;
};

// Answers from a script and a record of everything asked.
class TScriptedPrompts final : public TPrompts {
 public:
  TPromptAnswer Ask(const TPromptMessage& message) override;
  std::optional<std::string> OpenFileName(const std::vector<TFileFilter>& filters) override;
  std::optional<TSaveAnswer> SaveFileName(const std::vector<TFileFilter>& filters,
                                          const std::string& fileName = "") override;
  std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                        const std::string& text) override;
  void SetClipboardText(const std::string& text) override { Clipboard = text; }
  bool OpenWithDesktop(const std::string& fileName) override;
  // Records the dialog's title; OnDialog (when set) acts on the dialog as
  // the user would and answers its result, else the dialog is cancelled.
  int ExecDialog(QDialog& dialog) override;

  struct TInput {
    std::string Caption;
    std::string Prompt;
    std::string Text;
  };
  struct TSaveDialog {
    std::vector<TFileFilter> Filters;
    std::string FileName;
  };

  // Answers taken in order; when none is left: Ok / Yes.
  std::deque<TPromptAnswer> Answers;
  // Chosen files taken in order; nothing left: the dialog is cancelled.
  std::deque<std::optional<std::string>> FileNames;
  // Save dialog and input answers in order; nothing left: cancelled.
  std::deque<std::optional<TSaveAnswer>> SaveAnswers;
  std::deque<std::optional<std::string>> InputAnswers;
  // What OpenWithDesktop answers; nothing is ever started.
  bool DesktopOpens = true;
  std::function<int(QDialog&)> OnDialog;

  std::vector<TPromptMessage> Shown;
  std::vector<std::vector<TFileFilter>> OpenDialogs;
  std::vector<TSaveDialog> SaveDialogs;
  std::vector<TInput> Inputs;
  std::optional<std::string> Clipboard;
  std::vector<std::string> OpenedWithDesktop;
  std::vector<std::string> Dialogs;
};

}  // namespace tessaly
