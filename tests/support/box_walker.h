#pragma once
// An independent walk of box headers, to check the parser's offsets and sizes.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tessaly::test {

struct WalkedBox {
  std::int64_t offset;
  std::int64_t size;
  std::string type;
  int depth;
};

// Walks bytes[begin, end) as a list of boxes, descending into the types in
// containers (each with the number of bytes to skip after its header).
inline void WalkBoxes(const std::vector<std::uint8_t>& bytes, std::int64_t begin, std::int64_t end, int depth,
                      const std::function<std::int64_t(const std::string& type, std::int64_t offset)>& childStart,
                      std::vector<WalkedBox>& out) {
  std::int64_t pos = begin;
  while (end - pos >= 8) {
    auto rd32 = [&](std::int64_t p) {
      return (std::uint32_t(bytes[p]) << 24) | (std::uint32_t(bytes[p + 1]) << 16) |
             (std::uint32_t(bytes[p + 2]) << 8) | bytes[p + 3];
    };
    std::int64_t size = rd32(pos);
    std::int64_t header = 8;
    std::string type(bytes.begin() + pos + 4, bytes.begin() + pos + 8);
    if (size == 1) {
      if (end - pos < 16) break;
      size = (std::int64_t(rd32(pos + 8)) << 32) | rd32(pos + 12);
      header = 16;
    } else if (size == 0) {
      size = end - pos;
    }
    if (size < header || size > end - pos) break;
    out.push_back({pos, size, type, depth});
    const std::int64_t skip = childStart(type, pos);
    if (skip >= 0 && header + skip <= size) WalkBoxes(bytes, pos + header + skip, pos + size, depth + 1, childStart, out);
    pos += size;
  }
}

}  // namespace tessaly::test
