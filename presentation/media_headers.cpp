/*
 * Writes the lines of several media header boxes and of the multiview group box to the tree and
 * the export. MediaHeaderFormatters exposes the functions by box code; each narrows the atom,
 * gives up silently on null, and writes the record's fields through a TLineTarget. Two of them
 * treat depth in a special way: tcmi exports most lines deeper than their place in the tree, and
 * mvcg nests tree nodes without deepening the export.
 */
#include "presentation/media_headers.h"

#include <fmt/format.h>

#include "atoms/media_headers.h"
#include "atoms/utility.h"
#include "presentation/box_lines.h"
#include "presentation/field_lines.h"

namespace tessaly {

namespace {

constexpr std::size_t kWideLabel = 29;

// Takes a reference to an array of exactly six bytes, so an array of another size does not
// compile. The bytes follow a single 0x in stored order, with no separators.
std::string StoredBytesText(const std::uint8_t (&bytes)[6]) {
  std::string text = "0x";
  for (std::uint8_t b : bytes) text += ByteToHex(b);
  return text;
}

}  // namespace

void VisualizeMP4nmhdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4nmhdBox>(Atom);
  if (box == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  // The box adds no fields of its own to version and flags.
  VersionAndFlagsLines(t, box->MP4NullMediaHeader(), kWideLabel);
}

void VisualizeQTgminAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TQTgminAtom>(Atom);
  if (box == nullptr) return;
  const auto& r = box->QTBaseMediaInfoAtom();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r);
  FieldLine(t, "Graphics Mode", r.GraphicsMode);
  FieldLine(t, "Opcolor Red", r.Opcolor_Red);
  FieldLine(t, "Opcolor Green", r.Opcolor_Green);
  FieldLine(t, "Opcolor Blue", r.Opcolor_Blue);
  FieldLine(t, "Balance", r.Balance);
  FieldLine(t, "Reserved", r.Reserved);
}

void VisualizeQTtcmiAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TQTtcmiAtom>(Atom);
  if (box == nullptr) return;
  const auto& r = box->QTTimecodeMediaInformationAtom();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  FieldLine(t, "Version", r.Version);
  // The other lines are nodes beside it but exported two levels deeper.
  const int deeper = Depth + 2;
  // LineAt takes the export depth explicitly, which is why these lines are built with FieldText
  // and don't use FieldLine. With a Depth of 3, Version is exported at 3 and the rest at 5.
  t.LineAt(FieldText("Flags", FlagsValueText(r.Flags)), deeper);
  t.LineAt(FieldText("Text Font", fmt::to_string(r.TextFont)), deeper);
  // Shows the stored bits in hex and the text FontFaceToText makes of them, so bits without a name
  // can still be read.
  t.LineAt(FieldText("Text Face", fmt::format("0x{:04X} [{}]", r.TextFace, FontFaceToText(r.TextFace))), deeper);
  t.LineAt(FieldText("Text Size", fmt::to_string(r.TextSize)), deeper);
  t.LineAt(FieldText("Text Color", StoredBytesText(r.TextColor)), deeper);
  t.LineAt(FieldText("Background Color", StoredBytesText(r.BackgroundColor)), deeper);
  t.LineAt(FieldText("Font Name", boxlines::StoredText(r.FontName)), deeper);
}

void VisualizeMP4mvcgBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4mvcgBox>(Atom);
  if (box == nullptr) return;
  const auto& r = box->MultiviewGroupBox();
  const std::size_t w = kWideLabel;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r, w);
  FieldLine(t, "multiview_group_id", r.multiview_group_id, w);
  FieldLine(t, "num_entries", r.num_entries, w);
  FieldLine(t, "reserved", r.reserved, w);
  // Every line of the list is exported at the box's depth.
  for (std::size_t i = 0; i < r.MultiviewGroupItem.size(); ++i) {
    const auto& e = r.MultiviewGroupItem[i];
    // The view line is written first and its node becomes the parent of the entry's fields, while
    // Depth is passed on unchanged. The loop follows the size of the list, not num_entries.
    const TLineTarget entry(Nodes, t.Line(fmt::format("view[{}]", i)), Depth, ExportLine);
    FieldLine(entry, "entry_type", e.entry_type, w);
    // entry_type decides which members of the item carry meaning, so only those are printed. An
    // entry of type 1 shows track_id and tier_id; a type above 3 shows just its entry_type line.
    switch (e.entry_type) {
      case 0: FieldLine(entry, "track_id", e.track_id, w); break;
      case 1:
        FieldLine(entry, "track_id", e.track_id, w);
        FieldLine(entry, "tier_id", e.tier_id, w);
        break;
      case 2:
        FieldLine(entry, "reserved", e.reserved, w);
        FieldLine(entry, "output_view_id", e.output_view_id, w);
        break;
      case 3:
        FieldLine(entry, "reserved", e.reserved, w);
        FieldLine(entry, "start_view_id", e.start_view_id, w);
        FieldLine(entry, "view_count", e.view_count, w);
        break;
      default: break;
    }
  }
}

namespace {

// Defined after the functions it points to; a formatter added above also needs a row here to be
// found by its code.
constexpr TFormatterRow kRows[] = {
    {fourcc("nmhd"), VisualizeMP4nmhdBox},
    {fourcc("gmin"), VisualizeQTgminAtom},
    {fourcc("tcmi"), VisualizeQTtcmiAtom},
    {fourcc("mvcg"), VisualizeMP4mvcgBox},
};

}  // namespace

// The rows have static storage, so the span stays valid after the call.
std::span<const TFormatterRow> MediaHeaderFormatters() { return kRows; }

}  // namespace tessaly
