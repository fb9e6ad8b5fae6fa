/*
 * Turns a sample description atom, its entries and a subtitle entry's font table into labelled
 * lines, written through TLineTarget objects that pair a tree parent with an export depth.
 * VisualizeQTstsdAtom drives the work: it writes the head fields, opens one table node, then goes
 * through the entry lists kind by kind and hands each entry to a helper or to another Visualize
 * function. The tree parent and the export depth are passed separately and do not always move
 * together. Flag and code values become words through small constant tables.
 * SampleDescriptionFormatters offers the stsd and tmcd functions by four-character code.
 */
#include "presentation/sample_descriptions.h"

#include <fmt/format.h>

#include <span>

#include "atoms/sample_descriptions.h"
#include "atoms/utility.h"
#include "presentation/box_lines.h"
#include "presentation/field_lines.h"
#include "presentation/hint.h"

namespace tessaly {

namespace {

// One row of a flag table. Bit is used as a mask, so a row with several bits set would match when
// just one of them is present. Name points to a string literal, which lives as long as the
// program.
struct TBitName {
  std::uint32_t Bit;
  const char* Name;
};

// Collects the names of the set bits in table order, not in order of bit value. Bits without a row
// are dropped silently, and a value that matches no row gives an empty string.
std::string BitNames(std::uint32_t value, std::span<const TBitName> names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if ((value & names[i].Bit) == 0) continue;
    // The separator depends on the row's position and not on the text so far. With
    // kTextDisplayFlags, 0x22 gives "Don't auto scale, Scroll in", while 0x20 alone gives ",
    // Scroll in".
    if (i > 0) text += ", ";
    text += names[i].Name;
  }
  return text;
}

// Row order decides the output text, and the first row is the one written without a separator, so
// moving rows changes what is shown.
constexpr TBitName kTextDisplayFlags[] = {
    {0x2, "Don't auto scale"},   {0x8, "Use movie background color"}, {0x20, "Scroll in"},
    {0x40, "Scroll out"},        {0x80, "Horizontal scroll"},          {0x100, "Reverse scroll"},
    {0x200, "Continuous scroll"}, {0x1000, "Drop shadow"},             {0x2000, "Anti-alias"},
    {0x4000, "Key text"},
};

constexpr TBitName kTextFontFaces[] = {
    {0x1, "Bold"}, {0x2, "Italic"}, {0x4, "Underline"}, {0x8, "Outline"},
    {0x10, "Shadow"}, {0x20, "Condense"}, {0x40, "Extend"},
};

// These flags sit in the top three bits of the 32-bit value, so they must be tested against the
// full value.
constexpr TBitName kSubtitleDisplayFlags[] = {
    {0x20000000, "Vertical placement"},
    {0x40000000, "Some samples are forced"},
    {0x80000000, "All samples are forced"},
};

constexpr TBitName kSubtitleFontFaces[] = {{0x1, "Bold"}, {0x2, "Italic"}, {0x4, "Underline"}};

}  // namespace

// The mask keeps the low 16 bits, and the highest bit in the table, 0x4000, lies within them.
std::string GetTextDisplayFlagsText(std::uint32_t flags) { return BitNames(flags & 0xFFFF, kTextDisplayFlags); }

std::string GetTextFontFaceText(std::uint32_t face) { return BitNames(face & 0xFF, kTextFontFaces); }

// The parameter is signed because right justification is stored as -1. Values other than 0, 1 and
// -1 give "None".
std::string GetTextJustificationName(std::int32_t justification) {
  switch (justification) {
    case 0: return "Left Justified";
    case 1: return "Centered";
    case -1: return "Right Justified";
    default: return "None";
  }
}

// No mask here, unlike the text flags: cutting the value to 16 bits would remove every bit this
// table names.
std::string GetSubtitleDisplayFlagsText(std::uint32_t flags) { return BitNames(flags, kSubtitleDisplayFlags); }

std::string GetSubtitleFontFaceText(std::uint32_t face) { return BitNames(face & 0xFF, kSubtitleFontFaces); }

