/*
 * Formats the four streaming bootstrap boxes as field lines and tables for the tree and the
 * export. Each function casts the atom to its own box type, returns without output if the cast
 * gives null, and builds one line target from its arguments. Header fields go to that target; a
 * table's rows go to the target that Table answers for its heading. The row array at the end links
 * the functions to their four-character codes.
 */
#include "presentation/streaming_bootstrap.h"

#include "atoms/streaming_bootstrap.h"
#include "atoms/fourcc.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::Num;
using boxlines::Table;
using boxlines::Under;

namespace {

// Shared label width, so that values line up across all four boxes. The longest field label, such
// as "FragmentRunEntryCount", has 21 characters.
constexpr std::size_t kWidth = 29;

// Shared by the segment run and fragment run boxes, which both carry this list. The heading is
// written even for an empty list, so a reader can tell an empty list from a missing field.
void QualityModifiers(const TLineTarget& out, const std::vector<std::string>& list) {
  const TLineTarget rows = Table(out, "QualitySegmentUrlModifiers");
  for (std::size_t i = 0; i < list.size(); ++i) rows.Line(RowIndexText(i, 12) + " : " + PadLeft(list[i], 7));
}

}  // namespace

// Shows the bootstrap header, its server and quality lists and the counts of its run tables. The
// lines follow the order of the calls, so moving a call moves its line in the export.
void VisualizeMP4abstBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4abstBox>(Atom);
  // Stops before anything is written, so an atom of another type leaves no partial output.
  if (box == nullptr) return;
  const TMP4BootstrapInfoBox& r = box->MP4BootstrapInfoBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kWidth);
  FieldLine(out, "BootstrapinfoVersion", r.BootstrapinfoVersion, kWidth);
  FieldLine(out, "Profile", r.Profile, kWidth);
  FieldLine(out, "Live", r.Live, kWidth);
  FieldLine(out, "Update", r.Update, kWidth);
  // Keeps the low four bits only, so at most one hex digit is shown: a stored 0x1A prints as 0xA.
  FieldLine(out, "Reserved", fmt::format("0x{:X}", r.Reserved & 0xF), kWidth);
  FieldLine(out, "TimeScale", r.TimeScale, kWidth);
  FieldLine(out, "CurrentMediaTime", static_cast<std::int64_t>(r.CurrentMediaTime), kWidth);
  FieldLine(out, "SmpteTimeCodeOffset", static_cast<std::int64_t>(r.SmpteTimeCodeOffset), kWidth);
  // The quotes show where the string starts and ends; an empty identifier prints as '' instead of
  // leaving the value blank. DrmData and MetaData below are treated the same way.
  FieldLine(out, "MovieIdentifier", "'" + r.MovieIdentifier + "'", kWidth);
  FieldLine(out, "ServerEntryCount", r.ServerEntryCount, kWidth);
  // The rows must go to servers rather than out, or they would stand beside the heading instead of
  // below it. The loop follows the list's size, not ServerEntryCount.
  const TLineTarget servers = Table(out, "ServerEntryTable");
  for (std::size_t i = 0; i < r.ServerEntryTable.size(); ++i)
    servers.Line(RowIndexText(i, 12) + "ServerEntry : " + PadLeft(r.ServerEntryTable[i], 7));
  FieldLine(out, "QualityEntryCount", r.QualityEntryCount, kWidth);
  const TLineTarget qualities = Table(out, "QualityEntryTable");
  for (std::size_t i = 0; i < r.QualityEntryTable.size(); ++i)
    qualities.Line(RowIndexText(i, 12) + "QualityEntry : " + PadLeft(r.QualityEntryTable[i], 7));
  FieldLine(out, "DrmData", "'" + r.DrmData + "'", kWidth);
  FieldLine(out, "MetaData", "'" + r.MetaData + "'", kWidth);
  // Only the counts of the run tables are written here; their contents are formatted by
  // VisualizeMP4asrtBox and VisualizeMP4afrtBox.
  FieldLine(out, "SegmentRunTableCount", r.SegmentRunTableCount, kWidth);
  FieldLine(out, "FragmentRunTableCount", r.FragmentRunTableCount, kWidth);
}

// Shows which segments share a fragment count. An entry is a run that starts at First Segment, and
// it stays one row however many segments it covers.
void VisualizeMP4asrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4asrtBox>(Atom);
  if (box == nullptr) return;
  const TMP4SegmentRunTableBox& r = box->MP4SegmentRunTableBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kWidth);
  FieldLine(out, "QualityEntryCount", r.QualityEntryCount, kWidth);
  QualityModifiers(out, r.QualitySegmentUrlModifiers);
  FieldLine(out, "SegmentRunEntryCount", r.SegmentRunEntryCount, kWidth);
  const TLineTarget rows = Table(out, "SegmentRunEntryTable");
  for (std::size_t i = 0; i < r.SegmentRunEntryTable.size(); ++i) {
    const TSegmentRunEntry& e = r.SegmentRunEntryTable[i];
    rows.Line(RowIndexText(i, 12) + "First Segment : " + Num(e.FirstSegment, 7) + ", " +
              "Fragments Per Segment : " + Num(e.FragmentsPerSegment, 7));
  }
}

