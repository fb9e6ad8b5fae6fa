// The frame graph window over real tracks, driven as the user drives it.
#ifdef TESSALY_FRAME_GRAPH_BUILT
#include <gtest/gtest.h>

#include <QAction>
#include <QBarSet>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>

#include "../file_tools/tool_test_files.h"
#include "atoms/fourcc.h"
#include "capture.h"
#include "env_scope.h"
#include "gui_support.h"
#include "packets.h"
#include "studio/gui/atom_tree_model.h"
#include "studio/gui/atom_tree_view.h"
#include "studio/gui/frame_diagram_form.h"
#include "studio/gui/main_window.h"
#include "studio/gui/splash_form.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

using test::FixturePath;
using test::Pump;

using test::Packet;

// One stream's packets from the committed ffprobe reading, in file order.
std::vector<Packet> Packets(const char* fixture, int stream) {
  std::vector<Packet> packets;
  for (const Packet& p : test::ReadPackets(FixturePath(fixture) + ".packets.csv")) {
    if (p.stream == stream) packets.push_back(p);
  }
  std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pos < b.pos; });
  return packets;
}

class FrameGraphWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    form.show();
    Pump(50);
    graph = dynamic_cast<TFrameDiagramFrm*>(form.FrameGraph());
    ASSERT_NE(graph, nullptr);
  }
  void TearDown() override { FreeSplash(); }

  const TTreeStoreNode* Find(const std::function<bool(const TTreeStoreNode&)>& match) {
    return test::FindNode(form.TreeModel(0)->Store()->Top(), match);
  }
  const TTreeStoreNode* Trak(int nth) {
    return Find([&](const TTreeStoreNode& n) { return n.HasData && n.Data.Atom == fourcc("trak") && nth-- == 0; });
  }
  void Select(const TTreeStoreNode* node) {
    ASSERT_NE(node, nullptr);
    form.Tree(0)->setCurrentIndex(form.TreeModel(0)->IndexOf(node));
    test::TryFocus(form, form.Tree(0));
  }
  void ShowGraphOf(int nth) {
    Select(Trak(nth));
    form.Item("PopupStreamFrameGraph1")->trigger();
    Pump(20);
  }
  // The set (0 red, 1 blue, 2 green, 3 grey, then the same dimmed) that draws bar i.
  int SetOf(int i) const {
    int found = -1;
    for (int s = 0; s < 8; ++s) {
      if (graph->ColourSet(s)->at(i) != 0) found = s;
    }
    return found;
  }
  std::string Text(const char* edit) const { return graph->findChild<QLineEdit*>(edit)->text().toStdString(); }

  test::TempFolder dir;
  test::EnvScope config{"TESSALY_CONFIG_DIR", dir / "config"};
  TScriptedPrompts prompts;
  TTessalyStudioForm form{&prompts};
  TFrameDiagramFrm* graph = nullptr;
};

