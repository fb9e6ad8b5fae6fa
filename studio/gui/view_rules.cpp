/*
 * Holds decisions of the studio's window as plain functions without widgets or state. They build
 * the caption, map the focus to the view a command acts on, read an offset back from a node's
 * text, and settle what to expand, filter or enable.
 */
#include "studio/gui/view_rules.h"

#include <limits>

namespace tessaly {

std::string CaptionText(const std::string& fileName0, const std::string& fileName1) {
  std::string caption = kProductName;
  if (!fileName0.empty()) caption += " (" + fileName0 + ")";
  if (!fileName1.empty()) caption += " (" + fileName1 + ")";
  return caption;
}

// With a single view the answer is 0 whatever has the focus. In dual mode a tree must have it,
// otherwise -1 says that no view is chosen.
int TreeCommandView(TFocusOwner focus, bool dualMode) {
  if (focus == TFocusOwner::Tree0 || !dualMode) return 0;
  if (focus == TFocusOwner::Tree1) return 1;
  return -1;
}

int PaneCommandView(TFocusOwner focus) {
  if (focus == TFocusOwner::Tree0 || focus == TFocusOwner::Pane0) return 0;
  if (focus == TFocusOwner::Tree1 || focus == TFocusOwner::Pane1) return 1;
  return -1;
}

// Reads hex digits from the last "0x" to the end of the text: "1) Chunk Offset : 0x1F" gives 31,
// while trailing text gives nothing.
std::optional<std::int64_t> ChunkOffsetOfLine(const std::string& text) {
  if (text.find(") Chunk Offset : ") == std::string::npos) return std::nullopt;
  const std::size_t prefix = text.rfind("0x");
  if (prefix == std::string::npos) return std::nullopt;
  std::uint64_t value = 0;
  int digits = 0;
  for (std::size_t i = prefix + 2; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return std::nullopt;
    // Sixteen digits fill 64 bits; one more would shift the first out, so even leading zeros
    // count.
    if (++digits > 16) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  // Refuses a bare "0x" and values from 0x8000000000000000 up, which would turn negative.
  if (digits == 0 || value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

bool ExpandAfterLoad(const std::string& text) {
  for (const char* code : {"moof", "mfra", "icpf"}) {
    if (text.find(code) != std::string::npos) return false;
  }
  return true;
}

const std::vector<TFileFilter>& OpenDialogFilters() {
  static const std::vector<TFileFilter> filters = {
      {"Media Files (*.mov; *.mp4; *.3gp; *.3g2; *.ismv; *.isma; *.f4v; *.f4f; *.f4x)",
       "*.mov;*.mp4;*.m4p;*.m4a;*.m4b;*.m4r;*.m4v;*.3gp; *.3g2; *.ismv; *.isma; *.f4v; *.m4s; *.f4f; *.f4x"},
      {"QuickTime Media Files (*.mov)", "*.mov"},
      {"MP4 Media Files (*.mp4; *.m4v)", "*.mp4;*.m4v"},
      {"Apple iPhone Ringtone Files (*.m4r)", "*.m4r"},
      {"Audio books and Podcast Media Files (*.m4a; *.m4b)", "*.m4a;*.m4b"},
      {"MP4 Protected Media Files (*.m4p)", "*.m4p"},
      {"3GPP Media Files (*.3gp)", "*.3gp"},
      {"3GPP2 Media Files (*.3g2)", "*.3g2"},
      {"Smoogh Streaming Video Media Files (*.ismv)", "*.ismv"},
      {"Smooth Streaming Audio Media Files (*.isma)", "*.isma"},
      {"Flash Video Media Files (*.f4v; *.f4f; *.f4x)", "*.f4v; *.f4f; *.f4x"},
      {"MPEG Dash Files (*.m4s)", "*.m4s"},
      {"All Files (*.*)", "*.*"},
  };
  return filters;
}

bool FileChangingItemsEnabled(bool view0Fragmented, bool view1Fragmented, bool enableFMP4Validation) {
  // With the validation off, one fragmented view is enough to disable the items.
  return enableFMP4Validation || !(view0Fragmented || view1Fragmented);
}

}  // namespace tessaly
