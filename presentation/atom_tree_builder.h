#pragma once
// The one walk that turns a parsed atom tree into tree nodes and structure
// text lines.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/callbacks.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

class TQTBaseAtom;

// Top-level fragments and ProRes frames shown in the tree.
inline constexpr std::int32_t MAX_MOOF_ATOMS_COUNT = 50;
inline constexpr std::int32_t MAX_ICPF_ATOMS_COUNT = 50;
// Below the top level the tree shows at most this many children of an atom.
inline constexpr int kMaxChildNodes = 1002;

// Marks every place where the tree stops showing items.
inline constexpr std::string_view kFullListMessage =
    "... (Use \"Export\" in order to see the full list of items)";

// A field formatter: emits the lines of Atom below Parent at Depth when Atom
// is of its class, and nothing otherwise. An empty ExportLine means no export.
using TFormatter = void (*)(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                            TQTBaseAtom* Atom);
// Text appended to an atom's header line (" [VIDEO]" for a video trak).
using THeaderSuffix = std::string (*)(const TQTBaseAtom& Atom);

// One row of a family's formatter table. Either member may be null.
struct TFormatterRow {
  std::uint32_t Type;
  TFormatter Format;
  THeaderSuffix Suffix = nullptr;
};

// Each family of formatters (one source file each) exports one table.
using TFormatterFamily = std::span<const TFormatterRow> (*)();
std::span<const TFormatterFamily> FormatterFamilies();
// The row of a code over all families, or nullptr.
const TFormatterRow* FindFormatterRow(std::uint32_t type);
// The formatter for codes whose first byte is 0xA9, or nullptr while none is built.
TFormatter UserDataTextFormatter();

// "0x" + offset (16 digits) + " " + code + " <Size : 0x" + size (16 digits) + ">",
// then " " + short name + " Atom/Box" when known, then the row's suffix.
std::string AtomHeaderText(const TQTBaseAtom& atom);

// Emits the lines of every child of Atom, recursively. Nodes are added only
// when Nodes and Parent are both given; lines are exported only when
// ExportLine is not empty. Display limits apply to the tree only.
void VisualizeChildAtoms(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, TProgressMessageFunction Progress,
                         const TExportLineProc& ExportLine, TQTBaseAtom* Atom);

// The lines of Atom itself for the export, as VisualizeChildAtoms exports
// each child: its header line at Depth, its fields and its children.
void ExportAtomLines(const TExportLineProc& ExportLine, int Depth, TQTBaseAtom* Atom);

// Releases the records of Node's atom-node descendants (Node's own stays
// with the caller). A tree that owns its records may do nothing on release.
void FreeAtomTreeNodeData(TTreeNode* Node, int Depth);

}  // namespace tessaly
