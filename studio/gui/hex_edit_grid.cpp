/*
 * Maps grid cells to the bytes of a file range and keeps the bytes as read, with new values in a
 * separate map. ByteIndex is the gate: selecting, editing, change marks and cell texts go through
 * it, and its -1 means the cell holds no byte. Each key in FChanged is a valid index into FBuffer
 * whose new value differs from the byte there. SetBytes supplies the buffer and forgets earlier
 * changes; SaveChanges writes the changes as runs and moves what was written into the buffer.
 */
#include "studio/gui/hex_edit_grid.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/read_write_file.h"
#include "studio/gui/hex_format.h"

namespace tessaly {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Needs a character that IsHexDigit has accepted, so letters must be upper-cased first. 'C' gives
// 67 - 65 + 10 = 12.
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

}  // namespace

// FM and FDataRows are computed from the members already raised to 0 or more, so those must stay
// declared first. Offset 0x1235 and size 20 give FM 5 and (20 + 5 + 15) / 16 = 2 rows.
THexEditGrid::THexEditGrid(std::int64_t offset, std::int64_t size)
    : FOffset(std::max<std::int64_t>(offset, 0)),
      FSize(std::max<std::int64_t>(size, 0)),
      FM(static_cast<int>(FOffset % kHexBytesPerLine)),
      FDataRows((FSize + FM + kHexBytesPerLine - 1) / kHexBytesPerLine) {}

void THexEditGrid::SetBytes(std::vector<std::uint8_t> bytes) {
  if (static_cast<std::int64_t>(bytes.size()) > FSize) bytes.resize(static_cast<std::size_t>(FSize));
  FBuffer = std::move(bytes);
  // The changes are keyed by index into the old bytes and mean nothing for the new ones.
  FChanged.clear();
}

std::int64_t THexEditGrid::ByteIndex(int col, std::int64_t row) const {
  if (col < 1 || col > kHexBytesPerLine || row < 1 || row > FDataRows) return -1;
  // With FM 5, column 6 of row 1 is index 0, and column 5 gives -1. The upper limit is the number
  // of bytes read, not the range's size.
  const std::int64_t index = kHexBytesPerLine * (row - 1) + (col - 1) - FM;
  return index >= 0 && index < BytesRead() ? index : -1;
}

// The inverse of ByteIndex, without its range check: with FM 5, index 11 gives column 1 of row 2.
THexCell THexEditGrid::CellOfByte(std::int64_t index) const {
  return {static_cast<int>((FM + index) % kHexBytesPerLine) + 1, (FM + index) / kHexBytesPerLine + 1};
}

std::int64_t THexEditGrid::FileOffset(int col, std::int64_t row) const {
  // FOffset - FM is the start of the first line, so column 1 of row 1 has an offset even if the
  // range begins later: 0x1230 for offset 0x1235.
  return FOffset - FM + kHexBytesPerLine * (row - 1) + (col - 1);
}

THexCell THexEditGrid::NextByteCell(THexCell cell) const {
  const std::int64_t index = ByteIndex(cell.Col, cell.Row);
  if (index < 0 || index + 1 >= BytesRead()) return cell;
  return CellOfByte(index + 1);
}

// Needs an index that ByteIndex has answered as 0 or more.
std::uint8_t THexEditGrid::Value(std::int64_t index) const {
  const auto changed = FChanged.find(index);
  return changed != FChanged.end() ? changed->second : FBuffer[static_cast<std::size_t>(index)];
}

std::string THexEditGrid::CellText(int col, std::int64_t row) const {
  if (row == 0) return col >= 1 && col <= kHexBytesPerLine ? fmt::format("{:02X}", col - 1) : std::string();
  if (row < 1 || row > FDataRows) return {};
  if (col == 0) return HexOffsetText(FileOffset(1, row));
  if (col == kCharColumn) return RowChars(row);
  const std::int64_t index = ByteIndex(col, row);
  return index >= 0 ? fmt::format("{:02X}", Value(index)) : std::string();
}

std::string THexEditGrid::RowChars(std::int64_t row) const {
  std::string text;
  // The blanks put the first row's characters under the same positions as those of the rows below.
  if (row == 1) text.assign(static_cast<std::size_t>(FM), ' ');
  for (int col = 1; col <= kHexBytesPerLine; ++col) {
    const std::int64_t index = ByteIndex(col, row);
    if (index >= 0) AppendHexChar(text, Value(index));
  }
  return text;
}

bool THexEditGrid::SelectCell(int col, std::int64_t row) {
  if (!CanSelect(col, row)) return false;
  FLastSelectedCell = {col, row};
  return true;
}

