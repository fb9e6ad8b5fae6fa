#pragma once
// Small helpers shared by the box formatter families.
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "atoms/utility.h"
#include "presentation/field_lines.h"

namespace tessaly::boxlines {

// A number padded on the left.
template <typename T>
std::string Num(T value, std::size_t width) {
  return PadLeft(fmt::format("{}", value), width);
}

// The lines below node at the same export depth (rows that the export keeps
// level with their heading).
inline TLineTarget Under(const TLineTarget& t, TTreeNode* node) {
  TLineTarget u = t;
  u.Parent = node;
  return u;
}

// A table title; its rows go under it, one level deeper in the export.
inline TLineTarget Table(const TLineTarget& t, std::string_view title) { return t.Below(TableTitle(t, title)); }

// An 8-bit text up to its first zero byte, as a line shows it (ShownText).
std::string StoredText(const void* bytes, std::size_t capacity);
inline std::string StoredText(const std::string& bytes) { return StoredText(bytes.data(), bytes.size()); }

}  // namespace tessaly::boxlines
