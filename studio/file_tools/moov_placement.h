#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "studio/file_tools/tool_support.h"
#include "studio/file_tools/top_level_atoms.h"

namespace tessaly {

// How a copy with the moov moved is laid out: the source's top-level atoms in
// their new order, the patched moov bytes, and the header of an atom of size
// 0 that no longer ends the file.
struct TMoovPlacementPlan {
  std::vector<TAtomHeader> Atoms;  // the source's, in source order
  std::vector<std::size_t> Order;  // indexes into Atoms, in output order
  std::size_t MoovIndex = 0;
  std::vector<std::uint8_t> Moov;  // the moov's bytes with every offset moved
  // An atom whose size field 0 must become its size in the copy (index, or -1).
  std::int64_t SizedIndex = -1;
  std::int64_t OutputSize = 0;
};

enum class TPlacementAnswer { Planned, AlreadyInOrder, Refused };

// Plans the copy of source with its first moov exchanged with the first mdat
// (moovFirst) or the last mdat. Refused, with reason, for fragmented and
// malformed files and offsets that would not fit their fields.
TPlacementAnswer PlanMoovPlacement(const TByteSource& source, bool moovFirst, TMoovPlacementPlan& plan,
                                   std::string& reason);

// Writes the planned copy through write (data, count -> false on failure),
// polling the cancel flag when pollCancel.
TCopyOutcome WriteMoovPlacement(const TByteSource& source, const TMoovPlacementPlan& plan,
                                const std::function<bool(const std::uint8_t*, std::int64_t)>& write, bool pollCancel,
                                std::size_t& failedIndex);

class TQTBaseAtom;
// Moves the offsets of a saio box held in bytes at position (the box has no
// writer): to gives each old offset's new value or fails with a reason.
bool MoveSaioOffsets(std::vector<std::uint8_t>& bytes, std::int64_t position, const TQTBaseAtom& saio,
                     const std::function<bool(std::int64_t, std::int64_t&, std::string&)>& to, std::string& reason);

}  // namespace tessaly
