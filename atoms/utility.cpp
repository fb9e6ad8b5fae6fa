/*
 * Small helpers that the atom code shares: byte swapping, names for four-character codes,
 * conversion of dates, fixed-point numbers and durations to text, string cutting and padding, and
 * arithmetic that stops at the 64-bit limits. They work on their arguments and keep no state apart
 * from a sorted name table, which is built on first use and then just read. The text functions
 * treat their input as UTF-8 where characters matter and as plain bytes elsewhere. Some take the
 * string by reference and shorten it, so repeated calls walk through its parts.
 */
#include "atoms/utility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "atoms/fourcc.h"
#include "platform/text.h"

namespace tessaly {

// Swaps the two low bytes and leaves the upper half alone: 0x12345678 becomes 0x12347856.
std::uint32_t Swap16(std::uint32_t value) {
  return (value & 0xFFFF0000u) | ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu);
}

std::uint32_t Swap32(std::uint32_t value) { return FourCCBigEndian(value); }

// The word stored first becomes the upper half. It is widened before the shift, because shifting a
// 32-bit value by 32 is undefined.
std::uint64_t Swap64(std::uint32_t first, std::uint32_t second) {
  return static_cast<std::uint64_t>(Swap32(first)) << 32 | Swap32(second);
}

std::string FourCCToString(std::uint32_t code) {
  char bytes[4];
  // Printable ASCII, as nearly every code is, stands for itself.
  if (WriteCodeBytes(bytes, code)) return std::string(bytes, 4);
  // Reads the same four bytes, so this path relies on WriteCodeBytes filling them even when it
  // returns false.
  return ShownCp1252(std::string_view(bytes, 4));
}

