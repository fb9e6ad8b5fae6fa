/*
 * Turns parsed movie fragment boxes into label and value lines for the atom tree and the text
 * export. kRows ties four-character codes to the functions here, and FragmentFormatters hands
 * those rows out. Each Visualize function passes its arguments to FormatBox with the wanted box
 * type and a lambda, which receives a line target and the typed box and writes the fields in
 * order. The per-sample tables of trun and tfra go through TableRows with a callback that fills
 * one row, and trex and tfhd share SampleFlagsLines for their default flags.
 */
#include "presentation/fragments.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include "atoms/fourcc.h"
#include "atoms/fragments.h"
#include "atoms/random_access.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "presentation/field_lines.h"

namespace tessaly {
namespace {

// Label width for trex and for the decoded sample flags. The longest label passed with it here,
// default_sample_description_index, has 32 characters, so 34 leaves room for two more.
constexpr std::size_t kFlagsWidth = 34;


// "default_sample_flags" as a 32-bit flags word; in the tree its seven
// decoded fields hang under it, in the export they keep its depth.
void SampleFlagsLines(const TLineTarget& t, std::uint32_t word, const TMP4SampleFlags& f, std::size_t width) {
  // This line has to be written first, because its node becomes the parent of the decoded fields.
  // Only the copy of the target is changed, so the caller's next lines still go under the old
  // parent.
  TTreeNode* node = FlagsLine(t, "default_sample_flags", word, 32, width);
  TLineTarget sub = t;
  sub.Parent = node;
  // A fixed text: no member of f is read for it, so the reserved bits themselves show only in the
  // word above.
  sub.Line(FieldText("reserved", "0", kFlagsWidth));
  FieldLine(sub, "sample_depends_on", f.sample_depends_on, kFlagsWidth);
  FieldLine(sub, "sample_is_depended_on", f.sample_is_depended_on, kFlagsWidth);
  FieldLine(sub, "sample_has_redundancy", f.sample_has_redundancy, kFlagsWidth);
  FieldLine(sub, "sample_padding_value", f.sample_padding_value, kFlagsWidth);
  FieldLine(sub, "sample_is_non_sync_sample", f.sample_is_non_sync_sample, kFlagsWidth);
  FieldLine(sub, "sample_degradation_priority", f.sample_degradation_priority, kFlagsWidth);
}

// The pointer form of dynamic_cast yields null for another atom type instead of throwing; the
// empty name then gives " []". A track type name of "video" gives " [VIDEO]".
std::string MoofSuffix(const TQTBaseAtom& atom) {
  const auto* moof = dynamic_cast<const TMP4moofBox*>(&atom);
  return " [" + UpperCaseAscii(moof != nullptr ? moof->TrackTypeName() : std::string()) + "]";
}

// The moof row has a null formatter and only a suffix function, so code that walks these rows must
// test the function pointer before calling it. The other rows leave the third member at its
// default.
constexpr TFormatterRow kRows[] = {
    {fourcc("mehd"), VisualizeMP4mehdBox}, {fourcc("trex"), VisualizeMP4trexBox},
    {fourcc("mfhd"), VisualizeMP4mfhdBox}, {fourcc("tfhd"), VisualizeMP4tfhdBox},
    {fourcc("trun"), VisualizeMP4trunBox}, {fourcc("tfdt"), VisualizeMP4tfdtBox},
    {fourcc("mfro"), VisualizeMP4mfroBox}, {fourcc("tfra"), VisualizeMP4tfraBox},
    {fourcc("moof"), nullptr, MoofSuffix},
};

}  // namespace

// The span points at an array with static storage, so it stays valid for the whole run.
std::span<const TFormatterRow> FragmentFormatters() { return kRows; }

void VisualizeMP4mehdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  // The lambda captures nothing and works only on the target and box it is given, as in the other
  // functions below; a new box type needs just its type argument, its name and its own field
  // lines.
  FormatBox<TMP4mehdBox>("VisualizeMP4mehdBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4mehdBox& box) {
    const auto& r = box.MP4MovieExtendsHeader();
    VersionAndFlagsLines(t, r);
    // The cast gives Hex16Text an unsigned 64-bit value whatever the signedness of the field.
    FieldLine(t, "FragmentDuration", Hex16Text(static_cast<std::uint64_t>(r.FragmentDuration)));
  });
}

