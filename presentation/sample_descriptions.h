#pragma once
// Lines of the sample description atom and its entries.
#include <cstdint>
#include <span>
#include <string>

#include "presentation/atom_tree_builder.h"

namespace tessaly {

std::span<const TFormatterRow> SampleDescriptionFormatters();

void VisualizeQTstsdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
// The timecode sample entry (the tmcd container of gmhd gets no lines).
void VisualizeQTtmcdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeQTftabAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);

// Names of the text and subtitle entries' flag bits and codes. The first
// bit of a list is named as it is, every other one with ", " in front, even
// when nothing precedes it.
std::string GetTextDisplayFlagsText(std::uint32_t flags);
std::string GetTextFontFaceText(std::uint32_t face);
std::string GetTextJustificationName(std::int32_t justification);
std::string GetSubtitleDisplayFlagsText(std::uint32_t flags);
std::string GetSubtitleFontFaceText(std::uint32_t face);

}  // namespace tessaly