namespace {

struct TAtomNameRow {
  std::uint32_t code;
  const char* name;
};

// The rows may stand in any order, since lookups use a sorted copy.
constexpr TAtomNameRow kAtomNames[] = {
#define R(c, n) {fourcc(c), n}
    R("moov", "Movie"),
    R("cmov", "Compressed Movie"),
    R("dcom", "Data Compression"),
    R("cmvd", "Compressed Movie Data"),
    R("mvhd", "Movie Header"),
    R("tkhd", "Track Header"),
    R("mdhd", "Media Header"),
    R("vmhd", "Video Media Information Header"),
    R("smhd", "Sound Media Information Header"),
    R("gmhd", "Base Media Information Header"),
    R("trak", "Track"),
    R("edts", "Edit"),
    R("mdia", "Media"),
    R("load", "Track Loading Settings"),
    R("elst", "Edit List"),
    R("hdlr", "Handler Reference"),
    R("minf", "Media Information"),
    R("dinf", "Data Information"),
    R("stbl", "Sample Table"),
    R("dref", "Data Referance"),
    R("stsd", "Sample Description"),
    R("stts", "Time-To-Sample"),
    R("stss", "Sync Sample"),
    R("stsc", "Sample-To-Chunk"),
    R("stsz", "Sample Size"),
    R("stco", "Chunk Offset"),
    R("udta", "User Data"),
    R("mhlr", "Media Handler"),
    R("dhlr", "Data Handler"),
    R("free", "Free"),
    R("mdat", "Movie Data"),
    R("co64", "STChunkOffset64AID"),
    R("iods", "Object Descriptor"),
    R("ctts", "Composition Time-To-Sample"),
    R("ftyp", "File Type Compatibility"),
    R("styp", "Segment Type Compatibility"),
    R("sdtp", "Independent and Disposable Samples"),
    R("nmhd", "Null Media Header"),
    R("tfra", "Track Fragment Random Access"),
    R("trun", "Track Fragment Run"),
    R("trex", "Track Extends Defaults"),
    R("tref", "Track Reference Container"),
    R("traf", "Track Fragment"),
    R("tfhd", "Track Fragment Header"),
    R("mfhd", "Movie Fragment Header"),
    R("mehd", "Movie Extends Header"),
    R("mvex", "Movie Extends"),
    R("mfro", "Movie Fragment Random Access Offset"),
    R("mfra", "Movie Fragment Random Access"),
    R("moof", "Movie Fragment"),
    R("meta", "Metadata"),
    R("pdin", "Progressive Download Information"),
    R("pasp", "Pixel Aspect Ratio"),
    R("fiel", "Field Parameter"),
    R("colr", "Color Parameter"),
    R("wave", "Wave Parameter"),
    R("\0\0\0\0", "Terminator"),
    R("esds", "Elementary Stream Descriptor"),
    R("frma", "Format"),
    R("mp4a", "MPEG-4 Audio"),
    R("wide", "Wide"),
    R("cslg", "Composition Shift Least Greatest"),
    R("pnot", "Preview"),
    R("ctab", "Color Table"),
    R("gmin", "Base Media Info"),
    R("tmcd", "Timecode Sample Descriptor"),
    R("keys", "Metadata Item Keys"),
    R("ilst", "Metadata Item List"),
    R("tcmi", "Timecode Media Information"),
    R("sbgp", "Sample To Group"),
    R("avcC", "AVC Decoder Configuration"),
    R("sinf", "Protection Scheme Info"),
    R("schm", "Scheme Type"),
    R("schi", "Scheme Information"),
    R("uuid", "UUID"),
    R("hmhd", "Hint Media Header"),
    R("tims", "Timescale Entry"),
    R("tsro", "Time Offset"),
    R("snro", "Sequence Offset"),
    R("btrt", "Bit Rate"),
    R("clap", "Clean Aperture"),
    R("sidx", "Segment Index"),
    R("tfdt", "Track Fragment Base Media Decode Time"),
    R("pssh", "Protection System Specific Header"),
    R("saiz", "Sample Auxiliary Information Sizes"),
    R("saio", "Sample Auxiliary Information Offsets"),
    R("leva", "Level Assignment"),
    R("ssix", "Subsegment Index"),
    R("prft", "Producer Reference Time"),
    R("tapt", "Track aperture mode dimensions"),
    R("clef", "Track Clean Aperture Dimensions"),
    R("prof", "Track Production Aperture Dimensions"),
    R("enof", "Track Encoded Pixels Dimensions"),
    R("abst", "Bootstrap Info"),
    R("asrt", "Segment Run Table"),
    R("afrt", "Fragment Run Table"),
    R("afra", "Fragment Random Access"),
    R("auth", "Author Metadata Tag"),
    R("titl", "Title Metadata Tag"),
    R("dscp", "Description Metadata Tag"),
    R("cprt", "Copyright Metadata Tag"),
    R("rtmp", "Adobe Mux Hint Sample Entry"),
    R("amhp", "Adobe Mux Hint Process"),
    R("amto", "Adobe Mux Time Offset"),
    R("encv", "Encrypted Video"),
    R("enca", "Encrypted Audio"),
    R("encr", "Encrypted Data"),
    R("adkm", "Adobe DRM Key Management System"),
    R("ahdr", "Adobe DRM Header"),
    R("aprm", "Standard Encryption Params"),
    R("aeib", "Encryption Information"),
    R("akey", "Key Information"),
    R("aps ", "FMRMS v1.x Params"),
    R("flxs", "Flash Access Params"),
    R("asig", "Adobe Signature"),
    R("adaf", "Adobe DRM Access Unit Format"),
    R("trep", "Track Extension Properties"),
    R("tenc", "Track Encryption"),
    R("sgpd", "Sample Group Description"),
    R("chan", "Audio Channle Layout"),
    R("vwid", "View Identifier"),
    R("mvci", "Multiview Information"),
    R("mvcg", "Multiview Group"),
    R("mvcC", "MVC Decoder Configuration"),
    R("icpf", "ProRes Frame"),
#undef R
};
// Adding or removing a row means changing this number too, which catches a row lost by accident.
static_assert(std::size(kAtomNames) == 125);

// The rows sorted by code, built once; the first row of a code wins.
const std::vector<TAtomNameRow>& AtomNamesByCode() {
  // The stable sort keeps rows with equal codes in table order, and lower_bound in AtomShortName
  // lands on the first of them.
  static const std::vector<TAtomNameRow> rows = [] {
    std::vector<TAtomNameRow> sorted(std::begin(kAtomNames), std::end(kAtomNames));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TAtomNameRow& a, const TAtomNameRow& b) { return a.code < b.code; });
    return sorted;
  }();
  return rows;
}

}  // namespace

// An unknown code gives an empty view. The views point at string literals, so they stay valid as
// long as the program runs.
std::string_view AtomShortName(std::uint32_t code) {
  const auto& rows = AtomNamesByCode();
  const auto it = std::lower_bound(rows.begin(), rows.end(), code,
                                   [](const TAtomNameRow& row, std::uint32_t c) { return row.code < c; });
  return it != rows.end() && it->code == code ? std::string_view(it->name) : std::string_view();
}

// The name is overwritten even when the code is unknown; it is then empty and the result is false.
bool GetAtomShortName(std::uint32_t code, std::string& name) {
  return GuardedLine("rqv: Error in GetAtomShortName call...", false, [&] {
    name = AtomShortName(code);
    return !name.empty();
  });
}

