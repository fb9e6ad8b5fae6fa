/*
 * Declares the visualizers for protection boxes. They share one signature, so that a formatter row
 * can hold any of them, and each writes its lines under Parent at Depth, or none if casting Atom
 * to the expected box type gives null.
 */
#pragma once
#include "atoms/base_atom.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

// The family's rows for the builder.
std::span<const TFormatterRow> ProtectionFormatters();

void VisualizeMP4schmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4tencBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4uuidBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
// This and the next three write the version and flags only; they differ just in the box type they
// accept.
void VisualizeMP4adkmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4ahdrBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4aprmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4akeyBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4aeibBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4flxsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4adafBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);

}  // namespace tessaly