TEST_F(FrameGraphWindowTest, ShowsEachFrameOfARealTrackColouredBySyncKind) {
  EXPECT_FALSE(graph->isVisible());
  EXPECT_EQ(graph->windowTitle(), "Stream Frame Graph");
  ASSERT_TRUE(form.LoadFile(FixturePath("sample.mp4"), 0));
  // The left axis never holds more than a few ticks, not even between its changes
  // (a range of bytes under an interval of 1 lays out thousands of them).
  double mostTicks = 0;
  auto countTicks = [&] {
    const QValueAxis* axis = graph->LeftAxis();
    mostTicks = std::max(mostTicks, (axis->max() - axis->min()) / axis->tickInterval());
  };
  QObject::connect(graph->LeftAxis(), &QValueAxis::rangeChanged, graph, countTicks);
  QObject::connect(graph->LeftAxis(), &QValueAxis::tickIntervalChanged, graph, countTicks);
  QObject::connect(graph->LeftAxis(), &QValueAxis::tickAnchorChanged, graph, countTicks);
  ShowGraphOf(0);
  ShowGraphOf(1);
  ShowGraphOf(0);
  EXPECT_LE(mostTicks, 8);
  ASSERT_TRUE(graph->isVisible());
  EXPECT_EQ(graph->windowTitle(), "Stream Frame Graph [Track ID :1 / Track Name : Video ]");

  const std::vector<Packet> video = Packets("sample.mp4", 0);
  ASSERT_EQ(graph->ColourSet(0)->count(), static_cast<int>(video.size()));
  for (std::size_t i = 0; i < video.size(); ++i) {
    const int bar = static_cast<int>(i);
    // Sync red, non-sync green; frame 0 is selected: dimmed.
    EXPECT_EQ(SetOf(bar), (video[i].key ? 0 : 2) + (i == 0 ? 4 : 0)) << i;
    EXPECT_EQ(graph->ColourSet(SetOf(bar))->at(bar), video[i].size) << i;
  }
  const QColor colours[8] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 128, 0), QColor(128, 128, 128),
                             QColor(170, 0, 0), QColor(0, 0, 170), QColor(0, 85, 0),  QColor(85, 85, 85)};
  for (int s = 0; s < 8; ++s) EXPECT_EQ(graph->ColourSet(s)->color(), colours[s]) << s;
  // As drawn: the selected sync frame dimmed, the other sync frames in full red.
  graph->resize(890, 447);
  Pump(20);
  const QImage picture = graph->ChartView()->grab().toImage();
  EXPECT_EQ(picture.pixelColor(graph->BarPosition(0) - QPoint(0, 3)), QColor(170, 0, 0));
  for (std::size_t i = 1; i < video.size(); ++i) {
    if (!video[i].key) continue;
    EXPECT_EQ(picture.pixelColor(graph->BarPosition(static_cast<double>(i)) - QPoint(0, 3)), QColor(255, 0, 0)) << i;
  }
  EXPECT_EQ(Text("edOffset"), fmt::format("0x{:016X}", video[0].pos));
  EXPECT_EQ(Text("edSize"), std::to_string(video[0].size));
  EXPECT_EQ(Text("edType"), "Sync");
  EXPECT_DOUBLE_EQ(graph->BottomAxis()->min(), -0.5);
  EXPECT_DOUBLE_EQ(graph->BottomAxis()->max(), 39.5);
  EXPECT_EQ(graph->ScrollBar()->maximum(), 0);

  // The audio track has no sync table: every bar grey.
  ShowGraphOf(1);
  EXPECT_EQ(graph->windowTitle(), "Stream Frame Graph [Track ID :2 / Track Name : Audio ]");
  const std::vector<Packet> audio = Packets("sample.mp4", 1);
  ASSERT_EQ(graph->ColourSet(3)->count(), static_cast<int>(audio.size()));
  for (int i = 0; i < static_cast<int>(audio.size()); ++i) EXPECT_EQ(SetOf(i), i == 0 ? 7 : 3) << i;
  EXPECT_EQ(Text("edType"), "");

  // Unloading either view clears it.
  ASSERT_TRUE(form.UnLoadFile(1));
  EXPECT_EQ(graph->ColourSet(3)->count(), 0);
  EXPECT_EQ(graph->windowTitle(), "Stream Frame Graph");
  EXPECT_EQ(Text("edOffset"), "");
}

