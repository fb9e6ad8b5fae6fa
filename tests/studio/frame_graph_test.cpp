#include "studio/frame_graph.h"

#include <gtest/gtest.h>

#include "atoms/movie_structure.h"
#include "movie_boxes.h"
#include "parse.h"

namespace tessaly {
namespace {

// count frames of 100 + index bytes back to back from offset 1000; every
// tenth a sync sample.
std::vector<TFrameRecord> Frames(int count, std::int32_t otherType = kSampleTypeNonSync) {
  std::vector<TFrameRecord> frames;
  std::int64_t offset = 1000;
  for (int i = 0; i < count; ++i) {
    const std::int64_t size = 100 + i;
    frames.push_back({offset, size, i % 10 == 0 ? kSampleTypeSync : otherType, 0, 0, 0});
    offset += size;
  }
  return frames;
}

TFrameGraph Shown(std::vector<TFrameRecord> frames, int formType = 0) {
  TFrameGraph g;
  g.ClearForm();
  g.SetFrameDiagramForm(std::move(frames), true, nullptr, formType);
  g.FormShow();
  g.RefreshForm();
  return g;
}

TEST(FrameGraph, ColoursAreTheTypeColoursAndTheSelectedBarIsDimmedToTwoThirds) {
  EXPECT_EQ(DimmedColour(kFrameRed), 0xAA0000u);
  EXPECT_EQ(DimmedColour(kFrameGreen), 0x005500u);
  EXPECT_EQ(DimmedColour(kFrameBlue), 0x0000AAu);
  EXPECT_EQ(DimmedColour(kFrameGrey), 0x555555u);
  const struct {
    std::int32_t type;
    std::uint32_t colour;
    const char* text;
  } cases[] = {{0, kFrameRed, "I"},  {1, kFrameBlue, "P"},    {2, kFrameGreen, "B"}, {3, kFrameRed, "SI"},
               {4, kFrameBlue, "SP"}, {5, kFrameRed, "Sync"}, {6, kFrameGreen, "Ref"}, {7, kFrameGrey, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(FrameTypeColour(c.type), c.colour) << c.type;
    TFrameGraph g = Shown({{0, 10, c.type, 3, 0, 0}, {10, 10, c.type, 3, 0, 0}});
    EXPECT_EQ(g.Details().Type, c.text) << c.type;
    EXPECT_EQ(g.Details().TypeColour, c.text[0] != '\0' ? c.colour : kFrameBlack) << c.type;
    EXPECT_EQ(g.Details().GOP, "3");
    EXPECT_EQ(g.Bars()[0].Colour, DimmedColour(c.colour)) << c.type;  // frame 0 selected on showing
    EXPECT_EQ(g.Bars()[1].Colour, c.colour) << c.type;
  }
  // Other forms draw every bar green.
  TFrameGraph audio = Shown(Frames(3), 2);
  EXPECT_EQ(audio.Bars()[0].Colour, DimmedColour(kFrameGreen));
  EXPECT_EQ(audio.Bars()[1].Colour, kFrameGreen);
  EXPECT_EQ(audio.Details().Type, "");
}

TEST(FrameGraph, ShowingSelectsFrameZeroWithItsDetailsAndAxes) {
  TFrameGraph g = Shown(Frames(50));
  ASSERT_EQ(g.BarCount(), 50);
  EXPECT_EQ(g.LastIndex(), 0);
  EXPECT_EQ(g.Bars()[0].Mark, "0");
  EXPECT_EQ(g.Details().Offset, "0x00000000000003E8");
  EXPECT_EQ(g.Details().Size, "100");
  EXPECT_EQ(g.Details().Frame, "0");
  EXPECT_EQ(g.LeftMinimum(), 100);
  EXPECT_EQ(g.LeftMaximum(), 149);
  EXPECT_DOUBLE_EQ(g.LeftIncrement(), 149 / 4.0);
  EXPECT_DOUBLE_EQ(g.AxisMinimum(), -0.5);
  EXPECT_DOUBLE_EQ(g.AxisMaximum(), 39.5);
  EXPECT_EQ(g.StartLabel(), "0");
  EXPECT_EQ(g.EndLabel(), "39");
  EXPECT_EQ(g.ScrollMaximum(), 10);

  // Selecting another bar gives the previous one back its colour and drops its mark.
  g.KeyDown(TFrameKey::Down);
  EXPECT_EQ(g.Bars()[0].Colour, kFrameRed);
  EXPECT_EQ(g.Bars()[0].Mark, "");
  EXPECT_EQ(g.Bars()[1].Colour, DimmedColour(kFrameGreen));
  EXPECT_EQ(g.Details().Frame, "1");

  // Bars of one height still give the axis a range.
  TFrameGraph flat = Shown({{0, 8, 5, 0, 0, 0}, {8, 8, 5, 0, 0, 0}});
  EXPECT_EQ(flat.LeftMinimum(), 0);
  EXPECT_EQ(flat.LeftMaximum(), 8);
}

TEST(FrameGraph, KeysStepAndClampWithinTheBars) {
  // Ten frames: nothing to scroll; Page Down from frame 0 is clamped to 9.
  TFrameGraph ten = Shown(Frames(10));
  EXPECT_EQ(ten.ScrollMaximum(), 0);
  ten.KeyDown(TFrameKey::PageDown);
  EXPECT_EQ(ten.LastIndex(), 9);
  EXPECT_EQ(ten.ScrollPosition(), 0);
  ten.KeyDown(TFrameKey::Right);
  EXPECT_EQ(ten.LastIndex(), 9);
  ten.KeyDown(TFrameKey::Home);
  ten.KeyDown(TFrameKey::Up);
  EXPECT_EQ(ten.LastIndex(), 0);

  // A thousand: End selects 999 and moves the window to 960..999.
  TFrameGraph g = Shown(Frames(1000));
  EXPECT_EQ(g.ScrollMaximum(), 960);
  g.KeyDown(TFrameKey::End);
  EXPECT_EQ(g.LastIndex(), 999);
  EXPECT_EQ(g.ScrollPosition(), 960);
  EXPECT_EQ(g.StartLabel(), "960");
  EXPECT_EQ(g.EndLabel(), "999");
  EXPECT_EQ(g.Details().Frame, "999");
  // Stepping makes the selected bar the first visible one while scrolling can.
  g.KeyDown(TFrameKey::Home);
  g.KeyDown(TFrameKey::PageDown);
  EXPECT_EQ(g.LastIndex(), 40);
  EXPECT_EQ(g.FirstVisibleBar(), 40);
  g.KeyDown(TFrameKey::Left);
  EXPECT_EQ(g.LastIndex(), 39);
  EXPECT_EQ(g.FirstVisibleBar(), 39);
  g.KeyDown(TFrameKey::PageUp);
  EXPECT_EQ(g.LastIndex(), 0);
  // The wheel: towards the user +1, away -1.
  g.Wheel(-120);
  g.Wheel(-120);
  EXPECT_EQ(g.LastIndex(), 2);
  g.Wheel(120);
  EXPECT_EQ(g.LastIndex(), 1);
}

TEST(FrameGraph, ZoomWidensFromFortyToAHundredAndTwentyBars) {
  TFrameGraph g = Shown(Frames(1000));
  g.ZoomIn();
  EXPECT_EQ(g.Width(), 40);
  for (int width : {60, 80, 100, 120, 120}) {
    g.ZoomOut();
    EXPECT_EQ(g.Width(), width);
    EXPECT_EQ(g.ScrollMaximum(), 1000 - width);
  }
  EXPECT_EQ(g.EndLabel(), "119");
  // Page Down steps by the width; narrowing at the end keeps the window within the bars.
  g.KeyDown(TFrameKey::PageDown);
  EXPECT_EQ(g.LastIndex(), 120);
  g.KeyDown(TFrameKey::End);
  EXPECT_EQ(g.ScrollPosition(), 880);
  g.ZoomIn();
  EXPECT_EQ(g.Width(), 100);
  EXPECT_EQ(g.ScrollPosition(), 880);
  EXPECT_EQ(g.EndLabel(), "979");
  // Few bars: the window is wider than the bars and nothing scrolls.
  TFrameGraph few = Shown(Frames(50));
  few.ZoomOut();
  EXPECT_EQ(few.ScrollMaximum(), 0);
}

TEST(FrameGraph, ClicksSelectWithinTheVisibleBars) {
  TFrameGraph g = Shown(Frames(200));
  g.ScrollTo(100);
  EXPECT_EQ(g.StartLabel(), "100");
  const struct {
    double x;
    int selected;
  } cases[] = {{20.0, 100}, {99.6, 100}, {117.4, 117}, {139.4, 139}, {180.0, 139}};
  for (const auto& c : cases) {
    g.Click(c.x);
    EXPECT_EQ(g.LastIndex(), c.selected) << c.x;
    EXPECT_EQ(g.Bars()[static_cast<std::size_t>(c.selected)].Mark, std::to_string(c.selected));
  }
  // A click does not move the window; only one bar stays marked.
  EXPECT_EQ(g.ScrollPosition(), 100);
  int marked = 0;
  for (const auto& bar : g.Bars()) marked += bar.Mark.empty() ? 0 : 1;
  EXPECT_EQ(marked, 1);
  // Past the last bar of a short list: its last bar.
  TFrameGraph few = Shown(Frames(5));
  few.Click(30);
  EXPECT_EQ(few.LastIndex(), 4);
}

TEST(FrameGraph, OffsetLookupFindsTheFrameHoldingTheOffset) {
  // Frames at 1000 (100 bytes), 1100 (101), 1201 (102).
  TFrameGraph g = Shown(Frames(3));
  const struct {
    std::int64_t offset;
    bool found;
    int index;
  } cases[] = {{1000, true, 0}, {1099, true, 0}, {1100, true, 1}, {1302, true, 2},
               {0, true, 0},    {1303, false, 0}, {-1, false, 0}};
  for (const auto& c : cases) {
    int index = -1;
    EXPECT_EQ(g.GetMapIndexOfOffset(c.offset, index), c.found) << c.offset;
    if (c.found) {
      EXPECT_EQ(index, c.index) << c.offset;
    }
  }
  // Out of file order the frame holding the offset still wins.
  TFrameGraph unordered = Shown({{500, 50, 5, 0, 0, 0}, {100, 50, 6, 0, 0, 0}, {900, 50, 6, 0, 0, 0}});
  int index = -1;
  ASSERT_TRUE(unordered.GetMapIndexOfOffset(120, index));
  EXPECT_EQ(index, 1);

  // Selecting by offset moves the selection, without the callback.
  int calls = 0;
  TFrameGraph linked;
  linked.SetFrameDiagramForm(Frames(100), true, [&calls](int) { return ++calls > 0; }, 0);
  linked.FormShow();
  linked.RefreshForm();
  ASSERT_TRUE(linked.SelectFrameIndex(1000 + 100 * 50 + 50 * 49 / 2 + 3));  // inside frame 50
  EXPECT_EQ(linked.LastIndex(), 50);
  EXPECT_EQ(linked.FirstVisibleBar(), 50);
  EXPECT_EQ(calls, 0);
  linked.KeyDown(TFrameKey::Down);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(linked.SelectFrameIndex(999999));
  EXPECT_EQ(linked.LastIndex(), 51);
}

TEST(FrameGraph, ClearingForgetsTheFramesAndEveryTextAndAnEmptyListDrawsNothing) {
  TFrameGraph g = Shown(Frames(1000));
  g.KeyDown(TFrameKey::End);
  g.ClearForm();
  EXPECT_EQ(g.BarCount(), 0);
  EXPECT_TRUE(g.Frames().empty());
  EXPECT_EQ(g.ScrollMaximum(), 0);
  EXPECT_EQ(g.ScrollPosition(), 0);
  EXPECT_EQ(g.Details().Offset, "");
  EXPECT_EQ(g.LeftMaximum(), 0);
  EXPECT_EQ(g.StartLabel(), "0");
  EXPECT_EQ(g.EndLabel(), "39");
  int index = 0;
  EXPECT_FALSE(g.GetMapIndexOfOffset(1000, index));
  g.KeyDown(TFrameKey::End);
  g.Click(3);
  EXPECT_EQ(g.BarCount(), 0);

  TFrameGraph empty = Shown({});
  EXPECT_EQ(empty.BarCount(), 0);
  EXPECT_EQ(empty.Details().Offset, "");
}

TEST(FrameGraph, AGrowingListIsDrawnAsItGrows) {
  TFrameGraph g;
  std::vector<TFrameRecord> all = Frames(30);
  g.SetFrameDiagramForm({all.begin(), all.begin() + 10}, false, nullptr, 0);
  g.FormShow();
  EXPECT_TRUE(g.RefreshForm());  // the timer runs
  EXPECT_EQ(g.BarCount(), 10);
  g.KeyDown(TFrameKey::Down);
  g.SetList(all, true);
  EXPECT_FALSE(g.TimerTick());  // complete: the timer stops
  EXPECT_EQ(g.BarCount(), 30);
  EXPECT_EQ(g.LastIndex(), 1);
  EXPECT_EQ(g.Bars()[1].Colour, DimmedColour(kFrameGreen));
  EXPECT_EQ(g.LeftMaximum(), 129);
}

TEST(FrameGraph, TrackFramesAreACopyOfTheListedSamplesWithTheTrackCount) {
  using namespace test;
  // 25,000 samples of 4 bytes in one chunk, every 100th a sync sample.
  TrackTables t;
  t.stts = {{25000, 1}};
  t.sizes.assign(25000, 4);
  t.stsc = {{1, 25000, 1}};
  t.chunkOffsets = {40};
  std::vector<std::uint32_t> sync;
  for (std::uint32_t s = 1; s <= 25000; s += 100) sync.push_back(s);
  t.sync = sync;
  auto p = ParseOk(File({Box("moov").child(Mvhd(0, 1000, 1000, 2)).child(Trak(1, "vide", t))}));
  const auto* moov = p->parser.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
  ASSERT_NE(moov, nullptr);
  const TTrackFrames frames = FrameRecordsOfTrack(*moov->GetTrack(0));
  ASSERT_EQ(frames.Frames.size(), 10001u);
  EXPECT_EQ(frames.TrackSamples, 25000);
  EXPECT_EQ(frames.Frames[1].Offset, 44);
  EXPECT_EQ(frames.Frames[100].Type, kSampleTypeSync);
  EXPECT_EQ(frames.Frames[101].Type, kSampleTypeNonSync);
  EXPECT_EQ(FramesShownNote(10001, 25000), "Showing the first 10,001 of 25,000 samples.");
  EXPECT_EQ(FramesShownNote(12, 12), "");

  TFrameGraph g = Shown(frames.Frames);
  p.reset();  // the graph reads nothing of the file any more
  EXPECT_EQ(g.BarCount(), 10001);
  g.KeyDown(TFrameKey::End);
  EXPECT_EQ(g.Details().Offset, "0x0000000000009C68");  // 40 + 10000 * 4
  EXPECT_EQ(g.ScrollMaximum(), 10001 - 40);
}

}  // namespace
}  // namespace tessaly
