/*
 * Declares functions that turn one parsed sample table atom each into text lines, plus the row
 * list that offers them to the tree builder. They share one signature, so a TFormatterRow can hold
 * any of them. Nodes and Parent say where tree lines go, ExportLine and Depth where and how deep
 * export lines go, and Atom is the data to show.
 */
#pragma once
// Lines of the sample table atoms. The tree gets the first rows up to each
// table's limit; the export gets every row.
#include <span>

#include "presentation/atom_tree_builder.h"

namespace tessaly {

void VisualizeQTsttsAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTstssAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTstscAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTstszAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTstcoAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTco64Atom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTcttsAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4sdtpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTcslgAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4saizBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4saioBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);

// Gives the builder this family's rows. A TFormatterRow pairs a four-character code with a
// function of the shared signature, so a new function must keep that signature to fit in a row.
std::span<const TFormatterRow> SampleTableFormatters();

}  // namespace tessaly
