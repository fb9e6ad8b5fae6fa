#pragma once
#include <cstdint>

namespace tessaly {

// A four-character code as its four bytes lie in the file, first byte in the
// lowest byte: fourcc("moov") == 0x766F6F6D.
consteval std::uint32_t fourcc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

// The same code read as a big-endian number ('m' in the top byte), the form
// the box records keep in their AtomType field.
constexpr std::uint32_t FourCCBigEndian(std::uint32_t code) {
  return (code >> 24) | ((code >> 8) & 0xFF00u) | ((code << 8) & 0xFF0000u) | (code << 24);
}

// First byte of a code in file order.
constexpr std::uint8_t FourCCFirstByte(std::uint32_t code) { return static_cast<std::uint8_t>(code); }

}  // namespace tessaly