void VisualizeMP4trexBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4trexBox>("VisualizeMP4trexBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4trexBox& box) {
    const auto& r = box.MP4TrakExtendsBox();
    VersionAndFlagsLines(t, r, kFlagsWidth);
    FieldLine(t, "track_ID", r.track_ID, kFlagsWidth);
    FieldLine(t, "default_sample_description_index", r.default_sample_description_index, kFlagsWidth);
    FieldLine(t, "default_sample_duration", r.default_sample_duration, kFlagsWidth);
    FieldLine(t, "default_sample_size", r.default_sample_size, kFlagsWidth);
    // The raw word comes from the record and the decoded fields from MP4SampleFlags, so both must
    // describe the same flags for the lines to agree.
    SampleFlagsLines(t, r.default_sample_flags, box.MP4SampleFlags(), kFlagsWidth);
  });
}

void VisualizeMP4mfhdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4mfhdBox>("VisualizeMP4mfhdBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4mfhdBox& box) {
    const auto& r = box.MP4MovieFragment();
    VersionAndFlagsLines(t, r);
    FieldLine(t, "sequence_number", r.sequence_number);
  });
}

void VisualizeMP4tfhdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4tfhdBox>("VisualizeMP4tfhdBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4tfhdBox& box) {
    const auto& r = box.MP4TrakFragmentHeaderBox();
    FieldLine(t, "Version", r.Version);
    // Written by its own call, not through VersionAndFlagsLines, so that the line carries the
    // label tf_flags; 24 is the bit width of the flags.
    FlagsLine(t, "tf_flags", r.tf_flags, 24);
    FieldLine(t, "track_ID", r.track_ID);
    // From here on each field is optional and gets a line only if its predicate says it is
    // present. A box with just default_sample_size present shows Version, tf_flags, track_ID and
    // default_sample_size, and no placeholders for the rest.
    if (box.base_data_offset_presents())
      HexFieldLine(t, "base_data_offset", static_cast<std::uint64_t>(r.base_data_offset), 16);
    if (box.sample_description_index_presents()) FieldLine(t, "sample_description_index", r.sample_description_index);
    if (box.default_sample_duration_presents()) FieldLine(t, "default_sample_duration", r.default_sample_duration);
    if (box.default_sample_size_presents()) FieldLine(t, "default_sample_size", r.default_sample_size);
    // The word itself is aligned with its neighbours by kLabelWidth, while the fields below it use
    // kFlagsWidth inside SampleFlagsLines.
    if (box.default_sample_flags_presents()) SampleFlagsLines(t, r.default_sample_flags, box.MP4SampleFlags(), kLabelWidth);
  });
}

