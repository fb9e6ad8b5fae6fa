#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace tessaly {

// One atom header as the file tools read it from a file.
struct TAtomHeader {
  std::int64_t Offset = 0;
  std::uint32_t SizeField = 0;
  std::uint32_t Type = 0;  // four-character code, bytes in file order
  std::int64_t ExtendedSize = 0;  // the 64-bit size when SizeField is 1, else 0
  // Effective size: the 64-bit size, the size field, or for a size field of 0
  // the bytes up to the end of the file.
  std::int64_t Size = 0;
  std::int64_t HeaderSize = 8;  // 16 with a 64-bit size
  bool ToEndOfFile = false;
  std::int64_t End() const { return Offset + Size; }
};

// The raw header at offset: size field, type and, for a size field of 1, the
// 64-bit size. False at the end of the file or when the header is cut off.
bool ReadRawAtomHeader(const TByteSource& file, std::int64_t offset, std::uint32_t& sizeField,
                       std::uint32_t& type, std::int64_t& extendedSize);

// The header at offset of a file of fileSize bytes. False, with reason, for a
// cut-off header, a size below the header's own (size fields 2 to 7, 64-bit
// sizes below 16) or an atom running past the end of the file.
bool ReadAtomHeaderAt(const TByteSource& file, std::int64_t offset, std::int64_t fileSize, TAtomHeader& header,
                      std::string& reason);

// Every top-level atom in file order. False, with reason, unless the file is
// a sequence of whole atoms from its first byte to its last.
bool WalkTopLevelAtoms(const TByteSource& file, std::vector<TAtomHeader>& atoms, std::string& reason);

}  // namespace tessaly
