/*
 * Declares the visualizers for descriptive atoms, all with one signature so that a formatter row
 * can point to any of them. A caller passes the tree, the node to write under, the depth, the
 * export callback and the atom; if the cast to the expected atom type gives null, no lines are
 * written.
 */
#pragma once
#include "atoms/base_atom.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

// The family's rows for the builder.
std::span<const TFormatterRow> MetadataFormatters();

void VisualizeMP4pdinBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeQTpnotAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeQTctabAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeQTkeysAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
// Called for every atom whose code begins with the byte 0xA9.
void VisualizeQTudtatextAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
// This and the next three print the same fields through one shared template.
void VisualizeMP4authBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4titlBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4dscpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4cprtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);

}  // namespace tessaly
