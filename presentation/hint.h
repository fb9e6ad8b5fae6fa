#pragma once
#include "atoms/base_atom.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

// Called by the sample description lines for each RTP hint description.
void VisualizeMP4rtp_Box(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4timsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4tsroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4snroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4rtmpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4amhpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);
void VisualizeMP4amtoBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine, const TQTBaseAtom* Atom);

}  // namespace tessaly
