/*
 * Handles media files as plain runs of atoms, reading and writing bytes directly instead of
 * building an atom tree. The functions given file names open their own streams on each call, so no
 * state passes from one call to the next. Appending changes the destination in place and undoes a
 * failure by cutting it back, while extraction goes through a safe output file. Both move data
 * with CopyBytes, whose outcome tells a read failure from a write failure and so picks the reason
 * reported.
 */
#include "studio/file_tools/atom_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/read_write_file.h"
#include "platform/text.h"
#include "studio/file_tools/tool_support.h"
#include "studio/file_tools/top_level_atoms.h"

namespace tessaly {
namespace {

// This is also the distance between two cancel checks during an extraction, so a larger value
// makes a cancel slower to take effect.
constexpr std::int64_t kExtractBufferSize = 1048576;

}  // namespace

std::int64_t GetFileSize(const std::string& FileName) {
  return GuardedLine("Error in GetFileSize call...", std::int64_t{0}, [&]() -> std::int64_t {
    TFileStream file;
    if (!file.Open(FileName)) {
      DebugLog("Error in GetFileSize call...");
      return 0;
    }
    // A negative size from the stream becomes 0, so a caller cannot tell an empty file from one
    // that did not open.
    return std::max<std::int64_t>(0, file.Size());
  });
}

// Here size counts the payload only. A payload of 4294967287 bytes gives a total of 0xFFFFFFFF and
// still fits the short header; one byte more needs the 16-byte form, whose stored size is then
// 4294967304.
std::vector<std::uint8_t> NewAtomHeader(std::uint32_t type, std::int64_t size) {
  std::vector<std::uint8_t> header(size + 8 <= 0xFFFFFFFF ? 8 : 16);
  if (header.size() == 8) {
    WriteBE32(header.data(), static_cast<std::uint32_t>(size + 8));
  } else {
    // A size field of 1 says that the real size follows the type as 64 bits. That size counts the
    // longer header, hence 16 and not 8.
    WriteBE32(header.data(), 1);
    WriteBE64(header.data() + 8, static_cast<std::uint64_t>(size + 16));
  }
  // Unlike the sizes, the type is copied without a byte swap: on a little-endian machine its
  // lowest byte, the first character, lands first in the file, which matches the order
  // AtomTypeFromText builds.
  std::memcpy(header.data() + 4, &type, 4);
  return header;
}

bool ValidSingleAtomFile(const std::string& FileName) {
  return GuardedLine("Error in ValidSingleAtomFile call...", false, [&] {
    if (!FileExists(FileName)) {
      DebugLog("Error in ValidSingleAtomFile - file not found.");
      return false;
    }
    TFileStream file;
    if (!file.Open(FileName)) {
      DebugLog("Error in ValidSingleAtomFile - cannot load file.");
      return false;
    }
    std::uint32_t sizeField = 0;
    std::uint32_t type = 0;
    std::int64_t extendedSize = 0;
    ReadRawAtomHeader(file, 0, sizeField, type, extendedSize);
    // With a size field of 1 the 64-bit size is the larger and decides; otherwise extendedSize
    // stays 0 and the size field decides. A non-empty file whose atom has size field 0 is
    // therefore not accepted.
    if (std::max<std::int64_t>(sizeField, extendedSize) != file.Size()) {
      DebugLog("Error in ValidSingleAtomFile - atom/box size doesn't match file size.");
      return false;
    }
    return true;
  });
}

// Inverts the Windows-1252 table by search: at each position it tries the spelling of every byte
// but 0 until one matches. "moov" gives 6D, 6F, 6F, 76 and so 0x766F6F6D. On false, AtomType may
// hold the characters read so far.
bool AtomTypeFromText(const std::string& Text, std::uint32_t& AtomType) {
  AtomType = 0;
  std::size_t position = 0;
  int characters = 0;
  while (position < Text.size()) {
    if (characters == 4) return false;
    // The byte whose character is spelt by the text here.
    int byte = -1;
    std::size_t length = 0;
    for (int b = 0; b < 256 && byte < 0; ++b) {
      std::string spelt;
      AppendCp1252(spelt, static_cast<std::uint8_t>(b));
      if (b != 0 && Text.compare(position, spelt.size(), spelt) == 0) {
        byte = b;
        length = spelt.size();
      }
    }
    if (byte < 0) return false;
    AtomType |= static_cast<std::uint32_t>(byte) << (8 * characters);
    // A character may be spelt with several bytes of text, so the position moves by the length of
    // the spelling and not by one.
    position += length;
    ++characters;
  }
  return characters == 4;
}

bool get_next_atom_info(const TByteSource* Stream, std::int64_t& Position, std::uint32_t& Size,
                        std::uint32_t& AtomType, std::int64_t& ExtendedSize) {
  return GuardedLine("Error in get_next_atom_info call...", false, [&] {
    Size = 0;
    AtomType = 0;
    ExtendedSize = 0;
    if (Stream == nullptr) {
      DebugLog("Error in get_next_atom_info - file not initialized.");
      return false;
    }
    if (!ReadRawAtomHeader(*Stream, Position, Size, AtomType, ExtendedSize)) return false;
    // Only the header is skipped. To reach the next atom the caller must still add the payload,
    // which is the atom's size less the 8 or 16 bytes passed here.
    Position += Size == 1 ? 16 : 8;
    return true;
  });
}

bool GetAtomSizeAt(const std::string& FileName, std::int64_t Offset, std::int64_t& Size, TFileToolResult* result) {
  return GuardedLine("Error in GetAtomSizeAt call...", false, [&] {
    Size = 0;
    TFileStream file;
    if (!file.Open(FileName)) {
      SetToolFailure(result, "Error in GetAtomSizeAt - cannot open file.", "the file cannot be opened");
      return false;
    }
    TAtomHeader header;
    std::string reason;
    if (!ReadAtomHeaderAt(file, Offset, file.Size(), header, reason)) {
      SetToolFailure(result, "Error in GetAtomSizeAt - no atom/box at the offset.", reason);
      return false;
    }
    Size = header.Size;
    return true;
  });
}

bool file_append_bytes_ex(const TByteSource& Source, TSafeOutputFile& Destination, std::int64_t Offset,
                          std::int64_t Size, TFileToolResult* result) {
  return GuardedLine("Error in file_append_bytes_ex call...", false, [&] {
    std::vector<std::uint8_t> buffer = CopyBuffer(Size);
    const TCopyOutcome outcome = CopyBytes(
        Source, Offset, Size, buffer, [&](const std::uint8_t* data, std::int64_t count) { return Destination.Write(data, count); },
        false);
    // Nothing is undone on a failure: bytes already written stay in Destination, and it is up to
    // the caller to finish or drop that output.
    if (outcome == TCopyOutcome::Done) return true;
    SetToolFailure(result, "Error in file_append_bytes_ex call...",
                   outcome == TCopyOutcome::ReadFailed
                       ? fmt::format("{} bytes at offset {} cannot be read", Size, Offset)
                       : fmt::format("writing {} failed: {}", Destination.Target(), Destination.Error()));
    return false;
  });
}

bool file_append_bytes(const std::string& SourceFileName, const std::string& DestinationFileName,
                       std::int64_t AtomType, std::int64_t Offset, std::int64_t Size, TFileToolResult* result) {
  return GuardedLine("Error in file_append_bytes call...", false, [&] {
    TFileStream source;
    if (!source.Open(SourceFileName)) {
      SetToolFailure(result, "Error in file_append_bytes - cannot open source file.",
                     fmt::format("cannot open {}", SourceFileName));
      return false;
    }
    TReadWriteFile destination;
    TFileStream destinationRead;
    // The destination is opened twice, once for appending and once for reading, because the walk
    // over its atoms needs a byte source. If the first open left no error text, it was the second
    // that failed.
    if (!destination.Open(DestinationFileName) || !destinationRead.Open(DestinationFileName)) {
      SetToolFailure(result, "Error in file_append_bytes - cannot open destination file.",
                     fmt::format("cannot open {} for writing: {}", DestinationFileName,
                                 destination.Error().empty() ? "not a regular file" : destination.Error()));
      return false;
    }
    std::vector<TAtomHeader> atoms;
    std::string reason;
    if (!WalkTopLevelAtoms(destinationRead, atoms, reason)) {
      SetToolFailure(result, "Error in file_append_bytes - destination file is malformed.",
                     fmt::format("{}: {}; nothing was appended", DestinationFileName, reason));
      return false;
    }
    if (!atoms.empty() && atoms.back().ToEndOfFile) {
      SetToolFailure(result, "Error in file_append_bytes - last atom/box of the destination file has size 0.",
                     fmt::format("the last atom of {} ('{}' at offset {}) has size 0, so it runs to the end of the "
                                 "file and would take in an appended atom; nothing was appended",
                                 DestinationFileName, FourCCToString(atoms.back().Type), atoms.back().Offset));
      return false;
    }
    const std::int64_t sourceSize = source.Size();
    // The negative tests come first so that the subtraction cannot overflow, and Offset + Size is
    // never formed. For a source of 100 bytes, offset 90 and size 20 fail as 20 > 10; offset 120
    // fails even with size 0, as 0 > -20.
    if (Offset < 0 || Size < 0 || sourceSize < 0 || Size > sourceSize - Offset) {
      SetToolFailure(result, "Error in file_append_bytes - invalid source range.",
                     fmt::format("{} holds {} bytes, not {} bytes from offset {}", SourceFileName, sourceSize, Size,
                                 Offset));
      return false;
    }
    // Must be taken before the first append, since it is the length a failure cuts back to.
    const std::int64_t oldLength = destination.Size();
    // AtomType is 64 bits wide, so -1 cannot be mistaken for a real code, not even 0xFFFFFFFF.
    const std::vector<std::uint8_t> header =
        AtomType == -1 ? std::vector<std::uint8_t>{} : NewAtomHeader(static_cast<std::uint32_t>(AtomType), Size);
    std::vector<std::uint8_t> buffer = CopyBuffer(Size);
    bool ok = header.empty() || destination.Append(header.data(), static_cast<std::int64_t>(header.size()));
    // Starting from WriteFailed makes a failed header append report the destination's error,
    // although no copy ran.
    TCopyOutcome outcome = TCopyOutcome::WriteFailed;
    if (ok) {
      outcome = CopyBytes(
          source, Offset, Size, buffer,
          [&](const std::uint8_t* data, std::int64_t count) { return destination.Append(data, count); }, false);
      ok = outcome == TCopyOutcome::Done && destination.Sync();
    }
    if (ok) return true;
    // The text is fetched before the rollback, whose own calls on destination could replace it.
    const std::string error = outcome == TCopyOutcome::ReadFailed ? fmt::format("{} cannot be read", SourceFileName)
                                                                  : destination.Error();
    const bool restored = destination.Truncate(oldLength) && destination.Sync();
    SetToolFailure(result, "Error in file_append_bytes - unable to append the bytes.",
                   fmt::format("appending to {} failed: {}; {}", DestinationFileName, error,
                               restored ? "the file was cut back to its old length"
                                        : fmt::format("it could not be cut back to its old length of {} bytes",
                                                      oldLength)));
    return false;
  });
}

bool ExtractAtomBytes(const std::string& SourceFileName, std::int64_t Offset, std::int64_t Size, bool DataOnly,
                      const std::string& DestinationFileName, const TProtectedFiles* ProtectedFiles,
                      TFileToolResult* result) {
  return GuardedLine("Error in ExtractAtomBytes call...", false, [&] {
    std::int64_t start = Offset;
    std::int64_t count = Size;
    if (DataOnly) {
      start += 8;
      count -= 8;
    }
    // An atom of 8 bytes or less has no data to extract; the count becomes 0 and the output is an
    // empty file, not an error.
    count = std::max<std::int64_t>(count, 0);
    TFileStream source;
    if (!source.Open(SourceFileName)) {
      SetToolFailure(result, "Error in ExtractAtomBytes - cannot open source file.",
                     fmt::format("cannot open {}", SourceFileName));
      return false;
    }
    const std::int64_t sourceSize = source.Size();
    if (start < 0 || count > sourceSize - start) {
      SetToolFailure(result, "Error in ExtractAtomBytes - the atom/box runs past the end of the file.",
                     fmt::format("the {} bytes at offset {} run past the end of {} ({} bytes)", count, start,
                                 SourceFileName, sourceSize));
      return false;
    }
    // Adding the source to the protected files keeps the output from replacing the file that is
    // still being read.
    const TProtectedFiles protectedFiles = ProtectedWithInput(ProtectedFiles, SourceFileName);
    TSafeOutputFile output;
    if (!output.Open(DestinationFileName, &protectedFiles)) {
      SetToolFailure(result, "Error in ExtractAtomBytes - cannot create destination file.",
                     fmt::format("cannot write {}: {}", DestinationFileName, output.Error()));
      return false;
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kExtractBufferSize));
    const TCopyOutcome outcome = CopyBytes(
        source, start, count, buffer, [&](const std::uint8_t* data, std::int64_t n) { return output.Write(data, n); },
        true);
    return FinishCopyOutput(output, outcome, SourceFileName, DestinationFileName,
                            "Error in ExtractAtomBytes - unable to write the destination file.", result);
  });
}

}  // namespace tessaly
