/*
 * Draws a frame graph whose state and arithmetic live in FGraph, a TFrameGraph. Keys, wheel,
 * clicks, zoom buttons and scroll bar change FGraph first, then DrawView copies its axis range,
 * labels, scroll position, selection and details into the Qt controls. DrawBars is the costlier
 * path for new or changed frames: it refills the eight bar sets and ends with DrawView. A one
 * second timer repeats that while the list still grows. The public calls that change the graph and
 * the event handlers run inside Guard, so an exception ends up in the debug log.
 */
#include "studio/gui/frame_diagram_form.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

#include "platform/debug_log.h"

namespace tessaly {
namespace {

// One set per colour: the four type colours, then each dimmed (the selected bar).
constexpr std::uint32_t kSetColours[8] = {kFrameRed, kFrameBlue, kFrameGreen, kFrameGrey,
                                          DimmedColour(kFrameRed), DimmedColour(kFrameBlue),
                                          DimmedColour(kFrameGreen), DimmedColour(kFrameGrey)};
constexpr int kRow1 = 8;
constexpr int kRow2 = 36;
constexpr int kEditHeight = 22;

QColor ToColor(std::uint32_t rgb) { return QColor(static_cast<QRgb>(0xFF000000u | rgb)); }

int SetOfColour(std::uint32_t colour) {
  for (int i = 0; i < 8; ++i) {
    if (kSetColours[i] == colour) return i;
  }
  return 3;
}

// Runs a method inside the window's guard.
template <typename F>
void Guard(const char* method, F&& body) {
  // Nothing thrown by the body gets past here, so it cannot unwind through Qt's event loop. A
  // caller's result variable keeps what it held at the throw, such as false in SelectFrameIndex
  // when the search itself fails.
  try {
    body();
  } catch (...) {
    DebugLog(std::string("Error in TFrameDiagramFrm.") + method + " call...");
  }
}

std::optional<TFrameKey> FrameKeyOf(int key) {
  switch (key) {
    case Qt::Key_Up:
      return TFrameKey::Up;
    case Qt::Key_Down:
      return TFrameKey::Down;
    case Qt::Key_Left:
      return TFrameKey::Left;
    case Qt::Key_Right:
      return TFrameKey::Right;
    case Qt::Key_PageUp:
      return TFrameKey::PageUp;
    case Qt::Key_PageDown:
      return TFrameKey::PageDown;
    case Qt::Key_Home:
      return TFrameKey::Home;
    case Qt::Key_End:
      return TFrameKey::End;
    default:
      return std::nullopt;
  }
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly, int width) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(readOnly);
  edit->resize(width, kEditHeight);
  return edit;
}

// Places a label so that it ends at right, centred on an edit row.
void PlaceLabelEndingAt(QLabel* label, int right, int row) {
  // The label takes its text's size first, since both its width and its height are used below. A
  // 16 pixel high label on row 8 gets y = 8 + (22 - 16) / 2 = 11.
  label->adjustSize();
  label->move(right - label->width(), row + (kEditHeight - label->height()) / 2);
}

void PlaceLabelAt(QLabel* label, int left, int row) {
  label->adjustSize();
  label->move(left, row + (kEditHeight - label->height()) / 2);
}

}  // namespace

std::unique_ptr<TFrameGraphWindow> CreateFrameDiagramForm(QWidget* owner) {
  return std::make_unique<TFrameDiagramFrm>(owner);
}

TFrameDiagramFrm::TFrameDiagramFrm(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("FrameDiagramFrm");
  setWindowTitle("Stream Frame Graph");
  setMinimumSize(693, 348);
  resize(890, 447);
  CreateControls();
  ViewAsVideoForm("Frame #");
  DrawView();
}

TFrameDiagramFrm::~TFrameDiagramFrm() = default;

