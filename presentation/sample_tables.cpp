/*
 * Writes the sample table atoms, such as stts, stsz, stco and sdtp, as head fields followed by one
 * text row per entry. Most functions cast the atom, write version and flags, then call StblTable
 * with a callback that appends the text of row i to a buffer. StblTable adds the count and the
 * title and leaves the loop and the row limit to TableRows. sdtp calls TableRows directly, while
 * cslg, saiz and saio write plain field lines. SampleTableFormatters publishes all of them by
 * four-character code.
 */
#include "presentation/sample_tables.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include "atoms/fourcc.h"
#include "atoms/sample_tables.h"
#include "presentation/field_lines.h"

namespace tessaly {
namespace {

// Version, flags, the constant size (stsz) and the count, then the table:
// its title as a node under Parent, exported at titleDepth, and its rows
// below the title, exported at Depth + 1.
template <typename Head, typename RowText>
void StblTable(const TLineTarget& t, const Head& head, std::string_view title, int titleDepth, std::int64_t rows,
               std::int32_t limit, RowText&& rowText) {
  // The caller must have written version and flags already. They are left to the caller because
  // stsz puts its constant size between them and this count.
  FieldLine(t, "Number Of Entries", head.NumberOfEntries);
  // The title's depth is a separate argument because the chunk offset tables export it one level
  // deeper. For an atom at depth 5, their title and rows both go out at 6, while other tables have
  // the title at 5 and the rows at 6.
  TTreeNode* table = t.LineAt(title, titleDepth);
  // The title node becomes the parent of the rows, but their depth is derived from t and not from
  // titleDepth.
  TLineTarget below = t.Below(table);
  TableRows(below, rows, {limit, true}, rowText);
}


}  // namespace

// Each row shows a run of samples with the same duration as it is stored, so the number of rows is
// the number of runs and not of samples.
void VisualizeQTsttsAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTsttsAtom>(Atom);
  if (atom == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const auto& head = atom->QTTimeToSampleAtom();
  VersionAndFlagsLines(t, head);
  StblTable(t, head, "Time-To-Sample Table", Depth, atom->EntriesCount(), MAX_STTS_ATOM_ITEMS_COUNT,
            [&](TLineText& out, std::int64_t i) {
              // The entry is dereferenced at once, so the callback depends on i being a valid
              // index below the count passed to StblTable.
              const TTimeToSampleRecord& e = *atom->GetTimeToSampleEntry(i);
              AppendRowIndex(out, i);
              // FMT_COMPILE parses the format at compile time, which matters for code that runs
              // once per row. Numbers are right-aligned to 7 characters, and longer ones widen the
              // row instead of being cut.
              fmt::format_to(fmt::appender(out), FMT_COMPILE("Sample Count : {:>7}, Sample Duration : {:>7}"),
                             e.SampleCount, e.SampleDuration);
            });
}

void VisualizeQTstssAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTstssAtom>(Atom);
  if (atom == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const auto& head = atom->QTSyncSampleAtom();
  VersionAndFlagsLines(t, head);
  StblTable(t, head, "Sync Sample Table", Depth, atom->EntriesCount(), MAX_STSS_ATOM_ITEMS_COUNT,
            [&](TLineText& out, std::int64_t i) {
              // The index must come first, because each call appends to the end of the same
              // buffer.
              AppendRowIndex(out, i);
              AppendText(out, "Sample Number : ");
              AppendDecimal(out, atom->GetSyncSampleEntry(i)->SampleNumber, 7);
            });
}

// Entries are listed as stored and are not expanded into one row per chunk.
void VisualizeQTstscAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTstscAtom>(Atom);
  if (atom == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const auto& head = atom->QTSampleToChunkAtom();
  VersionAndFlagsLines(t, head);
  StblTable(t, head, "Sample-To-Chunk Table", Depth, atom->EntriesCount(), MAX_STSC_ATOM_ITEMS_COUNT,
            [&](TLineText& out, std::int64_t i) {
              const TSampleToChunkEntry& e = *atom->GetSampleToChunkEntry(i);
              AppendRowIndex(out, i);
              fmt::format_to(fmt::appender(out),
                             FMT_COMPILE("First Chunk : {:>7}, Samples Per Chunk : {:>7}, Sample Description ID : {:>7}"),
                             e.FirstChunk, e.SamplesPerChunk, e.SampleDescriptionID);
            });
}

void VisualizeQTstszAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTstszAtom>(Atom);
  if (atom == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const auto& head = atom->QTSampleSizeAtom();
  VersionAndFlagsLines(t, head);
  // A zero here means that the samples have individual sizes. With 0 and 300 samples, 300 rows are
  // requested; with 1024 the count and title still appear, but no rows follow.
  FieldLine(t, "Sample Size", head.SampleSize);
  // A table with a constant size has no rows.
  const std::int64_t rows = head.SampleSize == 0 ? atom->SamplesCount() : 0;
  StblTable(t, head, "Sample Size Table", Depth, rows, MAX_STSZ_ATOM_ITEMS_COUNT, [&](TLineText& out, std::int64_t i) {
    AppendRowIndex(out, i);
    AppendText(out, "Sample Size : ");
    AppendDecimal(out, atom->GetSampleSizeEntry(i)->SampleSize, 7);
  });
}

// The studio reads chunk offsets back from these rows: their shape is fixed.
void VisualizeQTstcoAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTstcoAtom>(Atom);
  if (atom == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const auto& head = atom->QTChunkOffsetAtom();
  VersionAndFlagsLines(t, head);
  // The title goes out at Depth + 1, the same level as the rows.
  StblTable(t, head, "Chunk Offset Table", Depth + 1, atom->EntriesCount(), MAX_STCO_ATOM_ITEMS_COUNT,
            [&](TLineText& out, std::int64_t i) {
              AppendRowIndex(out, i);
              // Two spaces stand before 0x, unlike in the co64 row, and they belong to the fixed
              // shape. An offset of 4096 gives "Chunk Offset :  0x00001000".
              fmt::format_to(fmt::appender(out), FMT_COMPILE("Chunk Offset :  0x{:08X}"),
                             atom->GetChunkOffset32Entry(i)->ChunkOffset);
            });
}

// The 64-bit counterpart of the stco function, with the same title and depths but rows of 16 hex
// digits.
void VisualizeQTco64Atom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTco64Atom>(Atom);
  if (atom == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const auto& head = atom->QTChunkOffsetAtom();
  VersionAndFlagsLines(t, head);
  StblTable(t, head, "Chunk Offset Table", Depth + 1, atom->EntriesCount(), MAX_CO64_ATOM_ITEMS_COUNT,
            [&](TLineText& out, std::int64_t i) {
              AppendRowIndex(out, i);
              // The cast keeps the hex output unsigned. An offset of 4294967296, the first beyond
              // 32 bits, gives "Chunk Offset : 0x0000000100000000".
              fmt::format_to(fmt::appender(out), FMT_COMPILE("Chunk Offset : 0x{:016X}"),
                             static_cast<std::uint64_t>(atom->GetChunkOffset64Entry(i)->ChunkOffset));
            });
}

void VisualizeQTcttsAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTcttsAtom>(Atom);
  if (atom == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const auto& head = atom->QTCompositionTimeToSampleAtom();
  VersionAndFlagsLines(t, head);
  StblTable(t, head, "Composition Time-To-Sample Table", Depth, atom->EntriesCount(), MAX_CTTS_ATOM_ITEMS_COUNT,
            [&](TLineText& out, std::int64_t i) {
              const TCompositionTimeToSampleRecord& e = *atom->GetCompositionTimeToSampleEntry(i);
              AppendRowIndex(out, i);
              // The offset column is 13 wide, which leaves room for a sign: the lowest signed
              // 32-bit number takes 11 characters.
              fmt::format_to(fmt::appender(out), FMT_COMPILE("Sample Count : {:>7}, Sample Offset : {:>13}"),
                             e.SampleCount, e.SampleOffset);
            });
}

// Passes its own target to TableRows instead of going through StblTable, so neither an entry count
// nor a title is written.
void VisualizeMP4sdtpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TMP4sdtpBox>(Atom);
  if (atom == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, atom->MP4SampleDependencyTypeBox(), 29);
  // No title line: the rows stand directly below the box.
  TableRows(t, atom->SamplesCount(), {MAX_SDTP_ATOM_ITEMS_COUNT, false}, [&](TLineText& out, std::int64_t i) {
    const TsdtpSampleEntry& e = *atom->GetSampleEntry(i);
    // The extra argument 8 is given only here; the other tables use the default of AppendRowIndex.
    AppendRowIndex(out, i, 8);
    // The four values are printed as numbers, not as words, in columns of 11 characters so that
    // they line up from row to row.
    fmt::format_to(fmt::appender(out),
                   FMT_COMPILE("reserved: {:>11}, sample_depends_on: {:>11}, sample_is_depended_on: {:>11}, "
                               "sample_has_redundancy: {:>11}"),
                   e.reserved, e.sample_depends_on, e.sample_is_depended_on, e.sample_has_redundancy);
  });
}

