/*
 * Keeps the state of a bar chart of frame sizes: one bar per frame, a window that scrolls and
 * zooms over them, and one selected bar with its details. A list is stored first and becomes bars
 * at the next refresh; later refreshes append just the new frames, so a list can grow while it is
 * shown. Selecting restores the old bar, marks the new one, remembers it in FLastIndex and tells
 * the callback. Bars are centred on whole numbers, so the window's edges lie at halves.
 */
#include "studio/frame_graph.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "atoms/movie_structure.h"
#include "atoms/sample_tables.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// The sample list holds samples 0 to 10,000 of the tables at most.
constexpr std::int64_t kListedTableSamples = 10001;
// Also the narrowest window: ZoomIn stops at this width. From here the steps give 40, 60, 80, 100
// and 120 bars.
constexpr int kInitialWidth = 40;
constexpr int kZoomStep = 20;
constexpr int kWidestWindow = 120;

// Halves round away from zero, so 2.5 gives 3. Values beyond int stop at its limits and non-finite
// ones give 0, because casting them directly would be undefined.
int RoundToInt(double value) {
  if (!std::isfinite(value)) return 0;
  const double r = std::round(value);
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

std::string Grouped(std::int64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right so that the positions still to come stay valid: 1234567 becomes 1234,567
  // and then 1,234,567. Stopping above 0 keeps a comma from the front of 123.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

}  // namespace

// The three GOP fields are left at 0 here. TrackSamples can exceed the number of records, which is
// what FramesShownNote reports.
TTrackFrames FrameRecordsOfTrack(const TQTtrakAtom& trak) {
  TTrackFrames result;
  const std::vector<TTrackSampleInfo>& samples = trak.TrackSampleInfoList();
  const auto listed = static_cast<std::int64_t>(samples.size());
  const auto shown = std::min(listed, kListedTableSamples);
  result.Frames.reserve(static_cast<std::size_t>(shown));
  for (std::int64_t i = 0; i < shown; ++i) {
    const TTrackSampleInfo& s = samples[static_cast<std::size_t>(i)];
    result.Frames.push_back({s.Offset, s.Size, s.SampleType, 0, 0, 0});
  }
  // Fragment samples come after the tables' listed samples.
  const TQTstblAtom* stbl = trak.SampleTable();
  const std::int64_t tableSamples =
      stbl != nullptr && stbl->QTstszAtom() != nullptr ? stbl->QTstszAtom()->SamplesCount() : 0;
  // What is listed beyond the tables' share came from fragments. With 50,000 table samples and
  // 10,201 listed, 10,201 - 10,001 = 200 are fragment samples, and the track has 50,200. The floor
  // of 0 covers a list shorter than the tables claim.
  const std::int64_t fragmentSamples = std::max<std::int64_t>(0, listed - std::min(tableSamples, kListedTableSamples));
  result.TrackSamples = std::max(listed, tableSamples + fragmentSamples);
  return result;
}

std::string FramesShownNote(std::int64_t shown, std::int64_t trackSamples) {
  // An empty text means that nothing was left out. For 10,001 of 50,200 the note gives both
  // numbers with commas.
  if (trackSamples <= shown) return {};
  return fmt::format("Showing the first {} of {} samples.", Grouped(shown), Grouped(trackSamples));
}

// The groups must match the colours in the type table of RefreshDetails, or a bar and its details
// would differ. Unknown types turn grey.
std::uint32_t FrameTypeColour(std::int32_t type) {
  switch (type) {
    case 2:
    case 6:
      return kFrameGreen;
    case 1:
    case 4:
      return kFrameBlue;
    case 0:
    case 3:
    case 5:
      return kFrameRed;
    default:
      return kFrameGrey;
  }
}

bool TFrameGraph::SetFrameDiagramForm(std::vector<TFrameRecord> frames, bool listReady, TSelectByOffsetFunc selectFunc,
                                      int formType) {
  return GuardedLine("Error in TFrameDiagramFrm.SetFrameDiagramForm call...", false, [&] {
    SetList(std::move(frames), listReady);
    FSelectFunc = std::move(selectFunc);
    // The range check comes before the cast; a number outside 0 to 2 selects Custom. The bars stay
    // as they are until a refresh.
    FFormType = formType >= 0 && formType <= 2 ? static_cast<TFrameFormType>(formType) : TFrameFormType::Custom;
    return true;
  });
}

// FFramesAdded is left alone, so a longer version of the same list just gets its new bars at the
// next tick. A different list needs RefreshForm, which starts again from the first frame.
void TFrameGraph::SetList(std::vector<TFrameRecord> frames, bool listReady) {
  FFrameList = std::move(frames);
  FListSet = true;
  FListReady = listReady;
}

bool TFrameGraph::RefreshForm() {
  return GuardedLine("Error in TFrameDiagramFrm.RefreshForm call...", false, [&] {
    FFramesAdded = 0;
    FBars.clear();
    RefreshFrames();
    RefreshChart();
    // True while the list is still incomplete, so the caller knows that further refreshes are
    // needed. FormShow and TimerTick answer the same way.
    return !FListReady;
  });
}

void TFrameGraph::ClearForm() {
  GuardedLine("Error in TFrameDiagramFrm.ClearForm call...", false, [&] {
    // Read before the axis is reset below, since the width is the distance between its two ends.
    const int width = Width();
    FBars.clear();
    FFrameList.clear();
    FListSet = false;
    // With no list there is nothing to wait for, and a later tick then returns false.
    FListReady = true;
    FSelectFunc = nullptr;
    FFramesAdded = 0;
    FLastIndex = 0;
    FScrollMax = 0;
    FScrollPos = 0;
    FDetails = {};
    FLeftMin = 0;
    FLeftMax = 0;
    FLeftIncrement = 0;
    // The next list starts at its first bar, in the width the user chose.
    FAxisMin = -0.5;
    FAxisMax = FAxisMin + width;
    RefreshBottomAxis();
    return true;
  });
}

bool TFrameGraph::FormShow() {
  return GuardedLine("Error in TFrameDiagramFrm.FormShow call...", false, [&] {
    FFramesAdded = 0;
    FBars.clear();
    if (FListSet) RefreshFrames();
    if (!FBars.empty()) {
      // Position 0 is valid whatever the scroll range, so this may run before RefreshChart works
      // the range out. The callback is not called for this first selection.
      ScrollTo(0);
      MarkSelected(0);
      FLastIndex = 0;
      RefreshChart();
    }
    return !FListReady;
  });
}

bool TFrameGraph::TimerTick() {
  return GuardedLine("Error in TFrameDiagramFrm.FormTimer call...", false, [&] {
    RefreshFrames();
    RefreshChart();
    return !FListReady;
  });
}

void TFrameGraph::RefreshFrames() {
  GuardedLine("Error in TFrameDiagramFrm.RefreshFrames call...", false, [&] {
    // A list shorter than the bars already built cannot be a continuation, so the bars are
    // rebuilt. Otherwise existing bars keep their colour and mark: with 60 built and 100 listed,
    // bars 60 to 99 are added.
    if (FFramesAdded == 0 || FFramesAdded > static_cast<int>(FFrameList.size())) {
      FBars.clear();
      FFramesAdded = 0;
    }
    FBars.reserve(FFrameList.size());
    for (std::size_t i = static_cast<std::size_t>(FFramesAdded); i < FFrameList.size(); ++i) {
      FBars.push_back({FFrameList[i].Size, BaseColour(static_cast<int>(i)), {}});
    }
    FFramesAdded = static_cast<int>(FFrameList.size());
    return true;
  });
}

void TFrameGraph::RefreshChart() {
  GuardedLine("Error in TFrameDiagramFrm.RefreshChart call...", false, [&] {
    FLeftMin = 0;
    FLeftMax = 0;
    if (!FBars.empty()) {
      const auto [low, high] = std::minmax_element(FBars.begin(), FBars.end(),
                                                   [](const TBar& a, const TBar& b) { return a.Height < b.Height; });
      FLeftMin = low->Height;
      FLeftMax = high->Height;
    }
    // Bars of one height would leave the axis no range: it then starts at 0.
    if (FLeftMin == FLeftMax) FLeftMin = std::min<std::int64_t>(0, FLeftMax);
    // A quarter of the highest bar, not of the range: a maximum of 8000 gives steps of 2000.
    FLeftIncrement = static_cast<double>(FLeftMax) / 4;
    RefreshBottomAxis();
    RefreshScrollBar();
    RefreshDetails();
    return true;
  });
}

// The half is taken off at each end to name the first and last bar: a window from 39.5 to 79.5 is
// labelled 40 and 79. The end label follows the window, even past the last bar.
void TFrameGraph::RefreshBottomAxis() {
  FStartLabel = std::to_string(RoundToInt(FAxisMin + 0.5));
  FEndLabel = std::to_string(RoundToInt(FAxisMax - 0.5));
}

void TFrameGraph::RefreshScrollBar() {
  const int width = Width();
  // The last position at which the window is still full: 100 bars in a width of 40 give 60. If
  // they all fit, there is no scrolling.
  FScrollMax = width < BarCount() ? BarCount() - width : 0;
  // The bar keeps its position within its range; the window follows it.
  if (FScrollPos > FScrollMax) ScrollTo(FScrollMax);
}

void TFrameGraph::ScrollTo(int position) {
  // Taken before FAxisMin moves, as Width() is computed from both ends. The clamp uses FScrollMax
  // as last refreshed, so the range must be updated before scrolling into new bars.
  const int width = Width();
  FScrollPos = std::clamp(position, 0, FScrollMax);
  FAxisMin = FScrollPos - 0.5;
  FAxisMax = FAxisMin + width;
  RefreshBottomAxis();
}

int TFrameGraph::Width() const { return RoundToInt(FAxisMax - FAxisMin); }
int TFrameGraph::FirstVisibleBar() const { return RoundToInt(FAxisMin + 0.5); }
int TFrameGraph::LastAxisBar() const { return RoundToInt(FAxisMax - 0.5); }

void TFrameGraph::ZoomIn() {
  // The right edge moves and the left stays, so the first visible bar remains in place.
  if (Width() > kInitialWidth) FAxisMax -= kZoomStep;
  RefreshBottomAxis();
  RefreshScrollBar();
}

void TFrameGraph::ZoomOut() {
  // Widening at the end of the list would show empty space, so RefreshScrollBar pulls the window
  // back. With 100 bars at position 60, going from 40 to 60 wide moves it to 40.
  if (Width() < kWidestWindow) FAxisMax += kZoomStep;
  RefreshBottomAxis();
  RefreshScrollBar();
}

std::uint32_t TFrameGraph::BaseColour(int index) const {
  // Frame types matter in the Video form alone; other forms draw plain green bars.
  if (FFormType != TFrameFormType::Video || index < 0 || index >= static_cast<int>(FFrameList.size()))
    return kFrameGreen;
  return FrameTypeColour(FFrameList[static_cast<std::size_t>(index)].Type);
}

bool TFrameGraph::IsTypeColour(std::uint32_t colour) const {
  return colour == kFrameRed || colour == kFrameBlue || colour == kFrameGreen || colour == kFrameGrey;
}

void TFrameGraph::RestorePrevious() {
  // The index may be left over from a longer list, so it is checked first. The colour is worked
  // out again from the frame and needs no saved copy.
  if (FLastIndex < 0 || FLastIndex >= BarCount()) return;
  TBar& bar = FBars[static_cast<std::size_t>(FLastIndex)];
  bar.Colour = BaseColour(FLastIndex);
  bar.Mark.clear();
}

// The index must be that of an existing bar; callers clamp or check it. Dimming starts from the
// base colour, so marking a bar twice does not darken it further.
void TFrameGraph::MarkSelected(int index) {
  TBar& bar = FBars[static_cast<std::size_t>(index)];
  bar.Colour = DimmedColour(BaseColour(index));
  bar.Mark = std::to_string(index);
}

void TFrameGraph::SelectFrameFromIndex(int index, int interval) {
  GuardedLine("Error in TFrameDiagramFrm.SelectFrameFromIndex call...", false, [&] {
    // Without bars the upper limit below would be -1, under the lower one, which clamp does not
    // allow.
    if (FBars.empty()) return false;
    RestorePrevious();
    // Added in 64 bits so the sum cannot overflow before it is clamped. Page down from 95 in a
    // width of 40 wants 135 and gets 99 of 100 bars.
    const std::int64_t wanted = static_cast<std::int64_t>(index) + interval;
    const int selected = static_cast<int>(std::clamp<std::int64_t>(wanted, 0, BarCount() - 1));
    // The selected bar goes to the left edge where the scroll range allows it; near the end the
    // window stays at its last position.
    ScrollTo(std::min(selected, FScrollMax));
    MarkSelected(selected);
    FLastIndex = selected;
    RefreshDetails();
    if (FSelectFunc && FListSet) FSelectFunc(selected);
    return true;
  });
}

bool TFrameGraph::SelectFrameIndex(std::int64_t offset) {
  return GuardedLine("Error in TFrameDiagramFrm.SelectFrameIndex call...", false, [&] {
    int index = 0;
    // The list may already be longer than the bars built from it, so a frame can be found that has
    // no bar yet.
    if (!GetMapIndexOfOffset(offset, index) || index >= BarCount()) return false;
    const TSelectByOffsetFunc callback = std::move(FSelectFunc);
    // The callback is taken out during the selection and put back after it, so a caller that
    // passes an offset is not told of its own choice.
    FSelectFunc = nullptr;
    SelectFrameFromIndex(index, 0);
    FSelectFunc = callback;
    return true;
  });
}

bool TFrameGraph::GetMapIndexOfOffset(std::int64_t offset, int& index) const {
  if (!FListSet || FFrameList.empty() || offset < 0) return false;
  const int count = static_cast<int>(FFrameList.size());
  // A frame whose bytes hold the offset wins, so lists out of file order work.
  for (int i = 0; i < count; ++i) {
    const TFrameRecord& f = FFrameList[static_cast<std::size_t>(i)];
    // Subtracting avoids an overflow of offset plus size, and empty frames never match.
    if (offset >= f.Offset && f.Size > 0 && offset - f.Offset < f.Size) {
      index = i;
      return true;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (FFrameList[static_cast<std::size_t>(i)].Offset > offset) {
      // An offset in a gap belongs to the frame before the first later one. With 50-byte frames at
      // 100 and 200, 170 gives frame 0, and so does 50, which lies before the first frame.
      index = std::max(0, i - 1);
      return true;
    }
  }
  const TFrameRecord& last = FFrameList.back();
  if (offset - last.Offset < last.Size) {
    index = count - 1;
    return true;
  }
  return false;
}

void TFrameGraph::KeyDown(TFrameKey key) {
  GuardedLine("Error in TFrameDiagramFrm.Chart1KeyDown call...", false, [&] {
    switch (key) {
      case TFrameKey::Up:
      case TFrameKey::Left:
        SelectFrameFromIndex(FLastIndex, -1);
        break;
      case TFrameKey::Down:
      case TFrameKey::Right:
        SelectFrameFromIndex(FLastIndex, 1);
        break;
      case TFrameKey::PageUp:
        // A page is as many bars as the window is wide, so its length follows the zoom.
        SelectFrameFromIndex(FLastIndex, -Width());
        break;
      case TFrameKey::PageDown:
        SelectFrameFromIndex(FLastIndex, Width());
        break;
      case TFrameKey::Home:
        SelectFrameFromIndex(0, 0);
        break;
      case TFrameKey::End:
        // With no bars this passes -1, which SelectFrameFromIndex drops at its first check.
        SelectFrameFromIndex(BarCount() - 1, 0);
        break;
    }
    return true;
  });
}

// The direction alone counts: a negative delta goes one bar forward, zero or more one bar back.
void TFrameGraph::Wheel(int delta) { SelectFrameFromIndex(FLastIndex, delta < 0 ? 1 : -1); }

void TFrameGraph::Click(double x) {
  GuardedLine("Error in TFrameDiagramFrm.Chart1Click call...", false, [&] {
    if (FBars.empty()) return false;
    // The position is in axis units, so the nearest bar is hit: 41.3 selects 41.
    const int clicked = RoundToInt(x);
    RestorePrevious();
    // The choice is held to bars that are both visible and present: with 10 bars in a width of 40,
    // a click at 25 selects 9. The first is clamped before the last so that the limits stay in
    // order. Unlike the keys, a click does not scroll.
    const int first = std::clamp(FirstVisibleBar(), 0, BarCount() - 1);
    const int last = std::clamp(std::min(LastAxisBar(), BarCount() - 1), first, BarCount() - 1);
    const int selected = std::clamp(clicked, first, last);
    MarkSelected(selected);
    FLastIndex = selected;
    if (FSelectFunc && FListSet) FSelectFunc(selected);
    RefreshBottomAxis();
    RefreshDetails();
    return true;
  });
}

void TFrameGraph::RefreshDetails() {
  if (!FListSet || FLastIndex < 0 || FLastIndex >= static_cast<int>(FFrameList.size()) || FLastIndex >= BarCount())
    return;
  TBar& bar = FBars[static_cast<std::size_t>(FLastIndex)];
  // A bar still in a plain type colour has lost its mark, as after a rebuild, and is marked again.
  // This relies on dimmed colours differing from the four plain ones.
  if (IsTypeColour(bar.Colour)) MarkSelected(FLastIndex);
  const TFrameRecord& f = FFrameList[static_cast<std::size_t>(FLastIndex)];
  // Emptied first, so that fields the current form does not fill keep no text from an earlier one.
  FDetails = {};
  // Padded to 16 hex digits: 4096 is shown as 0x0000000000001000.
  FDetails.Offset = fmt::format("0x{:016X}", static_cast<std::uint64_t>(f.Offset));
  FDetails.Size = std::to_string(f.Size);
  FDetails.Frame = std::to_string(FLastIndex);
  if (FFormType == TFrameFormType::Video) {
    FDetails.GOP = std::to_string(f.GOPNumber);
    struct TTypeText {
      std::int32_t Type;
      const char* Text;
      std::uint32_t Colour;
    };
    static constexpr TTypeText kTypes[] = {{2, "B", kFrameGreen}, {1, "P", kFrameBlue},  {0, "I", kFrameRed},
                                           {4, "SP", kFrameBlue}, {3, "SI", kFrameRed},  {5, "Sync", kFrameRed},
                                           {6, "Ref", kFrameGreen}};
    // A type outside the table leaves the text empty, while its bar is grey.
    for (const TTypeText& t : kTypes) {
      if (t.Type == f.Type) {
        FDetails.Type = t.Text;
        FDetails.TypeColour = t.Colour;
        break;
      }
    }
  } else if (FFormType == TFrameFormType::GOP) {
    FDetails.GOPFrameCount = std::to_string(f.GOPFrameCount);
    FDetails.GOPFirstFrameIndex = std::to_string(f.GOPFirstFrameIndex);
  }
}

}  // namespace tessaly
