/*
 * Converts between UTF-8, UTF-16 and Windows-1252, one code point at a time. NextCodePoint and
 * Cp1252CodePoint turn bytes into code points, and AppendCodePoint is the one place that encodes
 * them as UTF-8. Malformed input does not stop a conversion but yields U+FFFD. The Shown functions
 * take the same path with line-breaking characters blanked, and ShownText uses that U+FFFD to
 * detect text that is not UTF-8.
 */
#include "platform/text.h"

namespace tessaly {
namespace {

// Windows-1252 bytes 0x80..0x9F; the five undefined ones keep their C1 code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Does not check the value; the callers here replace surrogates beforehand. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Outside 0x80 to 0x9F the byte is its own code point: 0xE9 is U+00E9.
char32_t Cp1252CodePoint(std::uint8_t byte) { return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte; }

// A character that may end or break a line where a text is shown.
bool BreaksLines(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029; }

void AppendShown(std::string& out, char32_t cp) { AppendCodePoint(out, BreaksLines(cp) ? U' ' : cp); }

// Decodes one code point; malformed sequences give U+FFFD and advance one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  // The index must be inside the text, and each call moves it on, so callers' loops end. A
  // complete sequence with a forbidden value is taken whole: ED A0 80, a surrogate, gives one
  // U+FFFD. A cut-off E2 82 gives two, one per byte.
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) { ++i; return b0; }
  if ((b0 & 0xE0) == 0xC0) {
    int c1 = cont(1);
    // The lower bound rejects overlong forms: C0 AF would otherwise pass for "/".
    if (c1 >= 0) { i += 2; char32_t cp = ((b0 & 0x1F) << 6) | c1; if (cp >= 0x80) return cp; return 0xFFFD; }
  } else if ((b0 & 0xF0) == 0xE0) {
    int c1 = cont(1), c2 = cont(2);
    if (c1 >= 0 && c2 >= 0) { i += 3; char32_t cp = ((b0 & 0x0F) << 12) | (c1 << 6) | c2; if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return cp; return 0xFFFD; }
  } else if ((b0 & 0xF8) == 0xF0) {
    int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
      i += 4;
      char32_t cp = ((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
      if (cp >= 0x10000 && cp <= 0x10FFFF) return cp;
      return 0xFFFD;
    }
  }
  ++i;
  return 0xFFFD;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, as no sequence gives more UTF-16 units than it has bytes.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves F600 here, whose upper ten bits give D83D and lower ten DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate without a low one behind it becomes U+FFFD alone; the next unit is then
    // handled by itself.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendCodePoint(out, cp);
  }
  return out;
}

void AppendCp1252(std::string& out, std::uint8_t byte) { AppendCodePoint(out, Cp1252CodePoint(byte)); }

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // The cast matters where char is signed: 0x80 and above would otherwise be negative.
  for (char c : bytes) AppendCp1252(out, static_cast<std::uint8_t>(c));
  return out;
}

std::string ShownCp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendShown(out, Cp1252CodePoint(static_cast<std::uint8_t>(c)));
  return out;
}

std::string ShownText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t at = i;
    const char32_t cp = NextCodePoint(bytes, i);
    // A replacement where none was stored: the text is not UTF-8.
    if (cp == 0xFFFD && bytes.substr(at, 3) != "\xEF\xBF\xBD") return ShownCp1252(bytes);
    AppendShown(out, cp);
  }
  return out;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  // Skips continuation bytes without decoding, so C3 A9 counts as one.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace tessaly
