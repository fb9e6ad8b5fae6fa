/*
 * Reads atom headers straight from a file and turns them into checked sizes. WalkTopLevelAtoms
 * steps from one atom's end to the next through ReadAtomHeaderAt, which takes the raw fields from
 * ReadRawAtomHeader and derives the effective size. An atom accepted there covers at least its own
 * header and ends within the file.
 */
#include "studio/file_tools/top_level_atoms.h"

#include <fmt/format.h>

#include "atoms/box_header.h"
#include "atoms/utility.h"

namespace tessaly {

bool ReadRawAtomHeader(const TByteSource& file, std::int64_t offset, std::uint32_t& sizeField, std::uint32_t& type,
                       std::int64_t& extendedSize) {
  sizeField = 0;
  type = 0;
  extendedSize = 0;
  std::uint8_t head[16];
  // 16 bytes hold the longest header. Near the end of the file fewer may come, and 8 are enough
  // for a header without a 64-bit size.
  const std::int64_t got = offset < 0 ? -1 : file.ReadAt(offset, head, 16);
  TBoxHeader header;
  if (got < 8 || ReadBoxHeader({head, static_cast<std::size_t>(got)}, header) != TBoxHeaderRead::Complete) return false;
  sizeField = header.SizeField;
  type = header.Type;
  extendedSize = header.ExtendedSize;  // negative for sizes no file can have
  return true;
}

bool ReadAtomHeaderAt(const TByteSource& file, std::int64_t offset, std::int64_t fileSize, TAtomHeader& header,
                      std::string& reason) {
  header = TAtomHeader{};
  header.Offset = offset;
  if (!ReadRawAtomHeader(file, offset, header.SizeField, header.Type, header.ExtendedSize)) {
    reason = fmt::format("the atom header at offset {} is cut off by the end of the file", offset);
    return false;
  }
  const std::string name = FourCCToString(header.Type);
  if (header.SizeField == 1) {
    header.HeaderSize = 16;
    header.Size = header.ExtendedSize;
  } else if (header.SizeField == 0) {
    header.ToEndOfFile = true;
    header.Size = fileSize - offset;
  } else {
    header.Size = header.SizeField;
  }
  if (header.Size < header.HeaderSize) {
    reason = fmt::format("the '{}' atom at offset {} has the size {}, less than its header: the file is malformed",
                         name, offset, header.Size);
    return false;
  }
  // Compared with the bytes left, since offset plus a 64-bit size could overflow.
  if (header.Size > fileSize - offset) {
    reason = fmt::format("the '{}' atom at offset {} ({} bytes) runs past the end of the file ({} bytes)", name,
                         offset, header.Size, fileSize);
    return false;
  }
  return true;
}

bool WalkTopLevelAtoms(const TByteSource& file, std::vector<TAtomHeader>& atoms, std::string& reason) {
  atoms.clear();
  const std::int64_t fileSize = file.Size();
  if (fileSize < 0) {
    reason = "the size of the file cannot be read";
    return false;
  }
  std::int64_t position = 0;
  while (position < fileSize) {
    TAtomHeader header;
    if (!ReadAtomHeaderAt(file, position, fileSize, header, reason)) return false;
    atoms.push_back(header);
    // Size is at least 8 here, so the walk moves on each time. A tail of 1 to 7 bytes fails as a
    // cut-off header.
    position = header.End();
  }
  return true;
}

}  // namespace tessaly
