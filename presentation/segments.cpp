/*
 * Formats segment, index, sample group and protection boxes as labelled lines for the atom tree
 * and the text export. Each Visualize function hands FormatBox its own name, its arguments and a
 * lambda, and the lambda gets the typed box with a line target that stands for both outputs. The
 * lambda writes version and flags first where the box has them, then the header fields, then any
 * entries. SegmentFormatters exposes the table that links four-character codes to these functions.
 */
#include "presentation/segments.h"

#include <fmt/format.h>

#include "atoms/fourcc.h"
#include "atoms/protection_data.h"
#include "atoms/segments.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "presentation/field_lines.h"

namespace tessaly {
namespace {

// Label width for the boxes with long field names. "earliest_presentation_time" takes 26
// characters and "grouping_type_parameter[10]" takes 27, so both fit and the values stay in one
// column.
constexpr std::size_t kWide = 29;



// Every row given, without a tree limit.
constexpr TTableRowRules kAllRows{kAllTableRows, false};

// One row per box type. A new formatter has to be added here as well as declared in the header,
// because the span built from this array is how the builder gets at this family.
constexpr TFormatterRow kRows[] = {
    {fourcc("styp"), VisualizeMP4stypBox}, {fourcc("sidx"), VisualizeMP4sidxBox},
    {fourcc("ssix"), VisualizeMP4ssixBox}, {fourcc("leva"), VisualizeMP4levaBox},
    {fourcc("prft"), VisualizeMP4prftBox}, {fourcc("sgpd"), VisualizeMP4sgpdBox},
    {fourcc("sbgp"), VisualizeMP4sbgpBox}, {fourcc("trep"), VisualizeMP4trepBox},
    {fourcc("pssh"), VisualizeMP4psshBox}, {fourcc("senc"), VisualizeMP4sencBox},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run and callers need not
// copy it.
std::span<const TFormatterRow> SegmentFormatters() { return kRows; }

// Reads exactly 16 bytes from b and has no length to check against, so the caller must pass a full
// 16-byte field.
std::string UuidText(const std::uint8_t* b) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // The dash goes in before bytes 4, 6, 8 and 10. Bytes 00 to 0F in order give
    // 00010203-0405-0607-0809-0A0B0C0D0E0F.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    // Two digits with a leading zero keep the text at 36 characters: byte 0x0A becomes "0A", not
    // "A".
    text += fmt::format("{:02X}", b[i]);
  }
  return text;
}

// Has no version and flags lines: the record starts with the brand. The brand list gets a node of
// its own, which is written even when the list is empty.
void VisualizeMP4stypBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4stypBox>("VisualizeMP4stypBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4stypBox& box) {
    const auto& r = box.MP4stypBoxRec();
    CodeLine(t, "Major_Brand", r.Major_Brand);
    // Six digits are the minimum, not a limit: 0x200 prints as 0x000200, and a value above
    // 0xFFFFFF prints with more digits.
    FieldLine(t, "Minor_Version", fmt::format("0x{:06X}", r.Minor_Version));
    // Line answers the new tree node and Below makes a target from it, so the brand lines hang
    // under the heading instead of beside it.
    const TLineTarget brands = t.Below(t.Line("Compatible_Brands"));
    for (std::uint32_t i = 0; i < box.Compatible_Brands_Count(); ++i)
      CodeLine(brands, fmt::format("Compatible_Brands[{}]", i), box.GetCompatible_BrandsEntry(i));
  });
}

// Writes the header fields and then one line per segment reference, with all of an entry's fields
// in fixed columns so that rows can be compared by eye.
void VisualizeMP4sidxBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4sidxBox>("VisualizeMP4sidxBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4sidxBox& box) {
    const auto& r = box.MP4sidxRec();
    VersionAndFlagsLines(t, r, kWide);
    FieldLine(t, "reference_track_ID", r.reference_ID, kWide);
    FieldLine(t, "timescale", r.timescale, kWide);
    // The record keeps separate 32-bit and 64-bit members for the two times and offsets, and the
    // version tells which pair to read. The labels are the same in both branches, so the output
    // looks alike for every version.
    if (r.Version == 0) {
      FieldLine(t, "earliest_presentation_time", r.earliest_presentation_time_x32, kWide);
      FieldLine(t, "first_offset", r.first_offset_x32, kWide);
    } else {
      FieldLine(t, "earliest_presentation_time", r.earliest_presentation_time_x64, kWide);
      FieldLine(t, "first_offset", r.first_offset_x64, kWide);
    }
    FieldLine(t, "reserved", r.reserved, kWide);
    FieldLine(t, "reference_count", r.reference_count, kWide);
    // The rows follow the entries the box holds, while reference_count above is printed from the
    // header field; the two are read independently. TableRows counts in 64 bits and the getter
    // takes an int, hence the cast.
    TableRows(t, box.EntriesCount(), kAllRows, [&](std::int64_t i) {
      const TMP4SegmentIndexEntry& e = *box.GetMP4SegmentIndexEntry(static_cast<int>(i));
      return RowIndexText(i, 8) + "reference_type: " + ColumnText(e.reference_type, 3) +
             ", referenced_size: " + ColumnText(e.referenced_size, 9) +
             ", subsegment_duration: " + ColumnText(e.subsegment_duration, 9) +
             ", starts_with_SAP: " + ColumnText(e.starts_with_SAP, 3) + ", SAP_type: " + ColumnText(e.SAP_type, 3) +
             ", SAP_delta_time: " + ColumnText(e.SAP_delta_time, 9);
    });
  });
}