std::string THexEditGrid::SetEditText(int col, std::int64_t row, const std::string& text) {
  if (!CanSelect(col, row)) return CellText(col, row);
  char first = text.size() > 0 ? Upper(text[0]) : ' ';
  char second = text.size() > 1 ? Upper(text[1]) : ' ';
  // A bad first character discards the second too: "G7" gives 00, while "7G" gives 70 and " 7"
  // gives 07.
  if (!IsHexDigit(first) && first != ' ') {
    first = '0';
    second = '0';
  } else if (!IsHexDigit(second) && second != ' ') {
    second = '0';
  }
  // A half-typed cell shows "0" in its blank, and that is what is recorded.
  if (first == ' ') first = '0';
  if (second == ' ') second = '0';
  AddChangedCell(col, row, static_cast<std::uint8_t>(HexValue(first) * 16 + HexValue(second)));
  return CellText(col, row);
}

void THexEditGrid::AddChangedCell(int col, std::int64_t row, std::uint8_t value) {
  const std::int64_t index = ByteIndex(col, row);
  if (index < 0) return;
  // Typing the byte as read back in removes the change, so it is neither marked nor written.
  if (value == FBuffer[static_cast<std::size_t>(index)]) {
    FChanged.erase(index);
  } else {
    FChanged[index] = value;
  }
}

bool THexEditGrid::GetOriginalValue(int col, std::int64_t row, std::uint8_t& value) const {
  const std::int64_t index = ByteIndex(col, row);
  if (index < 0) return false;
  value = FBuffer[static_cast<std::size_t>(index)];
  return true;
}

bool THexEditGrid::IsChanged(int col, std::int64_t row) const {
  const std::int64_t index = ByteIndex(col, row);
  return index >= 0 && FChanged.count(index) != 0;
}

std::vector<THexEditGrid::TRun> THexEditGrid::ChangedRuns() const {
  std::vector<TRun> runs;
  std::int64_t next = -1;
  for (const auto& [index, value] : FChanged) {
    // The map iterates in ascending order, so one pass is enough. With offset 0x100, changes at 3,
    // 4 and 7 give a run of two bytes at 0x103 and one of a single byte at 0x107.
    if (runs.empty() || index != next) runs.push_back({FOffset + index, {}});
    runs.back().Bytes.push_back(value);
    next = index + 1;
  }
  return runs;
}

bool THexEditGrid::SaveChanges(TReadWriteFile& file, TSaveReport& report) {
  report = {};
  std::vector<TRun> runs = ChangedRuns();
  std::size_t done = 0;
  for (; done < runs.size(); ++done) {
    const TRun& run = runs[done];
    if (!file.WriteAt(run.FileOffset, run.Bytes.data(), static_cast<std::int64_t>(run.Bytes.size()))) {
      report.Reason = fmt::format("writing {} byte(s) at offset {} failed: {}", run.Bytes.size(),
                                  HexOffsetText(run.FileOffset), file.Error());
      // Stops at the first failure. The failing run counts as not written as a whole, together
      // with those after it.
      break;
    }
  }
  report.Written.assign(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(done));
  report.NotWritten.assign(runs.begin() + static_cast<std::ptrdiff_t>(done), runs.end());
  // What reached the file is what the grid now compares against.
  for (const TRun& run : report.Written) {
    for (std::size_t i = 0; i < run.Bytes.size(); ++i) {
      // Turns the file offset back into a byte index, undoing the shift made in ChangedRuns.
      const std::int64_t index = run.FileOffset - FOffset + static_cast<std::int64_t>(i);
      FBuffer[static_cast<std::size_t>(index)] = run.Bytes[i];
      FChanged.erase(index);
    }
  }
  if (!report.Reason.empty()) return false;
  // A failed sync also answers false, although the report then lists each run as written.
  if (!file.Sync()) {
    report.Reason = fmt::format("the writes could not be flushed to the disk: {}", file.Error());
    return false;
  }
  return true;
}

std::string HexOffsetText(std::int64_t offset) { return fmt::format("0x{:016X}", static_cast<std::uint64_t>(offset)); }

std::string HexRunsText(const std::vector<THexEditGrid::TRun>& runs) {
  if (runs.empty()) return "nothing";
  std::string text;
  for (const THexEditGrid::TRun& run : runs) {
    if (!text.empty()) text += ", ";
    const std::int64_t last = run.FileOffset + static_cast<std::int64_t>(run.Bytes.size()) - 1;
    text += fmt::format("0x{:X}", run.FileOffset);
    if (last != run.FileOffset) text += fmt::format("-0x{:X}", last);
  }
  return text;
}

}  // namespace tessaly
