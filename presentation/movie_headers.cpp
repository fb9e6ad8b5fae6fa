/*
 * Formats the header atoms of a QuickTime movie, from the file type down to edit lists and data
 * references, as lines for a tree and an export callback. Each visualizer casts the base atom,
 * returns without a line when the cast gives null, then sends the record's fields one after
 * another through a TLineTarget. Tables go through TableRows, which is given a callback that
 * builds the text of one row. MovieHeaderFormatters() hands out the rows that pair each atom code
 * with its function.
 */
#include "presentation/movie_headers.h"

#include <fmt/format.h>

#include "atoms/fourcc.h"
#include "atoms/movie_headers.h"
#include "atoms/utility.h"
#include "presentation/field_lines.h"
#include "presentation/language_names.h"

namespace tessaly {
namespace {

// The record keeps the matrix as 36 raw bytes, nine big-endian words of four bytes: word i starts
// at byte 4 * i, so the last, word 8, covers bytes 32 to 35. The cast to a signed type is needed
// for negative terms, as in a rotation: 0xFFFF0000 has to come out as -65536, not 4294901760.
std::array<std::int32_t, 9> MatrixWords(const std::uint8_t (&matrix)[36]) {
  std::array<std::int32_t, 9> words{};
  for (std::size_t i = 0; i < 9; ++i) words[i] = static_cast<std::int32_t>(ReadBE32(matrix + 4 * i));
  return words;
}

// The span only points into words, so the array is kept in a local until MatrixLines has returned.
void Matrix(const TLineTarget& t, const std::uint8_t (&matrix)[36]) {
  const std::array<std::int32_t, 9> words = MatrixWords(matrix);
  MatrixLines(t, std::span<const std::int32_t, 9>(words));
}


}  // namespace

void VisualizeQTmvhdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTmvhdAtom>(Atom);
  if (atom == nullptr) return;
  const TQTMovieHeader& r = atom->QTMovieHeader();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r);
  DateLine(t, "CreationTime", static_cast<std::uint64_t>(r.CreationTime));
  DateLine(t, "ModificationTime", static_cast<std::uint64_t>(r.ModificationTime));
  FieldLine(t, "TimeScale", r.TimeScale);
  // Takes the time scale as well, because a duration counts ticks: 1500 at 600 ticks a second is
  // 2.5 seconds.
  DurationLine(t, "Duration", r.Duration, r.TimeScale);
  // In 16.16 form the upper 16 bits hold the whole part, so a stored 0x00010000 means a rate of
  // 1.0.
  Fixed16_16Line(t, "PreferredRate", r.PreferredRate.Value());
  FieldLine(t, "PreferredVolume", r.PreferredVolume);
  ReservedLine(t);
  Matrix(t, r.Matrix);
  FieldLine(t, "PreviewTime", r.PreviewTime);
  FieldLine(t, "PreviewDuration", r.PreviewDuration);
  FieldLine(t, "PosterTime", r.PosterTime);
  FieldLine(t, "SelectionTime", r.SelectionTime);
  FieldLine(t, "SelectionDuration", r.SelectionDuration);
  FieldLine(t, "CurrentTime", r.CurrentTime);
  FieldLine(t, "NextTrackID", r.NextTrackID);
}

void VisualizeQTtkhdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTtkhdAtom>(Atom);
  if (atom == nullptr) return;
  const TQTTrackHeader& r = atom->QTTrackHeader();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  // Version and flags are written by separate calls here and in the vmhd visualizer, because the
  // flags node is needed as the parent of the lines that name the bits.
  FieldLine(t, "Version", r.Version);
  // The flag bits are spelt out in the tree only.
  TTreeNode* flags = FlagsLine(t, r.Flags);
  TFlagBits bits{};
  // The 24 flag bits have to be unpacked into the array first, as TrackFlagsToText works from it.
  FlagsToBin(r.Flags, 24, bits);
  TrackFlagsToText(bits, Nodes, flags, {}, Depth);
  DateLine(t, "CreationTime", static_cast<std::uint64_t>(r.CreationTime));
  DateLine(t, "ModificationTime", static_cast<std::uint64_t>(r.ModificationTime));
  FieldLine(t, "TrackID", r.TrackID);
  ReservedLine(t);
  // A track duration counts in the movie's time scale, which this atom does not hold, so the bare
  // number is shown rather than a time.
  FieldLine(t, "Duration", r.Duration);
  ReservedLine(t);
  FieldLine(t, "Layer", r.Layer);
  FieldLine(t, "AlternateGroup", r.AlternateGroup);
  FieldLine(t, "Volume", r.Volume);
  ReservedLine(t);
  Matrix(t, r.Matrix);
  Fixed16_16Line(t, "TrackWidth", r.TrackWidth.Value());
  Fixed16_16Line(t, "TrackHeight", r.TrackHeight.Value());
}

void VisualizeQTelstAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTelstAtom>(Atom);
  if (atom == nullptr) return;
  const TQTEditListAtom& r = atom->QTEditListAtom();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r);
  FieldLine(t, "Number Of Entries", r.NumberOfEntries);
  TTreeNode* table = TableTitle(t, "Edit List Table");
  // The rows hang below the title node. Their number is EditListCount(), not the NumberOfEntries
  // printed above, and the callback dereferences the entry, so it must be given only indices below
  // that count.
  TableRows(t.Below(table), atom->EditListCount(), {kAllTableRows, false}, [&](std::int64_t i) {
    const TEditListEntry& e = *atom->GetEditListEntry(static_cast<std::uint32_t>(i));
    std::string row = RowIndexText(i);
    // Each value is right-aligned to at least seven characters: 600 gets four leading spaces,
    // while a longer value is not cut but widens the row.
    fmt::format_to(std::back_inserter(row), "Track Duration : {:>7}, Media Time : {:>7}, Media Rate : {:>7}",
                   e.TrackDuration, e.MediaTime, Fixed16_16ValueToText(e.MediaRate.Value()));
    return row;
  });
}

void VisualizeQTmdhdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTmdhdAtom>(Atom);
  if (atom == nullptr) return;
  const TQTMediaHeader& r = atom->QTMediaHeader();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r);
  DateLine(t, "CreationTime", static_cast<std::uint64_t>(r.CreationTime));
  DateLine(t, "ModificationTime", static_cast<std::uint64_t>(r.ModificationTime));
  FieldLine(t, "TimeScale", r.TimeScale);
  DurationLine(t, "Duration", r.Duration, static_cast<std::uint64_t>(r.TimeScale));
  FieldLine(t, "Language", fmt::format("{} [{}]", r.Language, GetLanguageName(r.Language)));
  FieldLine(t, "Quality", r.Quality);
}

void VisualizeQThdlrAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQThdlrAtom>(Atom);
  if (atom == nullptr) return;
  const TQTHandlerReference& r = atom->QTHandlerReference();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r);
  CodeLine(t, "ComponentType", r.ComponentType);
  CodeLine(t, "ComponentSubType", r.ComponentSubType);
  CodeLine(t, "ComponentManufacturer", r.ComponentManufacturer);
  FlagsLine(t, "ComponentFlags", r.ComponentFlags, 32);
  FieldLine(t, "ComponentFlagsmask", fmt::format("0x{:08X}", r.ComponentFlagsmask));
  // The quotes make an empty name visible as ''.
  FieldLine(t, "ComponentName", fmt::format("'{}'", r.ComponentName));
}

void VisualizeQTsmhdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTsmhdAtom>(Atom);
  if (atom == nullptr) return;
  const TQTSoundMediaInformationHeader& r = atom->QTSoundMediaInformationHeader();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r);
  FieldLine(t, "Balance", r.Balance);
  ReservedLine(t);
}

void VisualizeQTvmhdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTvmhdAtom>(Atom);
  if (atom == nullptr) return;
  const TQTVideoMediaInformationHeader& r = atom->QTVideoMediaInformationHeader();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  FieldLine(t, "Version", r.Version);
  TTreeNode* flags = FlagsLine(t, r.Flags);
  TFlagBits bits{};
  FlagsToBin(r.Flags, 24, bits);
  VideoMediaFlagsToText(bits, Nodes, flags, {}, Depth);
  FieldLine(t, "GraphicsMode", fmt::format("{} [{}]", r.GraphicsMode, GraphicsModeToText(r.GraphicsMode)));
  FieldLine(t, "Opcolor Red", r.Opcolor_red);
  FieldLine(t, "Opcolor Green", r.Opcolor_green);
  FieldLine(t, "Opcolor Blue", r.Opcolor_blue);
}

void VisualizeQTftypAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTftypAtom>(Atom);
  if (atom == nullptr) return;
  const TQTftypAtomRec& r = atom->QTftypAtom();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  CodeLine(t, "Major_Brand", r.Major_Brand);
  // At least six hex digits: 512 reads 0x000200, and a value above 0xFFFFFF simply takes more.
  FieldLine(t, "Minor_Version", fmt::format("0x{:06X}", r.Minor_Version));
  TTreeNode* brands = TableTitle(t, "Compatible_Brands");
  // The limit here is MAX_FTYP_BRANDS_COUNT rather than kAllTableRows, so a very long brand list
  // need not be shown in full.
  TableRows(t.Below(brands), atom->Compatible_Brands_Count(), {MAX_FTYP_BRANDS_COUNT, false}, [&](std::int64_t i) {
    return FieldText(fmt::format("Compatible_Brands[{}]", i), CodeValueText(atom->GetCompatible_BrandsEntry(i)));
  });
}

void VisualizeQTdrefAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* atom = AtomAs<const TQTdrefAtom>(Atom);
  if (atom == nullptr) return;
  const TQTDataReferenceAtom& r = atom->QTDataReferenceAtom();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  VersionAndFlagsLines(t, r);
  FieldLine(t, "Number Of Entries", r.NumberOfEntries);
  // The entries stand directly below the atom, without a title line.
  TableRows(t, atom->DataReferenceCount(), {kAllTableRows, false}, [&](std::int64_t i) {
    const TDataReferenceEntry& e = *atom->GetDataReferenceEntry(i);
    std::string row = RowIndexText(i, 8);
    // The flags are turned into text first: 0x and eight digits make ten characters, which just
    // fill the column of ten.
    fmt::format_to(std::back_inserter(row), "Size: {:>11}, Type: {}, Version: {:>11}, Flags: {:>10}", e.AtomSize,
                   PadLeft(CodeValueText(e.AtomType), 6), e.Version, fmt::format("0x{:08X}", e.Flags));
    return row;
  });
}

namespace {

// To support another header atom, write its visualizer above and add a row here; a function
// without a row is not reached through MovieHeaderFormatters().
constexpr TFormatterRow kMovieHeaderRows[] = {
    {fourcc("mvhd"), VisualizeQTmvhdAtom}, {fourcc("tkhd"), VisualizeQTtkhdAtom},
    {fourcc("elst"), VisualizeQTelstAtom}, {fourcc("mdhd"), VisualizeQTmdhdAtom},
    {fourcc("hdlr"), VisualizeQThdlrAtom}, {fourcc("smhd"), VisualizeQTsmhdAtom},
    {fourcc("vmhd"), VisualizeQTvmhdAtom}, {fourcc("ftyp"), VisualizeQTftypAtom},
    {fourcc("dref"), VisualizeQTdrefAtom},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run of the program.
std::span<const TFormatterRow> MovieHeaderFormatters() { return kMovieHeaderRows; }

}  // namespace tessaly