// Walks a table of tables: each subsegment has its own list of ranges. The lines all go to the
// same target without nesting, so the indices in the labels are what ties a range to its
// subsegment.
void VisualizeMP4ssixBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4ssixBox>("VisualizeMP4ssixBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4ssixBox& box) {
    const auto& r = box.MP4ssixRec();
    VersionAndFlagsLines(t, r, kWide);
    FieldLine(t, "subsegment_count", r.subsegment_count, kWide);
    for (int s = 0; s < box.EntriesCount(); ++s) {
      const TMP4SubsegmentIndexEntry& e = *box.GetMP4SubsegmentIndexEntry(s);
      FieldLine(t, fmt::format("range_count[{}]", s), e.range_count, kWide);
      // The first index is the subsegment and the second the range within it: the first range of
      // the second subsegment gives level[1, 0] and range_size[1, 0]. A subsegment without ranges
      // gets just its range_count line.
      for (std::size_t i = 0; i < e.ranges.size(); ++i) {
        FieldLine(t, fmt::format("level[{}, {}]", s, i), e.ranges[i].level, kWide);
        FieldLine(t, fmt::format("range_size[{}, {}]", s, i), e.ranges[i].range_size, kWide);
      }
    }
  });
}

// Writes three lines for every level and then only the extra fields that the level's assignment
// type uses.
void VisualizeMP4levaBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4levaBox>("VisualizeMP4levaBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4levaBox& box) {
    const auto& r = box.MP4levaRec();
    VersionAndFlagsLines(t, r, kWide);
    FieldLine(t, "level_count", r.level_count, kWide);
    for (int i = 0; i < box.EntriesCount(); ++i) {
      const TMP4LevelAssignmentEntry& e = *box.GetMP4LevelAssignmentEntry(i);
      FieldLine(t, fmt::format("track_id[{}]", i), Hex16Text(e.track_id), kWide);
      FieldLine(t, fmt::format("padding_flag[{}]", i), e.padding_flag, kWide);
      FieldLine(t, fmt::format("assignment_type[{}]", i), e.assignment_type, kWide);
      // Type 0 shows grouping_type alone, type 1 shows grouping_type and its parameter, and type 4
      // shows sub_track_id. For other values, such as 2 or 3, no extra line follows. A new type
      // with fields of its own needs its own test here.
      if (e.assignment_type == 0 || e.assignment_type == 1)
        FieldLine(t, fmt::format("grouping_type[{}]", i), Hex16Text(e.grouping_type), kWide);
      if (e.assignment_type == 1)
        FieldLine(t, fmt::format("grouping_type_parameter[{}]", i), Hex16Text(e.grouping_type_parameter), kWide);
      if (e.assignment_type == 4) FieldLine(t, fmt::format("sub_track_id[{}]", i), Hex16Text(e.sub_track_id), kWide);
    }
  });
}

// The upper 32 bits of an NTP time count seconds from 1900, and 2^31 seconds are about 68 years.
// Printed as a signed number, a present-day timestamp would come out negative.
void VisualizeMP4prftBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4prftBox>("VisualizeMP4prftBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4prftBox& box) {
    const auto& r = box.MP4ProducerReferenceTime();
    VersionAndFlagsLines(t, r, kWide);
    FieldLine(t, "reference_track_ID", r.reference_track_ID, kWide);
    // An NTP time is unsigned: times after 1968 have the top bit set.
    FieldLine(t, "ntp_timestamp", static_cast<std::uint64_t>(r.ntp_timestamp), kWide);
    FieldLine(t, "media_time", r.media_time, kWide);
  });
}

// Uses the common label width instead of the wide one, as its labels are short. The key identifier
// is shown as bytes below its own node.
void VisualizeMP4sgpdBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4sgpdBox>("VisualizeMP4sgpdBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4sgpdBox& box) {
    const auto& r = box.SampleGroupDescriptionBox();
    VersionAndFlagsLines(t, r, kLabelWidth);
    CodeLine(t, "Grouping Type", r.grouping_type);
    FieldLine(t, "Default Lenght", r.default_lenght);
    FieldLine(t, "Entry Count", r.entry_count);
    FieldLine(t, "Is Encrypted", r.is_encrypted);
    FieldLine(t, "IV Size", r.IV_Size);
    TTreeNode* kid = t.Line("KID");
    // The byte lines are given the tree nodes and the KID node directly, so they do not pass
    // through t or its export callback.
    MemToStrLinesShort(r.KID, 16, t.Nodes, kid);
  });
}

