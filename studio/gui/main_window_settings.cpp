// The main window's settings between runs, its placement and the update
// check's timer.
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStringList>
#include <QTextCursor>
#include <QTimer>

#include "platform/debug_log.h"
#include "platform/settings_store.h"
#include "studio/gui/main_window.h"
#include "studio/gui/properties_form.h"
#include "studio/quick_view.h"
#include "studio/update_check.h"

namespace tessaly {
namespace {

// Gives the usable area of the screen the window is on, without the desktop's own bars.
// Coordinates are global, so on a second monitor Left and Top need not be 0. With no screen known,
// the window's own size at the origin stands in, so the clamping still has an area to work with.
TScreenArea ScreenArea(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return {0, 0, window.width(), window.height()};
  const QRect area = screen->availableGeometry();
  return {area.left(), area.top(), area.width(), area.height()};
}

// The panels' heights when the splitter takes them.
void SetPanelHeights(QSplitter& splitter, int upper, int lower) { splitter.setSizes({upper, lower}); }

}  // namespace

// Reads the store into FMainSettings, clamps the sizes and only then hands them to the widgets, so
// Splitter1 must exist by now. An exception is logged and goes no further; the steps after it are
// skipped.
void TTessalyStudioForm::LoadRegistry() {
  try {
    TSettingsStore store(kMainSettingsKey);
    // Values that are missing or do not read keep their defaults, written back.
    if (!tessaly::LoadRegistry(FMainSettings, store)) DebugLog("Error in TForm1.LoadRegistry call...");
    const TScreenArea screen = ScreenArea(*this);
    FMainSettings.Panel1Height = ClampHeight(FMainSettings.Panel1Height, screen);
    FMainSettings.Panel2Height = ClampHeight(FMainSettings.Panel2Height, screen);
    FMainSettings.FrameDiagramFrm =
        ClampToScreen(FMainSettings.FrameDiagramFrm, screen, kFrameDiagramDesignPlacement);
    // Without a frame graph window the clamped placement just stays in FMainSettings.
    if (FFrameDiagramFrm != nullptr) {
      const TWindowPlacement& p = FMainSettings.FrameDiagramFrm;
      FFrameDiagramFrm->Widget()->move(p.Left, p.Top);
      FFrameDiagramFrm->Widget()->resize(p.Width, p.Height);
    }
    SetPanelHeights(*Splitter1, FMainSettings.Panel1Height, FMainSettings.Panel2Height);
    // The limits in use are held outside FMainSettings, which is why SaveRegistry fetches them
    // back before it writes.
    SetTableRowLimits(FMainSettings.RowLimits);
  } catch (...) {
    DebugLog("Error in TForm1.LoadRegistry call...");
  }
}

// Refreshes only the row limits and the panel heights itself. The window's placement is written as
// TakePlacement last left it, so that has to run first for the current position to be kept.
void TTessalyStudioForm::SaveRegistry() {
  try {
    FMainSettings.RowLimits = CurrentTableRowLimits();
    const QList<int> sizes = Splitter1->sizes();
    // With any other number of panes the heights from before are kept.
    if (sizes.size() == 2) {
      FMainSettings.Panel1Height = sizes[0];
      FMainSettings.Panel2Height = sizes[1];
    }
    TSettingsStore store(kMainSettingsKey);
    // The tessaly:: is needed: inside this method the bare name would find the member, which takes
    // no arguments.
    if (!tessaly::SaveRegistry(FMainSettings, store)) DebugLog("Error in TForm1.SaveRegistry call...");
  } catch (...) {
    DebugLog("Error in TForm1.SaveRegistry call...");
  }
}

void TTessalyStudioForm::ApplyPlacement() {
  const TSettings& s = FMainSettings.FSettings;
  // Each stored value counts only above 0; the rest stays as designed, and
  // the whole lies on the screen.
  TWindowPlacement placement{x(), y(), width(), height()};
  if (s.FormLeft > 0) placement.Left = s.FormLeft;
  if (s.FormTop > 0) placement.Top = s.FormTop;
  if (s.FormWidth > 0) placement.Width = s.FormWidth;
  if (s.FormHeight > 0) placement.Height = s.FormHeight;
  const TScreenArea screen = ScreenArea(*this);
  placement = ClampToScreen(placement, screen, {x(), y(), width(), height()});
  move(placement.Left, placement.Top);
  resize(placement.Width, placement.Height);
  // The tree height counts only if the stored form leaves more than 94 below it: 600 with a tree
  // of 500 passes (100), with 506 it does not (94). The subtraction is done in 64 bits, so extreme
  // stored values cannot overflow.
  if (s.TreeViewHeight > 0 && static_cast<std::int64_t>(s.FormHeight) - s.TreeViewHeight > 94) {
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : placement.Height;
    const int tree = ClampHeight(s.TreeViewHeight, screen);
    // A total of 700 with a tree of 450 leaves 250 below. A tree taller than the total would give
    // a negative rest; the 1 avoids that and also 0, which collapses a splitter pane.
    SetPanelHeights(*Splitter1, tree, std::max(total - tree, 1));
  }
  // Never minimised at start: a window nobody sees is no window.
  if (s.WindowState == 2) setWindowState(windowState() | Qt::WindowMaximized);
  else setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

// Only fills FMainSettings; SaveRegistry does the writing.
void TTessalyStudioForm::TakePlacement() {
  TSettings& s = FMainSettings.FSettings;
  // A maximised or minimised window keeps the place it returns to.
  const bool normal = !isMaximized() && !isMinimized();
  // pos() includes the window frame, just as move() in ApplyPlacement expects, so a normal window
  // comes back to the same spot.
  const QRect place = normal ? QRect(pos(), size()) : normalGeometry();
  s.FormTop = place.top();
  s.FormLeft = place.left();
  s.FormWidth = place.width();
  s.FormHeight = place.height();
  const QList<int> sizes = Splitter1->sizes();
  s.TreeViewHeight = sizes.isEmpty() ? 0 : sizes[0];
  // Minimised is tested first, so a maximised window that was then minimised is stored as 1.
  // ApplyPlacement maximises on 2 alone and shows 1 as a normal window.
  s.WindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  // The frame graph window where it stands now.
  if (FFrameDiagramFrm != nullptr) {
    const QWidget* graph = FFrameDiagramFrm->Widget();
    FMainSettings.FrameDiagramFrm = {graph->x(), graph->y(), graph->width(), graph->height()};
  }
}

void TTessalyStudioForm::StartUpdateTimer() {
  if (tmUpdate == nullptr) {
    tmUpdate = new QTimer(this);
    tmUpdate->setObjectName("tmUpdate");
    tmUpdate->setInterval(10);
    connect(tmUpdate, &QTimer::timeout, this, [this] { tmUpdateTimer(); });
  }
  // Clearing the flag makes the next tick start a new check; the timer object itself is reused.
  FUpdateCheckStarted = false;
  tmUpdate->start();
}

// The check's answer changes nothing here.
void TTessalyStudioForm::tmUpdateTimer() {
  try {
    if (!FUpdateCheckStarted) {
      // Set before the call, so a start that throws is not repeated on each tick.
      FUpdateCheckStarted = true;
      InitializeOVUpdate();
    }
    bool needToUpdate = false;
    // Until there is a result the timer keeps polling. Stopping it here also makes a later
    // StopUpdateCheck return early, so the check is not shut down twice.
    if (CheckOVUpdateResult(needToUpdate)) {
      tmUpdate->stop();
      DeinitializeOVUpdate();
    }
  } catch (...) {
    DebugLog("Error in TForm1.tmUpdateTimer call...");
  }
}

void TTessalyStudioForm::StopUpdateCheck() {
  if (tmUpdate == nullptr || !tmUpdate->isActive()) return;
  tmUpdate->stop();
  // Joins the check's thread when this window started it.
  if (FUpdateCheckStarted) DeinitializeOVUpdate();
}

// Both early returns come before the text box is touched, so without a parser or lines the former
// text stays.
void TTessalyStudioForm::UpdateQuickView() {
  try {
    const TQuickTimeParser* parser = Parser(0);
    if (parser == nullptr) return;
    const auto lines = QuickViewLines(*parser);
    if (!lines) return;
    QStringList texts;
    for (const std::string& line : *lines) texts << QString::fromStdString(line);
    memQuickView->setPlainText(texts.join('\n'));
    memQuickView->moveCursor(QTextCursor::Start);
    memQuickView->ensureCursorVisible();
  } catch (...) {
    DebugLog("rqv: Error in UpdateQuickView call...");
  }
}

}  // namespace tessaly
