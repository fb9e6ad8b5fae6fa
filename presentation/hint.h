/*
 * Declares the formatters for hint track boxes and the table that lists them by code. Apart from
 * VisualizeMP4rtp_Box, they are meant to be reached through HintFormatters.
 */
#pragma once
#include "atoms/base_atom.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

// The family's rows for the builder.
std::span<const TFormatterRow> HintFormatters();

// Called by the sample description lines for each RTP hint description.
void VisualizeMP4rtp_Box(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
// For this and the functions below, an atom of another type produces no lines.
void VisualizeMP4hmhdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4timsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4tsroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4snroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
// Shows the six reserved bytes one by one before the version and packet size fields.
void VisualizeMP4rtmpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
// Writes a table with at most ModeCount rows, fewer if the box holds fewer entries.
void VisualizeMP4amhpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4amtoBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);

}  // namespace tessaly