void TFrameDiagramFrm::CreateControls() {
  FChart = new QChart;
  FChart->legend()->hide();
  FChart->setTitle(QString());
  FChart->setAnimationOptions(QChart::NoAnimation);
  FChart->layout()->setContentsMargins(0, 0, 0, 0);
  FChart->setBackgroundRoundness(0);
  Series1 = new QStackedBarSeries;
  // Full width bars touch: bar i covers i - 0.5 to i + 0.5 on the bottom axis.
  Series1->setBarWidth(1.0);
  Series1->setLabelsVisible(false);
  for (int i = 0; i < 8; ++i) {
    FSets[i] = new QBarSet(QString());
    const QColor colour = ToColor(kSetColours[i]);
    FSets[i]->setColor(colour);
    FSets[i]->setBorderColor(colour);
    Series1->append(FSets[i]);
  }
  FChart->addSeries(Series1);
  FBottomAxis = new QValueAxis;
  FBottomAxis->setLabelsVisible(false);
  FBottomAxis->setTickType(QValueAxis::TicksDynamic);
  // Ticks start at the left edge of bar 0 and come every 40 bars, at -0.5, 39.5, 79.5, so a grid
  // line falls between two bars and not through one.
  FBottomAxis->setTickAnchor(-0.5);
  FBottomAxis->setTickInterval(40);
  FBottomAxis->setMinorGridLineVisible(false);
  FChart->addAxis(FBottomAxis, Qt::AlignBottom);
  Series1->attachAxis(FBottomAxis);
  FLeftAxis = new QValueAxis;
  FLeftAxis->setLabelFormat("%.0f");
  FLeftAxis->setTickType(QValueAxis::TicksDynamic);
  FChart->addAxis(FLeftAxis, Qt::AlignLeft);
  Series1->attachAxis(FLeftAxis);

  Chart1 = new QChartView(FChart, this);
  Chart1->setObjectName("Chart1");
  Chart1->setRenderHint(QPainter::Antialiasing, false);
  Chart1->setFocusPolicy(Qt::StrongFocus);
  Chart1->viewport()->installEventFilter(this);

  ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar1->setRange(0, 0);
  ScrollBar1->setSingleStep(1);
  ScrollBar1->setPageStep(5);
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int value) { ScrollBar1Change(value); });
  lbStart = Label(this, "lbStart", "0");
  lbEnd = Label(this, "lbEnd", "39");
  btnZoomIn = new QPushButton("+", this);
  btnZoomIn->setObjectName("btnZoomIn");
  btnZoomOut = new QPushButton("-", this);
  btnZoomOut->setObjectName("btnZoomOut");
  for (QPushButton* b : {btnZoomIn, btnZoomOut}) b->setFixedWidth(28);
  connect(btnZoomIn, &QPushButton::clicked, this, [this] {
    Guard("btnZoomInClick", [&] {
      FGraph.ZoomIn();
      DrawView();
    });
  });
  connect(btnZoomOut, &QPushButton::clicked, this, [this] {
    Guard("btnZoomOutClick", [&] {
      FGraph.ZoomOut();
      DrawView();
    });
  });

  FPanel = new QWidget(this);
  FPanel->setObjectName("Panel1");
  FPanel->setFixedHeight(kRow2 + kEditHeight + 8);
  lbOffset = Label(FPanel, "lbOffset", "Offset");
  lbSize = Label(FPanel, "lbSize", "Size");
  lbFrame = Label(FPanel, "lbFrame", "Frame #");
  lbGOP = Label(FPanel, "lbGOP", "GOP #");
  lbType = Label(FPanel, "lbType", "Type");
  lbGOPFrameIdx = Label(FPanel, "lbGOPFrameIdx", "First Frame Index");
  lbGOPFrameCount = Label(FPanel, "lbGOPFrameCount", "Frame Count");
  edOffset = Edit(FPanel, "edOffset", true, 130);
  edSize = Edit(FPanel, "edSize", true, 130);
  edFrame = Edit(FPanel, "edFrame", true, 80);
  edGOP = Edit(FPanel, "edGOP", true, 80);
  edType = Edit(FPanel, "edType", true, 90);
  edType->resize(90, kRow2 + kEditHeight - kRow1);
  QFont large = edType->font();
  large.setPointSize(large.pointSize() * 2);
  large.setBold(true);
  edType->setFont(large);
  edType->setAlignment(Qt::AlignCenter);
  edGOPFrameIdx = Edit(FPanel, "edGOPFrameIdx", false, 80);
  edGOPFrameCount = Edit(FPanel, "edGOPFrameCount", false, 80);
  // The design's places, moved right where this font's texts need more room.
  const QFontMetrics metrics(edOffset->font());
  // Wide enough for a 64-bit value in hex, 0x and 16 digits, with 16 pixels for the frame and
  // margins.
  edOffset->resize(metrics.horizontalAdvance("0x0000000000000000") + 16, kEditHeight);
  edSize->resize(edOffset->width(), kEditHeight);
  PlaceLabelAt(lbOffset, 8, kRow1);
  PlaceLabelAt(lbSize, 20, kRow2);
  const int editLeft = std::max({45, lbOffset->x() + lbOffset->width() + 6, lbSize->x() + lbSize->width() + 6});
  edOffset->move(editLeft, kRow1);
  edSize->move(editLeft, kRow2);
  lbNote = Label(this, "lbNote", QString());
  lbNote->hide();

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 0, 4, 0);
  bar->addWidget(lbStart);
  bar->addWidget(ScrollBar1, 1);
  bar->addWidget(lbEnd);
  bar->addWidget(btnZoomIn);
  bar->addWidget(btnZoomOut);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(2);
  layout->addWidget(Chart1, 1);
  layout->addLayout(bar);
  layout->addWidget(FPanel);
  layout->addWidget(lbNote);
  lbNote->setContentsMargins(8, 0, 8, 0);

  // Every key of every control goes to the chart's key handler.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  installEventFilter(this);

  FFormTimer = new QTimer(this);
  FFormTimer->setObjectName("FFormTimer");
  FFormTimer->setInterval(1000);
  connect(FFormTimer, &QTimer::timeout, this, [this] {
    Guard("FFormTimerTimer", [&] {
      StartTimerIfGrowing(FGraph.TimerTick());
      DrawBars();
    });
  });
}

