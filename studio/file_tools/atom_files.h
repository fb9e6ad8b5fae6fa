#pragma once
#include <cstdint>
#include <string>

#include "platform/file_stream.h"
#include "platform/output_file.h"
#include "studio/file_tools/tool_result.h"

namespace tessaly {

// Files as sequences of top-level atoms, without a parser: single-atom
// files, appending, extracting, reading one header, and copies of a file
// with its moov before or behind its media data.
//
// Outputs go through the safe output file and never replace a protected
// file (nor the input); failures write a debug line and give the reason in
// result.

// The size of a file; 0 when it cannot be opened ("Error in GetFileSize call...").
std::int64_t GetFileSize(const std::string& FileName);

// True when the file's first atom (the larger of its size field and its
// 64-bit size) is exactly as long as the file.
bool ValidSingleAtomFile(const std::string& FileName);

// The code of a four-character type typed by the user (first character in
// the lowest byte): false unless the text is exactly four characters, each
// one of Windows-1252 ("Atom/Box name must have four letters.").
bool AtomTypeFromText(const std::string& Text, std::uint32_t& AtomType);

// Appends Size bytes of the source from Offset to the end of the destination,
// which must exist; unless AtomType is -1 they come after a new atom header
// of that type (code bytes in file order, first byte lowest), with a 64-bit
// size when the atom reaches 4 GiB. Refused when the destination does not end
// with a whole atom of known size (a last atom of size 0 would swallow the
// new one). On a failure the destination is cut back to its old length.
bool file_append_bytes(const std::string& SourceFileName, const std::string& DestinationFileName,
                       std::int64_t AtomType, std::int64_t Offset, std::int64_t Size,
                       TFileToolResult* result = nullptr);

// Copies exactly Size bytes of Source from Offset to the end of Destination.
bool file_append_bytes_ex(const TByteSource& Source, TSafeOutputFile& Destination, std::int64_t Offset,
                          std::int64_t Size, TFileToolResult* result = nullptr);

// Reads the atom header at Position (size field, type and, for a size field
// of 1, the 64-bit size; all 0 first) and moves Position past it. False at
// the end of the file or for a cut-off header.
bool get_next_atom_info(const TByteSource* Stream, std::int64_t& Position, std::uint32_t& Size,
                        std::uint32_t& AtomType, std::int64_t& ExtendedSize);

// The effective size of the atom at Offset (a size field of 0 runs to the end
// of the file), as the tree shows it; false with the reason when there is no
// whole atom there.
bool GetAtomSizeAt(const std::string& FileName, std::int64_t Offset, std::int64_t& Size,
                   TFileToolResult* result = nullptr);

// Writes the Size bytes at Offset of the source (DataOnly: from Offset + 8,
// Size - 8 bytes; nothing when that is not above 0) to a new file. Polls the
// progress window's cancel flag after each MiB; a cancelled or failed
// extraction leaves no output.
bool ExtractAtomBytes(const std::string& SourceFileName, std::int64_t Offset, std::int64_t Size, bool DataOnly,
                      const std::string& DestinationFileName, const TProtectedFiles* ProtectedFiles = nullptr,
                      TFileToolResult* result = nullptr);

// A copy of the source with the first moov and an mdat exchanged (the first
// mdat for "in front", the last for "behind"), every chunk and auxiliary
// information offset moved with the byte it points to. 0 done, 1 nothing to
// do (already in that order, no output), -1 failure or cancel (no output).
// Refused: fragmented files, a destination that exists, offsets that would
// leave 32 bits in stco or a version-0 saio, malformed files.
int place_moov_atom_infront_of_mdat_atom(const std::string& SourceFileName, const std::string& DestinationFileName,
                                         const TProtectedFiles* ProtectedFiles = nullptr,
                                         TFileToolResult* result = nullptr);
int place_mdat_atom_infront_of_moov_atom(const std::string& SourceFileName, const std::string& DestinationFileName,
                                         const TProtectedFiles* ProtectedFiles = nullptr,
                                         TFileToolResult* result = nullptr);

}  // namespace tessaly
