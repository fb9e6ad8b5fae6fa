#pragma once
#include "atoms/base_atom.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

void VisualizeMP4schmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4tencBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4uuidBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4adkmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4ahdrBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4aprmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4akeyBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4aeibBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4flxsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4adafBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);

}  // namespace tessaly
