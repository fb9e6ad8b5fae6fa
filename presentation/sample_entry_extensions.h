/*
 * Declares one line-writing function per box type, plus the table that maps four-character codes
 * to them. All of them take the tree, the parent node, the export depth, the export callback and
 * the atom, so a caller can pick one from the table by code and call it without knowing the box
 * type.
 */
#pragma once
// Lines of the boxes behind a sample entry's fixed part.
#include <span>

#include "presentation/atom_tree_builder.h"

namespace tessaly {

// The rows hold pointers to the functions declared below, so a changed signature must still fit
// TFormatterRow.
std::span<const TFormatterRow> SampleEntryExtensionFormatters();

void VisualizeMP4paspBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4fielBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4colrBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4frmaBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4btrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4clapBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTchanAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4vwidBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);

}  // namespace tessaly