// Has no table, just fields.
void VisualizeQTcslgAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* cslg = AtomAs<const TQTcslgAtom>(Atom);
  if (cslg == nullptr) return;
  const auto& r = cslg->QTCompositionShiftLeastGreatestAtom();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  // Wider than the 29 used elsewhere, because the label "Composition Offset To DTD Delta Shift"
  // alone takes 37 characters.
  constexpr std::size_t w = 39;
  VersionAndFlagsLines(t, r, w);
  FieldLine(t, "Composition Offset To DTD Delta Shift", r.compositionOffsetToDTDDeltaShift, w);
  FieldLine(t, "Least Decode To Display Delta", r.leastDecodeToDisplayDelta, w);
  FieldLine(t, "Greatest Decode To Display Delta", r.greatestDecodeToDisplayDelta, w);
  FieldLine(t, "Display Start Time", r.displayStartTime, w);
  FieldLine(t, "Display End Time", r.displayEndTime, w);
}

// saiz and saio list every entry they hold: no row limit.
void VisualizeMP4saizBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* saiz = AtomAs<const TMP4saizBox>(Atom);
  if (saiz == nullptr) return;
  const auto& r = saiz->SampleAuxiliaryInformationSizesBox();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  constexpr std::size_t w = 29;
  VersionAndFlagsLines(t, r, w);
  FieldLine(t, "default_sample_info_size", r.default_sample_info_size, w);
  FieldLine(t, "sample_count", r.sample_count, w);
  // A nonzero default applies to all samples, so there are no single sizes to list. A default of
  // 16 with 500 samples ends the output after the sample_count line.
  if (r.default_sample_info_size != 0) return;
  // The loop is bounded by the number of sizes held, not by the sample_count field printed above.
  for (int i = 0; i < saiz->sample_info_size_Count(); ++i)
    FieldLine(t, fmt::format("sample_info_size[{}]", i), saiz->Getsample_info_sizeEntry(i), w);
}

