#pragma once
// The main window's settings as they are kept between runs: its placement,
// the panels' heights, the switches, the validator modules used last, the
// frame graph window's placement and the tree's seven row limits, under the
// program's key of the settings store.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaly {

class TSettingsStore;

inline constexpr const char* kMainSettingsKey = "SOFTWARE\\Orvane Media Solutions\\TessalyStudio";

// The window's placement as the window took it at close.
struct TSettings {
  std::int32_t FormTop = 0;
  std::int32_t FormLeft = 0;
  std::int32_t FormWidth = 0;
  std::int32_t FormHeight = 0;
  std::int32_t TreeViewHeight = 0;
  std::int32_t WindowState = 0;  // 0 normal, 1 minimised, 2 maximised
};

struct TWindowPlacement {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool operator==(const TWindowPlacement&) const = default;
};

// The frame graph window's placement until one is stored.
inline constexpr TWindowPlacement kFrameDiagramDesignPlacement{192, 114, 890, 447};

// Rows of the stts, stss, stsc, stsz, stco, co64 and ctts tables, in that order.
inline constexpr std::size_t kTableRowLimitCount = 7;
using TTableRowLimits = std::array<std::int32_t, kTableRowLimitCount>;
// The settings names of the seven limits, in the order above.
extern const std::array<const char*, kTableRowLimitCount> kTableRowLimitNames;

// Every value, with the defaults of a first run. The frame graph window (its
// placement) and the Validation window (the modules used last) read and
// write theirs here through the window's Settings().
struct TMainSettings {
  TSettings FSettings;
  bool FQuickViewVisible = true;
  TTableRowLimits RowLimits = {100, 100, 100, 100, 100, 100, 100};
  std::uint32_t FLastUsedModules = 0xFFFFFFFF;
  bool FCheckForUpdates = true;
  bool FEnableFMP4Validation = false;
  TWindowPlacement FrameDiagramFrm = kFrameDiagramDesignPlacement;
  std::int32_t Panel1Height = 341;
  std::int32_t Panel2Height = 152;
};

// Reads every value into settings. A value that is missing or does not read
// as its type (or a window state outside 0 to 2) keeps the value settings
// holds, which is written back so the store is whole again. Answers false
// when the store could not be written.
bool LoadRegistry(TMainSettings& settings, TSettingsStore& store);
// Writes all 23 values; false when they could not be written.
bool SaveRegistry(const TMainSettings& settings, TSettingsStore& store);

// The available area of the screen.
struct TScreenArea {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The placement moved and shrunk so the window lies within the screen; a
// width or height of 0 or below takes fallback's.
TWindowPlacement ClampToScreen(const TWindowPlacement& placement, const TScreenArea& screen,
                               const TWindowPlacement& fallback);
// A panel height from 0 to the screen's height.
std::int32_t ClampHeight(std::int32_t height, const TScreenArea& screen);

}  // namespace tessaly
