#include "presentation/box_lines.h"

#include <cstring>

#include "platform/text.h"

namespace tessaly::boxlines {

std::string BitString(std::uint32_t flags, int count) {
  if (count > 32) count = 32;
  std::string out;
  for (int i = count - 1; i >= 0; --i) {
    out.push_back(((flags >> i) & 1u) ? '1' : '0');
    if (i > 0 && i % 8 == 0) out.push_back(' ');
  }
  return out;
}

void TLines::HexDump(const std::uint8_t* data, std::size_t count) const {
  if (Nodes == nullptr || Parent == nullptr) return;
  for (std::size_t start = 0; start < count; start += 16) {
    std::string line;
    for (std::size_t i = start; i < count && i < start + 16; ++i) line += ByteToHex(data[i]) + " ";
    Nodes->AddChild(Parent, PadRight(line, 60), nullptr);
  }
}

std::string StoredText(const void* bytes, std::size_t capacity) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::size_t n = 0;
  while (n < capacity && p[n] != 0) ++n;
  return Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace tessaly::boxlines
