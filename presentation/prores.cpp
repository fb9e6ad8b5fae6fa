/*
 * Writes an icpf frame as nested lines: the frame header, then Picture 1 and, for frames not
 * marked progressive, Picture 2. Control goes down the structure, from the box to a picture, to
 * its slices and to each slice header. At each step the node returned for a title line becomes the
 * parent of what follows, so a title has to be written before its contents. Only the box
 * visualizer is in the table, while the picture and slice ones take their own record types instead
 * of an atom.
 */
#include "presentation/prores.h"

#include <algorithm>

#include "atoms/fourcc.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::Under;

namespace {

constexpr std::size_t kWidth = 29;

// Bits 6 and 7 give the chroma format. For flags of 0x84 the shift leaves 2, so the text is 4:2:2;
// the values 0 and 1 name no format. The text ends in a comma because InterlaceText() is appended
// to it.
const char* ChromaText(std::uint32_t flags) {
  switch ((flags >> 6) & 3) {
    case 2: return "4:2:2, ";
    case 3: return "4:4:4, ";
    default: return "-:-:-, ";
  }
}

// Bits 2 and 3 give the field order: for 0x84, (0x84 >> 2) & 3 is 1, top field first. Each text
// also closes the bracket that VisualizeMP4icpfBox opens, so it has to come last.
const char* InterlaceText(std::uint32_t flags) {
  switch ((flags >> 2) & 3) {
    case 0: return "Progressive ]";
    case 1: return "Interlaced - Top Field First ]";
    case 2: return "Interlaced - Bottom Field First ]";
    default: return "- ]";
  }
}

// Codes other than 1 and 6 get no text, so the line shows the bare number.
const char* MatrixText(std::uint32_t colorMatrix) {
  if (colorMatrix == 1) return " [ ITU-R BT.709-2 / SMPTE 274M-1995 / SMPTE 296M-1997 ]";
  if (colorMatrix == 6) return " [ ITU-R BT.601-4 / SMPTE 170M-1994 / SMPTE 293M-1996 ]";
  return "";
}

// Bit 1 stands for the luma matrix and bit 0 for the chroma matrix, the same bits that decide
// below which matrices are printed.
const char* QMatText(std::uint32_t flags) {
  switch (flags & 3) {
    case 3: return " [ Custom Luma and Chroma matrix present ]";
    case 2: return " [ Custom Luma matrix present ]";
    case 1: return " [ Custom Chroma matrix present ]";
    default: return "";
  }
}

void Matrix(const TLineTarget& parent, const char* title, const std::uint8_t (&m)[64]) {
  const TLineTarget rows = Under(parent, parent.Line(title));
  for (int r = 0; r < 8; ++r) {
    std::string line = "[";
    // The 64 values are stored row by row: row 2, column 3 is m[19].
    for (int c = 0; c < 8; ++c) line += (c ? ", " : "") + std::to_string(m[r * 8 + c]);
    rows.Line(line + "]");
  }
}

}  // namespace

void VisualizeProResSliceHeader(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                                const TProResSlice* Slice) {
  // The picture visualizer has already written the "Slice # n" line, so a null slice leaves that
  // line with nothing under it.
  if (Slice == nullptr) return;
  const TProResSliceHeader& h = Slice->ProResSliceHeader();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  const TLineTarget header = Under(out, out.Line("Slice Header"));
  FieldLine(header, "slice_hdr_size", h.slice_hdr_size, kWidth);
  FieldLine(header, "scale_factor", h.scale_factor, kWidth);
  FieldLine(header, "luma_data_size", h.luma_data_size, kWidth);
  FieldLine(header, "u_data_size", h.u_data_size, kWidth);
}

