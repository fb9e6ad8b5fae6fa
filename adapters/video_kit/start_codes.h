#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tessaly::kit {

// Index of the first 00 00 01 xx at or after from with all four bytes in
// bytes, else -1.
inline std::int64_t FindMpegStartCode(std::span<const std::uint8_t> bytes, std::size_t from) {
  const std::uint8_t* base = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = from + 2;  // the 01 byte
  while (i + 1 < size) {
    const void* hit = std::memchr(base + i, 1, size - 1 - i);
    if (hit == nullptr) return -1;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    if (base[i - 1] == 0 && base[i - 2] == 0) return static_cast<std::int64_t>(i - 2);
    ++i;
  }
  return -1;
}

// Index of the first H.263 picture start code (22 bits 0000 0000 0000 0000
// 1000 00, then the PTYPE marker bits 1 0 after the temporal reference) at or
// after from, else -1.
inline std::int64_t FindH263StartCode(std::span<const std::uint8_t> bytes, std::size_t from) {
  const std::uint8_t* base = bytes.data();
  const std::size_t size = bytes.size();
  for (std::size_t i = from; i + 4 <= size; ++i) {
    const std::uint8_t b = base[i + 2];
    // Such a byte rules out a start code at i, i + 1 and i + 2.
    if (b != 0 && (b & 0xFC) != 0x80) {
      i += 2;
      continue;
    }
    if (base[i] == 0 && base[i + 1] == 0 && (b & 0xFC) == 0x80 && (base[i + 3] & 0x03) == 0x02)
      return static_cast<std::int64_t>(i);
  }
  return -1;
}

}  // namespace tessaly::kit
