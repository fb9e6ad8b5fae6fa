#pragma once
#include "atoms/base_atom.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

void VisualizeMP4abstBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4asrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4afrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4afraBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);

}  // namespace tessaly