// Each entry is a run, and the rows are not expanded into single samples: a run of 500 samples in
// one group is one row with Sample Count 500.
void VisualizeMP4sbgpBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4sbgpBox>("VisualizeMP4sbgpBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4sbgpBox& box) {
    const auto& r = box.MP4SampleToGroupBox();
    VersionAndFlagsLines(t, r, kLabelWidth);
    CodeLine(t, "Grouping Type", r.grouping_type);
    FieldLine(t, "Entry Count", r.entry_count);
    TableRows(t, box.SamplesCount(), kAllRows, [&](std::int64_t i) {
      const TsbgpSampleEntry& e = *box.GetSampleEntry(static_cast<std::uint32_t>(i));
      return RowIndexText(i, 8) + "Sample Count: " + ColumnText(e.sample_count, 11) +
             ", Group Description Index: " + ColumnText(e.group_description_index, 11);
    });
  });
}

void VisualizeMP4trepBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4trepBox>("VisualizeMP4trepBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4trepBox& box) {
    const auto& r = box.TrackExtensionPropertiesBox();
    VersionAndFlagsLines(t, r, kLabelWidth);
    FieldLine(t, "track_id", r.track_id);
  });
}

// Shows the system identifier, the key identifiers where the version has them, and the size of the
// payload, but not the payload bytes.
void VisualizeMP4psshBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4psshBox>("VisualizeMP4psshBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4psshBox& box) {
    const auto& r = box.ProtectionSystemSpecificHeaderBox();
    VersionAndFlagsLines(t, r, kWide);
    FieldLine(t, "System ID ", UuidText(r.SystemID), kWide);
    // Version 0 of this box has no key identifier list, so neither the count nor any KID line is
    // written for it.
    if (r.Version != 0) {
      FieldLine(t, "KID_count", r.KID_count, kWide);
      for (std::uint32_t i = 0; i < box.KIDCount(); ++i)
        FieldLine(t, fmt::format("KID[{}]", i), UuidText(box.GetKIDEntry(i)->KID), kWide);
    }
    FieldLine(t, "DataSize", r.DataSize, kWide);
    // A label without a value. Line takes no width as FieldLine does, so the label is padded by
    // hand to line up with the fields above.
    t.Line(PadRight("Data", kWide));
  });
}

// Writes one node per sample with its initialization vector and, if the flags say so, a table of
// clear and encrypted byte ranges.
void VisualizeMP4sencBox(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  FormatBox<TMP4sencBox>("VisualizeMP4sencBox", Nodes, Parent, Depth, ExportLine, Atom, [](const TLineTarget& t, const TMP4sencBox& box) {
    const auto& r = box.SampleEncryptionBox();
    VersionAndFlagsLines(t, r, kLabelWidth);
    FieldLine(t, "Sample Count", r.sample_count);
    // Bit 1 of the flags says that samples carry subsample data. It applies to the whole box, so
    // it is tested once: flags 2 and 3 give true, flags 0 and 1 give false.
    const bool subsamples = (r.Flags & 2) != 0;
    for (std::size_t i = 0; i < r.Fsample_encryption_sample.size(); ++i) {
      const Tsample_encryption_sample& s = r.Fsample_encryption_sample[i];
      // In the tree the sample's lines hang under its node; the export keeps one depth.
      TLineTarget sample = t;
      // sample is a fresh copy of t in each pass, so changing its Parent leaves t alone. Changing
      // t itself would hang every sample under the one before it.
      sample.Parent = t.Line(fmt::format("sample_encryption_sample[{}]", i));
      TTreeNode* iv = sample.Line("InitializationVector");
      MemToStrLinesShort(s.InitializationVector.data(), static_cast<std::int64_t>(s.InitializationVector.size()),
                         sample.Nodes, iv);
      // Without subsample data the sample ends here, so no "Subsamples Count: 0" line appears that
      // could be taken for a stored value.
      if (!subsamples) continue;
      FieldLine(sample, "Subsamples Count", s.subsample_count);
      // The table goes to sample, not t, so its rows hang under this sample's node. j indexes the
      // subsamples and is separate from the sample index i.
      TableRows(sample, static_cast<std::int64_t>(s.Fsample_encryption_sub_sample.size()), kAllRows,
                [&](std::int64_t j) {
                  const Tsample_encryption_sub_sample& sub = s.Fsample_encryption_sub_sample[static_cast<std::size_t>(j)];
                  return RowIndexText(j, 8) + "Bytes Of Clear Data: " + ColumnText(sub.BytesOfClearData, 11) +
                         ", Bytes Of Encrypted Data: " + ColumnText(sub.BytesOfEncryptedData, 11);
                });
    }
  });
}

}  // namespace tessaly
