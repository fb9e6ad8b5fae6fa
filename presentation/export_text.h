#pragma once
// The structure text as it is written: every line is formatted straight into
// one growing buffer, which goes out in large blocks.
#include <fmt/format.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "atoms/utility.h"

namespace tessaly {

// The text of one line being formatted.
using TLineText = fmt::memory_buffer;

// Room for count more characters at the end of out: where they go.
inline char* ExtendText(TLineText& out, std::size_t count) {
  const std::size_t at = out.size();
  out.resize(at + count);
  return out.data() + at;
}

inline void AppendText(TLineText& out, std::string_view text) {
  if (!text.empty()) std::memcpy(ExtendText(out, text.size()), text.data(), text.size());
}

// The number of hexadecimal digits of value when at least digits of them
// (at most 16) are shown.
inline int HexDigitCount(std::uint64_t value, int digits) {
  int n = std::clamp(digits, 1, 16);
  while (n < 16 && (value >> (4 * n)) != 0) ++n;
  return n;
}
// value in upper-case hexadecimal digits, at least digits of them (at most 16).
inline void AppendHex(TLineText& out, std::uint64_t value, int digits) {
  const int n = HexDigitCount(value, digits);
  WriteHexDigits(ExtendText(out, static_cast<std::size_t>(n)), value, n);
}

// value in decimal, right-aligned with blanks in at least width characters
// (the text of {:>width}).
template <typename T>
  requires std::integral<T> && (!std::same_as<T, bool>) && (!std::same_as<T, char>)
void AppendDecimal(TLineText& out, T value, int width = 0) {
  char text[21];
  char* const end = text + sizeof text;
  char* p = end;
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if constexpr (std::is_signed_v<T>)
    if (value < 0) magnitude = 0 - magnitude;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if constexpr (std::is_signed_v<T>)
    if (value < 0) *--p = '-';
  const auto digits = static_cast<std::size_t>(end - p);
  const std::size_t wide = width > 0 ? static_cast<std::size_t>(width) : 0;
  const std::size_t blanks = wide > digits ? wide - digits : 0;
  char* at = ExtendText(out, blanks + digits);
  std::memset(at, ' ', blanks);
  std::memcpy(at + blanks, p, digits);
}

class TExportText {
 public:
  // Takes each block of whole lines; answering false stops the text (the
  // lines after it are dropped).
  using TWriteBlock = std::function<bool(std::string_view block)>;
  static constexpr int kIndentPerDepth = 6;

  explicit TExportText(TWriteBlock write, std::size_t blockBytes = 1 << 20)
      : FWrite(std::move(write)), FBlockBytes(blockBytes) {}
  TExportText(const TExportText&) = delete;
  TExportText& operator=(const TExportText&) = delete;

  // The buffer with Depth x six blanks in place: the caller appends the
  // line's text, then calls EndLine.
  TLineText& BeginLine(int depth) {
    if (depth > 0) {
      const std::size_t blanks = static_cast<std::size_t>(depth) * kIndentPerDepth;
      std::memset(ExtendText(FBuffer, blanks), ' ', blanks);
    }
    return FBuffer;
  }
  // Ends the line with CR LF; a full block goes out.
  void EndLine() {
    std::memcpy(ExtendText(FBuffer, 2), "\r\n", 2);
    if (FBuffer.size() >= FBlockBytes) Flush();
  }
  void Line(std::string_view text, int depth) {
    AppendText(BeginLine(depth), text);
    EndLine();
  }
  // Hands what is buffered to the writer; false once a write failed.
  bool Flush();
  bool Failed() const { return FFailed; }

 private:
  TWriteBlock FWrite;
  std::size_t FBlockBytes;
  TLineText FBuffer;
  bool FFailed = false;
};

// The export line procedure (line, depth): either the structure text itself,
// whose lines the formatters write straight into its buffer, or any
// procedure, which gets each line as a text.
class TExportLineProc {
 public:
  TExportLineProc() = default;
  explicit TExportLineProc(TExportText& text) : FText(&text) {}
  template <typename F>
    requires(std::is_invocable_v<F&, const std::string&, int> &&
             !std::is_same_v<std::remove_cvref_t<F>, TExportLineProc>)
  TExportLineProc(F&& procedure) : FProcedure(std::forward<F>(procedure)) {}

  explicit operator bool() const { return FText != nullptr || static_cast<bool>(FProcedure); }
  void operator()(std::string_view line, int depth) const {
    if (FText != nullptr) FText->Line(line, depth);
    else if (FProcedure) FProcedure(std::string(line), depth);
  }
  // The structure text, or nullptr for a procedure.
  TExportText* Text() const { return FText; }

 private:
  TExportText* FText = nullptr;
  std::function<void(const std::string&, int)> FProcedure;
};

}  // namespace tessaly
