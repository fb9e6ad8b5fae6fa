#pragma once
// Line output of the box formatters: a line becomes a tree node under Parent
// (when the tree is built) and an export line at Depth (when exporting).
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "atoms/utility.h"
#include "presentation/tree_nodes.h"

namespace tessaly::boxlines {

std::string BitString(std::uint32_t flags, int count);

struct TLines {
  TTreeNodes* Nodes = nullptr;
  TTreeNode* Parent = nullptr;
  int Depth = 0;
  const TExportLineProc* Export = nullptr;

  // Adds one line; the answer writes under that line's node at the same depth.
  TLines Line(const std::string& text) const {
    TTreeNode* node = nullptr;
    if (Nodes != nullptr && Parent != nullptr) node = Nodes->AddChild(Parent, text, nullptr);
    if (Export != nullptr && *Export) (*Export)(text, Depth);
    return {Nodes, node, Depth, Export};
  }
  // A line for the tree only.
  TLines TreeLine(const std::string& text) const {
    TTreeNode* node = nullptr;
    if (Nodes != nullptr && Parent != nullptr) node = Nodes->AddChild(Parent, text, nullptr);
    return {Nodes, node, Depth, nullptr};
  }
  TLines Deeper(int levels = 1) const { return {Nodes, Parent, Depth + levels, Export}; }

  TLines Field(std::string_view label, std::size_t width, const std::string& value) const {
    return Line(PadRight(label, width) + " : " + value);
  }
  template <typename T>
  TLines Dec(std::string_view label, std::size_t width, T value) const {
    return Field(label, width, fmt::format("{}", value));
  }
  // " : 0x" + six hexadecimal digits + " [" + the 24 bits + "]"
  TLines Flags24(std::size_t width, std::uint32_t flags, std::string_view label = "Flags") const {
    return Line(PadRight(label, width) + fmt::format(" : 0x{:06X} [", flags) + BitString(flags, 24) + "]");
  }
  TLines Flags32(std::string_view label, std::size_t width, std::uint32_t flags) const {
    return Line(PadRight(label, width) + fmt::format(" : 0x{:08X} [", flags) + BitString(flags, 32) + "]");
  }
  TLines Quoted(std::string_view label, std::size_t width, const std::string& text) const {
    return Line(PadRight(label, width) + " : '" + text + "'");
  }
  // Hexadecimal dump, 16 bytes a line, tree only.
  void HexDump(const std::uint8_t* data, std::size_t count) const;
};

// Pads a number on the left.
template <typename T>
std::string Num(T value, std::size_t width) {
  return PadLeft(fmt::format("{}", value), width);
}

// An 8-bit text up to its first zero byte, as characters of Windows-1252.
std::string StoredText(const void* bytes, std::size_t capacity);

}  // namespace tessaly::boxlines
