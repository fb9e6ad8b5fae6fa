#pragma once
// The pieces of the structure and search commands that need no window.
#include <cstdint>
#include <optional>
#include <string>

namespace tessaly {

class TTreeStoreNode;

// The walk of Find Text In Structure from N: N's subtree in pre-order
// (N itself is not tested at the start), then each following sibling with
// its subtree, then the following siblings of each ancestor in turn; the
// text matches without regard to ASCII case. Ancestors are never tested and
// the walk does not wrap. Depth, Index and Depth2 start at 0.
const TTreeStoreNode* SearchTreeViewNodes(const TTreeStoreNode* N, const std::string& T, int Depth, int Index,
                                          int Depth2);

// Go To Hex Offset's text: "0x" and hexadecimal digits, "$" and hexadecimal
// digits, or a decimal number, signed 64-bit; nothing when it does not convert.
std::optional<std::int64_t> ParseHexOffset(const std::string& text);

// Export Structure's file name: with the first filter (text files) the
// extension becomes ".txt", with any other the name stays as chosen.
std::string ExportFileName(const std::string& chosen, int filterIndex);

}  // namespace tessaly
