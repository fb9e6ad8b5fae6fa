/*
 * Declares the formatters for segment, index, sample group and protection boxes, the row list
 * through which the builder finds them, and the UUID text helper. A formatter reads the atom it is
 * given and sends its lines to the tree, the export or both, as the Nodes, Parent and ExportLine
 * arguments direct.
 */
#pragma once
// Lines of the segment, index, sample group and protection data boxes.
#include <span>
#include <string>

#include "presentation/atom_tree_builder.h"

namespace tessaly {

// The span refers to a constant array that lives as long as the program, so it can be kept without
// copying.
std::span<const TFormatterRow> SegmentFormatters();

// 16 bytes as upper-case hex digits in groups of 8, 4, 4, 4 and 12 joined by "-".
std::string UuidText(const std::uint8_t* bytes);

void VisualizeMP4stypBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4sidxBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4ssixBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4levaBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4prftBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4sgpdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4sbgpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4trepBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4psshBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
// Lines for a sample's subsamples depend on the box flags; the initialization vector has its node
// for every sample.
void VisualizeMP4sencBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);

}  // namespace tessaly