void VisualizeProResPicture(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                            const TProResPicture* Picture) {
  if (Picture == nullptr) return;
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  const TProResPictureHeader& h = Picture->ProResPictureHeader();
  const TLineTarget header = Under(out, out.Line("Picture Header"));
  FieldLine(header, "pic_hdr_size", h.pic_hdr_size, kWidth);
  FieldLine(header, "pic_data_size", h.pic_data_size, kWidth);
  FieldLine(header, "total_slices", h.total_slices, kWidth);
  FieldLine(header, "slice_width_factor", h.slice_width_factor, kWidth);
  FieldLine(header, "slice_height_factor", h.slice_height_factor, kWidth);
  // Only the sizes the picture's bytes hold: a larger count shows no sizes
  // that are not in the file.
  const int tableRows = Picture->SliceSizesCount();
  const TLineTarget table = Under(out, out.Line("Slice Index Table"));
  for (int i = 0; i < tableRows; ++i) FieldLine(table, std::to_string(i), Picture->GetSliceSize(i), kWidth);
  const TLineTarget slices = Under(out, out.Line("Slices"));
  for (int i = 0; i < Picture->SliceListCount(); ++i) {
    TTreeNode* slice = slices.Line("Slice # " + std::to_string(i));
    VisualizeProResSliceHeader(Nodes, slice, Depth + 1, ExportLine, Picture->GetSlice(i));
  }
}

void VisualizeMP4icpfBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4icpfBox>(Atom);
  if (box == nullptr) return;
  const TProResFrame& frame = box->MP4ProResFrameContainerBox().ProResFrame();
  const TProResFrameHeader& h = frame.ProResFrameHeader();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  const TLineTarget header = Under(out, out.Line("Frame Header"));
  FieldLine(header, "hdrSize", h.hdrSize, kWidth);
  FieldLine(header, "version", h.version, kWidth);
  CodeLine(header, "creatorID", h.creatorID, kWidth);
  FieldLine(header, "frameWidth", h.frameWidth, kWidth);
  FieldLine(header, "frameHeight", h.frameHeight, kWidth);
  FieldLine(header, "frameFlags",
            fmt::format("0x{:02X}", h.frameFlags) + "[ " + ChromaText(h.frameFlags) + InterlaceText(h.frameFlags),
            kWidth);
  FieldLine(header, "reserved1", h.reserved1, kWidth);
  FieldLine(header, "primaries", h.primaries, kWidth);
  FieldLine(header, "transf_func", h.transf_func, kWidth);
  FieldLine(header, "colorMatrix", std::to_string(h.colorMatrix) + MatrixText(h.colorMatrix), kWidth);
  FieldLine(header, "src_pix_fmt", h.src_pix_fmt, kWidth);
  FieldLine(header, "alpha_info", h.alpha_info, kWidth);
  FieldLine(header, "reserved2", h.reserved2, kWidth);
  FieldLine(header, "QMatFlags", fmt::format("0x{:02X}", h.QMatFlags) + QMatText(h.QMatFlags), kWidth);
  if (h.QMatFlags & 2) Matrix(header, "Luma Quantization Matrix", h.QMatLuma);
  if (h.QMatFlags & 1) Matrix(header, "Chroma Quantization Matrix", h.QMatChroma);
  TTreeNode* picture1 = out.Line("Picture 1");
  VisualizeProResPicture(Nodes, picture1, Depth + 1, ExportLine, &frame.ProResPicture1());
  // These are the two bits InterlaceText() reads: 0 is progressive and has a single picture. Any
  // other value brings out the second one, 3 included, though its text is only a dash.
  if (((h.frameFlags >> 2) & 3) != 0) {
    TTreeNode* picture2 = out.Line("Picture 2");
    VisualizeProResPicture(Nodes, picture2, Depth + 1, ExportLine, &frame.ProResPicture2());
  }
}

namespace {
constexpr TFormatterRow kProResFormattersRows[] = {
    {fourcc("icpf"), VisualizeMP4icpfBox},
};
}  // namespace

std::span<const TFormatterRow> ProResFormatters() { return kProResFormattersRows; }

}  // namespace tessaly
