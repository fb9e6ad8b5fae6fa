#pragma once
// The header at the front of every box. Each walk over boxes (the container
// loop, the parser's top level, the file tools, the probes) reads it here, so
// that all agree on what a size field of 0 or 1 means and on what is too short.
#include <cstdint>
#include <cstring>
#include <span>

#include "atoms/utility.h"

namespace tessaly {

struct TBoxHeader {
  // As stored: 0 runs to the end of what holds the box, 1 announces a 64-bit size.
  std::uint32_t SizeField = 0;
  // The four bytes as they stand (first byte lowest).
  std::uint32_t Type = 0;
  // The 64-bit size when the size field is 1, else 0.
  std::int64_t ExtendedSize = 0;
  // 16 with a 64-bit size, else 8.
  std::int64_t HeaderSize = 8;

  // The box's byte count: 0 for a size field of 0, negative for a 64-bit
  // size of 2^63 or more. Callers decide what either means where they walk.
  std::int64_t Size() const { return SizeField == 1 && HeaderSize == 16 ? ExtendedSize : SizeField; }
};

enum class TBoxHeaderRead {
  Complete,
  NoSizeField,  // fewer than 4 bytes
  NoType,       // fewer than 8 bytes
  NoLargeSize,  // a size field of 1 and fewer than 16 bytes
};

// Reads the header at the front of bytes; what could be read is filled in
// even when the answer is not Complete. largeSizes false: boxes whose 32-bit
// size is all there is, so a size field of 1 is just a size below the header.
inline TBoxHeaderRead ReadBoxHeader(std::span<const std::uint8_t> bytes, TBoxHeader& header,
                                    bool largeSizes = true) {
  header = TBoxHeader{};
  if (bytes.size() < 4) return TBoxHeaderRead::NoSizeField;
  header.SizeField = ReadBE32(bytes.data());
  if (bytes.size() < 8) return TBoxHeaderRead::NoType;
  std::memcpy(&header.Type, bytes.data() + 4, 4);
  if (header.SizeField != 1 || !largeSizes) return TBoxHeaderRead::Complete;
  if (bytes.size() < 16) return TBoxHeaderRead::NoLargeSize;
  header.ExtendedSize = static_cast<std::int64_t>(ReadBE64(bytes.data() + 8));
  header.HeaderSize = 16;
  return TBoxHeaderRead::Complete;
}

}  // namespace tessaly
