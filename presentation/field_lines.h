#pragma once
// The line shapes every formatter writes and the value texts they share. A
// formatter holds only its own labels; the shapes live here once.
#include <fmt/compile.h>
#include <fmt/format.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "atoms/processing.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "presentation/tree_nodes.h"

namespace tessaly {

class TQTBaseAtom;

// ---- display limits (tree only; the export never has them) ----

// Settable: the program loads and saves them under these names.
extern std::int32_t MAX_STTS_ATOM_ITEMS_COUNT;
extern std::int32_t MAX_STSS_ATOM_ITEMS_COUNT;
extern std::int32_t MAX_STSC_ATOM_ITEMS_COUNT;
extern std::int32_t MAX_STSZ_ATOM_ITEMS_COUNT;
extern std::int32_t MAX_STCO_ATOM_ITEMS_COUNT;
extern std::int32_t MAX_CO64_ATOM_ITEMS_COUNT;
extern std::int32_t MAX_CTTS_ATOM_ITEMS_COUNT;
// Fixed.
inline constexpr std::int32_t MAX_SDTP_ATOM_ITEMS_COUNT = 100;
inline constexpr std::int32_t MAX_TFRA_ATOM_ITEMS_COUNT = 100;
inline constexpr std::int32_t MAX_TRUN_ATOM_ITEMS_COUNT = 100;
inline constexpr std::int32_t MAX_FTYP_BRANDS_COUNT = 50;

inline constexpr std::int32_t kDefaultTableRowLimit = 100;
// "All rows" in the Properties dialog.
inline constexpr std::int32_t kAllTableRows = std::numeric_limits<std::int32_t>::max();
// Puts the seven settable limits back to their defaults.
void ResetTableRowLimits();

// ---- the line target ----

// Where a formatter's lines go: a node under Parent when both Nodes and
// Parent are given, and a line at Depth when ExportLine is given (an empty
// procedure counts as none).
struct TLineTarget {
  TTreeNodes* Nodes = nullptr;
  TTreeNode* Parent = nullptr;
  int Depth = 0;
  const TExportLineProc* ExportLine = nullptr;

  TLineTarget() = default;
  // Tree only.
  TLineTarget(TTreeNodes* nodes, TTreeNode* parent, int depth) : Nodes(nodes), Parent(parent), Depth(depth) {}
  TLineTarget(TTreeNodes* nodes, TTreeNode* parent, int depth, const TExportLineProc& exportLine)
      : Nodes(nodes), Parent(parent), Depth(depth), ExportLine(exportLine ? &exportLine : nullptr) {}
  // The target keeps a pointer: the procedure must outlive it.
  TLineTarget(TTreeNodes*, TTreeNode*, int, TExportLineProc&&) = delete;

  bool InTree() const { return Nodes != nullptr && Parent != nullptr; }
  bool Exporting() const { return ExportLine != nullptr; }
  bool Silent() const { return !InTree() && !Exporting(); }
  // The structure text when lines go only there (formatted straight into it).
  TExportText* TextOnly() const { return !InTree() && ExportLine != nullptr ? ExportLine->Text() : nullptr; }

