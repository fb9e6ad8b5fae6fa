/*
 * Draws part of a byte source as hex lines in a text pane and keeps a separate scroll bar in step
 * with it. Keys, bar actions and pane resizes lead to RefreshFileData, which finds the start of
 * the 16-byte line and lets Render read and draw from there. FLastRefreshOffset remembers the
 * place, with -1 while nothing is drawn yet. Init has to come before OpenFile, or the first
 * drawing has no pane to go to.
 */
#include "studio/gui/hex_view.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

#include "platform/debug_log.h"

namespace tessaly {
namespace {

// Blue text, bold, on pale yellow.
QTextCharFormat MarkFormat() {
  QTextCharFormat format;
  format.setForeground(QColor(0x00, 0x00, 0xFF));
  format.setFontWeight(QFont::Bold);
  format.setBackground(QColor(0xFF, 0xFF, 0xA0));
  return format;
}

}  // namespace

THexView::THexView(QObject* parent) : QObject(parent) {}

// CloseFile clears the pane, so the pane must still exist when the view is destroyed.
THexView::~THexView() { CloseFile(); }

HRESULT THexView::Init(QPlainTextEdit* richEdit, QScrollBar* scrollBar) {
  return Guarded("THexView.Init", E_FAIL, [&] {
    if (FRichEdit != nullptr) FRichEdit->removeEventFilter(this);
    FRichEdit = richEdit;
    FScrollBar = scrollBar;
    if (FRichEdit != nullptr) {
      QFont font("Courier New", 10);
      font.setStyleHint(QFont::TypeWriter);
      font.setFixedPitch(true);
      FRichEdit->setFont(font);
      FRichEdit->setReadOnly(true);
      FRichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
      FRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      FRichEdit->installEventFilter(this);
      FRichEdit->viewport()->installEventFilter(this);
    }
    if (FScrollBar != nullptr) {
      // Drops an earlier connection to this view, which would otherwise run ScrollAction twice for
      // each action after a second Init.
      FScrollBar->disconnect(this);
      // The range is fixed and does not grow with the file: HexBarPosition puts offset 250 of 1000
      // at 100000 * 250 / 1000 = 25000.
      FScrollBar->setRange(0, kHexBarMax);
      FScrollBar->setSingleStep(1);
      FScrollBar->setPageStep(1);
      FScrollBar->setValue(0);
      connect(FScrollBar, &QScrollBar::actionTriggered, this, &THexView::ScrollAction);
    }
    return S_OK;
  });
}

HRESULT THexView::OpenFile(const TByteSource* source) {
  return Guarded("THexView.OpenFile", E_FAIL, [&] {
    CloseFile();
    if (source == nullptr) return S_OK;
    FFileStream = source;
    FFileSize = std::max<std::int64_t>(source->Size(), 0);
    // Forgets the place in the former file; if that was 0, RefreshFileData(0) would return without
    // drawing.
    FLastRefreshOffset = -1;
    RefreshFileData(0);
    return S_OK;
  });
}

HRESULT THexView::CloseFile() {
  return Guarded("THexView.CloseFile", E_FAIL, [&] {
    FFileStream = nullptr;
    FFileSize = 0;
    FLines.clear();
    FMarkRuns.clear();
    if (FRichEdit != nullptr) FRichEdit->clear();
    return S_OK;
  });
}

int THexView::LineHeight() const {
  return FRichEdit != nullptr ? std::max(1, FRichEdit->fontMetrics().lineSpacing()) : 16;
}

int THexView::VisibleLineCount() const {
  // Without a pane the height is 0 and 0 / 16 - 1 gives -1, which HexLineCount raises to 1, so one
  // line is still formatted.
  const int height = FRichEdit != nullptr ? FRichEdit->viewport()->height() : 0;
  return HexLineCount(height, LineHeight());
}

void THexView::RefreshFileData(std::int64_t offset) {
  Guarded("THexView.RefreshFileData", 0, [&] {
    // An offset already drawn is skipped, and so is -1 while FLastRefreshOffset is -1, as there is
    // no place to redraw. With FLastRefreshOffset at 37, -1 passes and the next line turns it back
    // into 37.
    if (FFileStream == nullptr || offset >= FFileSize || offset == FLastRefreshOffset) return 0;
    if (offset < 0) offset = FLastRefreshOffset;
    if (offset < 0) return 0;
    // Offset 37 gives 37 - 5 = 32, the start of its line. FLastRefreshOffset keeps the 37.
    const std::int64_t lineStart = offset - offset % kHexBytesPerLine;
    FLastRefreshOffset = offset;
    Render(lineStart);
    if (!FMovingBar && FScrollBar != nullptr) {
      FMovingBar = true;
      FScrollBar->setValue(HexBarPosition(FLastRefreshOffset, FFileSize));
      FMovingBar = false;
    }
    return 0;
  });
  // Cleared outside the guarded body as well, so leaving that body early cannot keep the flag set
  // and make ScrollAction ignore the bar.
  FMovingBar = false;
}

void THexView::Reread() {
  Guarded("THexView.Reread", 0, [&] {
    if (FFileStream == nullptr) return 0;
    FFileSize = std::max<std::int64_t>(FFileStream->Size(), 0);
    // Keeps the place if it still lies inside the file: at 600 with a new size of 500 the view
    // goes to 0.
    const std::int64_t at = FLastRefreshOffset >= 0 && FLastRefreshOffset < FFileSize ? FLastRefreshOffset : 0;
    FLastRefreshOffset = -1;
    RefreshFileData(at);
    return 0;
  });
}

void THexView::Render(std::int64_t lineStart) {
  const int lineCount = VisibleLineCount();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(lineCount) * kHexBytesPerLine, 0);
  const std::int64_t read = FFileStream->ReadAt(lineStart, buffer.data(), static_cast<std::int64_t>(buffer.size()));
  // A negative result counts as no bytes. A short read near the end shortens the last line: 40
  // bytes give lines of 16, 16 and 8.
  const std::int64_t len = std::max<std::int64_t>(read, 0);

