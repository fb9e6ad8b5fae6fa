/*
 * Turns raw atom values into display text and puts that text out as labelled lines, in the tree,
 * the export or both. The value-text functions only build strings; the line functions pad a label,
 * append the value and pass through EmitLine, which writes straight into the export buffer or
 * fills a scratch text that AddFormattedLine distributes. Parents come before children:
 * MatrixLines needs the node of its title line before it can place the rows. Lookups answer a
 * fallback text for codes they don't know, so an odd file still gets its line. The state shared
 * here is the set of row limits, which are plain globals without locking.
 */
#include "presentation/field_lines.h"

#include <fmt/compile.h>

#include <algorithm>
#include <cstring>

#include "atoms/fourcc.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/text.h"

namespace tessaly {

// A constant initializer, so the limits are already valid while other static objects are being
// constructed. When one is passed to TableRows as its Limit, a negative value counts as 0 and the
// tree then shows just the "..." node.
std::int32_t MAX_STTS_ATOM_ITEMS_COUNT = kDefaultTableRowLimit;
std::int32_t MAX_STSS_ATOM_ITEMS_COUNT = kDefaultTableRowLimit;
std::int32_t MAX_STSC_ATOM_ITEMS_COUNT = kDefaultTableRowLimit;
std::int32_t MAX_STSZ_ATOM_ITEMS_COUNT = kDefaultTableRowLimit;
std::int32_t MAX_STCO_ATOM_ITEMS_COUNT = kDefaultTableRowLimit;
std::int32_t MAX_CO64_ATOM_ITEMS_COUNT = kDefaultTableRowLimit;
std::int32_t MAX_CTTS_ATOM_ITEMS_COUNT = kDefaultTableRowLimit;

// Goes through pointers to the globals, so a new settable limit has to be added to this list as
// well as defined above.
void ResetTableRowLimits() {
  for (std::int32_t* limit : {&MAX_STTS_ATOM_ITEMS_COUNT, &MAX_STSS_ATOM_ITEMS_COUNT, &MAX_STSC_ATOM_ITEMS_COUNT,
                              &MAX_STSZ_ATOM_ITEMS_COUNT, &MAX_STCO_ATOM_ITEMS_COUNT, &MAX_CO64_ATOM_ITEMS_COUNT,
                              &MAX_CTTS_ATOM_ITEMS_COUNT})
    *limit = kDefaultTableRowLimit;
}

// ---- line shapes ----

std::string FieldText(std::string_view label, std::string_view value, std::size_t width) {
  // The string form of the shape that AppendLabel writes into a line buffer; the two must stay in
  // step or columns built by different routes won't align.
  std::string text = PadRight(label, width);
  text += " : ";
  text += value;
  return text;
}

namespace detail {

// The two destinations are independent: the node is made only with both Nodes and Parent, and an
// export-only call answers nullptr. The node gets its own copy of text, because EmitLine passes a
// view of a scratch buffer that dies when it returns.
TTreeNode* AddFormattedLine(const TLineTarget& t, std::string_view text, int exportDepth) {
  TTreeNode* node = t.InTree() ? t.Nodes->AddChild(t.Parent, std::string(text), nullptr) : nullptr;
  if (t.ExportLine != nullptr) (*t.ExportLine)(text, exportDepth);
  return node;
}

void AppendLabel(TLineText& out, std::string_view label, std::size_t width) {
  // Labels are nearly always ASCII: a character per byte.
  const bool ascii = std::all_of(label.begin(), label.end(), [](char c) { return (c & 0x80) == 0; });
  // Padding counts characters while copying counts bytes. A label of 10 characters in 12 bytes
  // gets 14 blanks at width 24, not 12, so the colons stay aligned.
  const std::size_t n = ascii ? label.size() : CharacterCount(label);
  // A label longer than width is kept whole with no blanks; the unsigned subtraction would wrap
  // without this test.
  const std::size_t blanks = n < width ? width - n : 0;
  // All the room is taken in one step, since a later resize could move the buffer and leave this
  // pointer dangling. "Version" at width 24 takes 7 + 17 + 3 = 27 bytes.
  char* to = ExtendText(out, label.size() + blanks + 3);
  std::memcpy(to, label.data(), label.size());
  std::memset(to + label.size(), ' ', blanks);
  std::memcpy(to + label.size() + blanks, " : ", 3);
}

}  // namespace detail

TTreeNode* FieldLine(const TLineTarget& t, std::string_view label, std::string_view value, std::size_t width) {
  // The fill may only append: when the line goes straight to the structure text, out already holds
  // the indent and possibly earlier lines.
  return EmitLine(t, t.Depth, [&](TLineText& out) {
    detail::AppendLabel(out, label, width);
    AppendText(out, value);
  });
}

namespace {

// The bit string of FlagsToBitString into to; answers the characters
// written (at most 35).
std::size_t WriteBitString(char* to, std::uint32_t flags, int count) {
  // Clamped to 0..32, because shifting a 32-bit value by 32 or more is undefined and the callers'
  // buffers have room for 32 digits and 3 blanks.
  const int n = count < 0 ? 0 : (count < 32 ? count : 32);
  std::size_t k = 0;
  for (int i = n - 1; i >= 0; --i) {
    to[k++] = (flags >> i & 1u) != 0 ? '1' : '0';
    // The blank follows bit 8, 16 or 24, so a short group can only come first: flags 0x105 with
    // count 12 gives "0001 00000101".
    if (i > 0 && i % 8 == 0) to[k++] = ' ';
  }
  return k;
}

void AppendBitString(TLineText& out, std::uint32_t flags, int count) {
  char bits[40];
  AppendText(out, std::string_view(bits, WriteBitString(bits, flags, count)));
}

// Flags 5 with 24 bits gives "0x000005 [00000000 00000000 00000101]". The longest case is 2 + 8 +
// 2 + 35 + 1 = 48 characters, which fills the array exactly, so any addition to the shape needs a
// larger one.
void AppendFlagsValue(TLineText& out, std::uint32_t flags, int bits) {
  // "0x", at least 6 or 8 digits, " [", the bits, "]": at most 48 characters.
  char text[48] = {'0', 'x'};
  // The digit count is a minimum: flags with bits set above the low 24 show 7 or 8 digits even
  // when bits is 24, while the bit string leaves those upper bits out.
  const int digits = HexDigitCount(flags, bits > 24 ? 8 : 6);
  WriteHexDigits(text + 2, flags, digits);
  std::size_t k = 2 + static_cast<std::size_t>(digits);
  text[k++] = ' ';
  text[k++] = '[';
  k += WriteBitString(text + k, flags, bits);
  text[k++] = ']';
  AppendText(out, std::string_view(text, k));
}

}  // namespace

std::string FlagsValueText(std::uint32_t flags, int bits) {
  TLineText out;
  AppendFlagsValue(out, flags, bits);
  return fmt::to_string(out);
}

TTreeNode* FlagsLine(const TLineTarget& t, std::uint32_t flags, int bits, std::size_t width) {
  return FlagsLine(t, "Flags", flags, bits, width);
}

// The label is free here; the overload above fixes it to "Flags" and forwards, so both share one
// shape.
TTreeNode* FlagsLine(const TLineTarget& t, std::string_view label, std::uint32_t flags, int bits,
                     std::size_t width) {
  return EmitLine(t, t.Depth, [&](TLineText& out) {
    detail::AppendLabel(out, label, width);
    AppendFlagsValue(out, flags, bits);
  });
}

std::string DateValueText(std::uint64_t seconds) { return MacSecondsToText(seconds) + " [UTC]"; }

TTreeNode* DateLine(const TLineTarget& t, std::string_view label, std::uint64_t seconds, std::size_t width) {
  return FieldLine(t, label, DateValueText(seconds), width);
}

// A time scale of 0 has no length in seconds, so the raw duration is shown with a dashed timecode
// instead of dividing. Otherwise 1500 at time scale 600 becomes 2.5 seconds before formatting.
std::string DurationValueText(std::int64_t duration, std::uint64_t timeScale) {
  if (timeScale == 0) return fmt::format("{} [--:--:--.--]", duration);
  const double seconds = static_cast<double>(duration) / static_cast<double>(timeScale);
  return fmt::format("{} [{}]", duration, SecondsToTimecodeText(seconds));
}

TTreeNode* DurationLine(const TLineTarget& t, std::string_view label, std::int64_t duration,
                        std::uint64_t timeScale, std::size_t width) {
  return FieldLine(t, label, DurationValueText(duration, timeScale), width);
}

// The code must be in file order, first byte lowest, the same order that the lookup tables below
// use.
std::string CodeValueText(std::uint32_t code) { return fmt::format("'{}'", FourCCToString(code)); }

TTreeNode* CodeLine(const TLineTarget& t, std::string_view label, std::uint32_t code, std::size_t width) {
  return FieldLine(t, label, CodeValueText(code), width);
}

TTreeNode* Fixed16_16Line(const TLineTarget& t, std::string_view label, std::int32_t value, std::size_t width) {
  return FieldLine(t, label, Fixed16_16ValueToText(value), width);
}

TTreeNode* ReservedLine(const TLineTarget& t) { return t.Line("Reserved"); }

// The third column is converted as 2.30 and the others as 16.16, so 1.0 is stored as 0x40000000
// there but as 0x00010000 in the first two. Cells are padded to at least 6 characters; longer
// values widen the row.
std::string MatrixRowText(std::int32_t first, std::int32_t second, std::int32_t third) {
  return "[ " + PadRight(Fixed16_16ValueToText(first), 6) + ", " + PadRight(Fixed16_16ValueToText(second), 6) +
         ", " + PadRight(Fixed2_30ValueToText(third), 6) + " ]";
}

TTreeNode* MatrixLines(const TLineTarget& t, std::span<const std::int32_t, 9> m) {
  TTreeNode* node = t.Line("Matrix");
  // In an export-only run node is nullptr, which keeps the rows out of the tree while they still
  // export one level deeper.
  const TLineTarget rows = t.Below(node);
  rows.Line(MatrixRowText(m[0], m[1], m[2]));
  rows.Line(MatrixRowText(m[3], m[4], m[5]));
  rows.Line(MatrixRowText(m[6], m[7], m[8]));
  return node;
}

TTreeNode* MatrixLines(const TLineTarget& t, std::span<const std::uint32_t, 9> m) {
  std::array<std::int32_t, 9> words{};
  // The conversion keeps the bit pattern, so a stored 0xFFFF0000 becomes -65536, which is -1.0 in
  // 16.16. The signed overload then does the formatting.
  for (std::size_t i = 0; i < 9; ++i) words[i] = static_cast<std::int32_t>(m[i]);
  return MatrixLines(t, std::span<const std::int32_t, 9>(words));
}

TTreeNode* TableTitle(const TLineTarget& t, std::string_view title) { return t.Line(title); }

// Index 5 at width 7 gives six blanks before the digit, "(      5) ". An index with more digits
// than width is not cut, it just widens the column.
void AppendRowIndex(TLineText& out, std::int64_t index, int width) {
  AppendText(out, "(");
  AppendDecimal(out, index, width);
  AppendText(out, ") ");
}

// Formats through the line-buffer overload, so rows built as strings start exactly like rows
// written in place.
void AppendRowIndex(std::string& out, std::int64_t index, int width) {
  TLineText text;
  AppendRowIndex(text, index, width);
  out.append(text.data(), text.size());
}

std::string RowIndexText(std::int64_t index, int width) {
  std::string text;
  AppendRowIndex(text, index, width);
  return text;
}

namespace detail {

// Adds the message that UpdateTableProgress rewrites and EndTableProgress removes. TableRows calls
// the three in that order, and ends the progress after a cancel too.
void StartTableProgress() { AddMessageToProcessingForm("0.00%"); }

// count must not be 0; TableRows returns before any progress call when there are no rows. Row 500
// of 2000 shows "25.00 %".
void UpdateTableProgress(std::int64_t index, std::int64_t count) {
  UpdateLastMessageToProcessingForm(
      fmt::format("{:.2f} %", static_cast<double>(index) * 100.0 / static_cast<double>(count)));
}

void EndTableProgress() { ClearLastMessageFromProcessingForm(); }

}  // namespace detail

// ---- flag sub-lines ----

bool FlagsToBin(std::uint32_t flags, int count, TFlagBits& bits) {
  // Clearing first makes the entries from count upward read as false instead of keeping values
  // from an earlier use of the array.
  bits.fill(false);
  // Caps the index at the array size and the shift at 31; a negative count simply sets nothing.
  const int n = count < 32 ? count : 32;
  for (int i = 0; i < n; ++i) bits[static_cast<std::size_t>(i)] = (flags >> i & 1u) != 0;
  return true;
}

namespace {

// The position of a name is its bit number, so reordering a list changes what is reported, and a
// list can hold at most 32 names. The lines sit below node and export one level deeper than depth.
// Bits without a name are not listed.
void FlagSubLines(const TFlagBits& bits, std::span<const std::string_view> names, TTreeNodes* nodes,
                  TTreeNode* node, const TExportLineProc& exportLine, int depth) {
  const TLineTarget t(nodes, node, depth + 1, exportLine);
  for (std::size_t i = 0; i < names.size(); ++i) t.Line(FieldText(names[i], BoolToText(bits[i])));
}

}  // namespace

void TrackFlagsToText(const TFlagBits& Bits, TTreeNodes* Nodes, TTreeNode* Node, const TExportLineProc& ExportLine,
                      int Depth) {
  // Flags of 7 report the first three as True and "Track in poster", bit 3, as False.
  static constexpr std::string_view kNames[] = {"Track enabled", "Track in movie", "Track in preview",
                                                "Track in poster"};
  FlagSubLines(Bits, kNames, Nodes, Node, ExportLine, Depth);
}

void VideoMediaFlagsToText(const TFlagBits& Bits, TTreeNodes* Nodes, TTreeNode* Node,
                           const TExportLineProc& ExportLine, int Depth) {
  static constexpr std::string_view kNames[] = {"No lean ahead"};
  FlagSubLines(Bits, kNames, Nodes, Node, ExportLine, Depth);
}

void TimecodeFlagsToText(const TFlagBits& Bits, TTreeNodes* Nodes, TTreeNode* Node,
                         const TExportLineProc& ExportLine, int Depth) {
  static constexpr std::string_view kNames[] = {"Drop frame", "24 hour max", "Negative times OK", "Counter"};
  FlagSubLines(Bits, kNames, Nodes, Node, ExportLine, Depth);
}

// ---- value texts ----

std::string FlagsToBitString(std::uint32_t flags, int count) {
  // With flags 5 and count 4 the text is "0101"; a count of 0 or less gives an empty text.
  TLineText text;
  AppendBitString(text, flags, count);
  return fmt::to_string(text);
}

std::string GraphicsModeToText(std::uint32_t mode) {
  // Compares the whole value with single mode numbers, so it is not a bit test: 33 is "Not
  // specified", not a variant of 32.
  switch (mode) {
    case 0: return "Copy";
    case 32: return "Blend (uses opcolor)";
    case 36: return "Transparent (uses opcolor)";
    case 64: return "Dither copy";
    case 256: return "Straight alpha";
    case 257: return "Premul white alpha";
    case 258: return "Premul black alpha";
    case 259: return "Composition (dither copy)";
    case 260: return "Straight alpha blend (uses opcolor)";
    default: return "Not specified";
  }
}

std::string FontFaceToText(std::uint32_t face) {
  switch (face) {
    case 1: return "Bold";
    case 2: return "Italic";
    case 4: return "Underline";
    case 8: return "Outline";
    case 16: return "Shadow";
    case 32: return "Condense";
    case 64: return "Extend";
    default: return "Not specified";
  }
}

std::string ColorMatrixIndexToText(std::int64_t index) {
  switch (index) {
    case 1: return "ITU-R BT.709-2 (1125/60/2:1 only), SMPTE 274M-1995, 296M-1997";
    case 2: return "Coefficient values are unknown";
    case 6: return "ITU-R BT.601-4 and BT.470-4 System B and G, SMPTE 170M-1994, 293M-1996";
    case 7: return "SMPTE 240M-1995, 274M-1995";
    // The argument is wider than 16 bits so that out-of-range values stay distinguishable: an
    // unlisted 3 is "Reserved", while -1 or 70000 is "Not specified". The two lookups after this
    // one use the same rule.
    default: return index >= 0 && index <= 65535 ? "Reserved" : "Not specified";
  }
}

std::string TransferFunctionIndexToText(std::int64_t index) {
  switch (index) {
    case 1: return "ITU-R BT.709-2, SMPTE 274M-1995, 296M-1997, 293M-1996, 170M-1994";
    case 2: return "Coefficient values are unknown";
    case 7: return "SMPTE 240M-1995 and 274M-1995";
    default: return index >= 0 && index <= 65535 ? "Reserved" : "Not specified";
  }
}

std::string PrimariesIndexToText(std::int64_t index) {
  switch (index) {
    case 1: return "ITU-R BT.709-2, SMPTE 274M-1995, and SMPTE 296M-1997";
    case 2: return "Primary values are unknown";
    case 5: return "SMPTE RP 145-1993, SMPTE170M-1994, 293M-1996, 240M-1995, and SMPTE 274M-1995";
    case 6: return "ITU-R BT.709-2, SMPTE 274M-1995, and SMPTE 296M-1997";
    default: return index >= 0 && index <= 65535 ? "Reserved" : "Not specified";
  }
}

namespace {

// A code from its four bytes in file order.
constexpr std::uint32_t Bytes4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  // The first byte lands in the lowest bits, whatever the byte order of the machine: 'm', 's',
  // 0x00, 0x55 gives 0x5500736D. It serves codes whose last two bytes are a binary number and not
  // letters.
  return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16 |
         static_cast<std::uint32_t>(d) << 24;
}

// Text views a string literal, which lives as long as the program, so the tables hold no memory of
// their own.
struct TCodeText {
  std::uint32_t Code;
  std::string_view Text;
};

// Kept apart from the video table because the same code can mean different things: "raw " is 8-bit
// sound here and RGB pictures there.
constexpr TCodeText kSoundFormats[] = {
    {0, "Uncompressed (8-bit offset binaries or 16-bit big endian format)"},
    {fourcc("NONE"), "Uncompressed (8-bit offset binaries or 16-bit big endian format)"},
    {fourcc("raw "), "Uncompressed (8-bit offset binaries)"},
    {fourcc("twos"), "Uncompressed (16-bit big endian format)"},
    {fourcc("sowt"), "Uncompressed (16-bit little endian format)"},
    {fourcc("MAC3"), "MACE 3:1"},
    {fourcc("MAC6"), "MACE 6:1"},
    {fourcc("ima4"), "IMA 4:1"},
    {fourcc("fl32"), "32-bit floating point"},
    {fourcc("fl64"), "64-bit floating point"},
    {fourcc("in24"), "24-bit integer"},
    {fourcc("in32"), "32-bit integer"},
    {fourcc("ulaw"), "uLaw 2:1"},
    {fourcc("alaw"), "aLaw 2:1"},
    {Bytes4('m', 's', 0x00, 0x02), "Microsoft ADPCM-ACM code 2"},
    {Bytes4('m', 's', 0x00, 0x11), "DVI/Intel IMAADPCM-ACM code 17"},
    {fourcc("dvca"), "DV Audio"},
    {fourcc("QDMC"), "QDesign music"},
    {fourcc("QDM2"), "QDesign music version 2"},
    {fourcc("Qclp"), "QUALCOMM PureVoice"},
    {Bytes4('m', 's', 0x00, 0x55), "MPEG-1 layer 3, CBR only (pre-QT4.1)"},
    {fourcc(".mp3"), "MPEG-1 layer 3, CBR & VBR (QT4.1 and later)"},
    {fourcc("mp4a"), "MPEG-4, Advanced Audio Coding (AAC)"},
    {fourcc("ac-3"), "Digital Audio Compression Standart (Ac-3, Enhanced AC-3)"},
    {fourcc("lpcm"), "Linear pulse-code modulation (LPCM)"},
};

constexpr TCodeText kVideoCodecs[] = {
    {fourcc("cvid"), "Cinepak"},
    {fourcc("jpeg"), "JPEG"},
    {fourcc("smc "), "Graphics"},
    {fourcc("rle "), "Animation"},
    {fourcc("rpza"), "Apple video"},
    {fourcc("kpcd"), "Kodak Photo CD"},
    {fourcc("png "), "Portable Network Graphics"},
    {fourcc("mjpa"), "Motion-JPEG (format A)"},
    {fourcc("mjpb"), "Motion-JPEG (format B)"},
    {fourcc("SVQ1"), "Sorenson video, version 1"},
    {fourcc("SVQ3"), "Sorenson video 3"},
    {fourcc("mp4v"), "MPEG-4 video"},
    {fourcc("avc1"), "H.264 video"},
    {fourcc("dvc "), "NTSC DV-25 video"},
    {fourcc("dvcp"), "PAL DV-25 video"},
    {fourcc("gif "), "CompuServe Graphics Interchange Format"},
    {fourcc("h263"), "H.263 video"},
    {fourcc("tiff"), "Tagged Image File Format"},
    {fourcc("raw "), "Uncompressed RGB"},
    {fourcc("2vuy"), "Uncompressed YCbCr, 8-bit-per-component 4:2:2"},
    {fourcc("yuv2"), "Uncompressed YCbCr, 8-bit-per-component 4:2:2"},
    {fourcc("v308"), "Uncompressed YCbCr, 8-bit-per-component 4:4:4"},
    {fourcc("v408"), "Uncompressed YCbCr, 8-bit-per-component 4:4:4:4"},
    {fourcc("v216"), "Uncompressed YCbCr, 10, 12, 14, or 16-bit-per-component 4:2:2"},
    {fourcc("v410"), "Uncompressed YCbCr, 10-bit-per-component 4:4:4"},
    {fourcc("v210"), "Uncompressed YCbCr, 10-bit-per-component 4:2:2"},
};

// A linear search in which the first match wins, so a duplicate code added further down a table
// would never be reached.
std::string LookUpCode(std::span<const TCodeText> table, std::uint32_t code) {
  for (const TCodeText& row : table)
    if (row.Code == code) return std::string(row.Text);
  return "Not specified";
}

}  // namespace

