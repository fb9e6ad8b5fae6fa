#include "studio/gui/processing_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "studio/gui/window_placement.h"

namespace tessaly {

TProcessingForm::TProcessingForm(QWidget* centerOn) : QDialog(nullptr), FCenterOn(centerOn) {
  setWindowTitle("Processing...");
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  resize(703, 250);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  Memo1->setFont(font);

  btnCancel = new QPushButton("Cancel", this);
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1);
  layout->addLayout(buttons);
  if (FCenterOn != nullptr) FPlacement = new TCenteredOn(this, FCenterOn);
}

void TProcessingForm::Show() {
  ShowLines();
  if (FPlacement != nullptr) FPlacement->Center();
  // Transient for the main window, so it stays above it and Cancel can
  // always be reached; no widget parent, since the procedures own it.
  if (QWindow* owner = FCenterOn != nullptr ? FCenterOn->window()->windowHandle() : nullptr) {
    create();
    windowHandle()->setTransientParent(owner);
  }
  const bool first = !isVisible();
  show();
  raise();
  if (!first) return;
  // Painted at once, not at the next pump a second or more away.
  QElapsedTimer waited;
  waited.start();
  while (windowHandle() != nullptr && !windowHandle()->isExposed() && waited.elapsed() < 500)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  repaint();
}

void TProcessingForm::Hide() { hide(); }

// Lines reach the text box when the window can repaint (a pump or a show),
// so a load with many progress lines does not rebuild it for each.
void TProcessingForm::AddLine(const std::string& text) {
  FLines.push_back(text);
  if (FLines.size() > kMaxLines) FLines.pop_front();
  FChanged = true;
}

void TProcessingForm::ReplaceLastLine(const std::string& text) {
  if (FLines.empty()) return;
  FLines.back() = text;
  FChanged = true;
}

void TProcessingForm::DeleteLastLine() {
  if (FLines.empty()) return;
  FLines.pop_back();
  FChanged = true;
}

void TProcessingForm::DeleteAllLines() {
  FLines.clear();
  FChanged = true;
}

void TProcessingForm::ShowLines() {
  if (!FChanged) return;
  Memo1->setPlainText(LineTexts().join('\n'));
  FChanged = false;
  Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TProcessingForm::ProcessMessages() {
  ShowLines();
  QApplication::processEvents(QEventLoop::AllEvents);
}

QStringList TProcessingForm::LineTexts() const {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(FLines.size()));
  for (const std::string& line : FLines) lines << QString::fromStdString(line);
  return lines;
}

QString TProcessingForm::ShownText() {
  ShowLines();
  return Memo1->toPlainText();
}

void TProcessingForm::btnCancelClick() { FCanceled = true; }

void TProcessingForm::reject() { btnCancelClick(); }

void InstallProcessingForm(QWidget* mainForm) {
  QPointer<QWidget> owner(mainForm);
  SetProcessingFormFactory([owner]() -> std::unique_ptr<IProcessingForm> {
    return std::make_unique<TProcessingForm>(owner.data());
  });
}

}  // namespace tessaly
