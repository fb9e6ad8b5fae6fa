/*
 * Turns bytes into hex dump lines and does the offset arithmetic for a pane showing them:
 * selection marks, key steps, scroll bar positions and line counts. The functions work on their
 * arguments and share only a constant character table. HexMarkRuns counts positions in the layout
 * that FormatHexLine and MemToStrLines2 produce, so a change to the line format has to be made in
 * both places.
 */
#include "studio/gui/hex_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "platform/debug_log.h"
#include "studio/hex_search.h"

namespace tessaly {
namespace {

// Each byte value gets exactly one character, a dot if it is not shown as itself, so a character's
// position in the line still tells its byte.
constexpr std::array<char16_t, 256> MakeHexCharMap() {
  std::array<char16_t, 256> map{};
  for (int b = 0; b < 256; ++b) {
    map[b] = ShownAsItself(static_cast<char32_t>(b)) ? static_cast<char16_t>(b) : u'.';
  }
  return map;
}

std::int64_t SaturatedEnd(std::int64_t start, std::int64_t length) {
  // Compares by subtraction because the sum itself could overflow. This needs a start of 0 or
  // more; four below the maximum plus 16 gives the maximum.
  if (length > std::numeric_limits<std::int64_t>::max() - start) return std::numeric_limits<std::int64_t>::max();
  return start + length;
}

}  // namespace

const std::array<char16_t, 256> kHexCharMap = MakeHexCharMap();

void AppendHexChar(std::string& out, std::uint8_t byte) {
  const char16_t c = kHexCharMap[byte];
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    // Table entries stay below 0x100, so two UTF-8 bytes are enough: an entry 0xE9 becomes C3 A9.
    // A text's length in bytes can therefore exceed its number of characters.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::vector<std::string> MemToStrLines2(const std::uint8_t* data, std::int64_t len) {
  return GuardedLine("rqv: Error in MemToStrLines2 call...", std::vector<std::string>{}, [&] {
    std::vector<std::string> lines;
    if (data == nullptr || len <= 0) return lines;
    lines.reserve(static_cast<std::size_t>((len + kHexBytesPerLine - 1) / kHexBytesPerLine));
    for (std::int64_t start = 0; start < len; start += kHexBytesPerLine) {
      const std::int64_t count = std::min<std::int64_t>(kHexBytesPerLine, len - start);
      std::string hex;
      std::string chars;
      for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t b = data[start + i];
        hex += fmt::format("{:02X} ", b);
        AppendHexChar(chars, b);
      }
      // Pads a short last line so its characters start in the same column: 5 bytes fill 15 places
      // and the rest are blanks.
      hex.resize(kHexColumnWidth, ' ');
      lines.push_back(hex + chars);
    }
    return lines;
  });
}

std::string FormatHexLine(std::int64_t lineOffset, const std::uint8_t* data, int len) {
  // At most one line's worth of bytes is used. Null data or a length of 0 leaves just the offset
  // and its blanks.
  const auto columns = MemToStrLines2(data, std::min(len, kHexBytesPerLine));
  return fmt::format("0x{:016X}   ", static_cast<std::uint64_t>(lineOffset)) +
         (columns.empty() ? std::string() : columns.front());
}

std::vector<THexMarkRun> HexMarkRuns(std::int64_t firstLine, std::int64_t bytesShown,
                                     std::int64_t selStart, std::int64_t selLength) {
  std::vector<THexMarkRun> runs;
  if (selLength <= 0 || bytesShown <= 0) return runs;
  const std::int64_t selEnd = SaturatedEnd(selStart, selLength);
  const std::int64_t shownEnd = SaturatedEnd(firstLine, bytesShown);
  int line = 0;
  for (std::int64_t lineStart = firstLine; lineStart < shownEnd; lineStart += kHexBytesPerLine, ++line) {
    const std::int64_t lineEnd = std::min(SaturatedEnd(lineStart, kHexBytesPerLine), shownEnd);
    if (!(lineStart < selEnd && selStart < lineEnd)) continue;
    const std::int64_t begin = std::max(selStart, lineStart);
    const std::int64_t end = std::min(lineEnd, selEnd);
    const int col = static_cast<int>(begin - lineStart);
    const int count = static_cast<int>(end - begin);
    // The blank after the last marked byte stays unmarked.
    runs.push_back({line, kHexColumnStart + 3 * col, 3 * count - 1, kCharColumnStart + col, count});
  }
  return runs;
}

std::int64_t HexStepOffset(THexStep step, std::int64_t last, std::int64_t size, std::int64_t page) {
  const std::int64_t lastByte = std::max<std::int64_t>(size - 1, 0);
  switch (step) {
    case THexStep::LineUp: return std::max<std::int64_t>(last - kHexBytesPerLine, 0);
    // A step past the end lands on the last byte: with size 20, going down from 10 aims at 26 and
    // gives 19.
    case THexStep::LineDown: return std::min(SaturatedEnd(last, kHexBytesPerLine), lastByte);
    case THexStep::PageUp: return std::max<std::int64_t>(last - page, 0);
    case THexStep::PageDown: return std::min(SaturatedEnd(last, page), lastByte);
    case THexStep::Home: return 0;
    case THexStep::End: return lastByte;
  }
  return last;
}

int HexBarPosition(std::int64_t offset, std::int64_t size) {
  if (size <= 0 || offset <= 0) return 0;
  // Floating point keeps the product from overflowing for large offsets; an offset past the size
  // is held at kHexBarMax.
  const long double position = static_cast<long double>(kHexBarMax) * offset / size;
  return static_cast<int>(std::min<long double>(position, kHexBarMax));
}

std::int64_t HexThumbOffset(int position, std::int64_t size) {
  if (size <= 0) return 0;
  const long double offset = static_cast<long double>(size) * (static_cast<long double>(position) / kHexBarMax);
  // The bar's far end works out to size, one past the last byte, hence the limit of size - 1. The
  // min below repeats it in integers, where size - 1 is exact.
  const std::int64_t whole = offset <= 0 ? 0 : static_cast<std::int64_t>(std::min<long double>(offset, size - 1));
  return std::min(whole, size - 1);
}

int HexLineCount(int paneHeight, int lineHeight) {
  if (lineHeight <= 0) return 1;
  // One line fewer than fits, but at least one: a height of 300 with lines of 16 gives 18 - 1 =
  // 17, subject to kHexMaxLines.
  return std::clamp(paneHeight / lineHeight - 1, 1, kHexMaxLines);
}

}  // namespace tessaly