std::string SoundFormatToText(std::uint32_t code) { return LookUpCode(kSoundFormats, code); }

std::string VideoCodecToText(std::uint32_t code) { return LookUpCode(kVideoCodecs, code); }

std::string SoundFormatFlagsToText(std::uint32_t flags) {
  static constexpr struct {
    std::uint32_t Bit;
    std::string_view Name;
  } kNames[] = {{1u, "IsFloat"},          {2u, "BigEndian"},        {4u, "IsSignedInteger"},
                {8u, "IsPacked"},         {16u, "IsAlignedHigh"},   {32u, "IsNonInterleaved"},
                {64u, "IsNonMixable"},    {0x80000000u, "AreAllClear"}};
  std::string text;
  // Names come out in table order, joined by commas: 0x0C gives "IsSignedInteger, IsPacked". Flags
  // of 0 give an empty text, and set bits that are not in the table are left out.
  for (const auto& row : kNames) {
    if ((flags & row.Bit) == 0) continue;
    if (!text.empty()) text += ", ";
    text += row.Name;
  }
  return text;
}

bool MemToStrLinesShort(const std::uint8_t* Data, std::int64_t Count, TTreeNodes* Nodes, TTreeNode* Parent) {
  try {
    // Having no tree or no data is not a failure: it adds nothing and answers true. False is kept
    // for an exception.
    if (Nodes == nullptr || Parent == nullptr || Data == nullptr) return true;
    for (std::int64_t start = 0; start < Count; start += 16) {
      // Compares what is left instead of stepping past the end, so the last line may be short: 20
      // bytes give one node of 16 and one of 4. A Count of 0 or less never enters the loop.
      const std::int64_t end = Count - start < 16 ? Count : start + 16;
      std::string line;
      line.reserve(60);
      for (std::int64_t i = start; i < end; ++i) {
        line += ByteToHex(Data[i]);
        line += ' ';
      }
      // A full line is 16 x 3 = 48 characters including its last blank, so the padding to 60
      // applies to every node.
      Nodes->AddChild(Parent, PadRight(line, 60), nullptr);
    }
    return true;
  } catch (...) {
    // The exception stops here and does not reach the caller; nodes added before it stay in the
    // tree.
    DebugLog("rqv: Error in MemToStrLinesShort call...");
    return false;
  }
}

}  // namespace tessaly
