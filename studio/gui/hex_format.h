#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

// What the hex view and the hex editor show for each byte value in the
// character column: 0x20-0x7E and 0xA0-0xFF (but 0xAD) as themselves, the
// rest as '.'.
extern const std::array<char16_t, 256> kHexCharMap;
// Appends the character column's character for byte, as UTF-8.
void AppendHexChar(std::string& out, std::uint8_t byte);

inline constexpr int kHexBytesPerLine = 16;
// "0x" + 16 digits + 3 blanks.
inline constexpr int kHexColumnStart = 21;
inline constexpr int kHexColumnWidth = 50;
inline constexpr int kCharColumnStart = kHexColumnStart + kHexColumnWidth;
// A full line plus its line break.
inline constexpr int kHexLineStride = kCharColumnStart + kHexBytesPerLine + 1;
inline constexpr int kHexMaxLines = 640;
// The scroll bar's range.
inline constexpr int kHexBarMax = 100000;

// The hex and character columns of len bytes, one line per 16 bytes (the last
// may be shorter). Empty for len <= 0 or no data.
std::vector<std::string> MemToStrLines2(const std::uint8_t* data, std::int64_t len);

// One drawn line: "0x" + the line's offset in 16 upper-case digits, three
// blanks, the columns of up to 16 bytes. UTF-8.
std::string FormatHexLine(std::int64_t lineOffset, const std::uint8_t* data, int len);

// The marked part of one drawn line, in character positions from the line's
// first character (add Line * kHexLineStride for the pane position).
struct THexMarkRun {
  int Line = 0;
  int HexStart = 0;
  int HexLength = 0;
  int CharStart = 0;
  int CharLength = 0;
  bool operator==(const THexMarkRun&) const = default;
};

// The runs that mark [selStart, selStart + selLength) on the lines drawn from
// firstLine (a multiple of 16); bytesShown is the count of bytes drawn, so a
// short last line is marked only over the bytes it shows.
std::vector<THexMarkRun> HexMarkRuns(std::int64_t firstLine, std::int64_t bytesShown,
                                     std::int64_t selStart, std::int64_t selLength);

enum class THexStep { LineUp, LineDown, PageUp, PageDown, Home, End };

// The offset one navigation step leads to from last in a file of size bytes;
// page is the byte count of one page.
std::int64_t HexStepOffset(THexStep step, std::int64_t last, std::int64_t size, std::int64_t page);

// The bar position for an offset: Trunc(100000 * offset / size), 0 for an empty file.
int HexBarPosition(std::int64_t offset, std::int64_t size);

// The offset a dragged thumb at position stands for.
std::int64_t HexThumbOffset(int position, std::int64_t size);

// Lines drawn in a pane of the given height: height / lineHeight - 1, within 1..640.
int HexLineCount(int paneHeight, int lineHeight);

}  // namespace tessaly
