/*
 * Declares the formatters for the bootstrap, segment run, fragment run and random access boxes,
 * with the row list that hands them to the builder. Given an atom of another type, a formatter
 * writes nothing.
 */
#pragma once
#include "atoms/base_atom.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

// The family's rows for the builder.
std::span<const TFormatterRow> StreamingBootstrapFormatters();

void VisualizeMP4abstBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4asrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4afrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeMP4afraBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);

}  // namespace tessaly
