/*
 * Writes the fields of small boxes such as pasp, colr, clap, chan and vwid as labelled lines.
 * Every Visualize function takes the same arguments, casts the atom to its own box type, returns
 * without output when the cast gives null, and otherwise sends the fields in a fixed order to a
 * TLineTarget. Nested lists get tree nodes of their own, yet all their lines keep the export depth
 * of the box. SampleEntryExtensionFormatters publishes the functions by four-character code, and
 * they share no mutable state.
 */
#include "presentation/sample_entry_extensions.h"

#include <fmt/format.h>

#include "atoms/sample_entry_extensions.h"
#include "atoms/utility.h"
#include "presentation/field_lines.h"

namespace tessaly {

namespace {

// Label width for the chan and vwid boxes. It has room for mNumberChannelDescriptions, which takes
// 26 characters.
constexpr std::size_t kWideLabel = 29;

// Puts the number before the name, so the stored index stays visible whatever name the lookup
// returns. Index 1 gives "1 [", the name and "]".
std::string IndexWithName(std::uint32_t index, const std::string& name) { return fmt::format("{} [{}]", index, name); }

}  // namespace

// The two spacings are shown as stored. No ratio is computed, so a zero needs no special case.
void VisualizeMP4paspBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4paspBox>(Atom);
  if (box == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  FieldLine(t, "hSpacing", box->MP4PixelAspectRatio().hSpacing);
  FieldLine(t, "vSpacing", box->MP4PixelAspectRatio().vSpacing);
}

// Both values are printed as plain numbers, and the ordering code is not translated into words.
void VisualizeMP4fielBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4fielBox>(Atom);
  if (box == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  FieldLine(t, "Field Count", box->MP4FieldHeader().FieldCount);
  FieldLine(t, "Field Ordering", box->MP4FieldHeader().FieldOrdering);
}

// The parameter type is shown as a code, and each of the three indexes goes through a lookup
// function of its own. The same number can therefore have a different name on each line.
void VisualizeMP4colrBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4colrBox>(Atom);
  if (box == nullptr) return;
  const auto& r = box->MP4ColorHeader();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  FieldLine(t, "Color Parameter Type", CodeValueText(r.ColorParameterType));
  FieldLine(t, "Primaries Index", IndexWithName(r.PrimariesIndex, PrimariesIndexToText(r.PrimariesIndex)));
  FieldLine(t, "Transfer Function Index",
            IndexWithName(r.TransferFunctionIndex, TransferFunctionIndexToText(r.TransferFunctionIndex)));
  FieldLine(t, "Matrix Index", IndexWithName(r.MatrixIndex, ColorMatrixIndexToText(r.MatrixIndex)));
}

// A single line is needed, so the target is a temporary that lives until the end of the FieldLine
// call.
void VisualizeMP4frmaBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4frmaBox>(Atom);
  if (box == nullptr) return;
  FieldLine(TLineTarget(Nodes, Parent, Depth, ExportLine), "Data Format",
            CodeValueText(box->MP4OriginalFormatBox().data_format));
}

// The numbers appear unscaled and without a unit.
void VisualizeMP4btrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4btrtBox>(Atom);
  if (box == nullptr) return;
  const auto& r = box->MP4BitRateBox();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  FieldLine(t, "Buffer Size DB", r.bufferSizeDB);
  FieldLine(t, "Max Bitrate", r.maxBitrate);
  FieldLine(t, "Avg Bitrate", r.avgBitrate);
}

// Each N and D pair is a fraction printed as its two stored parts. No division takes place, so a
// zero D is simply shown.
void VisualizeMP4clapBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4clapBox>(Atom);
  if (box == nullptr) return;
  const auto& r = box->MP4CleanApertureBox();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  FieldLine(t, "Clean Aperture Width N", r.cleanApertureWidthN);
  FieldLine(t, "Clean Aperture Width D", r.cleanApertureWidthD);
  FieldLine(t, "Clean Aperture Height N", r.cleanApertureHeightN);
  FieldLine(t, "Clean Aperture Height D", r.cleanApertureHeightD);
  FieldLine(t, "horizOff N", r.horizOffN);
  FieldLine(t, "horizOff D", r.horizOffD);
  FieldLine(t, "vertOff N", r.vertOffN);
  FieldLine(t, "vertOff D", r.vertOffD);
}

