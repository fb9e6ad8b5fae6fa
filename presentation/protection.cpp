/*
 * Formats boxes that describe encryption and access rights, together with the uuid box, as lines
 * for a tree and an export callback. Each visualizer casts the atom to its box type and writes
 * nothing when that gives null; otherwise the fields go through a TLineTarget built from the
 * caller's arguments. Boxes that show only their version and flags share a template. Nothing is
 * decrypted here: stored values are merely put into text. ProtectionFormatters() returns the rows
 * that pair these functions with their atom codes.
 */
#include "presentation/protection.h"

#include "atoms/protection.h"
#include "atoms/fourcc.h"
#include "presentation/box_lines.h"

namespace tessaly {


namespace {

constexpr std::size_t kWidth = 24;
constexpr std::size_t kAccessWidth = 29;

// T must offer FullBox(), a record with version and flags. Nothing more is written, whatever else
// the box holds, so a type with fields of its own to show needs its own function, as aeib and adaf
// have.
template <typename T>
void VisualizeAccessFullBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                           TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const T>(Atom);
  if (box == nullptr) return;
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, box->FullBox(), kAccessWidth);
}

}  // namespace

void VisualizeMP4schmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4schmBox>(Atom);
  if (box == nullptr) return;
  const TMP4SchemeTypeBox& r = box->MP4SchemeTypeBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kWidth);
  CodeLine(out, "Scheme Type", r.scheme_type, kWidth);
  FieldLine(out, "Scheme Version", r.scheme_version, kWidth);
  // The URI line depends on bit 0 of the flags: 0x000001 gives the line and 0x000000 leaves it
  // out, so that a box without a URI does not show an empty one.
  if (r.Flags & 1) FieldLine(out, "Scheme URI", boxlines::StoredText(r.scheme_uri.data(), r.scheme_uri.size()), kWidth);
}

void VisualizeMP4tencBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4tencBox>(Atom);
  if (box == nullptr) return;
  const TTrackEncryptionBox& r = box->TrackEncryptionBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kWidth);
  FieldLine(out, "Default IsEncrypted", r.default_IsEncrypted, kWidth);
  FieldLine(out, "Default IV Size", r.default_IV_size, kWidth);
  // The title line is written while the arguments are evaluated, and its node becomes the parent
  // of the bytes. sizeof covers the whole key ID only as long as default_KID is an array member;
  // for a pointer it would give the pointer's size.
  MemToStrLinesShort(r.default_KID, sizeof(r.default_KID), Nodes, out.Line("Default KID"));
}

void VisualizeMP4uuidBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4uuidBox>(Atom);
  if (box == nullptr) return;
  const std::uint8_t* u = box->MP4EscapeBox().usertype;
  std::string hex;
  // Uses the usual UUID grouping. A dash goes in before bytes 4, 6, 8 and 10, which makes groups
  // of 4, 2, 2, 2 and 6 bytes, or 8-4-4-4-12 hex digits. usertype must hold all 16 bytes.
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) hex += '-';
    hex += ByteToHex(u[i]);
  }
  FieldLine(TLineTarget(Nodes, Parent, Depth, ExportLine), "User Type ", "0x" + hex, kWidth);
}

void VisualizeMP4adkmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeAccessFullBox<TMP4adkmBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4ahdrBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeAccessFullBox<TMP4ahdrBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4aprmBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeAccessFullBox<TMP4aprmBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4akeyBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeAccessFullBox<TMP4akeyBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

void VisualizeMP4aeibBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4aeibBox>(Atom);
  if (box == nullptr) return;
  const TMP4EncryptionInformationBox& r = box->MP4EncryptionInformationBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kAccessWidth);
  FieldLine(out, "EncryptionAlgorithm", r.EncryptionAlgorithm, kWidth);
  FieldLine(out, "KeyLength", r.KeyLength, kAccessWidth);
}

void VisualizeMP4flxsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4flxsBox>(Atom);
  if (box == nullptr) return;
  // This box has a single value to show, and no version and flags lines are written for it.
  FieldLine(TLineTarget(Nodes, Parent, Depth, ExportLine), "FmrmsV2Metadata", box->MP4FlashAccessParamsBox().FmrmsV2Metadata,
            kAccessWidth);
}

void VisualizeMP4adafBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4adafBox>(Atom);
  if (box == nullptr) return;
  const TMP4AdobeDRMAccessUnitFormatBox& r = box->MP4AdobeDRMAccessUnitFormatBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kAccessWidth);
  FieldLine(out, "SelectiveEncryption", r.SelectiveEncryption, kAccessWidth);
  FieldLine(out, "Reserved 1", r.Reserved1, kAccessWidth);
  FieldLine(out, "Reserved 2", r.Reserved2, kAccessWidth);
  FieldLine(out, "IVLength", r.IVLength, kAccessWidth);
}

namespace {
// A box type without a row here cannot be found through ProtectionFormatters(), even if its
// visualizer is declared in the header.
constexpr TFormatterRow kProtectionFormattersRows[] = {
    {fourcc("schm"), VisualizeMP4schmBox},
    {fourcc("uuid"), VisualizeMP4uuidBox},
    {fourcc("adkm"), VisualizeMP4adkmBox},
    {fourcc("ahdr"), VisualizeMP4ahdrBox},
    {fourcc("aprm"), VisualizeMP4aprmBox},
    {fourcc("aeib"), VisualizeMP4aeibBox},
    {fourcc("akey"), VisualizeMP4akeyBox},
    {fourcc("flxs"), VisualizeMP4flxsBox},
    {fourcc("adaf"), VisualizeMP4adafBox},
    {fourcc("tenc"), VisualizeMP4tencBox},
};
}  // namespace

std::span<const TFormatterRow> ProtectionFormatters() { return kProtectionFormattersRows; }

}  // namespace tessaly