  FLines.clear();
  for (std::int64_t at = 0; at < len; at += kHexBytesPerLine) {
    const int count = static_cast<int>(std::min<std::int64_t>(kHexBytesPerLine, len - at));
    FLines.push_back(FormatHexLine(lineStart + at, buffer.data() + at, count));
  }
  FMarkRuns = HexMarkRuns(lineStart, len, FSelectionStartOffset, FSelectionLength);

  if (FRichEdit == nullptr) return;
  QString text;
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    if (i > 0) text += QChar('\n');
    text += QString::fromStdString(FLines[i]);
  }
  FRichEdit->setUpdatesEnabled(false);
  // New text takes the format at the caret, which a click may have put in
  // the mark: every drawing starts plain, and only the runs are marked.
  FRichEdit->setCurrentCharFormat(QTextCharFormat());
  FRichEdit->setPlainText(text);
  QTextDocument* document = FRichEdit->document();
  QTextCursor whole(document);
  whole.select(QTextCursor::Document);
  whole.setCharFormat(QTextCharFormat());
  const QTextCharFormat format = MarkFormat();
  for (const THexMarkRun& run : FMarkRuns) {
    const QTextBlock block = document->findBlockByNumber(run.Line);
    if (!block.isValid()) continue;
    // Run positions count characters. They fit the QString because each entry of kHexCharMap is
    // one char16_t, even where it takes two bytes in UTF-8.
    for (auto [start, length] : {std::pair{run.HexStart, run.HexLength}, std::pair{run.CharStart, run.CharLength}}) {
      QTextCursor cursor(block);
      cursor.setPosition(block.position() + start);
      cursor.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(format);
    }
  }
  QTextCursor top(document);
  FRichEdit->setTextCursor(top);
  FRichEdit->setUpdatesEnabled(true);
}

