#pragma once
// What the frame graph window shows, without any chart: one bar per frame
// with its colour, the 40-bar window onto the bars with its scroll bar and
// zoom, the keys, the selected frame and its detail texts, and the lookup of
// a frame by file offset. The window draws this state and feeds it its
// events; the tests drive it alone.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaly {

class TQTtrakAtom;

// One frame as the graph reads it. The track lists fill offset, size and
// type (5 sync, 6 non-sync, 7 unknown) and leave the GOP fields 0.
struct TFrameRecord {
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  std::int32_t Type = 0;  // 0 I, 1 P, 2 B, 3 SI, 4 SP, 5 sync, 6 non-sync, other unknown
  std::int32_t GOPNumber = 0;
  std::int32_t GOPFirstFrameIndex = 0;
  std::int32_t GOPFrameCount = 0;
};

// A track's listed samples as frame records (the graph keeps its own copy,
// so no atom of the file is read after this).
struct TTrackFrames {
  std::vector<TFrameRecord> Frames;
  // The track's samples, counting those the list leaves out.
  std::int64_t TrackSamples = 0;
};
TTrackFrames FrameRecordsOfTrack(const TQTtrakAtom& trak);

// "Showing the first 10,001 of 25,000 samples." when the track has more
// samples than the list holds; empty otherwise.
std::string FramesShownNote(std::int64_t shown, std::int64_t trackSamples);

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kFrameRed = 0xFF0000;
inline constexpr std::uint32_t kFrameBlue = 0x0000FF;
inline constexpr std::uint32_t kFrameGreen = 0x008000;
inline constexpr std::uint32_t kFrameGrey = 0x808080;
inline constexpr std::uint32_t kFrameBlack = 0x000000;
// Each channel divided by 1.5 and rounded (2c/3 is never halfway): the
// selected bar's colour.
constexpr std::uint32_t DimmedColour(std::uint32_t colour) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) out |= ((2 * ((colour >> shift) & 0xFF) + 1) / 3) << shift;
  return out;
}
// The bar colour of a frame type in the video form.
std::uint32_t FrameTypeColour(std::int32_t type);

enum class TFrameFormType { Video = 0, GOP = 1, Audio = 2, Custom = 3 };

enum class TFrameKey { Up, Down, Left, Right, PageUp, PageDown, Home, End };

// The detail panel's texts, empty when nothing is selected.
struct TFrameDetails {
  std::string Offset;  // "0x" + 16 upper-case hex digits
  std::string Size;
  std::string Frame;
  std::string GOP;
  std::string Type;  // "I", "P", "B", "SI", "SP", "Sync", "Ref" or empty
  std::uint32_t TypeColour = kFrameBlack;
  std::string GOPFirstFrameIndex;
  std::string GOPFrameCount;
};

// Called with the selected index; answers whether it took the selection.
using TSelectByOffsetFunc = std::function<bool(int)>;

class TFrameGraph {
 public:
  struct TBar {
    std::int64_t Height = 0;
    std::uint32_t Colour = kFrameGreen;
    std::string Mark;  // the selected bar's index; never drawn
  };

  // Keeps a copy of the frames; listReady false: the list is still growing
  // and a timer redraws it until SetList brings it complete. The caption and
  // the frame label are the window's.
  bool SetFrameDiagramForm(std::vector<TFrameRecord> frames, bool listReady, TSelectByOffsetFunc selectFunc,
                           int formType);
  void SetList(std::vector<TFrameRecord> frames, bool listReady);
  // Bars rebuilt from the list; answers whether the timer must run.
  bool RefreshForm();
  // No bars, no frames, the scroll bar at 0 and the window back at the first bar.
  void ClearForm();
  // What showing the window does: the bars built and frame 0 selected.
  bool FormShow();
  // One timer tick: the bars the list gained; answers whether to go on.
  bool TimerTick();

  void SelectFrameFromIndex(int index, int interval);
  // Selects the frame holding a file offset (no callback); false when none does.
  bool SelectFrameIndex(std::int64_t offset);
  void KeyDown(TFrameKey key);
  // A wheel turn on the chart: towards the user (delta below 0) +1, away -1.
  void Wheel(int delta);
  // A click at bar position x.
  void Click(double x);
  void ZoomIn();
  void ZoomOut();
  // The scroll bar moved to position (clamped to 0..maximum).
  void ScrollTo(int position);

  // The frame that holds the offset: the first record whose bytes hold it;
  // else the record before the first one that starts above it, or the last
  // one when the offset lies before its end.
  bool GetMapIndexOfOffset(std::int64_t offset, int& index) const;

  const std::vector<TBar>& Bars() const { return FBars; }
  // A bar's colour when it is not selected: its type's in the video form, else green.
  std::uint32_t BaseColour(int index) const;
  const std::vector<TFrameRecord>& Frames() const { return FFrameList; }
  int BarCount() const { return static_cast<int>(FBars.size()); }
  int LastIndex() const { return FLastIndex; }
  bool ListReady() const { return FListReady; }
  TFrameFormType FormType() const { return FFormType; }
  // The bottom axis (bar positions) and the left axis (bar heights).
  double AxisMinimum() const { return FAxisMin; }
  double AxisMaximum() const { return FAxisMax; }
  // Bars across the window: Round(maximum - minimum).
  int Width() const;
  int FirstVisibleBar() const;
  // The last bar on the axis, whether or not there is a bar there.
  int LastAxisBar() const;
  std::int64_t LeftMinimum() const { return FLeftMin; }
  std::int64_t LeftMaximum() const { return FLeftMax; }
  double LeftIncrement() const { return FLeftIncrement; }
  int ScrollMaximum() const { return FScrollMax; }
  int ScrollPosition() const { return FScrollPos; }
  const std::string& StartLabel() const { return FStartLabel; }
  const std::string& EndLabel() const { return FEndLabel; }
  const TFrameDetails& Details() const { return FDetails; }

 private:
  void RefreshFrames();
  void RefreshChart();
  void RefreshBottomAxis();
  void RefreshScrollBar();
  void RefreshDetails();
  void RestorePrevious();
  void MarkSelected(int index);
  bool IsTypeColour(std::uint32_t colour) const;

  std::vector<TFrameRecord> FFrameList;
  bool FListSet = false;
  bool FListReady = true;
  TSelectByOffsetFunc FSelectFunc;
  TFrameFormType FFormType = TFrameFormType::Video;
  std::vector<TBar> FBars;
  int FFramesAdded = 0;
  int FLastIndex = 0;
  double FAxisMin = -0.5;
  double FAxisMax = 39.5;
  std::int64_t FLeftMin = 0;
  std::int64_t FLeftMax = 0;
  double FLeftIncrement = 0;
  int FScrollMax = 0;
  int FScrollPos = 0;
  std::string FStartLabel = "0";
  std::string FEndLabel = "39";
  TFrameDetails FDetails;
};

}  // namespace tessaly
