/*
 * Asks the user things on behalf of the commands: messages, file names, text input and whole
 * dialogs. The TPrompts helpers choose icon, caption and buttons and pass the message to Ask.
 * TQtPrompts answers with modal Qt dialogs over FParent, while TScriptedPrompts records each
 * request it overrides here and replies from queues filled beforehand. In both, an empty optional
 * means that nothing was chosen.
 */
#include "studio/gui/prompts.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace tessaly {

void TPrompts::Error(const std::string& text) { Ask({TPromptIcon::Error, "Error", text, TPromptButtons::Ok}); }

void TPrompts::Plain(const std::string& text) { Ask({TPromptIcon::None, "Tessaly Studio", text, TPromptButtons::Ok}); }

// Closing the real box without a choice comes back as No, so Yes takes a deliberate click or key.
TPromptAnswer TPrompts::Warning(const std::string& text) {
  return Ask({TPromptIcon::Warning, "Warning", text, TPromptButtons::YesNo});
}

// The buttons decide which answers can come back from the real box: Yes or No for YesNo, otherwise
// Ok or Cancel.
TPromptAnswer TPrompts::Confirm(const std::string& text, TPromptButtons buttons) {
  return Ask({TPromptIcon::Question, "Confirm", text, buttons});
}

void TPrompts::ProductMessage(const std::string& text) {
  Ask({TPromptIcon::None, "Tessaly Studio", text, TPromptButtons::Ok});
}

// Blocks the caller, but exec() runs its own event loop, so timers and other events are still
// handled while the box is open.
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
    // Cancel and a dismissed box end here. A Yes/No question reports No, so its callers need not
    // handle a Cancel they never offered.
    default: return message.Buttons == TPromptButtons::YesNo ? TPromptAnswer::No : TPromptAnswer::Cancel;
  }
}

// A cancelled input and an accepted default look the same here; a caller that must tell them apart
// needs InputQuery. Accepted empty text is returned as empty, not replaced by the default.
std::string TPrompts::InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText) {
  return InputQuery(caption, prompt, defaultText).value_or(defaultText);
}

namespace {

// Builds Qt's "Description (patterns)" form, one entry per filter in the same order, which
// SaveFileName relies on for its index. For example, "Media" with "*.mp4; *.mov" becomes "Media
// (*.mp4 *.mov)".
QStringList FilterTexts(const std::vector<TFileFilter>& filters) {
  QStringList filterTexts;
  for (const TFileFilter& f : filters) {
    // The patterns may carry blanks after their separators; the dialog wants blanks only.
    QString patterns = QString::fromStdString(f.Patterns);
    patterns.replace(';', ' ');
    // Every file, also those without a dot in the name.
    if (patterns.trimmed() == "*.*") patterns = "*";
    // simplified() reduces the double blank left by "; " to one.
    filterTexts << QString::fromStdString(f.Description) + " (" + patterns.simplified() + ")";
  }
  return filterTexts;
}

}  // namespace

// Returns the chosen path with the index of the chosen filter in filters, or nothing when the
// dialog is cancelled.
std::optional<TSaveAnswer> TQtPrompts::SaveFileName(const std::vector<TFileFilter>& filters,
                                                    const std::string& fileName) {
  const QStringList filterTexts = FilterTexts(filters);
  QFileDialog dialog(FParent);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The command asks "The file ... already exists" itself.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (!filterTexts.isEmpty()) {
    dialog.setNameFilters(filterTexts);
    dialog.selectNameFilter(filterTexts.front());
  }
  if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // Without details the dialog names the filter by its description alone.
  const QString selected = dialog.selectedNameFilter();
  // Stays 0 when no filter matches or none were given, so 0 does not prove a match. Of two filters
  // with the same description, the first wins.
  int index = 0;
  for (int i = 0; i < static_cast<int>(filters.size()); ++i) {
    if (selected == filterTexts[i] || selected == QString::fromStdString(filters[static_cast<std::size_t>(i)].Description)) {
      index = i;
      break;
    }
  }
  return TSaveAnswer{dialog.selectedFiles().front().toStdString(), index};
}

