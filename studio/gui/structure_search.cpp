/*
 * Walks the tree store for the next node containing a text, converts a typed offset to a signed
 * 64-bit number and settles the export's file name. The walk upper-cases the wanted text once and
 * hands it down a recursion that first descends and then climbs. The functions share no state.
 */
#include "studio/gui/structure_search.h"

#include <charconv>
#include <filesystem>

#include "atoms/utility.h"
#include "studio/gui/tree_store.h"

namespace tessaly {
namespace {

// The hidden top node of the store is no parent the user sees.
const TTreeStoreNode* VisibleParent(const TTreeStoreNode* node) {
  const TTreeStoreNode* parent = node->Parent;
  return parent != nullptr && parent->Parent != nullptr ? parent : nullptr;
}

// Depth2 counts the levels below the current starting node and returns to 0 at each climb, while
// Depth keeps growing. Only a node with both above 0 is tested, which leaves out the start and its
// ancestors.
const TTreeStoreNode* Search(const TTreeStoreNode* N, const std::string& upperText, int Depth, int Index, int Depth2) {
  if (Depth > 0 && Depth2 > 0 && UpperCaseAscii(N->Text).find(upperText) != std::string::npos) return N;
  for (std::size_t i = static_cast<std::size_t>(Index); i < N->Children.size(); ++i) {
    if (const TTreeStoreNode* found = Search(N->Children[i], upperText, Depth + 1, 0, Depth2 + 1)) return found;
  }
  if (Depth2 == 0) {
    // Only the call at the starting level climbs; deeper ones return to their caller's loop. From
    // a node in row 2 the search goes on at its parent's child 3, so nothing already visited is
    // searched again.
    if (const TTreeStoreNode* parent = VisibleParent(N)) return Search(parent, upperText, Depth + 1, N->Row + 1, 0);
  }
  return nullptr;
}

}  // namespace

const TTreeStoreNode* SearchTreeViewNodes(const TTreeStoreNode* N, const std::string& T, int Depth, int Index,
                                          int Depth2) {
  if (N == nullptr) return nullptr;
  return Search(N, UpperCaseAscii(T), Depth, Index, Depth2);
}

std::optional<std::int64_t> ParseHexOffset(const std::string& text) {
  std::string_view digits = text;
  int base = 10;
  if (digits.starts_with("0x")) {
    digits.remove_prefix(2);
    base = 16;
  } else if (digits.starts_with("$")) {
    digits.remove_prefix(1);
    base = 16;
  }
  bool negative = false;
  if (base == 10 && digits.starts_with("-")) {
    negative = true;
    digits.remove_prefix(1);
  }
  // Catches a bare "0x", "$" or "-". A sign after a hexadecimal prefix fails in from_chars, which
  // takes no minus for an unsigned type.
  if (digits.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // No wrap: a value beyond the signed range does not convert.
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // The magnitude 9223372036854775808 fits only as a negative number, and negating it as a signed
  // value would overflow, so it is returned directly.
  if (negative) return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

std::string ExportFileName(const std::string& chosen, int filterIndex) {
  if (filterIndex != 0) return chosen;
  return std::filesystem::path(chosen).replace_extension(".txt").string();
}

}  // namespace tessaly