namespace {

// Label column width for sound entries. The longest label, constLPCMFramesPerAudioPacket, has
// exactly 29 characters, so a longer new label would break the alignment unless this grows too.
constexpr std::size_t kSoundWidth = 29;

std::string Color48Text(const T48BitColor& c) { return fmt::format("(R:{}; G:{}; B:{})", c.R, c.G, c.B); }

std::string RectText(const TQTRect& r) {
  return fmt::format("(Top:{}; Left:{}; Bottom:{}; Right:{})", r.Top, r.Left, r.Bottom, r.Right);
}

// Writes the label alone, padded to the normal label width, with no value behind it.
void PaddedReservedLine(const TLineTarget& t) { t.Line(PadRight("Reserved", kLabelWidth)); }

// The four lines every entry begins with.
void HeadLines(const TLineTarget& t, std::int64_t size, std::uint32_t format, std::uint32_t dataRefIndex,
               std::size_t width = kLabelWidth) {
  FieldLine(t, "Sample Description Size", size, width);
  FieldLine(t, "Data Format", CodeValueText(format), width);
  ReservedLine(t);
  FieldLine(t, "Data Reference Index", dataRefIndex, width);
}

// Writes the head fields itself instead of calling HeadLines, because the codec name follows the
// data format in brackets here.
void VideoLines(const TLineTarget& t, const TQTVideoSampleDescription& v) {
  FieldLine(t, "Sample Description Size", v.SampleDescSize);
  FieldLine(t, "Data Format", CodeValueText(v.DataFormat) + " [" + VideoCodecToText(v.DataFormat) + "]");
  ReservedLine(t);
  FieldLine(t, "Data Reference Index", v.DataRefIndex);
  FieldLine(t, "Version", v.Version);
  FieldLine(t, "Revison Level", v.RevisonLevel);
  FieldLine(t, "Vendor", CodeValueText(v.Vendor));
  FieldLine(t, "Temporal Quality", v.TemporalQuality);
  FieldLine(t, "Spatial Quality", v.SpatialQuality);
  FieldLine(t, "Width", v.Width);
  FieldLine(t, "Height", v.Height);
  FieldLine(t, "Horizontal Resolution", Fixed16_16ToText(v.HorResolution));
  FieldLine(t, "Vertical Resolution", Fixed16_16ToText(v.VerResolution));
  FieldLine(t, "Data Size", v.DataSize);
  FieldLine(t, "Frame Count", v.FrameCount);
  FieldLine(t, "CompressorName", "'" + boxlines::StoredText(v.CompressorName) + "'");
  FieldLine(t, "Depth", v.Depth);
  FieldLine(t, "Color Table ID", v.ColorTableID);
}

// Writes the fields shared by all versions first, then those of the record that belongs to the
// entry's version. The wide label column is passed to each FieldLine call so that both parts line
// up.
void SoundLines(const TLineTarget& t, const TQTSoundSampleDescription& s) {
  const std::size_t w = kSoundWidth;
  FieldLine(t, "Sample Description Size", s.SampleDescSize, w);
  FieldLine(t, "Data Format", CodeValueText(s.DataFormat) + " [" + SoundFormatToText(s.DataFormat) + "]", w);
  ReservedLine(t);
  FieldLine(t, "Data Reference Index", s.DataRefIndex, w);
  FieldLine(t, "Version", s.Version, w);
  // Version selects which of the three records is read. For other values the output ends after the
  // Version line.
  switch (s.Version) {
    case 0: {
      const auto& v = s.QTSoundSampleDescriptionV0;
      FieldLine(t, "Revison Level", v.RevisonLevel, w);
      // Vendor, channel count, sample size and rate come from accessors of the entry here, while
      // the rest is read from the version 0 record itself.
      FieldLine(t, "Vendor", CodeValueText(s.Vendor()), w);
      FieldLine(t, "Number Of Channels", s.NumberOfChannels(), w);
      FieldLine(t, "Sample Size", s.SampleSize(), w);
      FieldLine(t, "Compression ID", v.CompressionID, w);
      FieldLine(t, "Packet Size", v.PacketSize, w);
      FieldLine(t, "Sample Rate", s.SampleRate(), w);
      break;
    }
    case 1: {
      const auto& v = s.QTSoundSampleDescriptionV1;
      FieldLine(t, "Revison Level", v.RevisonLevel, w);
      FieldLine(t, "Vendor", CodeValueText(v.Vendor), w);
      FieldLine(t, "Number Of Channels", v.NumberOfChannels, w);
      FieldLine(t, "Sample Size", v.SampleSize, w);
      FieldLine(t, "Compression ID", v.CompressionID, w);
      FieldLine(t, "Packet Size", v.PacketSize, w);
      FieldLine(t, "Sample Rate", v.SampleRate, w);
      FieldLine(t, "Samples Per Packet", v.samplesPerPacket, w);
      FieldLine(t, "Bytes Per Packet", v.bytesPerPacket, w);
      FieldLine(t, "Bytes Per Frame", v.bytesPerFrame, w);
      FieldLine(t, "Bytes Per Sample", v.bytesPerSample, w);
      break;
    }
    case 2: {
      const auto& v = s.QTSoundSampleDescriptionV2;
      FieldLine(t, "Revison Level", v.RevisonLevel, w);
      FieldLine(t, "Vendor", CodeValueText(s.Vendor()), w);
      FieldLine(t, "Always3", v.Always3, w);
      FieldLine(t, "Always16", v.Always16, w);
      FieldLine(t, "AlwaysMinus2", v.AlwaysMinus2, w);
      FieldLine(t, "Always0", v.Always0, w);
      FieldLine(t, "Always65536", v.Always65536, w);
      FieldLine(t, "sizeOfStructOnly", v.sizeOfStructOnly, w);
      // The rate is shown twice: as a decimal number with two places and as 16 hex digits of the
      // stored field. The cast makes the hex output unsigned, since fmt would print a negative
      // signed value with a minus sign.
      FieldLine(t, "audioSampleRate",
                fmt::format("{:.2f} [0x{:016X}]", v.audioSampleRateD, static_cast<std::uint64_t>(v.audioSampleRate)),
                w);
      FieldLine(t, "numAudioChannels", v.numAudioChannels, w);
      FieldLine(t, "always7F000000", fmt::format("0x{:08X}", v.always7F000000), w);
      FieldLine(t, "constBitsPerChannel", v.constBitsPerChannel, w);
      // Hex first, then the flag names, so bits that have no name can still be read from the
      // number.
      FieldLine(t, "formatSpecificFlags",
                fmt::format("0x{:08X} [{}]", v.formatSpecificFlags, SoundFormatFlagsToText(v.formatSpecificFlags)), w);
      FieldLine(t, "constBytesPerAudioPacket", v.constBytesPerAudioPacket, w);
      FieldLine(t, "constLPCMFramesPerAudioPacket", v.constLPCMFramesPerAudioPacket, w);
      break;
    }
    default: break;
  }
}

void TextLines(const TLineTarget& t, const TQTTextSampleDescription& d) {
  HeadLines(t, d.SampleDescSize, d.DataFormat, d.DataRefIndex);
  // The hex number shows all 32 bits although the names cover the low 16. A value of 0x2002
  // becomes "0x00002002 (Don't auto scale, Anti-alias)".
  FieldLine(t, "Display Flags", fmt::format("0x{:08X} ({})", d.DisplayFlags, GetTextDisplayFlagsText(d.DisplayFlags)));
  // The number stays in front of the name, which keeps unknown values apart: 5 gives "5 (None)"
  // and -1 gives "-1 (Right Justified)".
  FieldLine(t, "Text Justification",
            fmt::format("{} ({})", d.TextJustification, GetTextJustificationName(d.TextJustification)));
  FieldLine(t, "Background Color", Color48Text(d.BackgroundColor));
  FieldLine(t, "Default Text Box", RectText(d.DefaultTextBox));
  PaddedReservedLine(t);
  FieldLine(t, "Font Number", d.FontNumber);
  FieldLine(t, "Font Face", fmt::format("{} ({})", d.FontFace, GetTextFontFaceText(d.FontFace)));
  PaddedReservedLine(t);
  PaddedReservedLine(t);
  FieldLine(t, "Foreground Color", Color48Text(d.ForegroundColor));
  FieldLine(t, "Text Name", boxlines::StoredText(d.TextName));
}

// Built like TextLines, but with the subtitle flag tables and a font size.
void SubtitleLines(const TLineTarget& t, const TQTSubtitleSampleDescription& d) {
  HeadLines(t, d.SampleDescSize, d.DataFormat, d.DataRefIndex);
  FieldLine(t, "Display Flags",
            fmt::format("0x{:08X} ({})", d.DisplayFlags, GetSubtitleDisplayFlagsText(d.DisplayFlags)));
  PaddedReservedLine(t);
  PaddedReservedLine(t);
  PaddedReservedLine(t);
  FieldLine(t, "Default Text Box", RectText(d.DefaultTextBox));
  PaddedReservedLine(t);
  FieldLine(t, "Font Identifier", d.FontIdentifier);
  FieldLine(t, "Font Face", fmt::format("{} ({})", d.FontFace, GetSubtitleFontFaceText(d.FontFace)));
  FieldLine(t, "Font Size", d.FontSize);
  // This color has an alpha part as well, so it is formatted here and not by Color48Text, which
  // takes three components.
  const T32BitColor& c = d.ForegroundColor;
  FieldLine(t, "Foreground Color", fmt::format("(R:{}; G:{}; B:{}; A:{})", c.R, c.G, c.B, c.A));
}

// Used for closed caption entries and for those in the common list. Just the head is written, with
// the atom's own size and type serving as description size and data format.
void CommonLines(const TLineTarget& t, const TQTCommonDescriptorAtom& d) {
  const auto& r = d.QTCommonDescriptorAtom();
  HeadLines(t, r.AtomSize, r.AtomType, r.DataReferenceIndex);
}

}  // namespace

