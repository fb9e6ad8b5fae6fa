/*
 * Drives a hex view through a real text pane and scroll bar, and compares what the view reports
 * with what the two widgets show. The fixture opens an 8 KiB stream in the view before a test body
 * runs. Keys and bar actions go to the widgets, while jumps and selections call the view directly.
 * Both routes are judged by the offset drawn last, the lines drawn from it and the marks laid over
 * them.
 */
#include "studio/gui/hex_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

#include "gui_support.h"

namespace tessaly {
namespace {

class HexViewTest : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::uint8_t> bytes(0x2000);
    // The cast keeps the low 8 bits, so the pattern 00 to FF repeats 32 times.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    source = std::make_unique<TMemoryStream>(std::move(bytes), "bytes");
    pane.resize(700, 300);
    pane.show();
    // The pane is shown and events are run first, so the viewport has its laid-out height when the
    // view counts lines.
    test::Pump();
    view.Init(&pane, &bar);
    ASSERT_EQ(view.OpenFile(source.get()), S_OK);
  }

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // sendEvent delivers the press at once and straight to the pane, so it needs neither the focus
    // nor an active window.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&pane, &press);
  }

  // The stream and both widgets are declared before the view that is given their addresses, so
  // they outlive it.
  std::unique_ptr<TMemoryStream> source;
  QPlainTextEdit pane;
  QScrollBar bar{Qt::Vertical};
  THexView view;
};

TEST_F(HexViewTest, DrawsTheLinesHoldingTheOffsetAndMovesTheBar) {
  EXPECT_EQ(view.LastRefreshOffset(), 0);
  EXPECT_EQ(view.VisibleLineCount(), HexLineCount(pane.viewport()->height(), pane.fontMetrics().lineSpacing()));
  EXPECT_EQ(static_cast<int>(view.Lines().size()), view.VisibleLineCount());
  view.RefreshFileData(0x1234);
  // Drawing starts at the 16-byte line holding 0x1234, while the remembered offset stays 0x1234
  // itself.
  EXPECT_EQ(view.Lines()[0].substr(0, 18), "0x0000000000001230");
  // 4660 of 8192 bytes is 56884.77 on a scale of 100000, cut to 56884.
  EXPECT_EQ(bar.value(), static_cast<int>(100000.0L * 0x1234 / 0x2000));
  EXPECT_EQ(pane.document()->firstBlock().text().toStdString(), view.Lines()[0]);
  // Past the end: nothing changes.
  view.RefreshFileData(0x2000);
  EXPECT_EQ(view.LastRefreshOffset(), 0x1234);
}

TEST_F(HexViewTest, KeysMoveByLinesAndPagesUnlessShiftIsHeld) {
  Key(Qt::Key_Down);
  EXPECT_EQ(view.LastRefreshOffset(), 16);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(view.LastRefreshOffset(), 16);
  Key(Qt::Key_End);
  EXPECT_EQ(view.LastRefreshOffset(), 0x1FFF);
  EXPECT_EQ(view.Lines().size(), 1u);  // the last line is the first drawn
  Key(Qt::Key_PageUp);
  // A page is the number of whole lines that fit, 16 bytes each. Counting back from 0x1FFF keeps
  // the offset in column 15 of its line.
  const std::int64_t page = (pane.viewport()->height() / pane.fontMetrics().lineSpacing()) * 16;
  EXPECT_EQ(view.LastRefreshOffset(), 0x1FFF - page);
  Key(Qt::Key_Home);
  EXPECT_EQ(view.LastRefreshOffset(), 0);
  Key(Qt::Key_Up);
  EXPECT_EQ(view.LastRefreshOffset(), 0);
}

TEST_F(HexViewTest, ScrollBarStepsAndThumb) {
  // One unit of the bar is 8192 / 100000, under a tenth of a byte, so a step has to be taken as a
  // 16-byte line and the thumb set from the new offset.
  bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view.LastRefreshOffset(), 16);
  EXPECT_EQ(bar.value(), HexBarPosition(16, 0x2000));
  bar.setSliderPosition(50000);  // a dragged thumb
  EXPECT_EQ(view.LastRefreshOffset(), 0x1000);
  EXPECT_EQ(bar.value(), 50000);
  bar.triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(view.LastRefreshOffset(), 0);
}

// The marked stretches of the pane's text, as runs over its lines.
std::vector<THexMarkRun> MarkedInPane(const QPlainTextEdit& pane) {
  // Lines without a background get no run. One stretch, or more than two, leaves -1 in fields a
  // proper mark fills, so such a line cannot equal the view's own run.
  std::vector<THexMarkRun> runs;
  int line = 0;
  for (QTextBlock block = pane.document()->firstBlock(); block.isValid(); block = block.next(), ++line) {
    std::vector<std::pair<int, int>> marked;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().background().style() == Qt::NoBrush) continue;
      const int start = fragment.position() - block.position();
      // Qt starts a new fragment wherever the format changes, so touching fragments are joined
      // into one stretch.
      if (!marked.empty() && marked.back().first + marked.back().second == start) marked.back().second += fragment.length();
      else marked.emplace_back(start, fragment.length());
    }
    // Two stretches a line: the hex column and the characters.
    if (marked.size() == 2)
      runs.push_back({line, marked[0].first, marked[0].second, marked[1].first, marked[1].second});
    else if (!marked.empty())
      runs.push_back({line, marked[0].first, static_cast<int>(marked.size()) == 1 ? marked[0].second : -1, -1, -1});
  }
  return runs;
}

TEST_F(HexViewTest, TheMarkStaysOnTheSelectionAfterAClickInItAndAKey) {
  // Once a click on a marked byte and a key press marked every line, and
  // every later selection, offsets included.
  view.SetSelection(0x24, 0x30);
  const std::vector<THexMarkRun> expected = view.MarkRuns();
  ASSERT_EQ(MarkedInPane(pane), expected);
  QTextCursor inMark(pane.document()->findBlockByNumber(expected[0].Line));
  inMark.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, expected[0].HexStart + 1);
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, pane.cursorRect(inMark).center());
  // A page down can scroll past the mark, and then both sides have to be empty.
  for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Home}) {
    QTest::keyClick(&pane, static_cast<Qt::Key>(key));
    EXPECT_EQ(MarkedInPane(pane), view.MarkRuns()) << key;
  }
  view.SetSelection(0x100, 8);
  view.RefreshFileData(0x100);
  EXPECT_EQ(MarkedInPane(pane), view.MarkRuns());
  EXPECT_EQ(view.MarkRuns().size(), 1u);
}

TEST_F(HexViewTest, SelectionRedrawsInPlaceAndCloseEmptiesThePane) {
  view.RefreshFileData(0x100);
  // The selection covers 0xFE to 0x101 but the pane begins at 0x100, so two bytes show: five
  // characters of hex from column 21 and two characters from column 71.
  view.SetSelection(0x0FE, 4);
  EXPECT_EQ(view.LastRefreshOffset(), 0x100);
  ASSERT_EQ(view.MarkRuns().size(), 1u);
  EXPECT_EQ(view.MarkRuns()[0], (THexMarkRun{0, 21, 5, 71, 2}));
  view.ClearSelection();
  EXPECT_TRUE(view.MarkRuns().empty());
  view.CloseFile();
  EXPECT_TRUE(pane.toPlainText().isEmpty());
  view.RefreshFileData(0);  // no file: nothing
  EXPECT_TRUE(view.Lines().empty());
  EXPECT_EQ(view.OpenFile(nullptr), S_OK);
}

}  // namespace
}  // namespace tessaly
