/*
 * Writes the lines of hint track boxes to the tree and the export. Each function narrows the atom
 * with AtomAs, returns without output if that yields null, and then builds a TLineTarget from its
 * arguments and writes the record's fields to it. HintFormatters offers the functions by box code,
 * except VisualizeMP4rtp_Box, which has no row and has to be called directly. That one also walks
 * the child boxes of its entry.
 */
#include "presentation/hint.h"

#include "atoms/hint.h"
#include "atoms/media_headers.h"
#include "atoms/fourcc.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::Num;
using boxlines::Table;

namespace {
constexpr std::size_t kWidth = 24;
// Wider than kWidth because "Highest Compatible Version" has 26 characters and would not fit in
// 24.
constexpr std::size_t kRtpWidth = 29;
}  // namespace

// Any child boxes are put under the same Parent as the fields, but are passed Depth + 1, so the
// export sets them one level deeper. The atom itself is handed on, and not the narrowed pointer,
// because the walk takes the atom whose children it visits.
void VisualizeMP4rtp_Box(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4rtp_Box>(Atom);
  // A null atom pointer must not be read, so the function ends here with no line written; the
  // functions below do the same.
  if (box == nullptr) return;
  const TMP4RtpHintSampleDescriptor& r = box->MP4RtpHintSampleDescriptor();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  FieldLine(out, "Data Reference Index", r.DataReferenceIndex, kRtpWidth);
  FieldLine(out, "Hint Track Version", r.hinttrackversion, kRtpWidth);
  FieldLine(out, "Highest Compatible Version", r.highestcompatibleversion, kRtpWidth);
  FieldLine(out, "Max Packet Size", r.maxpacketsize, kRtpWidth);
  // The entry is no child of its sample description, so its boxes are walked here.
  if (box->ChildCount() > 0) VisualizeChildAtoms(Nodes, Parent, Depth + 1, {}, ExportLine, Atom);
}

void VisualizeMP4hmhdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4hmhdBox>(Atom);
  if (box == nullptr) return;
  const TMP4HintMediaHeaderBox& r = box->MP4HintMediaHeaderBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kWidth);
  FieldLine(out, "maxPDUsize", r.maxPDUsize, kWidth);
  FieldLine(out, "avgPDUsize", r.avgPDUsize, kWidth);
  FieldLine(out, "maxbitrate", r.maxbitrate, kWidth);
  FieldLine(out, "avgbitrate", r.avgbitrate, kWidth);
  // Only the label is written; no value is read from the record.
  out.Line("reserved");
}

void VisualizeMP4timsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4timsBox>(Atom);
  if (box == nullptr) return;
  // The target is a temporary that lives until the end of this statement, which is enough for a
  // single line.
  FieldLine(TLineTarget(Nodes, Parent, Depth, ExportLine), "Timescale", box->MP4TimescaleEntryBox().timescale, kWidth);
}

void VisualizeMP4tsroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4tsroBox>(Atom);
  if (box == nullptr) return;
  FieldLine(TLineTarget(Nodes, Parent, Depth, ExportLine), "Offset", box->MP4TimeOffsetBox().offset, kWidth);
}

void VisualizeMP4snroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4snroBox>(Atom);
  if (box == nullptr) return;
  // The label is the same as for tsro, so only the box the line belongs to tells a sequence offset
  // from a time offset.
  FieldLine(TLineTarget(Nodes, Parent, Depth, ExportLine), "Offset", box->MP4SequenceOffsetBox().offset, kWidth);
}

void VisualizeMP4rtmpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4rtmpBox>(Atom);
  if (box == nullptr) return;
  const TMP4AdobeMuxHintSampleEntryBox& r = box->MP4AdobeMuxHintSampleEntryBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  std::string reserved;
  // The separator goes in front of all bytes but the first, so the list has no comma at either
  // end. The conditional gives a plain character pointer, so the + relies on ByteToHex returning a
  // string object. The bound of 6 must match the length of Reserved.
  for (int i = 0; i < 6; ++i) reserved += (i ? ", 0x" : "0x") + ByteToHex(r.Reserved[i]);
  FieldLine(out, "Reserved", reserved, kRtpWidth);
  FieldLine(out, "DataReferenceIndex", r.DataReferenceIndex, kRtpWidth);
  FieldLine(out, "HintTrackVersion", r.HintTrackVersion, kRtpWidth);
  FieldLine(out, "HighestCompatibleVersion", r.HighestCompatibleVersion, kRtpWidth);
  FieldLine(out, "MaxPacketSize", r.MaxPacketSize, kRtpWidth);
}

void VisualizeMP4amhpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4amhpBox>(Atom);
  if (box == nullptr) return;
  const TMP4AdobeMuxHintProcessBox& r = box->MP4AdobeMuxHintProcessBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kRtpWidth);
  FieldLine(out, "ModeCount", r.ModeCount, kRtpWidth);
  // The rows go to the target returned by Table, not to out, which received the header fields.
  const TLineTarget rows = Table(out, "Mux Hint Process Entries");
  // The smaller of the two counts wins. A ModeCount of 5 with 3 entries in the list gives 3 rows
  // and does not index past the end; a ModeCount of 2 with 3 entries gives 2.
  for (std::size_t i = 0; i < r.MuxHintProcessEntryList.size() && i < r.ModeCount; ++i) {
    // The list holds pointers, so each slot within the bound must be set.
    const TMuxHintProcessEntry& e = *r.MuxHintProcessEntryList[i];
    // The sum is evaluated from the left and starts with a string object, which is what lets two
    // literals follow each other in the chain. Putting such a pair in parentheses would not
    // compile. The 7 passed to Num is the same for all columns, so that the rows line up.
    rows.Line(RowIndexText(i, 7) + "HintTrackMode: " + Num(e.HintTrackMode, 7) + ", " +
              "TrailerLengthField: " + Num(e.TrailerLengthField, 7) + ", " + "LengthField: " + Num(e.LengthField, 7) +
              ", " + "ModeField: " + Num(e.ModeField, 7) + ", " + "ConstructorCountField: " +
              Num(e.ConstructorCountField, 7) + ", " + "PacketCountField: " + Num(e.PacketCountField, 7) + ", " +
              "TrailerDefaultSize: " + Num(e.TrailerDefaultSize, 7));
  }
}

void VisualizeMP4amtoBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4amtoBox>(Atom);
  if (box == nullptr) return;
  FieldLine(TLineTarget(Nodes, Parent, Depth, ExportLine), "TimeOffset", box->MP4AdobeMuxTimeOffsetBox().TimeOffset, kRtpWidth);
}

namespace {
// A box type added to this file is found through the table only if it gets a row here. The table
// stands after the functions, though the header's declarations would allow it earlier.
constexpr TFormatterRow kHintFormattersRows[] = {
    {fourcc("hmhd"), VisualizeMP4hmhdBox},
    {fourcc("tims"), VisualizeMP4timsBox},
    {fourcc("tsro"), VisualizeMP4tsroBox},
    {fourcc("snro"), VisualizeMP4snroBox},
    {fourcc("rtmp"), VisualizeMP4rtmpBox},
    {fourcc("amhp"), VisualizeMP4amhpBox},
    {fourcc("amto"), VisualizeMP4amtoBox},
};
}  // namespace

// The span refers to a static array, so callers may keep it.
std::span<const TFormatterRow> HintFormatters() { return kHintFormattersRows; }

}  // namespace tessaly
