#pragma once
// The hex editor's grid without any widget: which byte each cell holds, the
// cells' texts, the rules that fix up typed text, and the changed bytes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessaly {

class TReadWriteFile;

// A cell of the grid: column 0 the line offsets, 1..16 the bytes, 17 the
// characters; row 0 the column titles, rows 1.. the 16-byte lines.
struct THexCell {
  int Col = -1;
  std::int64_t Row = -1;
  bool operator==(const THexCell&) const = default;
};

class THexEditGrid {
 public:
  static constexpr int kColumnCount = 18;
  static constexpr int kCharColumn = 17;

  // The range shown: the file offset of its first byte and its length. The
  // grid starts at the 16-byte line that holds the first byte.
  THexEditGrid(std::int64_t offset, std::int64_t size);

  // The bytes as read from the file (the unchanged values); fewer than the
  // range's size when the file ends first, and the cells past them stay empty.
  void SetBytes(std::vector<std::uint8_t> bytes);

  std::int64_t Offset() const { return FOffset; }
  std::int64_t Size() const { return FSize; }
  std::int64_t BytesRead() const { return static_cast<std::int64_t>(FBuffer.size()); }
  // The first byte's column before the 1-based shift: offset mod 16.
  int M() const { return FM; }
  // Title row plus one row per line of the range.
  std::int64_t RowCount() const { return FDataRows + 1; }

  // Byte index in the range of a byte cell, or -1 (other columns, the cells
  // before the first byte and past the last byte read).
  std::int64_t ByteIndex(int col, std::int64_t row) const;
  THexCell CellOfByte(std::int64_t index) const;
  std::int64_t FileOffset(int col, std::int64_t row) const;
  // Byte cells holding a byte may be selected and edited; no other cell.
  bool CanSelect(int col, std::int64_t row) const { return ByteIndex(col, row) >= 0; }
  THexCell FirstCell() const { return {FM + 1, 1}; }
  // Enter's step: the next column, past 16 column 1 of the next row, never
  // beyond the last byte.
  THexCell NextByteCell(THexCell cell) const;

  // What the cell shows: "00".."0F" over the byte columns, "0x" + 16 digits
  // in column 0, two upper-case digits per byte, the row's characters in
  // column 17 (UTF-8; the first row starts with M() blanks); empty elsewhere.
  std::string CellText(int col, std::int64_t row) const;
  std::string RowChars(std::int64_t row) const;

  // The cell the user was on last, for stepping on.
  THexCell LastSelectedCell() const { return FLastSelectedCell; }
  // False for a cell that may not be selected; otherwise it becomes the last one.
  bool SelectCell(int col, std::int64_t row);

  // Typed text into a byte cell: upper-cased; a first character that is
  // neither a hex digit nor a blank gives "00"; a second one that is neither
  // gives the first and "0"; empty or blank text gives "00"; a remaining
  // blank becomes "0". The value shown is the value recorded. Answers the
  // cell's text (unchanged for a cell that cannot be edited).
  std::string SetEditText(int col, std::int64_t row, const std::string& text);
  // Records the cell's new value: the cell counts as changed exactly while it
  // differs from the byte read.
  void AddChangedCell(int col, std::int64_t row, std::uint8_t value);
  bool GetOriginalValue(int col, std::int64_t row, std::uint8_t& value) const;
  bool IsChanged(int col, std::int64_t row) const;
  std::size_t ChangedCount() const { return FChanged.size(); }
  // The value shown for a byte of the range (changed or read).
  std::uint8_t Value(std::int64_t index) const;

  // The changed bytes as runs of neighbouring offsets, in file order.
  struct TRun {
    std::int64_t FileOffset = 0;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<TRun> ChangedRuns() const;

  // Writes every run through the file, each write checked, then syncs. The
  // runs written become the unchanged values. On a failure: false, and
  // Report says what failed and which bytes were and were not written.
  struct TSaveReport {
    std::vector<TRun> Written;
    std::vector<TRun> NotWritten;
    std::string Reason;
  };
  bool SaveChanges(TReadWriteFile& file, TSaveReport& report);

 private:
  std::int64_t FOffset;
  std::int64_t FSize;
  int FM;
  std::int64_t FDataRows;
  std::vector<std::uint8_t> FBuffer;
  // Byte index -> new value.
  std::map<std::int64_t, std::uint8_t> FChanged;
  THexCell FLastSelectedCell;
};

// "0x" + 16 upper-case hex digits of a file offset; and a list of runs as
// "0x1230-0x1233, 0x1240" (inclusive ranges), "nothing" when empty.
std::string HexOffsetText(std::int64_t offset);
std::string HexRunsText(const std::vector<THexEditGrid::TRun>& runs);

}  // namespace tessaly