TEST_F(FrameGraphWindowTest, KeysWheelZoomAndClicksMoveTheSelectionAndTheWindow) {
  ASSERT_TRUE(form.LoadFile(FixturePath("frame_graph.mp4"), 0));
  ShowGraphOf(0);
  const std::vector<Packet> video = Packets("frame_graph.mp4", 0);
  ASSERT_EQ(video.size(), 100u);
  ASSERT_EQ(graph->Graph().BarCount(), 100);
  EXPECT_EQ(graph->ScrollBar()->maximum(), 60);
  QWidget* chart = graph->ChartView();

  QTest::keyClick(chart, Qt::Key_End);
  EXPECT_EQ(graph->Graph().LastIndex(), 99);
  EXPECT_EQ(graph->ScrollBar()->value(), 60);
  EXPECT_EQ(graph->findChild<QLabel*>("lbStart")->text(), "60");
  EXPECT_EQ(graph->findChild<QLabel*>("lbEnd")->text(), "99");
  EXPECT_DOUBLE_EQ(graph->BottomAxis()->min(), 59.5);
  EXPECT_EQ(Text("edFrame"), "99");
  EXPECT_EQ(Text("edOffset"), fmt::format("0x{:016X}", video[99].pos));
  // Any control's keys step the graph: here the scroll bar's.
  QTest::keyClick(graph->ScrollBar(), Qt::Key_Home);
  EXPECT_EQ(graph->Graph().LastIndex(), 0);
  QTest::keyClick(chart, Qt::Key_PageDown);
  EXPECT_EQ(graph->Graph().LastIndex(), 40);
  EXPECT_EQ(graph->ScrollBar()->value(), 40);
  EXPECT_EQ(SetOf(40), 6);
  EXPECT_EQ(SetOf(0), 0);
  QTest::keyClick(chart, Qt::Key_Left);
  EXPECT_EQ(graph->Graph().LastIndex(), 39);

  // The wheel on the chart: towards the user the next frame, away the one before.
  QWheelEvent towards(QPointF(50, 50), chart->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(graph->ChartView()->viewport(), &towards);
  EXPECT_EQ(graph->Graph().LastIndex(), 40);

  graph->ZoomOutButton()->click();
  EXPECT_DOUBLE_EQ(graph->BottomAxis()->max() - graph->BottomAxis()->min(), 60);
  EXPECT_EQ(graph->ScrollBar()->maximum(), 40);
  graph->ZoomInButton()->click();
  graph->ZoomInButton()->click();
  EXPECT_DOUBLE_EQ(graph->BottomAxis()->max() - graph->BottomAxis()->min(), 40);

  // A click on a bar selects it.
  graph->resize(900, 450);
  Pump(20);
  QTest::mouseClick(graph->ChartView()->viewport(), Qt::LeftButton, Qt::NoModifier, graph->BarPosition(45));
  EXPECT_EQ(graph->Graph().LastIndex(), 45);
  EXPECT_EQ(Text("edFrame"), "45");

  // The scroll bar moves the window without changing the selection.
  graph->ScrollBar()->setValue(10);
  EXPECT_DOUBLE_EQ(graph->BottomAxis()->min(), 9.5);
  EXPECT_EQ(graph->Graph().LastIndex(), 45);
}

TEST_F(FrameGraphWindowTest, AChunkOffsetRowOfTheTracksTreeSelectsItsFirstFrame) {
  ASSERT_TRUE(form.LoadFile(FixturePath("sample.mp4"), 0));
  ShowGraphOf(0);
  // Rows of the chunk offset tables, the video track's first.
  std::vector<const TTreeStoreNode*> rows;
  Find([&](const TTreeStoreNode& n) {
    if (n.Text.find(") Chunk Offset : ") != std::string::npos) rows.push_back(&n);
    return false;
  });
  ASSERT_GT(rows.size(), 12u);
  auto offsetOf = [](const TTreeStoreNode* row) {
    return std::stoll(row->Text.substr(row->Text.rfind("0x") + 2), nullptr, 16);
  };
  Select(rows[2]);
  form.UpdateHexDataOnItemSelect(0);
  const auto& frames = graph->Graph().Frames();
  ASSERT_GT(graph->Graph().LastIndex(), 0);
  EXPECT_EQ(frames[static_cast<std::size_t>(graph->Graph().LastIndex())].Offset, offsetOf(rows[2]));
  EXPECT_EQ(Text("edOffset"), fmt::format("0x{:016X}", offsetOf(rows[2])));
  EXPECT_EQ(form.HexView(0)->LastRefreshOffset() / 16, offsetOf(rows[2]) / 16);
  // A row of the other track leaves the graph where it is.
  const int selected = graph->Graph().LastIndex();
  Select(rows.back());
  form.UpdateHexDataOnItemSelect(0);
  EXPECT_EQ(graph->Graph().LastIndex(), selected);

  // The View menu's item shows and hides the window, ticked as it stands.
  QAction* item = form.Item("StreamFrameGraph1");
  auto* view = qobject_cast<QMenu*>(item->associatedObjects().value(0));
  ASSERT_NE(view, nullptr);
  emit view->aboutToShow();
  EXPECT_TRUE(item->isChecked());
  item->trigger();
  EXPECT_FALSE(graph->isVisible());
  emit view->aboutToShow();
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  EXPECT_TRUE(graph->isVisible());
  // Shown again, it keeps the track it shows.
  EXPECT_EQ(graph->Graph().BarCount(), static_cast<int>(Packets("sample.mp4", 0).size()));
}

TEST_F(FrameGraphWindowTest, ATrackLongerThanTheSampleListShowsItsListAndSaysSo) {
  using namespace test;
  TrackTables t;
  t.stts = {{10050, 1}};
  t.sizes.assign(10050, 3);
  for (int i = 0; i < 10050; i += 7) t.sizes[static_cast<std::size_t>(i)] = 9;
  t.stsc = {{1, 10050, 1}};
  t.chunkOffsets = {kMediaStart};
  t.sync = std::vector<std::uint32_t>{1, 5000};
  t.stsd = SampleDescriptions(VideoSampleEntry("mp4v"));
  const std::string movie = dir / "long.mp4";
  WriteFileBytes(movie, MovieFile(Bytes(10050 * 3 + 1500 * 6, 0), {test::Trak(1, "vide", t)}));
  ASSERT_TRUE(form.LoadFile(movie, 0));
  ShowGraphOf(0);
  EXPECT_EQ(graph->Graph().BarCount(), 10001);
  EXPECT_EQ(graph->ColourSet(0)->count(), 10001);
  EXPECT_EQ(graph->Note(), "Showing the first 10,001 of 10,050 samples.");
  EXPECT_TRUE(graph->findChild<QLabel*>("lbNote")->isVisible());
  QTest::keyClick(graph->ChartView(), Qt::Key_End);
  EXPECT_EQ(graph->Graph().LastIndex(), 10000);
  EXPECT_EQ(graph->ScrollBar()->maximum(), 10001 - 40);
  EXPECT_EQ(SetOf(4999), 0);
}

TEST_F(FrameGraphWindowTest, AnEditReloadedShowsTheTrackAgainAndADeclinedOneSaysTheFileChanged) {
  const std::string movie = dir / "movie.mp4";
  std::filesystem::copy_file(FixturePath("h264_aac_moov_last.mp4"), movie);
  ASSERT_TRUE(form.LoadFile(movie, 0));
  const std::int64_t firstTrak = Trak(0)->Data.Offset;
  ShowGraphOf(1);
  const int bars = graph->Graph().BarCount();
  ASSERT_GT(bars, 0);
  EXPECT_EQ(graph->windowTitle(), "Stream Frame Graph [Track ID :2 / Track Name : Audio ]");

  // Track 1 disabled and the file reloaded: the audio track, now track 1, is shown again.
  Select(Trak(0));
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Yes};
  form.Item("DisableTrack1")->trigger();
  Pump(20);
  EXPECT_EQ(graph->windowTitle(), "Stream Frame Graph [Track ID :1 / Track Name : Audio ]");
  EXPECT_EQ(graph->Graph().BarCount(), bars);
  EXPECT_EQ(graph->Note(), "");

  // Enabled again without reloading: the graph says the file changed.
  const TTreeStoreNode* hidden = Find([&](const TTreeStoreNode& n) { return n.HasData && n.Data.Offset == firstTrak; });
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->Data.Atom, fourcc("free"));
  Select(hidden);
  prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::No};
  form.Item("EnableSelectedAtomAsTrack1")->trigger();
  EXPECT_TRUE(form.Files().View(0).ChangedOnDisk());
  EXPECT_EQ(graph->Note(), "The file has changed on disk since it was loaded: reload it to see the graph again.");
  EXPECT_EQ(graph->Graph().BarCount(), bars);
}