// Writes the whole sample description. Entries come out grouped by kind in the fixed order of the
// loops below, so the position of a line says nothing about an entry's index across kinds.
void VisualizeQTstsdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* stsd = AtomAs<const TQTstsdAtom>(Atom);
  // An atom that AtomAs does not accept as this type produces no lines at all. The other Visualize
  // functions begin with the same check.
  if (stsd == nullptr) return;
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  const auto& h = stsd->QTSampleDescriptionAtom();
  VersionAndFlagsLines(t, h);
  FieldLine(t, "Number Of Entries", h.NumberOfEntries);
  // Entry table nodes at D + 1, their fields at D + 2.
  const TLineTarget table = t.Below(t.Line("Sample Description Table"));
  // Writes an entry's title into the table and returns the target for its fields, one level below
  // that title. Each call adds a new title line, so it must be called once per entry.
  auto entry = [&](std::string_view title) { return table.Below(table.Line(std::string(title))); };

  for (const auto& v : stsd->VideoDescriptors()) VideoLines(entry("Video Description Table"), *v);
  for (const auto& s : stsd->SoundDescriptors()) SoundLines(entry("Sound Description Table"), *s);
  for (const auto& tc : stsd->TimecodeDescriptors()) {
    // The node is kept because the called function builds its own target. It gets the title's
    // depth, not the one below: with the atom at depth 4, the title and the first timecode line
    // export at 5 and the later timecode lines at 7.
    TTreeNode* node = table.Line("Timecode Description Table");
    VisualizeQTtmcdAtom(Nodes, node, table.Depth, ExportLine, tc.get());
  }
  for (const auto& hint : stsd->HintDescriptors()) {
    // Same scheme as for timecode: the hint function's lines hang under this title but start from
    // the title's depth.
    TTreeNode* node = table.Line("Hint Description Table");
    VisualizeMP4rtp_Box(Nodes, node, table.Depth, ExportLine, hint.get());
  }
  for (const auto& c : stsd->ClosedCaptionDescriptors()) CommonLines(entry("Description Table"), *c);
  for (const auto& d : stsd->TextDescriptors()) TextLines(entry("Description Table"), *d);
  for (const auto& d : stsd->SubtitleDescriptors()) {
    // The node is needed twice, as parent of the fields and of the font table title, so the entry
    // helper, which hides it, is not used.
    TTreeNode* node = table.Line("Description Table");
    const TLineTarget fields = table.Below(node);
    SubtitleLines(fields, *d);
    // Under the entry's node, exported at the entry's depth.
    TTreeNode* fontNode = TLineTarget(Nodes, node, table.Depth, ExportLine).Line("Font Table");
    VisualizeQTftabAtom(Nodes, fontNode, table.Depth, ExportLine, d->FontTable());
  }
  for (const auto& c : stsd->CommonDescriptors()) CommonLines(entry("Description Table"), *c);
}

