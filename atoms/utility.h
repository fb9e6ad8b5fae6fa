#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/debug_log.h"

namespace tessaly {

// Byte order. Every number in a media file is big-endian.
std::uint32_t Swap16(std::uint32_t value);
std::uint32_t Swap32(std::uint32_t value);
std::uint64_t Swap64(std::uint32_t first, std::uint32_t second);

// Exactly four characters: the code's bytes in file order, each taken as a
// Windows-1252 character, NUL and the other control bytes shown as blanks.
std::string FourCCToString(std::uint32_t code);
bool GetAtomShortName(std::uint32_t code, std::string& name);
// The same name, empty when the code has none.
std::string_view AtomShortName(std::uint32_t code);

struct TMacDateTime {
  std::int64_t Year;
  int Month, Day, Hour, Minute, Second, Millisecond;
};
// Seconds since 1904-01-01 00:00:00. The full 64-bit value is taken, so
// version-1 times past 2040 keep their date.
TMacDateTime MacSecondsToDateTime(std::uint64_t seconds);
// "dd.mm.yyyy hh:nn:ss"
std::string MacSecondsToText(std::uint64_t seconds);

// True values of fixed-point numbers: sign, integer part, "." and the
// fraction in decimal without trailing zeros (at least one digit).
std::string Fixed16_16ToText(const void* stored);
std::string Fixed2_30ToText(const void* stored);
std::string Fixed16_16ValueToText(std::int32_t value);
std::string Fixed2_30ValueToText(std::int32_t value);

// "hh:mm:ss.hh", with "(days)" in front when days > 0; "--:--:--:--" out of range.
std::string SecondsToTimecodeText(double seconds);

// Reads at most maxCount bytes up to the first NUL, keeping bytes 32..126.
// count is the number of bytes consumed (the NUL included when one was met).
bool ReadCountedString(const std::uint8_t* bytes, std::int64_t maxCount, std::string& text,
                       std::int64_t& count);

std::string CutFirstLine(std::string& text);
std::string CutFirstField(std::string& text);
std::string ReverseText(std::string_view text);
// Widths count characters, not bytes.
std::string PadRight(std::string_view text, std::size_t width);
std::string PadLeft(std::string_view text, std::size_t width);
std::string ByteToHex(std::uint8_t b);
std::string BoolToText(bool flag);
// ASCII letters upper-cased, every other byte kept.
std::string UpperCaseAscii(std::string text);
// The same after dropping leading and trailing blanks and control characters.
std::string UpperCaseAsciiTrimmed(std::string_view text);

// The code's four bytes into to in file order; true when all are printable
// ASCII, which stands for itself.
inline bool WriteCodeBytes(char* to, std::uint32_t code) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<char>(code >> (8 * i));
  for (int i = 0; i < 4; ++i)
    if (to[i] < 0x20 || to[i] > 0x7E) return false;
  return true;
}

// The last count upper-case hexadecimal digits of value into to, leading
// zeros kept.
inline void WriteHexDigits(char* to, std::uint64_t value, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = count - 1; i >= 0; --i, value >>= 4) to[i] = kDigits[value & 15];
}

// Big-endian helpers for raw buffers.
inline std::uint16_t ReadBE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint32_t ReadBE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
inline std::uint64_t ReadBE64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(ReadBE32(p)) << 32 | ReadBE32(p + 4);
}
inline void WriteBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline void WriteBE64(std::uint8_t* p, std::uint64_t v) {
  WriteBE32(p, static_cast<std::uint32_t>(v >> 32));
  WriteBE32(p + 4, static_cast<std::uint32_t>(v));
}

// Signed 64-bit arithmetic that stops at the type's bounds instead of wrapping.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b);
// For non-negative factors, such as a sample count times a sample size: an
// overflow gives the largest value.
std::int64_t SaturatingMul(std::int64_t a, std::int64_t b);
// value truncated toward zero and held to the 64-bit range; 0 for NaN.
std::int64_t SaturatingInt64(long double value);

}  // namespace tessaly
