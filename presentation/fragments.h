/*
 * Declares the formatter functions for fragment boxes and the table that maps box codes to them.
 * They share one signature so that their addresses fit in a TFormatterRow.
 */
#pragma once
// Lines of the movie fragment and fragment random access boxes.
#include <span>

#include "presentation/atom_tree_builder.h"

namespace tessaly {

// The rows include moof, which has a suffix function but a null formatter.
std::span<const TFormatterRow> FragmentFormatters();

// Nodes and Parent say where the tree lines go, Depth and ExportLine serve the export, and Atom
// must be the matching box type.
void VisualizeMP4mehdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4trexBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4mfhdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4tfhdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
// Writes the header fields first, then one row per sample with only the columns the run carries.
void VisualizeMP4trunBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4tfdtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4mfroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4tfraBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);

}  // namespace tessaly
