/*
 * Pins the exact results of the small conversion helpers: byte order, four-character codes, dates,
 * fixed-point numbers, timecodes and strings. The tests share no state, and most are tables of an
 * input and the text it must give, so a change in rounding, padding or character mapping shows up
 * as a changed string.
 */
#include "atoms/utility.h"

#include <gtest/gtest.h>

#include "atoms/fourcc.h"

namespace tessaly {
namespace {

TEST(ByteOrder, SwapsKeepTheirShapes) {
  // Only the low two bytes trade places; the upper half passes through.
  EXPECT_EQ(Swap16(0xAABB1234u), 0xAABB3412u);
  EXPECT_EQ(Swap32(0x11223344u), 0x44332211u);
  // The first argument becomes the high half, and each half is byte-swapped by itself. The first
  // character of a code likewise ends up in the lowest byte.
  EXPECT_EQ(Swap64(0x44332211u, 0x88776655u), 0x1122334455667788ull);
  EXPECT_EQ(fourcc("moov"), 0x766F6F6Du);
}

TEST(FourCC, TextMapsWindows1252AndBlanksNul) {
  EXPECT_EQ(FourCCToString(fourcc("\0\0\0\0")), "    ");
  EXPECT_EQ(FourCCToString(fourcc("aps ")), "aps ");
  EXPECT_EQ(FourCCToString(fourcc("\xA9nam")), "\xC2\xA9nam");  // © as UTF-8
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the \x80 escape.
  EXPECT_EQ(FourCCToString(fourcc("\x80" "abc")), "\xE2\x82\xAC" "abc");  // €
}

TEST(FourCC, ShortNames) {
  std::string name = "x";
  // An unknown code also clears the name, so the old "x" must be gone.
  EXPECT_FALSE(GetAtomShortName(fourcc("skip"), name));
  EXPECT_EQ(name, "");
  EXPECT_TRUE(GetAtomShortName(fourcc("\0\0\0\0"), name));
  EXPECT_EQ(name, "Terminator");
  EXPECT_TRUE(GetAtomShortName(fourcc("dref"), name));
  EXPECT_EQ(name, "Data Referance");
  EXPECT_TRUE(GetAtomShortName(fourcc("icpf"), name));
  EXPECT_EQ(name, "ProRes Frame");
}

TEST(Dates, MacSecondsText) {
  struct Case { std::uint64_t seconds; const char* text; };
  const Case cases[] = {
      {0, "01.01.1904 00:00:00"},
      {86400 + 3661, "02.01.1904 01:01:01"},
      {2082844800ull, "01.01.1970 00:00:00"},
      // 64-bit times keep dates past 2040: 2050-06-15 12:00:00.
      {4621752000ull, "15.06.2050 12:00:00"},
      {0xFFFFFFFFull, "06.02.2040 06:28:15"},
  };
  for (const auto& c : cases) EXPECT_EQ(MacSecondsToText(c.seconds), c.text) << c.seconds;
}

TEST(FixedPoint, TrueValues) {
  struct Case { std::int32_t v; const char* t16; };
  // The value is divided by 65536 and rounded to five places: 1 / 65536 = 0.0000153 gives 0.00002.
  // Trailing zeros go, but one digit stays after the point.
  const Case cases[] = {
      {0x00010000, "1.0"}, {0x00018000, "1.5"}, {static_cast<std::int32_t>(0xFFFE8000u), "-1.5"},
      {static_cast<std::int32_t>(0xFFFF0000u), "-1.0"}, {0, "0.0"}, {0x00000001, "0.00002"},
      {0x0000FFFF, "0.99998"}, {0x01E00000, "480.0"}, {0x00004000, "0.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fixed16_16ValueToText(c.v), c.t16) << c.v;
  // The stored form is big-endian, so these bytes are 0xFFFF0000, or -1.
  const std::uint8_t stored[4] = {0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(Fixed16_16ToText(stored), "-1.0");
  const std::uint8_t one230[4] = {0x40, 0, 0, 0};
  EXPECT_EQ(Fixed2_30ToText(one230), "1.0");
  EXPECT_EQ(Fixed2_30ValueToText(0x20000000), "0.5");
  EXPECT_EQ(Fixed2_30ValueToText(static_cast<std::int32_t>(0xC0000000u)), "-1.0");
  EXPECT_EQ(Fixed2_30ValueToText(1), "0.0000000009");
}

TEST(Timecode, TextAndCarries) {
  struct Case { double s; const char* text; };
  // 31017600 seconds are 359 days, the first value refused; one second less still shows day 358.
  // Rounding to hundredths happens before the split into fields, so 59.996 carries into the minute
  // and 86399.996 into the day.
  const Case cases[] = {
      {-1, "--:--:--:--"},          {31017600, "--:--:--:--"},
      {3725.5, "01:02:05.50"},      {90061, "(1)01:01:01.00"},
      {59.996, "00:01:00.00"},      {3599.999, "01:00:00.00"},
      {86399.996, "(1)00:00:00.00"}, {0, "00:00:00.00"},
      {10, "00:00:10.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(SecondsToTimecodeText(c.s), c.text) << c.s;
  EXPECT_EQ(SecondsToTimecodeText(31017599).substr(0, 5), "(358)");
  EXPECT_EQ(SecondsToTimecodeText(std::numeric_limits<double>::quiet_NaN()), "--:--:--:--");
}

TEST(Strings, CountedString) {
  const std::uint8_t bytes[] = {5, 'A', 0xE9, 'B', 0, 'C'};
  std::string text;
  std::int64_t count = 0;
  ASSERT_TRUE(ReadCountedString(bytes, sizeof bytes, text, count));
  EXPECT_EQ(text, "AB");
  EXPECT_EQ(count, 5);  // every byte up to and with the NUL
  // The leading 5 promises more than the two bytes that follow. Reading stops at the buffer's end
  // and still succeeds; 0xE9 is counted but left out of the text.
  ASSERT_TRUE(ReadCountedString(bytes, 3, text, count));
  EXPECT_EQ(text, "A");
  EXPECT_EQ(count, 3);
}

TEST(Strings, CutsPadsAndHex) {
  std::string fields = "a;b;c";
  EXPECT_EQ(CutFirstField(fields), "a");
  EXPECT_EQ(fields, "b;c");
  std::string lines = "one\r\ntwo";
  EXPECT_EQ(CutFirstLine(lines), "one");
  EXPECT_EQ(CutFirstLine(lines), "two");
  EXPECT_EQ(lines, "");
  EXPECT_EQ(ReverseText("abc"), "cba");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
  EXPECT_EQ(PadRight("\xC2\xA9x", 3), "\xC2\xA9x ");  // widths count characters
  EXPECT_EQ(PadLeft("7", 3), "  7");
  EXPECT_EQ(ByteToHex(0xAF), "AF");
  EXPECT_EQ(BoolToText(true), "True");
}

TEST(Strings, UpperCasesAsciiOnly) {
  EXPECT_EQ(UpperCaseAscii("vide-\xC3\xA9z"), "VIDE-\xC3\xA9Z");  // UTF-8 bytes kept
  EXPECT_EQ(UpperCaseAsciiTrimmed(" \t-dump_txt\r\n"), "-DUMP_TXT");
  EXPECT_EQ(UpperCaseAsciiTrimmed("a b"), "A B");
  // The control character is trimmed along with the blanks, while a blank between words stays.
  EXPECT_EQ(UpperCaseAsciiTrimmed(" \x01 "), "");
}

}  // namespace
}  // namespace tessaly