// A picture for people to look at: TESSALY_SCREENSHOT_DIR names the folder.
TEST_F(FrameGraphWindowTest, Screenshot) {
  const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR");
  if (folder == nullptr) GTEST_SKIP() << "TESSALY_SCREENSHOT_DIR not set";
  ASSERT_TRUE(form.LoadFile(FixturePath("frame_graph.mp4"), 0));
  ShowGraphOf(0);
  graph->resize(890, 447);
  // Frame 50, a sync frame, selected (dimmed red) beside the next sync frame at 75.
  QTest::keyClick(graph->ChartView(), Qt::Key_PageDown);
  for (int i = 0; i < 10; ++i) QTest::keyClick(graph->ChartView(), Qt::Key_Right);
  graph->ZoomOutButton()->click();
  Pump(200);
  ASSERT_TRUE(graph->grab().save(QString(folder) + "/screenshot_frame_graph.png"));
  // The selected sync frame 50 dimmed, the next one (75) in full red.
  const QImage picture = graph->ChartView()->grab().toImage();
  EXPECT_EQ(picture.pixelColor(graph->BarPosition(50) - QPoint(0, 3)), QColor(170, 0, 0));
  EXPECT_EQ(picture.pixelColor(graph->BarPosition(75) - QPoint(0, 3)), QColor(255, 0, 0));
}

}  // namespace
}  // namespace tessaly
#endif