// Reached both through the formatter table and from the timecode loop of VisualizeQTstsdAtom, so
// changes to its depths affect both outputs.
void VisualizeQTtmcdAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* tmcd = AtomAs<const TQTtmcdAtom>(Atom);
  if (tmcd == nullptr) return;
  const auto& r = tmcd->QTTimecodeDescriptorAtom();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  t.Line(FieldText("Data Reference Index", fmt::to_string(r.DataReferenceIndex)));
  // Lines after the first share the same tree parent but export two levels deeper: for Depth 5
  // they go out at 7.
  const int deeper = Depth + 2;
  TTreeNode* flags = t.LineAt(FieldText("Flags", FlagsValueText(r.Flags, 32)), deeper);
  // The single flag bits are written only when a tree is being built. Without one, the Flags line
  // with its combined value is all that appears.
  if (Nodes != nullptr && Parent != nullptr) {
    TFlagBits bits{};
    // Must run before TimecodeFlagsToText, which reads the bit array filled here. The width of 32
    // matches the one given to FlagsValueText above.
    FlagsToBin(r.Flags, 32, bits);
    TimecodeFlagsToText(bits, Nodes, flags, ExportLine, Depth);
  }
  t.LineAt(FieldText("Time Scale", fmt::to_string(r.TimeScale)), deeper);
  t.LineAt(FieldText("Frame Duration", fmt::to_string(r.FrameDuration)), deeper);
  t.LineAt(FieldText("Number Of Frames", fmt::to_string(r.NumberOfFrames)), deeper);
  t.LineAt("Reserved", deeper);
  t.LineAt("Source Reference", deeper);
}

// Has no row in kRows. VisualizeQTstsdAtom calls it directly, with the "Font Table" node as parent
// and the depth of the entry's title.
void VisualizeQTftabAtom(TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
                         TQTBaseAtom* Atom) {
  const auto* ftab = AtomAs<const TQTftabAtom>(Atom);
  if (ftab == nullptr) return;
  const auto& r = ftab->QTFontTableAtom();
  const TLineTarget t(Nodes, Parent, Depth, ExportLine);
  FieldLine(t, "Size", r._Size);
  FieldLine(t, "ComponentType", CodeValueText(r._Type));
  FieldLine(t, "Count", r.Count);
  FieldLine(t, "Font Identifier", r.FontIdentifier);
  FieldLine(t, "Font Name Length", r.FontNameLength);
  FieldLine(t, "Font Name", boxlines::StoredText(r.FontName));
}

namespace {

// Pairs each code with its function. The functions share one signature so that they fit the same
// row type.
constexpr TFormatterRow kRows[] = {
    {fourcc("stsd"), VisualizeQTstsdAtom},
    {fourcc("tmcd"), VisualizeQTtmcdAtom},
};

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const TFormatterRow> SampleDescriptionFormatters() { return kRows; }

}  // namespace tessaly
