#include "presentation/streaming_bootstrap.h"

#include "atoms/streaming_bootstrap.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::Num;
using boxlines::TLines;

namespace {

constexpr std::size_t kWidth = 29;

// A table title line; its rows go under its node and one level deeper.
TLines Table(const TLines& out, const char* title) { return out.Line(title).Deeper(); }

void QualityModifiers(const TLines& out, const std::vector<std::string>& list) {
  const TLines rows = Table(out, "QualitySegmentUrlModifiers");
  for (std::size_t i = 0; i < list.size(); ++i) rows.Line("(" + Num(i, 12) + ") " + " : " + PadLeft(list[i], 7));
}

}  // namespace

void VisualizeMP4abstBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4abstBox*>(Atom);
  if (box == nullptr) return;
  const TMP4BootstrapInfoBox& r = box->MP4BootstrapInfoBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kWidth, r.Version);
  out.Flags24(kWidth, r.Flags);
  out.Dec("BootstrapinfoVersion", kWidth, r.BootstrapinfoVersion);
  out.Dec("Profile", kWidth, r.Profile);
  out.Dec("Live", kWidth, r.Live);
  out.Dec("Update", kWidth, r.Update);
  out.Line(PadRight("Reserved", kWidth) + fmt::format(" : 0x{:X}", r.Reserved & 0xF));
  out.Dec("TimeScale", kWidth, r.TimeScale);
  out.Dec("CurrentMediaTime", kWidth, static_cast<std::int64_t>(r.CurrentMediaTime));
  out.Dec("SmpteTimeCodeOffset", kWidth, static_cast<std::int64_t>(r.SmpteTimeCodeOffset));
  out.Quoted("MovieIdentifier", kWidth, r.MovieIdentifier);
  out.Dec("ServerEntryCount", kWidth, r.ServerEntryCount);
  const TLines servers = Table(out, "ServerEntryTable");
  for (std::size_t i = 0; i < r.ServerEntryTable.size(); ++i)
    servers.Line("(" + Num(i, 12) + ") " + "ServerEntry : " + PadLeft(r.ServerEntryTable[i], 7));
  out.Dec("QualityEntryCount", kWidth, r.QualityEntryCount);
  const TLines qualities = Table(out, "QualityEntryTable");
  for (std::size_t i = 0; i < r.QualityEntryTable.size(); ++i)
    qualities.Line("(" + Num(i, 12) + ") " + "QualityEntry : " + PadLeft(r.QualityEntryTable[i], 7));
  out.Quoted("DrmData", kWidth, r.DrmData);
  out.Quoted("MetaData", kWidth, r.MetaData);
  out.Dec("SegmentRunTableCount", kWidth, r.SegmentRunTableCount);
  out.Dec("FragmentRunTableCount", kWidth, r.FragmentRunTableCount);
}

void VisualizeMP4asrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4asrtBox*>(Atom);
  if (box == nullptr) return;
  const TMP4SegmentRunTableBox& r = box->MP4SegmentRunTableBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kWidth, r.Version);
  out.Flags24(kWidth, r.Flags);
  out.Dec("QualityEntryCount", kWidth, r.QualityEntryCount);
  QualityModifiers(out, r.QualitySegmentUrlModifiers);
  out.Dec("SegmentRunEntryCount", kWidth, r.SegmentRunEntryCount);
  const TLines rows = Table(out, "SegmentRunEntryTable");
  for (std::size_t i = 0; i < r.SegmentRunEntryTable.size(); ++i) {
    const TSegmentRunEntry& e = r.SegmentRunEntryTable[i];
    rows.Line("(" + Num(i, 12) + ") " + "First Segment : " + Num(e.FirstSegment, 7) + ", " +
              "Fragments Per Segment : " + Num(e.FragmentsPerSegment, 7));
  }
}

void VisualizeMP4afrtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4afrtBox*>(Atom);
  if (box == nullptr) return;
  const TMP4FragmentRunTableBox& r = box->MP4FragmentRunTableBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kWidth, r.Version);
  out.Flags24(kWidth, r.Flags);
  out.Dec("TimeScale", kWidth, r.TimeScale);
  out.Dec("QualityEntryCount", kWidth, r.QualityEntryCount);
  QualityModifiers(out, r.QualitySegmentUrlModifiers);
  out.Dec("FragmentRunEntryCount", kWidth, r.FragmentRunEntryCount);
  const TLines rows = Table(out, "FragmentRunEntryTable");
  for (std::size_t i = 0; i < r.FragmentRunEntryTable.size(); ++i) {
    const TMP4FragmentRunEntry& e = r.FragmentRunEntryTable[i];
    rows.Line("(" + Num(i, 7) + ") " + "First Fragment : " + Num(e.FirstFragment, 7) + ", " +
              "First Fragment Timestamp : " + Num(static_cast<std::int64_t>(e.FirstFragmentTimestamp), 7) + ", " +
              "Fragment Duration : " + Num(e.FragmentDuration, 7) + ", " + "Discontinuity Indicator : " +
              Num(static_cast<unsigned>(e.DiscontinuityIndicator), 7));
  }
}

void VisualizeMP4afraBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4afraBox*>(Atom);
  if (box == nullptr) return;
  const TMP4FragmentRandomAccessBox& r = box->MP4FragmentRandomAccessBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kWidth, r.Version);
  out.Flags24(kWidth, r.Flags);
  out.Dec("LongIDs", kWidth, r.LongIDs);
  out.Dec("LongOffsets", kWidth, r.LongOffsets);
  out.Dec("GlobalEntries", kWidth, r.GlobalEntries);
  out.Dec("Reserved", kWidth, r.Reserved);
  out.Dec("TimeScale", kWidth, r.TimeScale);
  out.Dec("EntryCount", kWidth, r.EntryCount);
  const TLines locals = Table(out, "LocalAccessEntries");
  for (std::size_t i = 0; i < r.LocalAccessEntries.size(); ++i) {
    const TMP4LocalAccessEntry& e = r.LocalAccessEntries[i];
    locals.Line("(" + Num(i, 7) + ") " + "Time   : " + Num(static_cast<std::int64_t>(e.Time), 7) + ", " +
                "Offset : " + Num(static_cast<std::int64_t>(e.Offset), 7));
  }
  if (r.GlobalEntries != 1) return;
  out.Dec("GlobalEntryCount", kWidth, r.GlobalEntryCount);
  const TLines globals = Table(out, "GlobalAccessEntries");
  for (std::size_t i = 0; i < r.GlobalAccessEntries.size(); ++i) {
    const TMP4GlobalAccessEntry& e = r.GlobalAccessEntries[i];
    globals.Line("(" + Num(i, 7) + ") " + "Time : " + Num(static_cast<std::int64_t>(e.Time), 7) + ", " +
                 "Segment : " + Num(static_cast<std::int64_t>(e.Segment), 7) + ", " + "Framgent : " +
                 Num(e.Fragment, 7) + ", " + "AfraOffset : " + Num(static_cast<std::int64_t>(e.AfraOffset), 7) +
                 ", " + "OffsetFromAfra : " + Num(static_cast<std::int64_t>(e.OffsetFromAfra), 7));
  }
}

}  // namespace tessaly
