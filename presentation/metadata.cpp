/*
 * Turns parsed download, preview, colour table, key, user data text and tag atoms into readable
 * lines. Each visualizer casts the base atom to its own type, writes nothing if that gives null,
 * and otherwise wraps the tree, parent node, depth and export callback in one line target through
 * which the fields go out in turn. The tag boxes share a template, as only their type differs.
 * MetadataFormatters() returns the table that ties four-character codes to these functions; the
 * user data text visualizer stands outside that table and has to be called directly.
 */
#include "presentation/metadata.h"

#include "atoms/metadata.h"
#include "atoms/fourcc.h"
#include "presentation/box_lines.h"
#include "presentation/language_names.h"
#include "presentation/field_lines.h"

namespace tessaly {

using boxlines::Num;

namespace {

constexpr std::size_t kWidth = 24;
// Used by the tag boxes only; the other visualizers here pass kWidth.
constexpr std::size_t kTagWidth = 29;

// T must offer TagBox() returning a TMP4MetadataTagBox, so that one body can serve auth, titl,
// dscp and cprt. Another box with the same layout needs only a wrapper like the ones below and a
// row in the table.
template <typename T>
void VisualizeTagBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                     TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const T>(Atom);
  if (box == nullptr) return;
  const TMP4MetadataTagBox& r = box->TagBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kTagWidth);
  FieldLine(out, "Pad", r.Pad, kTagWidth);
  std::string letters;
  // Each letter is stored as its place in the alphabet, so adding 96 gives lower-case ASCII: 5, 14
  // and 7 become 101, 110 and 103, which is "eng". The raw codes are printed beside the letters,
  // so a value outside 1 to 26, which gives no letter, can still be read.
  for (std::uint8_t code : r.Language) letters.push_back(static_cast<char>(code + 96));
  out.Line(fmt::format("Language : 0x{:02X}, 0x{:02X}, 0x{:02X}[", r.Language[0], r.Language[1], r.Language[2]) +
           letters + "]");
  FieldLine(out, "TagString", "'" + r.TagString + "'", kTagWidth);
}

}  // namespace

void VisualizeMP4pdinBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4pdinBox>(Atom);
  if (box == nullptr) return;
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, box->MP4ProgressiveDownloadInfoBox(), kWidth);
  // The result of GetSampleEntry() is dereferenced at once, so i has to stay below SamplesCount().
  for (std::uint32_t i = 0; i < box->SamplesCount(); ++i) {
    const TpdinSampleEntry& e = *box->GetSampleEntry(i);
    out.Line(RowIndexText(i, 8) + "rate: " + Num(e.rate, 11) + ", " + "initial_delay: " + Num(e.initial_delay, 8));
  }
}

void VisualizeQTpnotAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TQTpnotAtom>(Atom);
  if (box == nullptr) return;
  const TQTPreviewAtom& r = box->QTPreviewAtom();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  FieldLine(out, "Modification Date", r.ModificationDate, kWidth);
  FieldLine(out, "Version Number", r.VersionNumber, kWidth);
  // The type was read as a big-endian number; show its bytes in file order.
  CodeLine(out, "Atom/Box Type", FourCCBigEndian(r._AtomType), kWidth);
  FieldLine(out, "Atom/Box Index", r._AtomIndex, kWidth);
}

void VisualizeQTctabAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TQTctabAtom>(Atom);
  if (box == nullptr) return;
  const TColorTableAtom& r = box->QTColorTableAtom();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  FieldLine(out, "Color Table Seed", r.ColorTableSeed, kWidth);
  FieldLine(out, "Color Table Flags", fmt::format("0x{:04X} [", r.ColorTableFlags) + FlagsToBitString(r.ColorTableFlags, 16) + "]", kWidth);
  FieldLine(out, "Color Table Size", r.ColorTableSize, kWidth);
  // The row count is taken from SamplesCount(), not from the ColorTableSize printed above, so the
  // two can differ.
  for (std::uint32_t i = 0; i < box->SamplesCount(); ++i) {
    const TctabEntry& e = *box->GetSampleEntry(i);
    out.Line(RowIndexText(i, 8) + "Alpha: " + Num(e.Alpha, 11) + ", " + "Red: " + Num(e.Red, 11) + ", " +
             "Green: " + Num(e.Green, 11) + ", " + "Blue: " + Num(e.Blue, 11));
  }
}

void VisualizeQTkeysAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TQTkeysAtom>(Atom);
  if (box == nullptr) return;
  const TMetadataItemKeysAtom& r = box->QTMetadataItemKeysAtom();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kWidth);
  FieldLine(out, "Entry Count", r.Entry_count, kWidth);
  for (std::uint32_t i = 0; i < box->SamplesCount(); ++i) {
    const TkeysEntry& e = *box->GetSampleEntry(i);
    // The opening quote is padded together with the code so that it stays right in front of it;
    // the closing quote is added after the padding.
    out.Line(RowIndexText(i, 8) + "Key Size: " + Num(e.Key_size, 11) + ", " + "Key Namespace: " +
             PadLeft("'" + FourCCToString(e.Key_namespace), 11) + "', " + "Key Value: " + "'" +
             boxlines::StoredText(e.Key_value.data(), e.Key_value.size()) + "'");
  }
}

void VisualizeQTudtatextAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                             TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TQTudtatextAtom>(Atom);
  if (box == nullptr) return;
  const TQTUserDataTextAtom& r = box->QTUserDataTextAtom();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  FieldLine(out, "StringSize", r.StringSize, kWidth);
  FieldLine(out, "Language Code", fmt::format("{} [{}]", r.LanguageCode, GetLanguageName(r.LanguageCode)), kWidth);
  FieldLine(out, "String", boxlines::StoredText(r.Text.data(), r.Text.size()), kWidth);
}

void VisualizeMP4authBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeTagBox<TMP4authBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4titlBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeTagBox<TMP4titlBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4dscpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeTagBox<TMP4dscpBox>(Nodes, Parent, Depth, ExportLine, Atom);
}
void VisualizeMP4cprtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  VisualizeTagBox<TMP4cprtBox>(Nodes, Parent, Depth, ExportLine, Atom);
}

namespace {
// A row names one exact code, which is why the user data text visualizer, chosen by the first byte
// alone, has none here.
constexpr TFormatterRow kMetadataFormattersRows[] = {
    {fourcc("pdin"), VisualizeMP4pdinBox},
    {fourcc("pnot"), VisualizeQTpnotAtom},
    {fourcc("ctab"), VisualizeQTctabAtom},
    {fourcc("keys"), VisualizeQTkeysAtom},
    {fourcc("auth"), VisualizeMP4authBox},
    {fourcc("titl"), VisualizeMP4titlBox},
    {fourcc("dscp"), VisualizeMP4dscpBox},
    {fourcc("cprt"), VisualizeMP4cprtBox},
};
}  // namespace

std::span<const TFormatterRow> MetadataFormatters() { return kMetadataFormattersRows; }

}  // namespace tessaly
