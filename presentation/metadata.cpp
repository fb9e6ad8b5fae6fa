#include "presentation/metadata.h"

#include "atoms/metadata.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::Num;
using boxlines::TLines;

namespace {

constexpr std::size_t kWidth = 24;
constexpr std::size_t kTagWidth = 29;

// Replaced by the shared language table once it is in place.
std::string GetLanguageName(std::uint16_t) { return ""; }

template <typename T>
void VisualizeTagBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                     const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const T*>(Atom);
  if (box == nullptr) return;
  const TMP4MetadataTagBox& r = box->TagBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kTagWidth, r.Version);
  out.Flags24(kTagWidth, r.Flags);
  out.Dec("Pad", kTagWidth, r.Pad);
  std::string letters;
  for (std::uint8_t code : r.Language) letters.push_back(static_cast<char>(code + 96));
  out.Line(fmt::format("Language : 0x{:02X}, 0x{:02X}, 0x{:02X}[", r.Language[0], r.Language[1], r.Language[2]) +
           letters + "]");
  out.Quoted("TagString", kTagWidth, r.TagString);
}

}  // namespace

void VisualizeMP4pdinBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4pdinBox*>(Atom);
  if (box == nullptr) return;
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kWidth, box->MP4ProgressiveDownloadInfoBox().Version);
  out.Flags24(kWidth, box->MP4ProgressiveDownloadInfoBox().Flags);
  for (std::uint32_t i = 0; i < box->SamplesCount(); ++i) {
    const TpdinSampleEntry& e = *box->GetSampleEntry(i);
    out.Line("(" + Num(i, 8) + ") " + "rate: " + Num(e.rate, 11) + ", " + "initial_delay: " + Num(e.initial_delay, 8));
  }
}

void VisualizeQTpnotAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TQTpnotAtom*>(Atom);
  if (box == nullptr) return;
  const TQTPreviewAtom& r = box->QTPreviewAtom();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Modification Date", kWidth, r.ModificationDate);
  out.Dec("Version Number", kWidth, r.VersionNumber);
  // The type was read as a big-endian number; show its bytes in file order.
  out.Quoted("Atom/Box Type", kWidth, FourCCToString(FourCCBigEndian(r._AtomType)));
  out.Dec("Atom/Box Index", kWidth, r._AtomIndex);
}

void VisualizeQTctabAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TQTctabAtom*>(Atom);
  if (box == nullptr) return;
  const TColorTableAtom& r = box->QTColorTableAtom();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Color Table Seed", kWidth, r.ColorTableSeed);
  out.Line(PadRight("Color Table Flags", kWidth) + fmt::format(" : 0x{:04X} [", r.ColorTableFlags) +
           boxlines::BitString(r.ColorTableFlags, 16) + "]");
  out.Dec("Color Table Size", kWidth, r.ColorTableSize);
  for (std::uint32_t i = 0; i < box->SamplesCount(); ++i) {
    const TctabEntry& e = *box->GetSampleEntry(i);
    out.Line("(" + Num(i, 8) + ") " + "Alpha: " + Num(e.Alpha, 11) + ", " + "Red: " + Num(e.Red, 11) + ", " +
             "Green: " + Num(e.Green, 11) + ", " + "Blue: " + Num(e.Blue, 11));
  }
}

void VisualizeQTkeysAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TQTkeysAtom*>(Atom);
  if (box == nullptr) return;
  const TMetadataItemKeysAtom& r = box->QTMetadataItemKeysAtom();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kWidth, r.Version);
  out.Flags24(kWidth, r.Flags);
  out.Dec("Entry Count", kWidth, r.Entry_count);
  for (std::uint32_t i = 0; i < box->SamplesCount(); ++i) {
    const TkeysEntry& e = *box->GetSampleEntry(i);
    out.Line("(" + Num(i, 8) + ") " + "Key Size: " + Num(e.Key_size, 11) + ", " + "Key Namespace: " +
             PadLeft("'" + FourCCToString(e.Key_namespace), 11) + "', " + "Key Value: " + "'" +
             boxlines::StoredText(e.Key_value, sizeof(e.Key_value)) + "'");
  }
}

void VisualizeQTudtatextAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                             const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TQTudtatextAtom*>(Atom);
  if (box == nullptr) return;
  const TQTUserDataTextAtom& r = box->QTUserDataTextAtom();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("StringSize", kWidth, r.StringSize);
  out.Field("Language Code", kWidth, fmt::format("{} [{}]", r.LanguageCode, GetLanguageName(r.LanguageCode)));
  out.Field("String", kWidth, boxlines::StoredText(r.Text, sizeof(r.Text)));
}

void VisualizeMP4authBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeTagBox<TMP4authBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4titlBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeTagBox<TMP4titlBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4dscpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeTagBox<TMP4dscpBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4cprtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeTagBox<TMP4cprtBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

}  // namespace tessaly
