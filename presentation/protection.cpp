#include "presentation/protection.h"

#include "atoms/protection.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::TLines;

namespace {

constexpr std::size_t kWidth = 24;
constexpr std::size_t kAdobeWidth = 29;

template <typename T>
void VisualizeAdobeFullBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                           const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const T*>(Atom);
  if (box == nullptr) return;
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kAdobeWidth, box->FullBox().Version);
  out.Flags24(kAdobeWidth, box->FullBox().Flags);
}

}  // namespace

void VisualizeMP4schmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4schmBox*>(Atom);
  if (box == nullptr) return;
  const TMP4SchemeTypeBox& r = box->MP4SchemeTypeBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kWidth, r.Version);
  out.Flags24(kWidth, r.Flags);
  out.Quoted("Scheme Type", kWidth, FourCCToString(r.scheme_type));
  out.Dec("Scheme Version", kWidth, r.scheme_version);
  if (r.Flags & 1) out.Field("Scheme URI", kWidth, boxlines::StoredText(r.scheme_uri, sizeof(r.scheme_uri)));
}

void VisualizeMP4tencBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4tencBox*>(Atom);
  if (box == nullptr) return;
  const TTrackEncryptionBox& r = box->TrackEncryptionBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kWidth, r.Version);
  out.Flags24(kWidth, r.Flags);
  out.Dec("Default IsEncrypted", kWidth, r.default_IsEncrypted);
  out.Dec("Default IV Size", kWidth, r.default_IV_size);
  out.Line("Default KID").HexDump(r.default_KID, sizeof(r.default_KID));
}

void VisualizeMP4uuidBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4uuidBox*>(Atom);
  if (box == nullptr) return;
  const std::uint8_t* u = box->MP4EscapeBox().usertype;
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) hex += '-';
    hex += ByteToHex(u[i]);
  }
  TLines{Nodes, Parent, Depth, ExportLine}.Line(PadRight("User Type ", kWidth) + " : 0x" + hex);
}

void VisualizeMP4adkmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeAdobeFullBox<TMP4adkmBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4ahdrBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeAdobeFullBox<TMP4ahdrBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4aprmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeAdobeFullBox<TMP4aprmBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4akeyBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  VisualizeAdobeFullBox<TMP4akeyBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

void VisualizeMP4aeibBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4aeibBox*>(Atom);
  if (box == nullptr) return;
  const TMP4EncryptionInformationBox& r = box->MP4EncryptionInformationBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kAdobeWidth, r.Version);
  out.Flags24(kAdobeWidth, r.Flags);
  out.Field("EncryptionAlgorithm", kWidth, r.EncryptionAlgorithm);
  out.Dec("KeyLength", kAdobeWidth, r.KeyLength);
}

void VisualizeMP4flxsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4flxsBox*>(Atom);
  if (box == nullptr) return;
  TLines{Nodes, Parent, Depth, ExportLine}.Field("FmrmsV2Metadata", kAdobeWidth,
                                                 box->MP4FlashAccessParamsBox().FmrmsV2Metadata);
}

void VisualizeMP4adafBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4adafBox*>(Atom);
  if (box == nullptr) return;
  const TMP4AdobeDRMAccessUnitFormatBox& r = box->MP4AdobeDRMAccessUnitFormatBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kAdobeWidth, r.Version);
  out.Flags24(kAdobeWidth, r.Flags);
  out.Dec("SelectiveEncryption", kAdobeWidth, r.SelectiveEncryption);
  out.Dec("Reserved 1", kAdobeWidth, r.Reserved1);
  out.Dec("Reserved 2", kAdobeWidth, r.Reserved2);
  out.Dec("IVLength", kAdobeWidth, r.IVLength);
}

}  // namespace tessaly
