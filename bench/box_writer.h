#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaly::bench {

// Writes boxes straight into one buffer, patching each size when the box
// closes, so making the file costs no more than the file.
class BoxWriter {
 public:
  explicit BoxWriter(std::size_t reserve) { out.reserve(reserve); }
  void u8(std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint32_t v) { u8(v >> 8); u8(v); }
  void u32(std::uint32_t v) { u16(v >> 16); u16(v); }
  void code(const char* c) { out.insert(out.end(), c, c + 4); }
  void zeros(std::size_t n) { out.insert(out.end(), n, 0); }
  void open(const char* type) {
    starts.push_back(out.size());
    u32(0);
    code(type);
  }
  void full(const char* type, std::uint32_t flags = 0) {
    open(type);
    u32(flags);
  }
  // Closes the innermost open box; answers its size.
  std::size_t close() {
    const std::size_t start = starts.back();
    starts.pop_back();
    const auto size = static_cast<std::uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    return size;
  }
  std::vector<std::uint8_t> out;
  std::vector<std::size_t> starts;
};

}  // namespace tessaly::bench