  // Adds the line and exports it at Depth; answers the new node or nullptr.
  TTreeNode* Line(std::string_view text) const { return LineAt(text, Depth); }
  // The same with the export depth given (a few tables export deeper than their node).
  TTreeNode* LineAt(std::string_view text, int exportDepth) const;
  // Only a node (lines the export never shows).
  TTreeNode* NodeOnly(const std::string& text) const {
    return InTree() ? Nodes->AddChild(Parent, text, nullptr) : nullptr;
  }
  // The lines below node, one level deeper (node may be nullptr in the export).
  TLineTarget Below(TTreeNode* node) const {
    TLineTarget t = *this;
    t.Parent = node;
    t.Depth = Depth + 1;
    return t;
  }
  // Same parent and depth, without the export (tree-only lines).
  TLineTarget TreeOnly() const {
    TLineTarget t = *this;
    t.ExportLine = nullptr;
    return t;
  }
};

namespace detail {
// A line already formatted: the node, and the line handed to the export.
TTreeNode* AddFormattedLine(const TLineTarget& t, std::string_view text, int exportDepth);
// PadRight(label, width) + " : ".
void AppendLabel(TLineText& out, std::string_view label, std::size_t width);
}  // namespace detail

// Emits one line whose text fill(TLineText&) appends: straight into the
// structure text when the line goes only there, else through a scratch text.
template <typename Fill>
TTreeNode* EmitLine(const TLineTarget& t, int exportDepth, Fill&& fill) {
  if (TExportText* text = t.TextOnly()) {
    fill(text->BeginLine(exportDepth));
    text->EndLine();
    return nullptr;
  }
  if (t.Silent()) return nullptr;
  TLineText line;
  fill(line);
  return detail::AddFormattedLine(t, std::string_view(line.data(), line.size()), exportDepth);
}

inline TTreeNode* TLineTarget::LineAt(std::string_view text, int exportDepth) const {
  return EmitLine(*this, exportDepth, [&](TLineText& out) { AppendText(out, text); });
}

// Runs body(target, box) inside Guarded(where) when Atom is a T; any other
// atom gets no lines.
template <typename T, typename Body>
void FormatBox(const char* where, TTreeNodes* Nodes, TTreeNode* Parent, int Depth, const TExportLineProc& ExportLine,
               TQTBaseAtom* Atom, Body&& body) {
  Guarded(where, 0, [&] {
    const auto* box = AtomAs<const T>(static_cast<const TQTBaseAtom*>(Atom));
    if (box != nullptr) body(TLineTarget(Nodes, Parent, Depth, ExportLine), *box);
    return 0;
  });
}

// ---- line shapes ----

inline constexpr std::size_t kLabelWidth = 24;

// 1. PadRight(label, width) + " : " + value.
std::string FieldText(std::string_view label, std::string_view value, std::size_t width = kLabelWidth);
TTreeNode* FieldLine(const TLineTarget& t, std::string_view label, std::string_view value,
                     std::size_t width = kLabelWidth);
template <typename T>
  requires std::integral<T> && (!std::same_as<T, bool>)
TTreeNode* FieldLine(const TLineTarget& t, std::string_view label, T value, std::size_t width = kLabelWidth) {
  return EmitLine(t, t.Depth, [&](TLineText& out) {
    detail::AppendLabel(out, label, width);
    if constexpr (std::same_as<T, char>)
      fmt::format_to(fmt::appender(out), FMT_COMPILE("{}"), value);
    else
      AppendDecimal(out, value);
  });
}
// Keeps string literals off the integer overload.
inline TTreeNode* FieldLine(const TLineTarget& t, std::string_view label, const char* value,
                            std::size_t width = kLabelWidth) {
  return FieldLine(t, label, std::string_view(value), width);
}
inline TTreeNode* FieldLine(const TLineTarget& t, std::string_view label, const std::string& value,
                            std::size_t width = kLabelWidth) {
  return FieldLine(t, label, std::string_view(value), width);
}
// A value formatted in place: PadRight(label, width) + " : " + the format's text.
template <typename... Args>
TTreeNode* FieldLineFormat(const TLineTarget& t, std::string_view label, std::size_t width,
                           fmt::format_string<Args...> format, Args&&... args) {
  return EmitLine(t, t.Depth, [&](TLineText& out) {
    detail::AppendLabel(out, label, width);
    fmt::format_to(fmt::appender(out), format, std::forward<Args>(args)...);
  });
}

// 2. "Flags" : 0x + 6 digits (8 for bits 32) + " [" + bit string + "]".
std::string FlagsValueText(std::uint32_t flags, int bits = 24);
TTreeNode* FlagsLine(const TLineTarget& t, std::uint32_t flags, int bits = 24, std::size_t width = kLabelWidth);
// The same shape under another label (ComponentFlags).
TTreeNode* FlagsLine(const TLineTarget& t, std::string_view label, std::uint32_t flags, int bits,
                     std::size_t width = kLabelWidth);

// "Version" and the 24 "Flags" bits of a full-box record.
template <typename R>
void VersionAndFlagsLines(const TLineTarget& t, const R& head, std::size_t width = kLabelWidth) {
  FieldLine(t, "Version", head.Version, width);
  FlagsLine(t, head.Flags, 24, width);
}

// "0x" + 16 upper-case hex digits.
inline std::string Hex16Text(std::uint64_t value) { return fmt::format("0x{:016X}", value); }
// A field whose value is "0x" + value in at least digits upper-case hex digits.
inline TTreeNode* HexFieldLine(const TLineTarget& t, std::string_view label, std::uint64_t value, int digits,
                               std::size_t width = kLabelWidth) {
  return EmitLine(t, t.Depth, [&](TLineText& out) {
    detail::AppendLabel(out, label, width);
    AppendText(out, "0x");
    AppendHex(out, value, digits);
  });
}

// 3. MacSecondsToText(seconds) + " [UTC]"; the full 64-bit time is shown.
std::string DateValueText(std::uint64_t seconds);
TTreeNode* DateLine(const TLineTarget& t, std::string_view label, std::uint64_t seconds,
                    std::size_t width = kLabelWidth);

// 4. duration + " [" + timecode of duration / timeScale + "]", or " [--:--:--.--]" for time scale 0.
std::string DurationValueText(std::int64_t duration, std::uint64_t timeScale);
TTreeNode* DurationLine(const TLineTarget& t, std::string_view label, std::int64_t duration,
                        std::uint64_t timeScale, std::size_t width = kLabelWidth);

// 5. "'" + FourCCToString(code) + "'"; code in file order (first byte lowest).
std::string CodeValueText(std::uint32_t code);
TTreeNode* CodeLine(const TLineTarget& t, std::string_view label, std::uint32_t code,
                    std::size_t width = kLabelWidth);

// 6. The true value of a 16.16 number (1.5 for 0x00018000).
TTreeNode* Fixed16_16Line(const TLineTarget& t, std::string_view label, std::int32_t value,
                          std::size_t width = kLabelWidth);

// 7. The single word "Reserved".
TTreeNode* ReservedLine(const TLineTarget& t);

// 8. "Matrix" and its three rows one level deeper; the words as stored
// (a, b, u, c, d, v, tx, ty, w), u, v and w in 2.30, the others in 16.16.
TTreeNode* MatrixLines(const TLineTarget& t, std::span<const std::int32_t, 9> m);
TTreeNode* MatrixLines(const TLineTarget& t, std::span<const std::uint32_t, 9> m);
std::string MatrixRowText(std::int32_t first, std::int32_t second, std::int32_t third);

// 9. A table: title line, then rows one level deeper, each starting with
// A value right-aligned in a table column of width characters.
template <typename T>
std::string ColumnText(const T& value, std::size_t width) {
  return PadLeft(fmt::to_string(value), width);
}

// "(" + PadLeft(index, width) + ") ".
TTreeNode* TableTitle(const TLineTarget& t, std::string_view title);
std::string RowIndexText(std::int64_t index, int width = 7);
// Appends "(" + PadLeft(index, width) + ") " to out.
void AppendRowIndex(std::string& out, std::int64_t index, int width = 7);
void AppendRowIndex(TLineText& out, std::int64_t index, int width = 7);

// 10. Row limits of the tree.
struct TTableRowRules {
  std::int32_t Limit = kDefaultTableRowLimit;
  // The sample tables: the "0.00%" processing line, updated every 500 rows,
  // and the cancel flag polled after every row.
  bool Progress = false;
};

// Emits rows [0, count) below rows.Parent, exported at rows.Depth. In the
// tree rows below the limit become nodes and the row at the limit becomes
// one "..." node. Without an export the loop ends at the limit.
// rowText(TLineText& out, i) appends the row's text (AppendRowIndex gives
// its start); a rowText(i) that answers the text serves as well.
template <typename RowText>
void TableRows(const TLineTarget& rows, std::int64_t count, const TTableRowRules& rules, RowText&& rowText);

// 11. Flag sub-lines: PadRight(name, 24) + " : True" or " : False".
using TFlagBits = std::array<bool, 32>;
// Bits[i] = bit i of flags for i below min(count, 32); answers true.
bool FlagsToBin(std::uint32_t flags, int count, TFlagBits& bits);
void TrackFlagsToText(const TFlagBits& Bits, TTreeNodes* Nodes, TTreeNode* Node, const TExportLineProc& ExportLine,
                      int Depth);
void VideoMediaFlagsToText(const TFlagBits& Bits, TTreeNodes* Nodes, TTreeNode* Node,
                           const TExportLineProc& ExportLine, int Depth);
void TimecodeFlagsToText(const TFlagBits& Bits, TTreeNodes* Nodes, TTreeNode* Node,
                         const TExportLineProc& ExportLine, int Depth);

// ---- value texts ----

// min(count, 32) digits, most significant first, a blank before each group of
// eight counted from the least significant bit.
std::string FlagsToBitString(std::uint32_t flags, int count);
std::string GraphicsModeToText(std::uint32_t mode);
std::string FontFaceToText(std::uint32_t face);
std::string ColorMatrixIndexToText(std::int64_t index);
std::string TransferFunctionIndexToText(std::int64_t index);
std::string PrimariesIndexToText(std::int64_t index);
// code: a sample entry's four-character code in file order.
std::string SoundFormatToText(std::uint32_t code);
std::string VideoCodecToText(std::uint32_t code);
std::string SoundFormatFlagsToText(std::uint32_t flags);
// Tree only: 16 bytes per node, each as two hex digits and a blank, the line
// padded to 60 characters.
bool MemToStrLinesShort(const std::uint8_t* Data, std::int64_t Count, TTreeNodes* Nodes, TTreeNode* Parent);

// ---- implementation of the row loop ----

namespace detail {
inline constexpr std::string_view kMoreRows = "...";
void StartTableProgress();
void UpdateTableProgress(std::int64_t index, std::int64_t count);
void EndTableProgress();
}  // namespace detail

template <typename RowText>
void TableRows(const TLineTarget& rows, std::int64_t count, const TTableRowRules& rules, RowText&& rowText) {
  if (rows.Silent() || count <= 0) return;
  const std::int64_t limit = rules.Limit < 0 ? 0 : rules.Limit;
  const bool tree = rows.InTree();
  const bool exporting = rows.Exporting();
  // Rows past the tree's limit go to the export only.
  TLineTarget exportOnly = rows;
  exportOnly.Nodes = nullptr;
  exportOnly.Parent = nullptr;
  if (rules.Progress) detail::StartTableProgress();
  for (std::int64_t i = 0; i < count; ++i) {
    if (exporting || (tree && i < limit)) {
      EmitLine(tree && i < limit ? rows : exportOnly, rows.Depth, [&](TLineText& out) {
        if constexpr (std::is_invocable_v<RowText&, TLineText&, std::int64_t>) rowText(out, i);
        else AppendText(out, rowText(i));
      });
    }
    if (tree && i == limit) rows.Nodes->AddChild(rows.Parent, std::string(detail::kMoreRows), nullptr);
    if (rules.Progress) {
      if (i % 500 == 0) detail::UpdateTableProgress(i, count);
      if (IsProcessingCanceled()) break;
    }
    if (!exporting && i >= limit) break;
  }
  if (rules.Progress) detail::EndTableProgress();
}

}  // namespace tessaly