namespace {

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  // Moves day 0 to 1 March of year 0. With years that begin in March, the leap day falls at the
  // very end and does not disturb the month arithmetic.
  z += 719468;
  // A 400-year era has 146097 days. Division in C++ rounds toward zero, so negative days are
  // shifted first to round down: z = -1 gives (-1 - 146096) / 146097 = -1, not 0.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out of the day within the era, so that dividing by 365 gives a year from 0
  // to 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and 153 days span five of them. Day 306 gives (1530 + 2) / 153 =
  // 10, which becomes January, and a day of 306 - 306 + 1 = 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  if (m <= 2) ++y;
}

// Days from 1904-01-01 to 1970-01-01.
constexpr std::int64_t kMacEpochDays = -24107;

}  // namespace

TMacDateTime MacSecondsToDateTime(std::uint64_t seconds) {
  TMacDateTime t{};
  // Divided while still unsigned; the quotient of even the largest input fits the signed type.
  const auto days = static_cast<std::int64_t>(seconds / 86400);
  const auto rest = static_cast<std::int64_t>(seconds % 86400);
  // The offset moves the count from 1904 to 1970: 66 years of 365 days and 17 leap days are 24107.
  // An input of 2082844800 seconds is exactly that many days and gives 1 January 1970, 00:00:00.
  // No time zone is applied.
  CivilFromDays(days + kMacEpochDays, t.Year, t.Month, t.Day);
  t.Hour = static_cast<int>(rest / 3600);
  t.Minute = static_cast<int>(rest / 60 % 60);
  t.Second = static_cast<int>(rest % 60);
  t.Millisecond = 0;
  return t;
}

std::string MacSecondsToText(std::uint64_t seconds) {
  const TMacDateTime t = MacSecondsToDateTime(seconds);
  // Day first, then month and year, as in 01.01.1970 00:00:00.
  return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", t.Day, t.Month, t.Year, t.Hour, t.Minute,
                     t.Second);
}

namespace {

// Sign, integer part and fraction/2^bits rounded to maxDigits decimals,
// trailing zeros dropped, at least one digit.
std::string FixedToText(std::int64_t value, int bits, int maxDigits) {
  const bool negative = value < 0;
  // The callers pass 32-bit values widened to 64 bits, so even the lowest of them can be negated.
  const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  std::uint64_t integer = magnitude >> bits;
  // For 98304 with 16 bits and 5 digits, the integer is 1 and the fraction 32768. The scaled and
  // rounded digits are 50000, and without trailing zeros the text is 1.5.
  const std::uint64_t fraction = magnitude & ((std::uint64_t{1} << bits) - 1);
  std::uint64_t scale = 1;
  for (int i = 0; i < maxDigits; ++i) scale *= 10;
  // fraction < 2^30 and scale <= 10^10, so the product fits in 64 bits.
  std::uint64_t digits = (fraction * scale + (std::uint64_t{1} << (bits - 1))) >> bits;
  // Rounding can fill the fraction up to a whole. With 16 bits and 4 digits, a fraction of 65535
  // gives 10000, which becomes one more in the integer and 0 in the digits.
  if (digits >= scale) {
    digits -= scale;
    ++integer;
  }
  // Leading zeros must be kept: 3277 in 16.16 gives digits 5000, padded to 05000 and shown as
  // 0.05.
  std::string frac = fmt::format("{:0{}}", digits, maxDigits);
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  // The minus sign needs a nonzero digit behind it, so a value that rounds to nothing is not shown
  // as -0.0.
  return fmt::format("{}{}.{}", negative && (integer != 0 || digits != 0) ? "-" : "", integer, frac);
}

}  // namespace

std::string Fixed16_16ValueToText(std::int32_t value) { return FixedToText(value, 16, 5); }
std::string Fixed2_30ValueToText(std::int32_t value) { return FixedToText(value, 30, 10); }

// Takes four big-endian bytes, and the cast brings back the sign: FF FF 00 00 is -65536 and gives
// -1.0.
std::string Fixed16_16ToText(const void* stored) {
  return Fixed16_16ValueToText(static_cast<std::int32_t>(ReadBE32(static_cast<const std::uint8_t*>(stored))));
}

// As above with 30 fraction bits: 40 00 00 00 gives 1.0.
std::string Fixed2_30ToText(const void* stored) {
  return Fixed2_30ValueToText(static_cast<std::int32_t>(ReadBE32(static_cast<const std::uint8_t*>(stored))));
}

