#pragma once
// The rules every menu command follows: the focus rule with its no-view
// message, the file guard, the output-file check, the reload offer, the
// hourglass cursor, the progress window.
#include <string>

namespace tessaly {

class TCommandHost;
class TTreeStoreNode;

// The view by the focus rule's tree variant; -1 after the error box with
// noViewMessage ("There is no file selected.", ...).
int TreeViewOrError(TCommandHost& host, const char* noViewMessage);
// The same by the pane variant, with "There is no file selected.".
int PaneViewOrError(TCommandHost& host);
// The node selected in a view's tree, or nullptr.
const TTreeStoreNode* SelectedNode(TCommandHost& host, int view);
// False after the error box "There is no file loaded." when the view has no file.
bool FileGuard(TCommandHost& host, int view);

// Before a file is written: a file loaded in a view is never replaced (error
// box); an existing one is replaced only when OK is answered to "The file %s
// already exists. Do you want to replace it?". Nothing is deleted here: the
// safe output file replaces the old one by its rename, once the new one is whole.
bool OutputFileCheck(TCommandHost& host, const std::string& fileName);

// After a command changed a view's file: asks "Do you want to reload the file
// with the new changes?"; Yes reloads it under the hourglass and says
// "Unsupported file format." when that fails (another view of the same file
// is then marked changed on disk); No marks the view, and any other view of
// the same file, changed on disk. True when Yes was answered.
bool ReloadOffer(TCommandHost& host, int view);

// The commands that write over a view's atoms in place or restructure the file
// from them (disable, enable, rename, hex edit, placement) start with this
// check: while the file has changed on disk since it was loaded (an in-place
// edit whose reload was declined), the atoms no longer describe its bytes, so
// the command shows kChangedOnDiskMessage as an error and stops.
inline constexpr const char* kChangedOnDiskMessage =
    "The file has changed on disk since it was loaded. Reload it before using this command.";
bool UnchangedOnDiskGuard(TCommandHost& host, int view);
// After an in-place edit that was not followed by a reload: marks the view,
// and any other view of the same file, changed on disk and has their hex
// panes draw the file's new bytes.
void MarkChangedOnDisk(TCommandHost& host, int view);

// The hourglass while it lives.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The progress window while it lives, closed also when the work throws; its
// first line is shown when one is given.
class TProgressScope {
 public:
  explicit TProgressScope(const std::string& firstLine = {});
  ~TProgressScope();
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
};

}  // namespace tessaly
