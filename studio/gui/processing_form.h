#pragma once
#include <QDialog>
#include <QPointer>
#include <deque>
#include <string>

#include "atoms/processing.h"

class QPlainTextEdit;
class QPushButton;

namespace tessaly {

class TCenteredOn;

// The progress window: a list of lines and a Cancel button. It keeps the
// latest kMaxLines lines, so a load that sends millions keeps its memory.
class TProcessingForm final : public QDialog, public IProcessingForm {
  Q_OBJECT
 public:
  static constexpr std::size_t kMaxLines = 1000;

  // centerOn: the window it is centred on, or nullptr.
  explicit TProcessingForm(QWidget* centerOn = nullptr);

  void Show() override;
  void Hide() override;
  void AddLine(const std::string& text) override;
  void ReplaceLastLine(const std::string& text) override;
  void DeleteLastLine() override;
  void DeleteAllLines() override;
  bool Canceled() const override { return FCanceled; }
  void SetCanceled(bool canceled) override { FCanceled = canceled; }
  void ProcessMessages() override;

  QStringList LineTexts() const;
  // The text box's text once every line has reached it.
  QString ShownText();
  QPushButton* CancelButton() const { return btnCancel; }

 protected:
  // Escape and the window manager's close act as Cancel.
  void reject() override;

 private:
  void btnCancelClick();
  void ShowLines();

  QPointer<QWidget> FCenterOn;
  TCenteredOn* FPlacement = nullptr;
  QPlainTextEdit* Memo1;
  QPushButton* btnCancel;
  // As added; converted for the text box only when it is brought up to date.
  std::deque<std::string> FLines;
  bool FChanged = false;
  bool FCanceled = false;
};

// Makes the progress procedures of the atoms show this window, centred on mainForm.
void InstallProcessingForm(QWidget* mainForm);

}  // namespace tessaly
