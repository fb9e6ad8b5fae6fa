#pragma once
#include <cstdint>
#include <string>

#include "atoms/parser.h"
#include "platform/output_file.h"
#include "studio/file_tools/tool_result.h"

namespace tessaly {

// Track edits on a loaded file: hiding a track and restoring it in place, and
// a new file holding one track. The tracks are those of the file's first
// moov. The edits read the moov again from the file and parse it on their
// own: the parser's atoms (which a tree may still show) are neither changed
// nor freed, and reloading is the caller's choice.

// Writes Length bytes of Data at Offset of the file; every write is checked
// and the file synced.
bool UpdateQTBlock(const std::string& FileName, const void* Data, std::int64_t Length, std::int64_t Offset,
                   TFileToolResult* result = nullptr);

// Hides the track with this ID (the last trak that has it): its trak becomes a
// free atom of the same size. The remaining tracks are numbered 1, 2, ... in
// file order, unless track references or fragments refer to the IDs (then
// they keep their IDs and a note says so); NextTrackID becomes the highest
// track ID + 1. On a failure part-way the reason names what was written.
bool DisableQTTrack(TQuickTimeParser* Parser, std::uint32_t TrackID, TFileToolResult* result = nullptr);

// Turns the child of the first moov with this type and offset back into a
// trak: only a free atom whose bytes are a tkhd followed by whole atoms. The
// tracks are then numbered and NextTrackID set as by DisableQTTrack.
bool EnableQTTrack(TQuickTimeParser* Parser, std::uint32_t AtomType, std::int64_t AtomOffset,
                   TFileToolResult* result = nullptr);

// Writes a new file with the track of this ID and its media data: [free][mdat]
// (or one mdat with a 64-bit size) holding the chunks in order, then a moov
// with the movie header (NextTrackID 2) and the track, its track ID 1 and its
// chunk offsets (stco or co64 as in the source) and saio offsets moved. Saio
// offsets that point outside the track's own bytes drop the saio and saiz
// boxes (renamed free) with a note. Refused: tracks without chunks, new
// offsets beyond 32 bits in stco, sources that end inside a chunk. A cancelled
// or failed run leaves no output.
bool QTRemuxSingleTrack(TQuickTimeParser* Parser, std::uint32_t TrackID, const std::string& FileName,
                        const TProtectedFiles* ProtectedFiles = nullptr, TFileToolResult* result = nullptr);

}  // namespace tessaly
