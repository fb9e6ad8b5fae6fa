#include "studio/gui/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tessaly {

void TPrompts::Error(const std::string& text) { Ask({TPromptIcon::Error, "Error", text, TPromptButtons::Ok}); }

void TPrompts::Plain(const std::string& text) { Ask({TPromptIcon::None, "Tessaly Studio", text, TPromptButtons::Ok}); }

TPromptAnswer TPrompts::Warning(const std::string& text) {
  return Ask({TPromptIcon::Warning, "Warning", text, TPromptButtons::YesNo});
}

TPromptAnswer TPrompts::Confirm(const std::string& text, TPromptButtons buttons) {
  return Ask({TPromptIcon::Question, "Confirm", text, buttons});
}

void TPrompts::ProductMessage(const std::string& text) {
  Ask({TPromptIcon::None, "Tessaly Studio", text, TPromptButtons::Ok});
}

TPromptAnswer TQtPrompts::Ask(const TPromptMessage& message) {
  QMessageBox box(FParent);
  box.setWindowTitle(QString::fromStdString(message.Caption));
  // The texts break lines with CR LF.
  box.setText(QString::fromStdString(message.Text).replace("\r\n", "\n"));
  switch (message.Icon) {
    case TPromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case TPromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case TPromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case TPromptIcon::None: box.setIcon(QMessageBox::NoIcon); break;
  }
  switch (message.Buttons) {
    case TPromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case TPromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case TPromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return TPromptAnswer::Yes;
    case QMessageBox::No: return TPromptAnswer::No;
    case QMessageBox::Ok: return TPromptAnswer::Ok;
    default: return message.Buttons == TPromptButtons::YesNo ? TPromptAnswer::No : TPromptAnswer::Cancel;
  }
}

std::optional<std::string> TQtPrompts::OpenFileName(const std::vector<TFileFilter>& filters) {
  QStringList filterTexts;
  for (const TFileFilter& f : filters) {
    // The patterns may carry blanks after their separators; the dialog wants blanks only.
    QString patterns = QString::fromStdString(f.Patterns);
    patterns.replace(';', ' ');
    // Every file, also those without a dot in the name.
    if (patterns.trimmed() == "*.*") patterns = "*";
    filterTexts << QString::fromStdString(f.Description) + " (" + patterns.simplified() + ")";
  }
  QFileDialog dialog(FParent);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(filterTexts);
  if (!filterTexts.isEmpty()) dialog.selectNameFilter(filterTexts.front());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

TPromptAnswer TScriptedPrompts::Ask(const TPromptMessage& message) {
  Shown.push_back(message);
  if (Answers.empty()) return message.Buttons == TPromptButtons::YesNo ? TPromptAnswer::Yes : TPromptAnswer::Ok;
  const TPromptAnswer answer = Answers.front();
  Answers.pop_front();
  return answer;
}

std::optional<std::string> TScriptedPrompts::OpenFileName(const std::vector<TFileFilter>& filters) {
  OpenDialogs.push_back(filters);
  if (FileNames.empty()) return std::nullopt;
  auto name = FileNames.front();
  FileNames.pop_front();
  return name;
}

}  // namespace tessaly
