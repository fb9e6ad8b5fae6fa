#pragma once
#include "atoms/base_atom.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

void VisualizeMP4trefBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeQTloadAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4clefBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4profBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4enofBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);

}  // namespace tessaly