void VisualizeMP4trunBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4trunBox>("VisualizeMP4trunBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4trunBox& box) {
    const auto& r = box.MP4TrackFragmentRunBox();
    FieldLine(t, "Version", r.Version);
    FlagsLine(t, "tf_flags", r.tf_flags, 24);
    FieldLine(t, "sample_count", r.sample_count);
    // The offset can be negative. The cast to 32 unsigned bits keeps its hex form at eight digits:
    // -16 becomes FFFFFFF0 and is not widened to sixteen digits.
    if (box.data_offset_present())
      HexFieldLine(t, "data_offset", static_cast<std::uint32_t>(r.data_offset), 8);
    // Only the word is shown here, without the decoded fields that tfhd and trex add.
    if (box.first_sample_flags_present()) FlagsLine(t, "first_sample_flags", r.first_sample_flags, 32);
    // The number of rows comes from SamplesCount, not from the sample_count printed above. The
    // callback captures box by reference, so it must not outlive this lambda.
    TableRows(t, box.SamplesCount(), {MAX_TRUN_ATOM_ITEMS_COUNT, false}, [&](TLineText& out, std::int64_t i) {
      // The pointer is dereferenced at once, so i must be an index for which the box holds an
      // entry.
      const TtrunSampleEntry& e = *box.GetSampleEntry(static_cast<std::uint32_t>(i));
      AppendRowIndex(out, i, 8);
      // An fmt::appender refers to the buffer and not to a position in it, so the same iterator
      // can be used for each call below and the text still lands at the end.
      const auto to = fmt::appender(out);
      // The presence flags belong to the whole run, so a column is there in all rows or in none.
      // Eleven characters hold any 32-bit number, even -2147483648.
      if (box.sample_duration_present()) fmt::format_to(to, FMT_COMPILE("sample_duration: {:>11}, "), e.sample_duration);
      if (box.sample_size_present()) fmt::format_to(to, FMT_COMPILE("sample_size: {:>11}, "), e.sample_size);
      // The ten characters of 0x and eight digits, right-aligned in eleven.
      if (box.sample_flags_present()) fmt::format_to(to, FMT_COMPILE("sample_flags:  0x{:08X}, "), e.sample_flags);
      // The stored bits are read as a signed number, so 0xFFFFFC00 prints as -1024. As the last
      // column it has no separator after it.
      if (box.sample_composition_time_offset_present())
        fmt::format_to(to, FMT_COMPILE("sample_composition_time_offset: {:>11}"),
                       static_cast<std::int32_t>(e.sample_composition_time_offset));
    });
  });
}

void VisualizeMP4tfdtBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4tfdtBox>("VisualizeMP4tfdtBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4tfdtBox& box) {
    const auto& r = box.MP4tfdtRec();
    VersionAndFlagsLines(t, r, 29);
    FieldLine(t, "baseMediaDecodeTime", r.baseMediaDecodeTime, 29);
  });
}

void VisualizeMP4mfroBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4mfroBox>("VisualizeMP4mfroBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4mfroBox& box) {
    const auto& r = box.MP4MovieFragmentRandomAccessBox();
    FieldLine(t, "Version", r.Version);
    // The record's member is named Flags, but the line uses the same label as tfhd and trun.
    FlagsLine(t, "tf_flags", r.Flags, 24);
    FieldLine(t, "size", r.size);
  });
}

void VisualizeMP4tfraBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4tfraBox>("VisualizeMP4tfraBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4tfraBox& box) {
    const auto& r = box.MP4TrackFragmentRandomAccessBox();
    constexpr std::size_t w = 29;
    VersionAndFlagsLines(t, r, w);
    FieldLine(t, "track_ID", r.track_ID, w);
    FieldLine(t, "reserved", r.reserved, w);
    // These three are printed as the record holds them. In the file format such a value is a byte
    // count less one, so 0 means one byte and 3 means four.
    FieldLine(t, "length_size_of_traf_num", r.length_size_of_traf_num, w);
    FieldLine(t, "length_size_of_trun_num", r.length_size_of_trun_num, w);
    FieldLine(t, "length_size_of_sample_num", r.length_size_of_sample_num, w);
    FieldLine(t, "number_of_entry", r.number_of_entry, w);
    // SamplesCount sets the number of rows, independently of the number_of_entry line above.
    TableRows(t, box.SamplesCount(), {MAX_TFRA_ATOM_ITEMS_COUNT, false}, [&](TLineText& out, std::int64_t i) {
      const TtfraEntry& e = *box.GetSampleEntry(static_cast<std::uint32_t>(i));
      AppendRowIndex(out, i, 8);
      // A 64-bit number needs at most 20 characters, so 21 keeps the time and offset columns
      // aligned; the 32-bit ones get 11 as in trun.
      fmt::format_to(fmt::appender(out),
                     FMT_COMPILE("time: {:>21}, moof_offset: {:>21}, traf_number: {:>11}, trun_number: {:>11}, "
                                 "sample_number: {:>11}"),
                     e.time, e.moof_offset, e.traf_number, e.trun_number, e.sample_number);
    });
  });
}

}  // namespace tessaly
