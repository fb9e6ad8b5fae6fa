#pragma once
// Lines of the codec configuration boxes (esds, avcC, mvcC, hvcC) and the
// tree-only syntax-element subtrees of H.264 parameter sets.
#include <cstdint>
#include <span>

#include "atoms/h264_parameter_sets.h"
#include "presentation/atom_tree_builder.h"

namespace tessaly {

std::span<const TFormatterRow> CodecConfigurationFormatters();

void VisualizeMP4esdsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4avcCBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4mvcCBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);
void VisualizeMP4hvcCBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom);

// Syntax-element subtrees of parsed H.264 parameter sets, tree only: each
// adds its nodes under Parent. False after an internal fault (the nodes added
// so far stay).
bool Update_TreeView_seq_parameter_set_rbsp(TTreeNodes* Nodes, TTreeNode* Parent,
                                            const h264::Tseq_parameter_set_rbsp& r);
bool Update_TreeView_seq_parameter_set_data(TTreeNodes* Nodes, TTreeNode* Parent,
                                            const h264::Tseq_parameter_set_data& r);
bool Update_TreeView_vui_parameters(TTreeNodes* Nodes, TTreeNode* Parent, const h264::Tvui_parameters& r);
bool Update_TreeView_hrd_parameters(TTreeNodes* Nodes, TTreeNode* Parent, const h264::Thrd_parameters& r);
bool Update_TreeView_scaling_list(TTreeNodes* Nodes, TTreeNode* Parent, int sizeOfScalingList);
bool Update_TreeView_pic_parameter_set_rbsp(TTreeNodes* Nodes, TTreeNode* Parent,
                                            const h264::Tpic_parameter_set_rbsp& r, std::uint32_t chroma_format_idc);
bool Update_TreeView_seq_parameter_set_extension_rbsp(TTreeNodes* Nodes, TTreeNode* Parent,
                                                      const h264::Tseq_parameter_set_extension_rbsp& r);

// Value texts of the subtrees.
std::string ProfileIdcToText(std::uint32_t profile_idc);
std::string LevelIdcToText(std::uint32_t level_idc, std::uint32_t constraint_set3_flag);
std::string ChromaFormatIdcToText(std::uint32_t chroma_format_idc);
std::string ScalingListName(int index);
std::string AspectRatioIdcToText(std::uint32_t aspect_ratio_idc);
std::string VideoFormatToText(std::uint32_t video_format);
std::string ColourPrimariesToText(std::uint32_t value);
std::string TransferCharacteristicsToText(std::uint32_t value);
std::string MatrixCoefficientsToText(std::uint32_t value);
std::string WeightedBipredIdcToText(std::uint32_t value);
// time_scale / (2 x num_units_in_tick) + " fps", "variable fps" when not fixed.
std::string FrameRateText(std::uint32_t time_scale, std::uint32_t num_units_in_tick, std::uint32_t fixed_frame_rate_flag);

}  // namespace tessaly