HRESULT THexView::SetSelection(std::int64_t startOffset, std::int64_t length) {
  return Guarded("THexView.SetSelection", E_FAIL, [&] {
    FSelectionStartOffset = startOffset;
    FSelectionLength = length;
    // A negative offset redraws the same place with the new mark. If nothing has been drawn yet,
    // the selection waits for the next drawing.
    RefreshFileData(-1);
    return S_OK;
  });
}

HRESULT THexView::ClearSelection() { return SetSelection(0, 0); }

std::int64_t THexView::PageBytes() const {
  const int height = FRichEdit != nullptr ? FRichEdit->viewport()->height() : 0;
  return static_cast<std::int64_t>(std::max(1, height / LineHeight())) * kHexBytesPerLine;
}

void THexView::KeyDown(int key, bool shiftHeld) {
  Guarded("THexView.FRichEditKeyDown", 0, [&] {
    if (FFileStream == nullptr || shiftHeld) return 0;
    THexStep step;
    switch (key) {
      case Qt::Key_Up: step = THexStep::LineUp; break;
      case Qt::Key_Down: step = THexStep::LineDown; break;
      case Qt::Key_PageUp: step = THexStep::PageUp; break;
      case Qt::Key_PageDown: step = THexStep::PageDown; break;
      case Qt::Key_Home: step = THexStep::Home; break;
      case Qt::Key_End: step = THexStep::End; break;
      default: return 0;
    }
    RefreshFileData(HexStepOffset(step, FLastRefreshOffset, FFileSize, PageBytes()));
    return 0;
  });
}

void THexView::Step(THexStep step, const char* where) {
  Guarded(where, 0, [&] {
    if (FFileStream == nullptr) return 0;
    const std::int64_t offset = HexStepOffset(step, std::max<std::int64_t>(FLastRefreshOffset, 0), FFileSize, PageBytes());
    RefreshFileData(offset);
    if (FRichEdit != nullptr) FRichEdit->setFocus();
    // Qt has already moved the slider position for the action when it emits actionTriggered, and
    // copies it into the value afterwards. Setting it here replaces Qt's own step, also when
    // RefreshFileData found nothing new to draw.
    if (FScrollBar != nullptr) FScrollBar->setSliderPosition(HexBarPosition(offset, FFileSize));
    return 0;
  });
}

void THexView::ScrollAction(int action) {
  Guarded("THexView.CustomScrollEvent", 0, [&] {
    if (FFileStream == nullptr || FMovingBar) return 0;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: Step(THexStep::LineUp, "THexView.GoOneLineUp"); break;
      case QAbstractSlider::SliderSingleStepAdd: Step(THexStep::LineDown, "THexView.GoOneLineDown"); break;
      case QAbstractSlider::SliderPageStepSub: Step(THexStep::PageUp, "THexView.GoOnePageUp"); break;
      case QAbstractSlider::SliderPageStepAdd: Step(THexStep::PageDown, "THexView.GoOnePageDown"); break;
      case QAbstractSlider::SliderToMinimum: Step(THexStep::Home, "THexView.GoHome"); break;
      case QAbstractSlider::SliderMove: {
        // The bar stays where the user drags it.
        FMovingBar = true;
        // The bar's value still holds the old place at this point; sliderPosition has the new one.
        RefreshFileData(HexThumbOffset(FScrollBar->sliderPosition(), FFileSize));
        FMovingBar = false;
        if (FRichEdit != nullptr) FRichEdit->setFocus();
        break;
      }
      default: break;
    }
    return 0;
  });
}

bool THexView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FRichEdit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    KeyDown(key->key(), key->modifiers().testFlag(Qt::ShiftModifier));
  } else if (FRichEdit != nullptr && watched == FRichEdit->viewport() && event->type() == QEvent::Resize) {
    // The line count depends on the pane's height, so the same place is drawn again.
    RefreshFileData(-1);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tessaly