// The frame label at 180 (or right of the offset edit) with its edit 6 pixels to its right.
int TFrameDiagramFrm::FrameLabelLeft() const { return std::max(180, edOffset->x() + edOffset->width() + 12); }

void TFrameDiagramFrm::ViewAsVideoForm(const std::string& frameString) {
  // The custom form goes first: it hides the optional fields and places edFrame, from which the
  // GOP and type fields take their positions.
  ViewAsCustomForm(frameString);
  PlaceLabelEndingAt(lbGOP, edFrame->x() - 6, kRow2);
  edGOP->move(edFrame->x(), kRow2);
  PlaceLabelAt(lbType, std::max(325, edFrame->x() + edFrame->width() + 12), kRow1);
  edType->move(std::max(355, lbType->x() + lbType->width() + 6), kRow1);
  for (QWidget* w : std::initializer_list<QWidget*>{lbGOP, edGOP, lbType, edType}) w->show();
}

void TFrameDiagramFrm::ViewAsAudioForm(const std::string& frameString) { ViewAsCustomForm(frameString); }

void TFrameDiagramFrm::ViewAsCustomForm(const std::string& frameString) {
  lbFrame->setText(QString::fromStdString(frameString));
  lbFrame->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  PlaceLabelAt(lbFrame, FrameLabelLeft(), kRow1);
  edFrame->move(lbFrame->x() + lbFrame->width() + 6, kRow1);
  // The optional fields are all hidden, so a change of form leaves none behind from the one
  // before; the video and GOP forms then show their own.
  for (QWidget* w : std::initializer_list<QWidget*>{lbGOP, edGOP, lbType, edType, lbGOPFrameIdx, edGOPFrameIdx,
                                                    lbGOPFrameCount, edGOPFrameCount}) {
    w->hide();
  }
}

void TFrameDiagramFrm::ViewAsGOPForm() {
  ViewAsCustomForm("GOP #");
  lbGOPFrameCount->adjustSize();
  // Both labels end in one column so that their edits line up. With widths 45 and 75 and a left of
  // 180, right is 255 and the edits start at 261.
  const int right = FrameLabelLeft() + std::max(lbFrame->width(), lbGOPFrameCount->width());
  PlaceLabelEndingAt(lbFrame, right, kRow1);
  PlaceLabelEndingAt(lbGOPFrameCount, right, kRow2);
  edFrame->move(right + 6, kRow1);
  edGOPFrameCount->move(edFrame->x(), kRow2);
  PlaceLabelAt(lbGOPFrameIdx, edFrame->x() + edFrame->width() + 15, kRow1);
  edGOPFrameIdx->move(lbGOPFrameIdx->x() + lbGOPFrameIdx->width() + 6, kRow1);
  for (QWidget* w : std::initializer_list<QWidget*>{lbGOPFrameIdx, edGOPFrameIdx, lbGOPFrameCount, edGOPFrameCount})
    w->show();
}

bool TFrameDiagramFrm::SetFrameDiagramForm(std::vector<TFrameRecord> frames, bool listReady,
                                           TSelectByOffsetFunc selectFunc, int formType,
                                           const std::string& formCaption, const std::string& frameString) {
  bool result = false;
  Guard("SetFrameDiagramForm", [&] {
    // FGraph turns the formType number into the TFrameFormType that the switch below reads. The
    // bars are not drawn here; the new frames show after ShowForm, RefreshForm or a timer tick.
    result = FGraph.SetFrameDiagramForm(std::move(frames), listReady, std::move(selectFunc), formType);
    setWindowTitle(QString::fromStdString(formCaption));
    switch (FGraph.FormType()) {
      case TFrameFormType::Video:
        ViewAsVideoForm(frameString);
        break;
      case TFrameFormType::GOP:
        ViewAsGOPForm();
        break;
      case TFrameFormType::Audio:
        ViewAsAudioForm(frameString);
        break;
      case TFrameFormType::Custom:
        ViewAsCustomForm(frameString);
        break;
    }
  });
  return result;
}

