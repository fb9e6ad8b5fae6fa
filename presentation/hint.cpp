#include "presentation/hint.h"

#include "atoms/hint.h"
#include "presentation/box_lines.h"

namespace tessaly {

using boxlines::Num;
using boxlines::TLines;

namespace {
constexpr std::size_t kWidth = 24;
constexpr std::size_t kRtpWidth = 29;
}  // namespace

void VisualizeMP4rtp_Box(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4rtp_Box*>(Atom);
  if (box == nullptr) return;
  const TMP4RtpHintSampleDescriptor& r = box->MP4RtpHintSampleDescriptor();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Data Reference Index", kRtpWidth, r.DataReferenceIndex);
  out.Dec("Hint Track Version", kRtpWidth, r.hinttrackversion);
  out.Dec("Highest Compatible Version", kRtpWidth, r.highestcompatibleversion);
  out.Dec("Max Packet Size", kRtpWidth, r.maxpacketsize);
}

void VisualizeMP4timsBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4timsBox*>(Atom);
  if (box == nullptr) return;
  TLines{Nodes, Parent, Depth, ExportLine}.Dec("Timescale", kWidth, box->MP4TimescaleEntryBox().timescale);
}

void VisualizeMP4tsroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4tsroBox*>(Atom);
  if (box == nullptr) return;
  TLines{Nodes, Parent, Depth, ExportLine}.Dec("Offset", kWidth, box->MP4TimeOffsetBox().offset);
}

void VisualizeMP4snroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4snroBox*>(Atom);
  if (box == nullptr) return;
  TLines{Nodes, Parent, Depth, ExportLine}.Dec("Offset", kWidth, box->MP4SequenceOffsetBox().offset);
}

void VisualizeMP4rtmpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4rtmpBox*>(Atom);
  if (box == nullptr) return;
  const TMP4AdobeMuxHintSampleEntryBox& r = box->MP4AdobeMuxHintSampleEntryBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  std::string reserved;
  for (int i = 0; i < 6; ++i) reserved += (i ? ", 0x" : "0x") + ByteToHex(r.Reserved[i]);
  out.Field("Reserved", kRtpWidth, reserved);
  out.Dec("DataReferenceIndex", kRtpWidth, r.DataReferenceIndex);
  out.Dec("HintTrackVersion", kRtpWidth, r.HintTrackVersion);
  out.Dec("HighestCompatibleVersion", kRtpWidth, r.HighestCompatibleVersion);
  out.Dec("MaxPacketSize", kRtpWidth, r.MaxPacketSize);
}

void VisualizeMP4amhpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4amhpBox*>(Atom);
  if (box == nullptr) return;
  const TMP4AdobeMuxHintProcessBox& r = box->MP4AdobeMuxHintProcessBox();
  const TLines out{Nodes, Parent, Depth, ExportLine};
  out.Dec("Version", kRtpWidth, r.Version);
  out.Flags24(kRtpWidth, r.Flags);
  out.Dec("ModeCount", kRtpWidth, r.ModeCount);
  const TLines rows = out.Line("Mux Hint Process Entries").Deeper();
  for (std::size_t i = 0; i < r.MuxHintProcessEntryList.size() && i < r.ModeCount; ++i) {
    const TMuxHintProcessEntry& e = *r.MuxHintProcessEntryList[i];
    rows.Line("(" + Num(i, 7) + ") " + "HintTrackMode: " + Num(e.HintTrackMode, 7) + ", " +
              "TrailerLengthField: " + Num(e.TrailerLengthField, 7) + ", " + "LengthField: " + Num(e.LengthField, 7) +
              ", " + "ModeField: " + Num(e.ModeField, 7) + ", " + "ConstructorCountField: " +
              Num(e.ConstructorCountField, 7) + ", " + "PacketCountField: " + Num(e.PacketCountField, 7) + ", " +
              "TrailerDefaultSize: " + Num(e.TrailerDefaultSize, 7));
  }
}

void VisualizeMP4amtoBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc* ExportLine,
                         const TQTBaseAtom* Atom) {
  const auto* box = dynamic_cast<const TMP4amtoBox*>(Atom);
  if (box == nullptr) return;
  TLines{Nodes, Parent, Depth, ExportLine}.Dec("TimeOffset", kRtpWidth, box->MP4AdobeMuxTimeOffsetBox().TimeOffset);
}

}  // namespace tessaly
