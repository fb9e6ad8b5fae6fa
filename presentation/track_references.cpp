#include "presentation/track_references.h"

#include "atoms/track_references.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::Num;
using boxlines::TLines;

namespace {

constexpr std::size_t kWidth = 24;

template <typename T>
void VisualizeAperture(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                       const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const T*>(Atom);
  if (box == nullptr) return;
  const TMP4TrackApertureDimensions& r = box->Dimensions();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Flags32("Flags", kWidth, r.Flags);
  out.Dec("Width", kWidth, r.Width >> 16);
  out.Dec("Height", kWidth, r.Height >> 16);
}

}  // namespace

void VisualizeMP4trefBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4trefBox*>(Atom);
  if (box == nullptr) return;
  const TLines out{Nodes, Parent, Depth, ExportLine};
  for (std::uint32_t k = 0; k < box->SamplesCount(); ++k) {
    const TTrackReferenceTypeBox& e = *box->GetSampleEntry(k);
    // The IDs go under the type's node but keep its depth in the export.
    const TLines ids = out.Quoted("reference_type", kWidth, FourCCToString(e.reference_type));
    for (std::uint32_t i = 0; i < e.track_IDs_Count; ++i)
      ids.Line("(" + Num(i, 8) + ") " + "track_ID: " + Num(e.track_IDs[i], 11));
  }
}

void VisualizeQTloadAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TQTloadAtom*>(Atom);
  if (box == nullptr) return;
  const TQTLoadSettingsAtom& r = box->QTLoadSettingsAtom();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Preload Start Time", kWidth, r.PreloadStartTime);
  out.Dec("Preload Duration", kWidth, r.PreloadDuration);
  out.Flags32("Preload Flags", kWidth, r.PreloadFlags);
  out.Dec("Default Hints", kWidth, r.DefaultHints);
}

void VisualizeMP4clefBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeAperture<TMP4clefBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

void VisualizeMP4profBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeAperture<TMP4profBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

void VisualizeMP4enofBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeAperture<TMP4enofBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

}  // namespace tessaly