void TFrameDiagramFrm::ClearForm() {
  Guard("ClearForm", [&] {
    FFormTimer->stop();
    FGraph.ClearForm();
    FSource = {};
    SetNote({});
    setWindowTitle("Stream Frame Graph");
    // DrawBars and not DrawView, because the sets still hold the heights of the old frames.
    DrawBars();
  });
}

void TFrameDiagramFrm::ShowForm() {
  Guard("ShowForm", [&] {
    // Showing runs the first-show steps; a window already shown runs them here.
    if (isVisible()) FormShowSteps();
    else show();
    raise();
  });
}

void TFrameDiagramFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system, for example when a minimized window is
  // restored. The steps are skipped then, so the user's selection is kept.
  if (!event->spontaneous()) FormShowSteps();
}

void TFrameDiagramFrm::FormShowSteps() {
  Guard("FormShow", [&] {
    StartTimerIfGrowing(FGraph.FormShow());
    DrawBars();
  });
}

void TFrameDiagramFrm::RefreshForm() {
  Guard("RefreshForm", [&] {
    StartTimerIfGrowing(FGraph.RefreshForm());
    DrawBars();
  });
}

void TFrameDiagramFrm::StartTimerIfGrowing(bool growing) {
  // start() on a running timer begins its interval again, so refreshes closer together than a
  // second would keep the tick from ever coming.
  if (growing && !FFormTimer->isActive()) FFormTimer->start();
  if (!growing) FFormTimer->stop();
}

bool TFrameDiagramFrm::SelectFrameIndex(std::int64_t offset) {
  bool found = false;
  Guard("SelectFrameIndex", [&] {
    found = FGraph.SelectFrameIndex(offset);
    if (found) DrawView();
  });
  return found;
}

void TFrameDiagramFrm::SetNote(const std::string& note) {
  lbNote->setText(QString::fromStdString(note));
  lbNote->setVisible(!note.empty());
}

std::string TFrameDiagramFrm::Note() const { return lbNote->text().toStdString(); }

void TFrameDiagramFrm::DrawBars() {
  const std::vector<TFrameGraph::TBar>& bars = FGraph.Bars();
  QList<qreal> values[8];
  // Each list gets one entry per bar, because a bar is found by the same index in all eight sets.
  // If bar 2 is blue and 900 high, values[1][2] is 900 and the other seven lists hold 0 there;
  // selected, its dimmed colour puts the 900 in values[5][2].
  for (QList<qreal>& v : values) v.fill(0.0, static_cast<qsizetype>(bars.size()));
  FDrawnSetOf.assign(bars.size(), 0);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    FDrawnSetOf[i] = SetOfColour(bars[i].Colour);
    values[FDrawnSetOf[i]][static_cast<qsizetype>(i)] = static_cast<qreal>(bars[i].Height);
  }
  for (int s = 0; s < 8; ++s) {
    FSets[s]->remove(0, FSets[s]->count());
    FSets[s]->append(values[s]);
  }
  // Set before DrawView, since the bars are already drawn with the current selection and
  // DrawBarColour then finds nothing to move.
  FDrawnIndex = FGraph.LastIndex();
  DrawView();
}

// Moves a bar into the set of its colour when that changed.
void TFrameDiagramFrm::DrawBarColour(int index) {
  // FDrawnIndex starts at -1, and it or FDrawnSetOf can date from another frame list than FGraph
  // has now, so the index is checked against both.
  if (index < 0 || index >= FGraph.BarCount() || static_cast<std::size_t>(index) >= FDrawnSetOf.size()) return;
  const TFrameGraph::TBar& bar = FGraph.Bars()[static_cast<std::size_t>(index)];
  const int set = SetOfColour(bar.Colour);
  int& drawn = FDrawnSetOf[static_cast<std::size_t>(index)];
  if (set == drawn) return;
  // The old set must go to 0, or the stack would show the bar at twice its height. Selecting a
  // blue bar takes it from set 1 to set 5.
  FSets[drawn]->replace(index, 0);
  FSets[set]->replace(index, static_cast<qreal>(bar.Height));
  drawn = set;
}