// Writes the fixed layout fields, then one row per channel description under a node of its own.
// That node appears even when the list is empty.
void VisualizeQTchanAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TQTchanAtom>(Atom);
  if (box == nullptr) return;
  const auto& r = box->QTchanAtom();
  const auto& layout = r.AudioChannelLayout;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r, kWideLabel);
  FieldLine(t, "mChannelLayoutTag", layout.mChannelLayoutTag, kWideLabel);
  FieldLine(t, "mChannelBitmap", layout.mChannelBitmap, kWideLabel);
  // This is the stored count. The loop below goes by the size of the list actually held, so the
  // two may differ without an access past the end.
  FieldLine(t, "mNumberChannelDescriptions", layout.mNumberChannelDescriptions, kWideLabel);
  TTreeNode* list = t.Line("ChannelDescriptions");
  // The rows sit under the node but are exported at the box's depth.
  const TLineTarget rows(Nodes, list, Depth, ExportLine);
  for (std::size_t i = 0; i < layout.mChannelDescriptions.size(); ++i) {
    const auto& d = layout.mChannelDescriptions[i];
    // A row is one line of text built from left to right: the index, the label, the flags in hex,
    // then the coordinates.
    std::string row = RowIndexText(static_cast<std::int64_t>(i));
    row += "mChannelLabel : " + ColumnText(d.mChannelLabel, 7);
    row += ", mChannelFlags : " + PadLeft(fmt::format("0x{:08X}", d.mChannelFlags), 7);
    // Adds the three coordinates with their index in the label, from mCoordinates_0 to
    // mCoordinates_2, each in a column of width 7.
    for (int c = 0; c < 3; ++c) row += fmt::format(", mCoordinates_{} : {}", c, ColumnText(d.Coordinate(c), 7));
    rows.Line(row);
  }
}

// Writes a list within a list: views below the box and reference views below their view. Both
// loops follow the sizes of the lists held, not the num_views and num_ref_views fields they print.
void VisualizeMP4vwidBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4vwidBox>(Atom);
  if (box == nullptr) return;
  const auto& r = box->MP4ViewIdentifierBox();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const std::size_t w = kWideLabel;
  VersionAndFlagsLines(t, r, w);
  FieldLine(t, "reserved1", r.reserved1, w);
  FieldLine(t, "min_temporal_id", r.min_temporal_id, w);
  FieldLine(t, "max_temporal_id", r.max_temporal_id, w);
  FieldLine(t, "num_views", r.num_views, w);
  // Every line of the lists is exported at the box's depth.
  for (std::size_t i = 0; i < r.views.size(); ++i) {
    const auto& v = r.views[i];
    // The title line is written while the target is being built, because the node it returns is
    // the parent for this view's fields.
    const TLineTarget view(Nodes, t.Line(fmt::format("view[{}]", i)), Depth, ExportLine);
    FieldLine(view, "reserved1", v.reserved1, w);
    FieldLine(view, "view_id", v.view_id, w);
    FieldLine(view, "reserved3", v.reserved3, w);
    FieldLine(view, "view_order_index", v.view_order_index, w);
    FieldLine(view, "reserved4", v.reserved4, w);
    FieldLine(view, "num_ref_views", v.num_ref_views, w);
    for (std::size_t j = 0; j < v.ref_views.size(); ++j) {
      // Written through view, so the node hangs under the current view and not under the box.
      // Numbering starts again at 0 for each view.
      const TLineTarget ref(Nodes, view.Line(fmt::format("ref_view[{}]", j)), Depth, ExportLine);
      FieldLine(ref, "reserved5", v.ref_views[j].reserved5, w);
      FieldLine(ref, "view_id", v.ref_views[j].view_id, w);
    }
  }
}

namespace {

// A new box needs a row here as well as its function, since this table is what
// SampleEntryExtensionFormatters hands out.
constexpr TFormatterRow kRows[] = {
    {fourcc("pasp"), VisualizeMP4paspBox}, {fourcc("fiel"), VisualizeMP4fielBox},
    {fourcc("colr"), VisualizeMP4colrBox}, {fourcc("frma"), VisualizeMP4frmaBox},
    {fourcc("btrt"), VisualizeMP4btrtBox}, {fourcc("clap"), VisualizeMP4clapBox},
    {fourcc("chan"), VisualizeQTchanAtom}, {fourcc("vwid"), VisualizeMP4vwidBox},
};

}  // namespace

// Returns a view of the static table, which remains valid for the whole run.
std::span<const TFormatterRow> SampleEntryExtensionFormatters() { return kRows; }

}  // namespace tessaly
