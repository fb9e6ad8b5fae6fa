#pragma once
// The frame graph window on Qt Charts: a stacked bar series with one set per
// colour (each frame's size in its colour's set, 0 in the others): the four
// type colours and their dimmed forms, in which the selected bar is drawn.
#include <QWidget>
#include <vector>

#include "studio/frame_graph.h"
#include "studio/gui/frame_graph_window.h"

class QBarSet;
class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStackedBarSeries;
class QTimer;
class QValueAxis;

namespace tessaly {

class TFrameDiagramFrm final : public QWidget, public TFrameGraphWindow {
  Q_OBJECT
 public:
  explicit TFrameDiagramFrm(QWidget* owner = nullptr);
  ~TFrameDiagramFrm() override;

  QWidget* Widget() override { return this; }
  const TFrameGraph& Graph() const override { return FGraph; }
  void ClearForm() override;
  bool SetFrameDiagramForm(std::vector<TFrameRecord> frames, bool listReady, TSelectByOffsetFunc selectFunc,
                           int formType, const std::string& formCaption, const std::string& frameString) override;
  void ShowForm() override;
  void RefreshForm() override;
  bool SelectFrameIndex(std::int64_t offset) override;
  void SetNote(const std::string& note) override;
  std::string Note() const override;
  TFrameGraphSource Source() const override { return FSource; }
  void SetSource(const TFrameGraphSource& source) override { FSource = source; }

  // The controls, for the tests.
  QChartView* ChartView() const { return Chart1; }
  QChart* Chart() const { return FChart; }
  QStackedBarSeries* Series() const { return Series1; }
  // The sets: red, blue, green, grey, then the same dimmed.
  QBarSet* ColourSet(int index) const { return FSets[index]; }
  QValueAxis* BottomAxis() const { return FBottomAxis; }
  QValueAxis* LeftAxis() const { return FLeftAxis; }
  QScrollBar* ScrollBar() const { return ScrollBar1; }
  QPushButton* ZoomInButton() const { return btnZoomIn; }
  QPushButton* ZoomOutButton() const { return btnZoomOut; }
  QTimer* FormTimer() const { return FFormTimer; }
  // The position of bar x (in bar units) on the chart view's viewport.
  QPoint BarPosition(double x) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void ViewAsVideoForm(const std::string& frameString);
  void ViewAsAudioForm(const std::string& frameString);
  void ViewAsCustomForm(const std::string& frameString);
  void ViewAsGOPForm();
  int FrameLabelLeft() const;
  void FormShowSteps();
  // The series from the bars (all values), then the view.
  void DrawBars();
  // Axes, scroll bar, labels, selection and details from the logic.
  void DrawView();
  void DrawBarColour(int index);
  void SetLeftAxis(double low, double high, double interval);
  void StartTimerIfGrowing(bool growing);
  void Chart1KeyDown(int key);
  void Chart1Click(const QPoint& position);
  void ScrollBar1Change(int position);

  TFrameGraph FGraph;
  TFrameGraphSource FSource;
  QChartView* Chart1 = nullptr;
  QChart* FChart = nullptr;
  QStackedBarSeries* Series1 = nullptr;
  QBarSet* FSets[8] = {};
  QValueAxis* FBottomAxis = nullptr;
  QValueAxis* FLeftAxis = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QLabel* lbStart = nullptr;
  QLabel* lbEnd = nullptr;
  QPushButton* btnZoomIn = nullptr;
  QPushButton* btnZoomOut = nullptr;
  QWidget* FPanel = nullptr;
  QLabel* lbOffset = nullptr;
  QLabel* lbSize = nullptr;
  QLabel* lbFrame = nullptr;
  QLabel* lbGOP = nullptr;
  QLabel* lbType = nullptr;
  QLabel* lbGOPFrameIdx = nullptr;
  QLabel* lbGOPFrameCount = nullptr;
  QLabel* lbNote = nullptr;
  QLineEdit* edOffset = nullptr;
  QLineEdit* edSize = nullptr;
  QLineEdit* edFrame = nullptr;
  QLineEdit* edGOP = nullptr;
  QLineEdit* edType = nullptr;
  QLineEdit* edGOPFrameIdx = nullptr;
  QLineEdit* edGOPFrameCount = nullptr;
  QTimer* FFormTimer = nullptr;
  // The set each bar is drawn in, and the bar drawn as the selected one.
  std::vector<int> FDrawnSetOf;
  int FDrawnIndex = -1;
  bool FSyncing = false;
};

}  // namespace tessaly