void TFrameDiagramFrm::DrawView() {
  // Setting the scroll bar's maximum or value can emit valueChanged; while this flag is set,
  // ScrollBar1Change ignores it and does not call back into DrawView.
  FSyncing = true;
  const double low = static_cast<double>(FGraph.LeftMinimum());
  const double high = static_cast<double>(FGraph.LeftMaximum());
  // Equal limits and a zero increment are replaced: 0 to 0 with interval 0 becomes 0 to 1 with
  // interval 1, so the axis has a range and a tick step above zero.
  SetLeftAxis(low, high > low ? high : low + 1, FGraph.LeftIncrement() > 0 ? FGraph.LeftIncrement() : 1);
  FBottomAxis->setRange(FGraph.AxisMinimum(), FGraph.AxisMaximum());
  lbStart->setText(QString::fromStdString(FGraph.StartLabel()));
  lbEnd->setText(QString::fromStdString(FGraph.EndLabel()));
  // The maximum comes before the value, as the scroll bar cuts a value down to its current
  // maximum.
  ScrollBar1->setMaximum(FGraph.ScrollMaximum());
  ScrollBar1->setValue(FGraph.ScrollPosition());

  // Only the bar selected before and the one selected now change colour.
  DrawBarColour(FDrawnIndex);
  DrawBarColour(FGraph.LastIndex());
  FDrawnIndex = FGraph.LastIndex();

  const TFrameDetails& d = FGraph.Details();
  edOffset->setText(QString::fromStdString(d.Offset));
  edSize->setText(QString::fromStdString(d.Size));
  edFrame->setText(QString::fromStdString(d.Frame));
  edGOP->setText(QString::fromStdString(d.GOP));
  edType->setText(QString::fromStdString(d.Type));
  QPalette palette = edType->palette();
  palette.setColor(QPalette::Text, ToColor(d.TypeColour));
  edType->setPalette(palette);
  if (FGraph.FormType() == TFrameFormType::GOP) {
    edGOPFrameIdx->setText(QString::fromStdString(d.GOPFirstFrameIndex));
    edGOPFrameCount->setText(QString::fromStdString(d.GOPFrameCount));
  }
  FSyncing = false;
}

// The axis lays out its ticks on every change: a new range under the old
// interval could ask for millions of them, so the larger interval goes first.
void TFrameDiagramFrm::SetLeftAxis(double low, double high, double interval) {
  // Going from 0 to 1000 by 100 to 0 to 1000000 by 100000, setting the range first would ask for
  // about 10000 ticks. On the way back the range shrinks first, since the small interval over the
  // old range would ask for as many.
  const bool wider = interval >= FLeftAxis->tickInterval();
  if (wider) FLeftAxis->setTickInterval(interval);
  FLeftAxis->setTickAnchor(low);
  FLeftAxis->setRange(low, high);
  if (!wider) FLeftAxis->setTickInterval(interval);
}

void TFrameDiagramFrm::ScrollBar1Change(int position) {
  if (FSyncing) return;
  Guard("ScrollBar1Change", [&] {
    FGraph.ScrollTo(position);
    DrawView();
  });
}

void TFrameDiagramFrm::Chart1KeyDown(int key) {
  Guard("Chart1KeyDown", [&] {
    if (const auto frameKey = FrameKeyOf(key)) {
      FGraph.KeyDown(*frameKey);
      DrawView();
    }
  });
}

void TFrameDiagramFrm::Chart1Click(const QPoint& position) {
  Guard("Chart1Click", [&] {
    if (FGraph.BarCount() == 0) return;
    // The viewport point goes through the scene to a value on the series' axes, and its x is in
    // bars: the middle of bar 12 gives 12.
    FGraph.Click(FChart->mapToValue(Chart1->mapToScene(position), Series1).x());
    DrawView();
  });
}

QPoint TFrameDiagramFrm::BarPosition(double x) const {
  // Reverse of the mapping in Chart1Click, at the foot of the bar. Two pixels up puts the point
  // above the axis line, inside a bar that is at least that high.
  const QPointF inChart = FChart->mapToPosition(QPointF(x, FLeftAxis->min()), Series1);
  return Chart1->mapFromScene(inChart) - QPoint(0, 2);
}

bool TFrameDiagramFrm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // The graph's keys are taken from whichever control has the focus, so Left or Home reaches
      // the graph and does not move the cursor in an edit.
      if (!FrameKeyOf(key)) break;
      Chart1KeyDown(key);
      return true;
    }
    case QEvent::Wheel:
      if (watched == Chart1->viewport()) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta == 0) return true;
        Guard("Chart1MouseWheel", [&] {
          FGraph.Wheel(delta);
          DrawView();
        });
        return true;
      }
      break;
    case QEvent::MouseButtonPress:
      if (watched == Chart1->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Chart1->setFocus(Qt::MouseFocusReason);
        Chart1Click(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tessaly
