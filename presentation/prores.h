#pragma once
#include "atoms/base_atom.h"
#include "atoms/prores.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

void VisualizeMP4icpfBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeProResPicture(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TProResPicture* Picture);
void VisualizeProResSliceHeader(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TProResSlice* Slice);

}  // namespace tessaly