// Like the segment run table, but it has a time scale, and its entries carry a start time and a
// duration.
void VisualizeMP4afrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4afrtBox>(Atom);
  if (box == nullptr) return;
  const TMP4FragmentRunTableBox& r = box->MP4FragmentRunTableBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kWidth);
  FieldLine(out, "TimeScale", r.TimeScale, kWidth);
  FieldLine(out, "QualityEntryCount", r.QualityEntryCount, kWidth);
  QualityModifiers(out, r.QualitySegmentUrlModifiers);
  FieldLine(out, "FragmentRunEntryCount", r.FragmentRunEntryCount, kWidth);
  const TLineTarget rows = Table(out, "FragmentRunEntryTable");
  for (std::size_t i = 0; i < r.FragmentRunEntryTable.size(); ++i) {
    const TMP4FragmentRunEntry& e = r.FragmentRunEntryTable[i];
    // The timestamp is cast to a signed 64-bit number and the indicator to unsigned, so Num gets
    // plain integer types whatever the fields' own types are. The other columns are passed as they
    // are.
    rows.Line(RowIndexText(i, 7) + "First Fragment : " + Num(e.FirstFragment, 7) + ", " +
              "First Fragment Timestamp : " + Num(static_cast<std::int64_t>(e.FirstFragmentTimestamp), 7) + ", " +
              "Fragment Duration : " + Num(e.FragmentDuration, 7) + ", " + "Discontinuity Indicator : " +
              Num(static_cast<unsigned>(e.DiscontinuityIndicator), 7));
  }
}

// Writes the local entries and then, for boxes that have them, the global ones. LongIDs and
// LongOffsets are printed for information only; the rows read the same members whatever their
// values.
void VisualizeMP4afraBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* box = AtomAs<const TMP4afraBox>(Atom);
  if (box == nullptr) return;
  const TMP4FragmentRandomAccessBox& r = box->MP4FragmentRandomAccessBox();
  const TLineTarget out(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(out, r, kWidth);
  FieldLine(out, "LongIDs", r.LongIDs, kWidth);
  FieldLine(out, "LongOffsets", r.LongOffsets, kWidth);
  FieldLine(out, "GlobalEntries", r.GlobalEntries, kWidth);
  FieldLine(out, "Reserved", r.Reserved, kWidth);
  FieldLine(out, "TimeScale", r.TimeScale, kWidth);
  FieldLine(out, "EntryCount", r.EntryCount, kWidth);
  const TLineTarget locals = Table(out, "LocalAccessEntries");
  for (std::size_t i = 0; i < r.LocalAccessEntries.size(); ++i) {
    const TMP4LocalAccessEntry& e = r.LocalAccessEntries[i];
    locals.Line(RowIndexText(i, 7) + "Time   : " + Num(static_cast<std::int64_t>(e.Time), 7) + ", " +
                "Offset : " + Num(static_cast<std::int64_t>(e.Offset), 7));
  }
  // The global count and table are written only when the flag is exactly 1. As this leaves the
  // function, a line meant for every box must be added above it.
  if (r.GlobalEntries != 1) return;
  FieldLine(out, "GlobalEntryCount", r.GlobalEntryCount, kWidth);
  const TLineTarget globals = Table(out, "GlobalAccessEntries");
  for (std::size_t i = 0; i < r.GlobalAccessEntries.size(); ++i) {
    const TMP4GlobalAccessEntry& e = r.GlobalAccessEntries[i];
    // A global entry also names a segment and a fragment and has two offsets, so its row has five
    // columns where a local one has two.
    globals.Line(RowIndexText(i, 7) + "Time : " + Num(static_cast<std::int64_t>(e.Time), 7) + ", " +
                 "Segment : " + Num(static_cast<std::int64_t>(e.Segment), 7) + ", " + "Framgent : " +
                 Num(e.Fragment, 7) + ", " + "AfraOffset : " + Num(static_cast<std::int64_t>(e.AfraOffset), 7) +
                 ", " + "OffsetFromAfra : " + Num(static_cast<std::int64_t>(e.OffsetFromAfra), 7));
  }
}

namespace {
// Pairs each box code with its formatter. A function missing from this array is not offered to the
// builder, even if the header declares it.
constexpr TFormatterRow kStreamingBootstrapFormattersRows[] = {
    {fourcc("abst"), VisualizeMP4abstBox},
    {fourcc("asrt"), VisualizeMP4asrtBox},
    {fourcc("afrt"), VisualizeMP4afrtBox},
    {fourcc("afra"), VisualizeMP4afraBox},
};
}  // namespace

// Returns a view of the constant array above, valid for the whole run.
std::span<const TFormatterRow> StreamingBootstrapFormatters() { return kStreamingBootstrapFormattersRows; }

}  // namespace tessaly