// Offsets are listed as numbered fields in the same label column as the head, directly under the
// box.
void VisualizeMP4saioBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* saio = AtomAs<const TMP4saioBox>(Atom);
  if (saio == nullptr) return;
  const auto& r = saio->SampleAuxiliaryInformationOffsetsBox();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  constexpr std::size_t w = 29;
  VersionAndFlagsLines(t, r, w);
  FieldLine(t, "entry_count", r.entry_count, w);
  // As in saiz, the list's own count bounds the loop, while entry_count is only shown. An empty
  // list leaves just the head lines.
  for (int i = 0; i < saio->offset_Count(); ++i)
    FieldLine(t, fmt::format("offset[{}]", i),
              Hex16Text(static_cast<std::uint64_t>(saio->GetOffsetEntry(i))), w);
}

namespace {

// Both chunk offset forms have a row of their own, so the code of the atom decides between 8 and
// 16 hex digits.
constexpr TFormatterRow kSampleTableRows[] = {
    {fourcc("stts"), VisualizeQTsttsAtom}, {fourcc("stss"), VisualizeQTstssAtom},
    {fourcc("stsc"), VisualizeQTstscAtom}, {fourcc("stsz"), VisualizeQTstszAtom},
    {fourcc("stco"), VisualizeQTstcoAtom}, {fourcc("co64"), VisualizeQTco64Atom},
    {fourcc("ctts"), VisualizeQTcttsAtom}, {fourcc("sdtp"), VisualizeMP4sdtpBox},
    {fourcc("cslg"), VisualizeQTcslgAtom}, {fourcc("saiz"), VisualizeMP4saizBox},
    {fourcc("saio"), VisualizeMP4saioBox},
};

}  // namespace

// The returned span points into the static table above, so nothing is copied and it never expires.
std::span<const TFormatterRow> SampleTableFormatters() { return kSampleTableRows; }

}  // namespace tessaly