std::string SecondsToTimecodeText(double seconds) {
  // Written as a negated test so that NaN is turned away along with negative values. The upper
  // limit equals 359 days.
  if (!(seconds >= 0) || seconds >= 31017600.0) return "--:--:--:--";
  // Rounding the whole value to hundredths carries into every larger unit.
  auto hundredths = static_cast<std::int64_t>(std::llround(seconds * 100.0));
  // For 59.996 seconds the rounded value is 6000 hundredths, so cs is 0 and total 60, and the text
  // reads 00:01:00.00 rather than showing 60 seconds.
  const std::int64_t cs = hundredths % 100;
  std::int64_t total = hundredths / 100;
  const std::int64_t days = total / 86400;
  total %= 86400;
  std::string text = fmt::format("{:02}:{:02}:{:02}.{:02}", total / 3600, total / 60 % 60, total % 60, cs);
  // Days appear only when there are some: 90061.5 seconds gives (1)01:01:01.50.
  if (days > 0) text = fmt::format("({}){}", days, text);
  return text;
}

// Reads up to a zero byte or maxCount bytes, whichever comes first. The count is the number of
// bytes consumed, the zero included, so a caller can step past the string. Bytes outside printable
// ASCII are counted but left out of the text: 41 0A 42 00 gives AB and a count of 4. A maxCount of
// 0 or less gives an empty text and a count of 0.
bool ReadCountedString(const std::uint8_t* bytes, std::int64_t maxCount, std::string& text,
                       std::int64_t& count) {
  return Guarded("ReadCountedString", false, [&] {
    text.clear();
    count = 0;
    for (std::int64_t i = 0; i < maxCount; ++i) {
      const std::uint8_t b = bytes[i];
      ++count;
      if (b == 0) break;
      if (b >= 32 && b <= 126) text.push_back(static_cast<char>(b));
    }
    return true;
  });
}

// Returns the text before the first CR LF and removes both from the argument; a lone line feed
// does not split. Without a separator the whole text is returned and the argument left empty.
std::string CutFirstLine(std::string& text) {
  const auto p = text.find("\r\n");
  if (p == std::string::npos) {
    std::string all = std::move(text);
    // A moved-from string has no specified content, so it is emptied explicitly for callers that
    // loop until nothing is left.
    text.clear();
    return all;
  }
  std::string first = text.substr(0, p);
  text.erase(0, p + 2);
  return first;
}

// Works like CutFirstLine with a semicolon. From a;;b it returns a and leaves ;b, and the next
// call returns an empty field, so an empty result alone does not mean the text is used up.
std::string CutFirstField(std::string& text) {
  const auto p = text.find(';');
  if (p == std::string::npos) {
    std::string all = std::move(text);
    text.clear();
    return all;
  }
  std::string first = text.substr(0, p);
  text.erase(0, p + 1);
  return first;
}

std::string ReverseText(std::string_view text) {
  // Reverse by characters so multi-byte characters stay whole.
  std::string out;
  out.reserve(text.size());
  std::size_t end = text.size();
  while (end > 0) {
    // Starts at the last byte and moves back over UTF-8 continuation bytes, those of the form
    // 10xxxxxx, to the start of the character. The bytes 61 C3 A9 become C3 A9 61. The test for
    // start > 0 ends the search in text that begins with a continuation byte.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    out.append(text.substr(start, end - start));
    end = start;
  }
  return out;
}

// The width counts characters, not bytes, so text with multi-byte characters still lines up.
// Longer text is returned uncut.
std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t n = CharacterCount(text);
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string PadLeft(std::string_view text, std::size_t width) {
  const std::size_t n = CharacterCount(text);
  std::string out;
  if (n < width) out.assign(width - n, ' ');
  out.append(text);
  return out;
}

std::string ByteToHex(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The braces build a string of exactly two characters, high digit first, so 10 gives 0A.
  return std::string{kDigits[b >> 4], kDigits[b & 15]};
}

std::string BoolToText(bool flag) { return flag ? "True" : "False"; }

// Changes a to z only. Bytes of multi-byte characters lie outside that range and pass through
// unchanged.
std::string UpperCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Strips spaces and all control characters from both ends. The unsigned casts keep bytes above 127
// from looking negative and being trimmed too. Text made up of blanks gives an empty string.
std::string UpperCaseAsciiTrimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return UpperCaseAscii(std::string(text.substr(begin, end - begin)));
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum can overflow only if both numbers have the same sign, so the sign of b tells which limit
  // was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return std::numeric_limits<std::int64_t>::max();
}

std::int64_t SaturatingInt64(long double value) {
  // Handled first because NaN fails both range tests below and converting it to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  constexpr long double kLimit = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
  // Must include equality: where long double is no wider than double, the limit rounds up to 2^63,
  // which no longer fits the integer type.
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace tessaly
