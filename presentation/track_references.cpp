/*
 * Formats track references, preload settings and the three aperture size boxes as lines for the
 * tree and the export. Each formatter casts the atom to its own type and writes nothing if that
 * gives null. The three aperture boxes share one template, as they hold the same record, and the
 * row array links all five functions to their codes.
 */
#include "presentation/track_references.h"

#include "atoms/track_references.h"
#include "atoms/fourcc.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::Num;
using boxlines::Under;

namespace {

constexpr std::size_t kWidth = 24;

// T is a box class whose Dimensions() answers the shared aperture record. Another box with that
// record needs only a short wrapper and a row in the array below.
template <typename T>
void VisualizeAperture(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                       TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const T>(Atom);
  if (box == nullptr) return;
  const TMP4TrackApertureDimensions& r = box->Dimensions();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  FlagsLine(out, "Flags", r.Flags, 32, kWidth);
  // Width and Height are 16.16 fixed-point numbers, and the shift keeps the whole part: 0x07800000
  // gives 1920. The fraction is dropped, not rounded, so 0x07808000 gives 1920 too.
  FieldLine(out, "Width", r.Width >> 16, kWidth);
  FieldLine(out, "Height", r.Height >> 16, kWidth);
}

}  // namespace

// Writes one node per reference type and below it the track IDs of that type. A box without
// entries gives no lines.
void VisualizeMP4trefBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4trefBox>(Atom);
  if (box == nullptr) return;
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  for (std::uint32_t k = 0; k < box->SamplesCount(); ++k) {
    const TTrackReferenceTypeBox& e = *box->GetSampleEntry(k);
    // The IDs go under the type's node but keep its depth in the export.
    const TLineTarget ids = Under(out, CodeLine(out, "reference_type", e.reference_type, kWidth));
    // The bound is the entry's own count, so track_IDs must hold at least track_IDs_Count values.
    // With a count of zero the type's node stays without children.
    for (std::uint32_t i = 0; i < e.track_IDs_Count; ++i)
      ids.Line(RowIndexText(i, 8) + "track_ID: " + Num(e.track_IDs[i], 11));
  }
}

// The start time and duration are printed as stored, with no conversion to seconds.
void VisualizeQTloadAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TQTloadAtom>(Atom);
  if (box == nullptr) return;
  const TQTLoadSettingsAtom& r = box->QTLoadSettingsAtom();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  FieldLine(out, "Preload Start Time", r.PreloadStartTime, kWidth);
  FieldLine(out, "Preload Duration", r.PreloadDuration, kWidth);
  FlagsLine(out, "Preload Flags", r.PreloadFlags, 32, kWidth);
  FieldLine(out, "Default Hints", r.DefaultHints, kWidth);
}

void VisualizeMP4clefBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeAperture<TMP4clefBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

void VisualizeMP4profBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeAperture<TMP4profBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

void VisualizeMP4enofBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeAperture<TMP4enofBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

namespace {
// The codes are those of the boxes themselves; the three aperture codes lead to separate wrappers
// because the template needs a different type for each.
constexpr TFormatterRow kTrackReferenceFormattersRows[] = {
    {fourcc("tref"), VisualizeMP4trefBox},
    {fourcc("load"), VisualizeQTloadAtom},
    {fourcc("clef"), VisualizeMP4clefBox},
    {fourcc("prof"), VisualizeMP4profBox},
    {fourcc("enof"), VisualizeMP4enofBox},
};
}  // namespace

std::span<const TFormatterRow> TrackReferenceFormatters() { return kTrackReferenceFormattersRows; }

}  // namespace tessaly
