#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "studio/gui/prompts.h"

namespace tessaly {

inline constexpr const char* kProductName = "Tessaly Studio";

// "Tessaly Studio" and each view's file name in parentheses, view 0 first.
std::string CaptionText(const std::string& fileName0, const std::string& fileName1);

// Which control holds the keyboard focus, for the commands' focus rule.
enum class TFocusOwner { Other, Tree0, Tree1, Pane0, Pane1 };

// Tree variant: view 0 when its tree has the focus or dual mode is off, view 1
// when its tree has it; -1: the command shows its no-view message.
int TreeCommandView(TFocusOwner focus, bool dualMode);
// Pane variant (Find Next, Find Text In Bitstream): by the tree or pane that
// has the focus, whatever the mode; -1: "There is no file selected.".
int PaneCommandView(TFocusOwner focus);

// The chunk offset of an stco or co64 table row ("...) Chunk Offset : 0x..."),
// read unsigned; nothing for other lines or an offset beyond any file.
std::optional<std::int64_t> ChunkOffsetOfLine(const std::string& text);

// Top-level nodes are expanded unless their text names a fragment, its random
// access index or a frame box.
bool ExpandAfterLoad(const std::string& text);

// The open dialog's filter, first entry selected.
const std::vector<TFileFilter>& OpenDialogFilters();

// The nine file-changing track and placement items: enabled unless a loaded
// view shows a fragmented file while fragmented-file validation is off.
bool FileChangingItemsEnabled(bool view0Fragmented, bool view1Fragmented, bool enableFMP4Validation);

}  // namespace tessaly
