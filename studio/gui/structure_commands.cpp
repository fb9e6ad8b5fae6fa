// Export Structure, Copy Text, Find Text In Structure and In Bitstream, Find
// Next, Go To Hex Offset, Full Expand and Full Collapse.
#include <fmt/format.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <chrono>
#include <memory>
#include <thread>

#include "atoms/processing.h"
#include "platform/debug_log.h"
#include "studio/console_dump.h"
#include "studio/gui/atom_tree_model.h"
#include "studio/gui/atom_tree_view.h"
#include "studio/gui/command_families.h"
#include "studio/gui/command_host.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/hex_view.h"
#include "studio/gui/prompts.h"
#include "studio/gui/structure_search.h"
#include "studio/hex_search.h"
#include "studio/view_files.h"

namespace tessaly {
namespace {

// The last search, shared by both kinds and both views for the window's life.
struct TSearchState {
  // Offered again as the default of both search prompts. While it is empty, neither kind of search
  // starts.
  std::string FLastTextSearch;
  // Decides where Find Next goes on. Find Text In Structure sets it to 0 before its search, the
  // byte search sets it to 1 only once it has run.
  int FLastSearchType = 0;  // 0 structure, 1 bitstream
};

// The order matters: ExportFileName forces ".txt" for index 0 alone, so the text filter has to
// stay first.
const std::vector<TFileFilter>& ExportFilters() {
  static const std::vector<TFileFilter> filters = {{"Text File (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
  return filters;
}

void ExportStructure(TCommandHost& host) {
  const int view = TreeViewOrError(host, "There is no file selected.");
  if (view < 0 || !FileGuard(host, view)) return;
  const auto answer = host.Prompts().SaveFileName(ExportFilters(), "");
  if (!answer) return;
  // The extension is settled before the output check, so the question is about the name that is
  // really written: with the text filter "movie.dat" is checked and written as "movie.txt".
  const std::string fileName = ExportFileName(answer->FileName, answer->FilterIndex);
  if (!OutputFileCheck(host, fileName)) return;

  // Taken before the pending events are handled, so the window already counts as busy while they
  // run. It lasts to the end of the function, closing message included.
  TBusyScope busy(host);
  QApplication::processEvents();
  std::string reason;
  bool written = false;
  bool canceled = false;
  {
    TWaitCursor wait;
    ShowProcessingForm();
    AddMessageToProcessingForm("Exporting...");
    // Never over either view's file; a failed or cancelled export leaves no file.
    const TProtectedFiles loaded = host.Files().ProtectedFiles();
    written = GuardedLine("Error in TForm1.ExportStructure1Click call...", false, [&] {
      return ExportTXT(fileName, *host.Files().View(view).Parser(), &reason, &loaded);
    });
    // A false result covers both a cancel and a failure, and the cancel flag tells them apart. A
    // cancel pressed too late to stop the export still counts as "Done.".
    canceled = !written && IsProcessingCanceled();
    AddMessageToProcessingForm(written ? "Done." : canceled ? "Canceled..." : "Failed.");
    CloseProcessingForm();
  }
  if (canceled) {
    host.Prompts().Plain("Canceled...");
  } else if (!written) {
    host.Prompts().Error(fmt::format("Cannot write {} file: {}.", fileName, reason.empty() ? "an unexpected error" : reason));
  }
}

// The selected node's whole line to the clipboard; nothing without a selection.
void CopyText(TCommandHost& host, int view) {
  if (!FileGuard(host, view)) return;
  const TTreeStoreNode* node = SelectedNode(host, view);
  if (node != nullptr) host.Prompts().SetClipboardText(node->Text);
}

// The walk begins after the selected node, which is not tested itself. Selecting each match
// therefore makes it the start of the next call, and this is how Find Next moves on.
void FindNextTreeViewNodes(TCommandHost& host, int view, const std::string& text, bool select) {
  if (host.Files().View(view).FileName().empty()) {
    host.Prompts().Plain("No file loaded in the selected view.");
    return;
  }
  const TTreeStoreNode* found = nullptr;
  try {
    TWaitCursor wait;
    TAtomTreeModel* model = host.TreeModel(view);
    const TTreeStoreNode* start = SelectedNode(host, view);
    // Without a selection there is nowhere to start: found stays null and the user reads "Not
    // found".
    if (start == nullptr) {
      DebugLog("Error in TForm1.SearchTreeViewNodes call...");
    } else {
      found = SearchTreeViewNodes(start, text, 0, 0, 0);
    }
    if (found != nullptr && select) {
      TAtomTreeView* tree = host.Tree(view);
      const QModelIndex index = model->IndexOf(found);
      // Opens each ancestor up to the invalid root index, so that the match has a visible row to
      // select and scroll to.
      for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) tree->expand(parent);
      tree->setCurrentIndex(index);
      tree->scrollTo(index);
    }
  } catch (...) {
    // An exception is only logged. The return skips "Not found", which would claim a search that
    // ran to its end.
    DebugLog("vld: Error in TForm1.FindNextTreeViewNodes call...");
    return;
  }
  if (found == nullptr) host.Prompts().Plain("Not found");
}

// Polls the view's byte search every 10 ms until it ends or Cancel is pressed.
void FindTextInBitstream(TCommandHost& host, TSearchState& state, int view, bool next) {
  // An empty text starts nothing and leaves FLastSearchType alone, so Find Next keeps its former
  // kind.
  if (state.FLastTextSearch.empty()) return;
  THexSearch* search = host.Files().View(view).HexSearch();
  if (search == nullptr) {
    host.Prompts().Error("There is no file loaded.");
    return;
  }
  // The loop below handles window events while it waits, and the busy window keeps those from
  // starting another command on the same search.
  TBusyScope busy(host);
  ShowProcessingForm();
  ClearProcessingForm();
  AddMessageToProcessingForm("Searching...");
  // Has to be the last message before the loop, because each poll overwrites the last line with
  // the current percentage.
  AddMessageToProcessingForm("0.00%");
  // "Next" goes on after this view's last match of the same text, else starts at the file's start.
  const bool goOn = next && search->SearchText() == state.FLastTextSearch;
  // Each view has its own search but the text is shared. After finding "moov" in one view, Find
  // Next in the other one starts at offset 0, unless that view last searched for "moov" too.
  const bool started = goOn ? search->SearchNext() : search->SearchTextFromPos(state.FLastTextSearch, 0);
  if (!started) {
    DebugLog("Error in TForm1.FindTextInBitstream1Click - the search did not start.");
  }
  std::string message;
  bool failed = false;
  // A search that did not start skips the loop and leaves the message empty, so nothing is shown
  // but the log has a line. A match ends it without a message as well, since the selection in the
  // hex pane is the answer.
  while (started) {
    std::int64_t position = 0;
    double percent = 0;
    std::int32_t searchState = THexSearch::kStateIdle;
    search->GetSearchCurrentPos(position, percent);
    search->GetState(searchState);
    UpdateLastMessageToProcessingForm(fmt::format("{:.2f}", percent));
    if (searchState == THexSearch::kStateFound) {
      std::int64_t found = 0;
      search->GetFoundPos(found);
      if (THexView* hex = host.HexView(view)) {
        hex->RefreshFileData(found);
        hex->SetSelection(found, search->SearchBlockLength());
      }
      break;
    }
    if (searchState == THexSearch::kStateNotFound) {
      message = "Not found";
      break;
    }
    if (searchState == THexSearch::kStateFailed) {
      message = "The search failed: " + search->FailureReason() + ".";
      failed = true;
      break;
    }
    // Any state not handled above, such as idle, ends the polling quietly instead of looping for
    // ever.
    if (searchState != THexSearch::kStateSearching) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // This loop holds the GUI thread, so a click on Cancel is noticed only when events are handled
    // here, before the flag is read.
    if (IProcessingForm* form = ProcessingForm()) form->ProcessMessages();
    if (IsProcessingCanceled()) {
      AddMessageToProcessingForm("Canceled...");
      // The thread takes the stop within a second; a stopped search never says "Not found".
      if (!search->SearchStop()) DebugLog("Error in TForm1.FindTextInBitstream1Click - the search did not stop.");
      break;
    }
  }
  CloseProcessingForm();
  // Set after a failed or canceled search too, so Find Next then stays with the bytes.
  state.FLastSearchType = 1;
  if (failed) host.Prompts().Error(message);
  else if (!message.empty()) host.Prompts().Plain(message);
}

// Serves the Find Next item and also the first search in the structure, which starts from the
// selected node just as a repeated one does. The focus moves to the searched pane even when there
// is no text to look for.
void FindNext(TCommandHost& host, TSearchState& state) {
  const int view = PaneViewOrError(host);
  if (view < 0) return;
  if (state.FLastSearchType == 0) {
    host.Tree(view)->setFocus();
    if (!state.FLastTextSearch.empty()) FindNextTreeViewNodes(host, view, state.FLastTextSearch, true);
  } else {
    host.HexPane(view)->setFocus();
    FindTextInBitstream(host, state, view, true);
  }
}

void GoToHexOffset(TCommandHost& host) {
  const int view = TreeViewOrError(host, "There is no atom/box selected.");
  if (view < 0) return;
  host.HexPane(view)->setFocus();
  const auto text = host.Prompts().InputQuery("Go To Hex Offset", "Hex Offset : ", "0x00000000");
  if (!text) return;
  const auto offset = ParseHexOffset(*text);
  if (!offset) {
    host.Prompts().Plain("Invalid offset");
    return;
  }
  // An offset outside the file leaves the pane where it stands.
  if (THexView* hex = host.HexView(view)) {
    hex->RefreshFileData(*offset);
    // Length zero drops the selection that an earlier byte search may have left.
    hex->SetSelection(0, 0);
  }
}

void ExpandAll(TCommandHost& host, bool expand) {
  const int view = TreeViewOrError(host, "There is no file selected.");
  if (view < 0) return;
  TWaitCursor wait;
  if (expand) host.Tree(view)->expandAll();
  else host.Tree(view)->collapseAll();
}

}  // namespace

void RegisterStructureCommands(TCommandHost& host) {
  // The three search handlers hold copies of this pointer, so the state lives as long as they do.
  // The host is captured by reference and must outlive them.
  auto state = std::make_shared<TSearchState>();
  host.ImplementItem("ExportStructure1", "ExportStructure1Click", [&host] { ExportStructure(host); });
  host.ImplementItem("CopyText1", "Copy1Click", [&host] {
    const int view = TreeViewOrError(host, "There is no file selected.");
    if (view >= 0) CopyText(host, view);
  });
  host.ImplementItem("FindTextInStructure1", "FindText1Click", [&host, state] {
    // Text and kind are both stored before FindNext, which reads them from the state. The prompt
    // gives back a plain string, so whatever it returns becomes the new search text.
    state->FLastTextSearch = host.Prompts().InputBox("Search", "Search Text:", state->FLastTextSearch);
    state->FLastSearchType = 0;
    FindNext(host, *state);
  });
  host.ImplementItem("FindNext1", "FindNext1Click", [&host, state] { FindNext(host, *state); });
  host.ImplementItem("FindTextInBitstream1", "FindTextInBitstream1Click", [&host, state] {
    const int view = PaneViewOrError(host);
    if (view < 0) return;
    host.HexPane(view)->setFocus();
    state->FLastTextSearch = host.Prompts().InputBox("Search", "Search Text:", state->FLastTextSearch);
    // Passing false starts at offset 0 even when the text is the same as before; only Find Next
    // continues after a match.
    FindTextInBitstream(host, *state, view, false);
  });
  host.ImplementItem("GoToHexOffset1", "GoToHexOffset1Click", [&host] { GoToHexOffset(host); });
  host.ImplementItem("FullExpand1", "FullExpand1Click", [&host] { ExpandAll(host, true); });
  host.ImplementItem("FullCollapse1", "FullCollapse1Click", [&host] { ExpandAll(host, false); });
  // Ctrl+C in a tree copies that tree's line.
  for (int view = 0; view < 2; ++view) {
    // The window is the context object, so the connection ends with it. The key does not come
    // through a menu item, hence the handler's own busy check. The view number is captured by
    // value, since the loop variable is gone when the signal arrives.
    QObject::connect(host.Tree(view), &TAtomTreeView::CopyTextRequested, host.Window(), [&host, view] {
      if (host.Busy()) return;
      GuardedLine("Error in TForm1.CopyText call...", 0, [&] {
        CopyText(host, view);
        return 0;
      });
    });
  }
}

}  // namespace tessaly
