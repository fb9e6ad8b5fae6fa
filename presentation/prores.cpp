#include "presentation/prores.h"

#include <algorithm>

#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::TLines;

namespace {

constexpr std::size_t kWidth = 29;

const char* ChromaText(std::uint32_t flags) {
  switch ((flags >> 6) & 3) {
    case 2: return "4:2:2, ";
    case 3: return "4:4:4, ";
    default: return "-:-:-, ";
  }
}

const char* InterlaceText(std::uint32_t flags) {
  switch ((flags >> 2) & 3) {
    case 0: return "Progressive ]";
    case 1: return "Interlaced - Top Field First ]";
    case 2: return "Interlaced - Bottom Field First ]";
    default: return "- ]";
  }
}

const char* MatrixText(std::uint32_t colorMatrix) {
  if (colorMatrix == 1) return " [ ITU-R BT.709-2 / SMPTE 274M-1995 / SMPTE 296M-1997 ]";
  if (colorMatrix == 6) return " [ ITU-R BT.601-4 / SMPTE 170M-1994 / SMPTE 293M-1996 ]";
  return "";
}

const char* QMatText(std::uint32_t flags) {
  switch (flags & 3) {
    case 3: return " [ Custom Luma and Chroma matrix present ]";
    case 2: return " [ Custom Luma matrix present ]";
    case 1: return " [ Custom Chroma matrix present ]";
    default: return "";
  }
}

void Matrix(const TLines& parent, const char* title, const std::uint8_t (&m)[64]) {
  const TLines rows = parent.Line(title);
  for (int r = 0; r < 8; ++r) {
    std::string line = "[";
    for (int c = 0; c < 8; ++c) line += (c ? ", " : "") + std::to_string(m[r * 8 + c]);
    rows.Line(line + "]");
  }
}

}  // namespace

void VisualizeProResSliceHeader(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                                const TProResSlice* Slice) {
  if (Slice == nullptr) return;
  const TProResSliceHeader& h = Slice->ProResSliceHeader();
  const TLines header = TLines{Nodes, Parent, Depth, ExportLine}.Line("Slice Header");
  header.Dec("slice_hdr_size", kWidth, h.slice_hdr_size);
  header.Dec("scale_factor", kWidth, h.scale_factor);
  header.Dec("luma_data_size", kWidth, h.luma_data_size);
  header.Dec("u_data_size", kWidth, h.u_data_size);
}

void VisualizeProResPicture(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                            const TProResPicture* Picture) {
  if (Picture == nullptr) return;
  const TLines out{Nodes, Parent, Depth, ExportLine};
  const TProResPictureHeader& h = Picture->ProResPictureHeader();
  const TLines header = out.Line("Picture Header");
  header.Dec("pic_hdr_size", kWidth, h.pic_hdr_size);
  header.Dec("pic_data_size", kWidth, h.pic_data_size);
  header.Dec("total_slices", kWidth, h.total_slices);
  header.Dec("slice_width_factor", kWidth, h.slice_width_factor);
  header.Dec("slice_height_factor", kWidth, h.slice_height_factor);
  // Only the sizes the table holds.
  const std::uint32_t tableRows = std::min<std::uint32_t>(h.total_slices, TProResPicture::kMaxSlices);
  const TLines table = out.Line("Slice Index Table");
  for (std::uint32_t i = 0; i < tableRows; ++i) table.Dec(std::to_string(i), kWidth, Picture->GetSliceSize(i));
  const TLines slices = out.Line("Slices");
  for (int i = 0; i < Picture->SliceListCount(); ++i) {
    const TLines slice = slices.Line("Slice # " + std::to_string(i));
    VisualizeProResSliceHeader(Nodes, slice.Parent, Depth + 1, ExportLine, Picture->GetSlice(i));
  }
}

void VisualizeMP4icpfBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4icpfBox*>(Atom);
  if (box == nullptr) return;
  const TProResFrame& frame = box->MP4ProResFrameContainerBox().ProResFrame();
  const TProResFrameHeader& h = frame.ProResFrameHeader();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  const TLines header = out.Line("Frame Header");
  header.Dec("hdrSize", kWidth, h.hdrSize);
  header.Dec("version", kWidth, h.version);
  header.Quoted("creatorID", kWidth, FourCCToString(h.creatorID));
  header.Dec("frameWidth", kWidth, h.frameWidth);
  header.Dec("frameHeight", kWidth, h.frameHeight);
  header.Line(PadRight("frameFlags", kWidth) + fmt::format(" : 0x{:02X}", h.frameFlags) + "[ " +
              ChromaText(h.frameFlags) + InterlaceText(h.frameFlags));
  header.Dec("reserved1", kWidth, h.reserved1);
  header.Dec("primaries", kWidth, h.primaries);
  header.Dec("transf_func", kWidth, h.transf_func);
  header.Field("colorMatrix", kWidth, std::to_string(h.colorMatrix) + MatrixText(h.colorMatrix));
  header.Dec("src_pix_fmt", kWidth, h.src_pix_fmt);
  header.Dec("alpha_info", kWidth, h.alpha_info);
  header.Dec("reserved2", kWidth, h.reserved2);
  header.Line(PadRight("QMatFlags", kWidth) + fmt::format(" : 0x{:02X}", h.QMatFlags) + QMatText(h.QMatFlags));
  if (h.QMatFlags & 2) Matrix(header, "Luma Quantization Matrix", h.QMatLuma);
  if (h.QMatFlags & 1) Matrix(header, "Chroma Quantization Matrix", h.QMatChroma);
  const TLines picture1 = out.Line("Picture 1");
  VisualizeProResPicture(Nodes, picture1.Parent, Depth + 1, ExportLine, &frame.ProResPicture1());
  if (((h.frameFlags >> 2) & 3) != 0) {
    const TLines picture2 = out.Line("Picture 2");
    VisualizeProResPicture(Nodes, picture2.Parent, Depth + 1, ExportLine, &frame.ProResPicture2());
  }
}

}  // namespace tessaly
