/*
 * Loads and saves the main window's settings and fits stored placements to the screen. One
 * template, SettingsFields, lists the names and fields; LoadRegistry passes it a TReader and
 * SaveRegistry a TWriter, so both directions share the same names and order. A new setting
 * therefore goes into that list once, and both visitors must offer the method it calls.
 */
#include "studio/main_settings.h"

#include <algorithm>

#include "platform/settings_store.h"

namespace tessaly {

const std::array<const char*, kTableRowLimitCount> kTableRowLimitNames = {
    "MAX_STTS_ATOM_ITEMS_COUNT", "MAX_STSS_ATOM_ITEMS_COUNT", "MAX_STSC_ATOM_ITEMS_COUNT", "MAX_STSZ_ATOM_ITEMS_COUNT",
    "MAX_STCO_ATOM_ITEMS_COUNT", "MAX_CO64_ATOM_ITEMS_COUNT", "MAX_CTTS_ATOM_ITEMS_COUNT"};

namespace {

// The 23 values in their order, for reading and writing alike.
template <class S, class V>
void SettingsFields(S& s, V& v) {
  v.Int("FormTop", s.FSettings.FormTop);
  v.Int("FormLeft", s.FSettings.FormLeft);
  v.Int("FormWidth", s.FSettings.FormWidth);
  v.Int("FormHeight", s.FSettings.FormHeight);
  v.Int("TreeViewHeight", s.FSettings.TreeViewHeight);
  v.Int("WindowState", s.FSettings.WindowState, 0, 2);
  v.Bool("QuickViewVisible", s.FQuickViewVisible);
  for (std::size_t i = 0; i < kTableRowLimitCount; ++i) v.Int(kTableRowLimitNames[i], s.RowLimits[i]);
  v.Dword("LastUsedModules", s.FLastUsedModules);
  v.Bool("CheckForUpdates", s.FCheckForUpdates);
  v.Bool("EnableFMP4Validation", s.FEnableFMP4Validation);
  v.Int("FrameDiagramFrm_Left", s.FrameDiagramFrm.Left);
  v.Int("FrameDiagramFrm_Top", s.FrameDiagramFrm.Top);
  v.Int("FrameDiagramFrm_Width", s.FrameDiagramFrm.Width);
  v.Int("FrameDiagramFrm_Height", s.FrameDiagramFrm.Height);
  v.Int("Panel1Height", s.Panel1Height);
  v.Int("Panel2Height", s.Panel2Height);
}

// A value that does not read keeps what the field holds, and that is written back.
struct TReader {
  TSettingsStore& store;
  bool rewrite = false;

  void Int(const char* name, std::int32_t& value, std::int32_t low = INT32_MIN, std::int32_t high = INT32_MAX) {
    const auto read = store.ReadInt32(name);
    // A number out of range is treated like a missing one: a stored WindowState of 5 is
    // overwritten with the value the field already holds.
    if (read && *read >= low && *read <= high) {
      value = *read;
    } else {
      store.WriteInt32(name, value);
      rewrite = true;
    }
  }
  void Bool(const char* name, bool& value) {
    // Any number but 0 reads as true.
    if (const auto read = store.ReadInt32(name)) {
      value = *read != 0;
    } else {
      store.WriteBool(name, value);
      rewrite = true;
    }
  }
  void Dword(const char* name, std::uint32_t& value) {
    if (const auto read = store.ReadInt32(name)) {
      // The cast keeps the bit pattern, so a read of -1 becomes 0xFFFFFFFF.
      value = static_cast<std::uint32_t>(*read);
    } else {
      store.WriteInteger(name, value);
      rewrite = true;
    }
  }
};

struct TWriter {
  TSettingsStore& store;
  // The two unused bounds let the WindowState call in SettingsFields compile for the writer too;
  // no range is checked on saving.
  void Int(const char* name, std::int32_t value, std::int32_t = 0, std::int32_t = 0) { store.WriteInt32(name, value); }
  void Bool(const char* name, bool value) { store.WriteBool(name, value); }
  void Dword(const char* name, std::uint32_t value) { store.WriteInteger(name, value); }
};

}  // namespace

bool LoadRegistry(TMainSettings& settings, TSettingsStore& store) {
  TReader reader{store};
  SettingsFields(settings, reader);
  // The store is flushed only if some value had to be written back.
  return !reader.rewrite || store.Flush();
}

bool SaveRegistry(const TMainSettings& settings, TSettingsStore& store) {
  TWriter writer{store};
  SettingsFields(settings, writer);
  return store.Flush();
}

// The size is settled first because the furthest left and top depend on it: on a screen 1920 wide
// from 0, a window 890 wide stored at left 1500 moves to 1920 - 890 = 1030. Sums are made in 64
// bits so that extreme stored values cannot overflow.
TWindowPlacement ClampToScreen(const TWindowPlacement& placement, const TScreenArea& screen,
                               const TWindowPlacement& fallback) {
  std::int64_t width = placement.Width > 0 ? placement.Width : fallback.Width;
  std::int64_t height = placement.Height > 0 ? placement.Height : fallback.Height;
  width = std::clamp<std::int64_t>(width, 1, std::max(screen.Width, 1));
  height = std::clamp<std::int64_t>(height, 1, std::max(screen.Height, 1));
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow; a screen width of 0 with the minimum width of 1 would otherwise do that.
  const std::int64_t left = std::clamp<std::int64_t>(placement.Left, screen.Left,
                                                     std::max<std::int64_t>(screen.Left, screen.Left + std::int64_t{screen.Width} - width));
  const std::int64_t top = std::clamp<std::int64_t>(placement.Top, screen.Top,
                                                    std::max<std::int64_t>(screen.Top, screen.Top + std::int64_t{screen.Height} - height));
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(width),
          static_cast<std::int32_t>(height)};
}

// On a screen 1080 high, 5000 becomes 1080 and -5 becomes 0.
std::int32_t ClampHeight(std::int32_t height, const TScreenArea& screen) {
  return std::clamp(height, 0, std::max(screen.Height, 0));
}

}  // namespace tessaly
