/*
 * Declares the visualizers for a ProRes frame box, its pictures and their slices; only the box one
 * has the atom signature that a formatter row needs, and a null picture or slice yields no lines.
 */
#pragma once
#include "atoms/base_atom.h"
#include "atoms/prores.h"
#include "presentation/atom_tree_builder.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

// The family's rows for the builder.
std::span<const TFormatterRow> ProResFormatters();

void VisualizeMP4icpfBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, TQTBaseAtom* Atom);
void VisualizeProResPicture(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, const TProResPicture* Picture);
void VisualizeProResSliceHeader(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine, const TProResSlice* Slice);

}  // namespace tessaly
