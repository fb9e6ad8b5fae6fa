/*
 * Gives the menu commands their shared checks, prompts and reload steps over a TCommandHost. The
 * view and file guards show an error box before they report failure, so a caller needs only to
 * stop. After an edit on disk, ReloadOffer either loads the file again or marks the view through
 * MarkChangedOnDisk, and UnchangedOnDiskGuard later reads that mark to refuse a command. The
 * cursor and progress classes tie their effect to a scope.
 */
#include "studio/gui/command_rules.h"

#include <fmt/format.h>

#include <QApplication>

#include "atoms/processing.h"
#include "platform/file_stream.h"
#include "studio/gui/atom_tree_model.h"
#include "studio/gui/atom_tree_view.h"
#include "studio/gui/command_host.h"
#include "studio/gui/hex_view.h"
#include "studio/gui/prompts.h"
#include "studio/view_files.h"

namespace tessaly {

int TreeViewOrError(TCommandHost& host, const char* noViewMessage) {
  const int view = host.TreeCommandView();
  if (view < 0) host.Prompts().Error(noViewMessage);
  return view;
}

int PaneViewOrError(TCommandHost& host) {
  const int view = host.PaneCommandView();
  if (view < 0) host.Prompts().Error("There is no file selected.");
  return view;
}

const TTreeStoreNode* SelectedNode(TCommandHost& host, int view) {
  return host.TreeModel(view)->Node(host.Tree(view)->currentIndex());
}

bool FileGuard(TCommandHost& host, int view) {
  if (host.Files().View(view).IsLoaded()) return true;
  host.Prompts().Error("There is no file loaded.");
  return false;
}

bool OutputFileCheck(TCommandHost& host, const std::string& fileName) {
  // Protected files are tested first, so a file loaded in a view is refused outright and the
  // replace question is never asked for it.
  if (host.Files().ProtectedFiles().Contains(fileName)) {
    host.Prompts().Error(fmt::format("The file {} is loaded in a view and cannot be replaced.", fileName));
    return false;
  }
  if (!FileExists(fileName)) return true;
  return host.Prompts().Confirm(fmt::format("The file {} already exists. Do you want to replace it?", fileName),
                                TPromptButtons::OkCancel) == TPromptAnswer::Ok;
}

namespace {

void MarkView(TCommandHost& host, int view) {
  host.Files().View(view).SetChangedOnDisk(true);
  if (THexView* hex = host.HexView(view)) hex->Reread();
}

// The other view may show the same file, with its old atoms.
void MarkOtherViewOfFile(TCommandHost& host, int view, const std::string& fileName) {
  const int other = view == 0 ? 1 : 0;
  const TViewFile& file = host.Files().View(other);
  if (file.IsLoaded() && file.Identity().Contains(fileName)) MarkView(host, other);
}

}  // namespace

bool ReloadOffer(TCommandHost& host, int view) {
  // The name is held in a local string because it is still needed after UnLoadFile, for the load
  // and for the other view.
  const std::string fileName = host.Files().View(view).FileName();
  if (host.Prompts().Confirm("Do you want to reload the file with the new changes?", TPromptButtons::YesNo) !=
      TPromptAnswer::Yes) {
    // Its atoms are stale now: no command may write them back over the edit.
    MarkChangedOnDisk(host, view);
    return false;
  }
  TWaitCursor wait;
  host.UnLoadFile(view);
  if (!host.LoadFile(fileName, view)) host.Prompts().ProductMessage("Unsupported file format.");
  // Runs even when the load failed: only this view was read again, so the other one still holds
  // atoms from before the edit.
  MarkOtherViewOfFile(host, view, fileName);
  return true;
}

bool UnchangedOnDiskGuard(TCommandHost& host, int view) {
  if (!host.Files().View(view).ChangedOnDisk()) return true;
  host.Prompts().Error(kChangedOnDiskMessage);
  return false;
}

void MarkChangedOnDisk(TCommandHost& host, int view) {
  if (!host.Files().View(view).IsLoaded()) return;
  MarkView(host, view);
  MarkOtherViewOfFile(host, view, host.Files().View(view).FileName());
}

// Override cursors stack in Qt, so scopes can be nested and the destructor takes off just the
// cursor its constructor set.
TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

TProgressScope::TProgressScope(const std::string& firstLine) {
  ShowProcessingForm();
  if (!firstLine.empty()) AddMessageToProcessingForm(firstLine);
}
TProgressScope::~TProgressScope() { CloseProcessingForm(); }

}  // namespace tessaly
