// Hex Edit, Extract, Extract Data, Append, Append Data and Rename: the
// commands on one atom of a loaded file, through its tree-node record.
#include <fmt/format.h>

#include <QApplication>
#include <cstdint>
#include <string>

#include "atoms/processing.h"
#include "atoms/utility.h"
#include "platform/file_stream.h"
#include "platform/read_write_file.h"
#include "studio/file_tools/atom_files.h"
#include "studio/file_tools/track_edit.h"
#include "studio/gui/atom_tree_model.h"
#include "studio/gui/atom_tree_view.h"
#include "studio/gui/command_families.h"
#include "studio/gui/command_host.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/hex_edit_form.h"
#include "studio/gui/prompts.h"
#include "studio/gui/tree_store.h"
#include "studio/gui/view_rules.h"
#include "studio/view_files.h"

namespace tessaly {
namespace {

// The largest range the editor opens: 100 MiB.
constexpr std::int64_t kMaxHexEditSize = 104857600;
constexpr const char* kNoAtomSelected = "There is no atom/box selected.";
constexpr const char* kPermanentChange =
    "This action will permanently change the file content. Are you sure you want to continue?";
constexpr const char* kFourLetters = "Atom/Box name must have four letters.";

// The focus rule's tree variant and the file guard: the view, or -1 after the error box.
int AtomCommandView(TCommandHost& host) {
  const int view = TreeViewOrError(host, kNoAtomSelected);
  return view >= 0 && FileGuard(host, view) ? view : -1;
}

// The selected node's own record when it has one of positive size.
const TAtomNodeData* SelectedRecord(TCommandHost& host, int view) {
  const TTreeStoreNode* node = SelectedNode(host, view);
  if (node == nullptr || !node->HasData || node->Data.Size <= 0) return nullptr;
  return &node->Data;
}

// The root node stands for the whole file; atom nodes are below it.
bool IsRootNode(const TTreeStoreNode* node) { return node->Parent != nullptr && node->Parent->Parent == nullptr; }

// The four bytes of a typed type, first character first; nothing after the message.
bool TypedAtomType(TCommandHost& host, const std::string& defaultName, std::uint32_t& type) {
  const auto name = host.Prompts().InputQuery("Atom/Box Name", "Enter four letter atom/box name : ", defaultName);
  if (!name) return false;
  if (!AtomTypeFromText(*name, type)) {
    host.Prompts().Plain(kFourLetters);
    return false;
  }
  return true;
}

void HexEditAtom(TCommandHost& host) {
  const int view = AtomCommandView(host);
  if (view < 0) return;
  const TTreeStoreNode* node = SelectedNode(host, view);
  if (node == nullptr) return;
  // A field line edits the atom it belongs to.
  const TTreeStoreNode* atomNode = NodeWithRecord(node);
  if (atomNode == nullptr) {
    host.Prompts().Error(kNoAtomSelected);
    return;
  }
  if (!UnchangedOnDiskGuard(host, view)) return;
  const TAtomNodeData record = atomNode->Data;
  if (record.Size <= 0) return;
  if (record.Size > kMaxHexEditSize) {
    host.Prompts().Plain("Atom/Box too big");
    return;
  }
  const std::string fileName = host.Files().View(view).FileName();
  if (!FileExists(fileName)) {
    host.Prompts().Error("There is no file loaded.");
    return;
  }
  // The editor's own handle: nothing is written through the parser's stream.
  TReadWriteFile file;
  if (!file.Open(fileName)) {
    host.Prompts().Plain("File is locked for writing by another application.");
    return;
  }
  // Nothing written (no changes were saved): nothing to reload, nothing stale.
  bool written = false;
  if (EditFile(&file, " [" + FourCCToString(record.Atom) + "]", true, record.Offset, record.Size, host.Prompts(),
               host.Window(), &written) &&
      written) {
    ReloadOffer(host, view);
  }
}

void ExtractAtom(TCommandHost& host, bool dataOnly) {
  const int view = AtomCommandView(host);
  if (view < 0) return;
  const TAtomNodeData* selected = SelectedRecord(host, view);
  if (selected == nullptr) return;
  const TAtomNodeData record = *selected;
  const auto target = host.Prompts().SaveFileName({});
  if (!target || target->FileName.empty()) return;
  if (!OutputFileCheck(host, target->FileName)) return;

  const std::string source = host.Files().View(view).FileName();
  const TProtectedFiles protectedFiles = host.Files().ProtectedFiles();
  TFileToolResult result;
  bool extracted = false;
  QApplication::processEvents();
  {
    TBusyScope busy(host);
    TWaitCursor wait;
    TProgressScope progress("Extracting...");
    extracted = ExtractAtomBytes(source, record.Offset, record.Size, dataOnly, target->FileName, &protectedFiles,
                                 &result);
    if (extracted) AddMessageToProcessingForm("Done.");
  }
  if (!extracted && !result.Canceled) {
    host.Prompts().Error(fmt::format("Unable to extract the atom/box: {}.", result.Reason));
  }
}

// Appends the chosen file to the view's file, as it is (type -1) or as the
// data of a new atom of the typed type.
void AppendToFile(TCommandHost& host, bool newAtom) {
  const int view = AtomCommandView(host);
  if (view < 0) return;
  const auto source = host.Prompts().OpenFileName(OpenDialogFilters());
  if (!source || !FileExists(*source)) return;
  std::int64_t type = -1;
  if (newAtom) {
    std::uint32_t typed = 0;
    if (!TypedAtomType(host, "free", typed)) return;
    type = typed;
  } else if (!ValidSingleAtomFile(*source)) {
    host.Prompts().Plain("Invalid file");
    return;
  }
  if (host.Prompts().Confirm(kPermanentChange, TPromptButtons::YesNo) != TPromptAnswer::Yes) return;

  const std::string destination = host.Files().View(view).FileName();
  const std::int64_t oldSize = GetFileSize(destination);
  TFileToolResult result;
  bool appended = false;
  {
    TBusyScope busy(host);
    TWaitCursor wait;
    TProgressScope progress("Appending...");
    appended = file_append_bytes(*source, destination, type, 0, GetFileSize(*source), &result);
    if (appended) AddMessageToProcessingForm("Done.");
  }
  if (!appended) {
    host.Prompts().Plain(fmt::format("Unable to append atom/box file.\r\n{}.", result.Reason));
    // A failure that could not cut the file back has left bytes behind its atoms.
    if (GetFileSize(destination) != oldSize) MarkChangedOnDisk(host, view);
    return;
  }
  ReloadOffer(host, view);
}

void RenameSelectedAtom(TCommandHost& host) {
  const int view = AtomCommandView(host);
  if (view < 0) return;
  const TAtomNodeData* selected = SelectedRecord(host, view);
  if (selected == nullptr) return;
  // The root's record is the whole file: its "type" bytes are the first atom's.
  if (IsRootNode(SelectedNode(host, view))) {
    host.Prompts().Plain("The root node is the file itself and cannot be renamed. Select an atom/box.");
    return;
  }
  if (!UnchangedOnDiskGuard(host, view)) return;
  const TAtomNodeData record = *selected;
  if (host.Prompts().Confirm(kPermanentChange, TPromptButtons::YesNo) != TPromptAnswer::Yes) return;
  std::uint32_t type = 0;
  if (!TypedAtomType(host, FourCCToString(record.Atom), type)) return;
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
                                 static_cast<std::uint8_t>(type >> 16), static_cast<std::uint8_t>(type >> 24)};
  TFileToolResult result;
  const std::string fileName = host.Files().View(view).Parser()->FileStream()->FileName();
  if (!UpdateQTBlock(fileName, bytes, 4, record.Offset + 4, &result)) {
    host.Prompts().Error(fmt::format("Unable to rename the atom/box: {}.", result.Reason));
    return;
  }
  ReloadOffer(host, view);
}

}  // namespace

void RegisterAtomCommands(TCommandHost& host) {
  host.ImplementItem("HexEditSelectedAtom1", "HexEditAtom1Click", [&host] { HexEditAtom(host); });
  host.ImplementItem("ExtractSelectedAtom1", "ExtractAtom1Click", [&host] { ExtractAtom(host, false); });
  host.ImplementItem("ExtractSelectedAtomData1", "ExtractSelectedAtomData1Click",
                     [&host] { ExtractAtom(host, true); });
  host.ImplementItem("AppendExtractedAtom1", "AppendExtractedAtom1Click", [&host] { AppendToFile(host, false); });
  host.ImplementItem("AppendDataToNewAtom1", "AppendDataToNewAtom1Click", [&host] { AppendToFile(host, true); });
  host.ImplementItem("RenameSelectedAtom1", "RenameSelectedAtom1Click", [&host] { RenameSelectedAtom(host); });
}

}  // namespace tessaly
