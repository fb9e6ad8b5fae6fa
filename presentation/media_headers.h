/*
 * Declares visualizers that share one signature, so that a TFormatterRow can hold any of them and
 * a caller can run them without knowing the concrete atom type. MediaHeaderFormatters() hands out
 * such rows as a span, which views them without copying.
 */
#pragma once
// Lines of the media headers other than vmhd and smhd.
#include <span>

#include "presentation/atom_tree_builder.h"

namespace tessaly {

std::span<const TFormatterRow> MediaHeaderFormatters();

void VisualizeMP4nmhdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTgminAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTtcmiAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4mvcgBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);

}  // namespace tessaly