// Cancel gives an empty optional, while accepting an empty field gives an empty string.
std::optional<std::string> TQtPrompts::InputQuery(const std::string& caption, const std::string& prompt,
                                                  const std::string& text) {
  QInputDialog dialog(FParent);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setTextValue(QString::fromStdString(text));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

void TQtPrompts::SetClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// True means only that the desktop took the request, not that a program could show the file.
bool TQtPrompts::OpenWithDesktop(const std::string& fileName) {
  // A file URL, never a command line: the name cannot run anything.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fileName)));
}

// Dialogs run through this method rather than by their own exec(), so the scripted prompts can
// take them over without blocking.
int TQtPrompts::ExecDialog(QDialog& dialog) { return dialog.exec(); }

std::optional<std::string> TQtPrompts::OpenFileName(const std::vector<TFileFilter>& filters) {
  const QStringList filterTexts = FilterTexts(filters);
  QFileDialog dialog(FParent);
  // This mode accepts only the name of a file that exists.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(filterTexts);
  if (!filterTexts.isEmpty()) dialog.selectNameFilter(filterTexts.front());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

namespace {

// The next scripted answer, taken from the queue; none once it is empty.
template <typename T>
std::optional<T> TakeNext(std::deque<std::optional<T>>& queue) {
  // An exhausted queue and a queued empty entry give the same result, a cancel. With "a.mp4" and
  // then an empty entry queued, the first call gives the name, and the second and later ones give
  // nothing.
  if (queue.empty()) return std::nullopt;
  // Moved out first, because pop_front() destroys the element.
  std::optional<T> next = std::move(queue.front());
  queue.pop_front();
  return next;
}

}  // namespace

TPromptAnswer TScriptedPrompts::Ask(const TPromptMessage& message) {
  Shown.push_back(message);
  // With nothing queued the answer is the agreeing one, also for OkCancel; a script that wants a
  // refusal must queue it. Queued answers are returned without a check against the message's
  // buttons.
  if (Answers.empty()) return message.Buttons == TPromptButtons::YesNo ? TPromptAnswer::Yes : TPromptAnswer::Ok;
  const TPromptAnswer answer = Answers.front();
  Answers.pop_front();
  return answer;
}

std::optional<std::string> TScriptedPrompts::OpenFileName(const std::vector<TFileFilter>& filters) {
  OpenDialogs.push_back(filters);
  return TakeNext(FileNames);
}

}  // namespace tessaly

namespace tessaly {

// The queued answer is passed on as it is; its index is not checked against the filters recorded
// here.
std::optional<TSaveAnswer> TScriptedPrompts::SaveFileName(const std::vector<TFileFilter>& filters,
                                                          const std::string& fileName) {
  SaveDialogs.push_back({filters, fileName});
  return TakeNext(SaveAnswers);
}

// The proposed text is recorded but not used as an answer, so an empty queue acts as Cancel, and
// InputBox then falls back to its default.
std::optional<std::string> TScriptedPrompts::InputQuery(const std::string& caption, const std::string& prompt,
                                                        const std::string& text) {
  Inputs.push_back({caption, prompt, text});
  return TakeNext(InputAnswers);
}

bool TScriptedPrompts::OpenWithDesktop(const std::string& fileName) {
  OpenedWithDesktop.push_back(fileName);
  return DesktopOpens;
}

int TScriptedPrompts::ExecDialog(QDialog& dialog) {
  Dialogs.push_back(dialog.windowTitle().toStdString());
  // OnDialog can work the dialog's widgets and choose the result; without it the dialog counts as
  // cancelled and is never run.
  return OnDialog ? OnDialog(dialog) : static_cast<int>(QDialog::Rejected);
}

}  // namespace tessaly
