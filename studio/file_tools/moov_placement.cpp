/*
 * Writes a copy of a QuickTime/MP4 file in which the first moov trades places with an mdat, and
 * corrects the absolute file offsets in moov to match. Planning walks the top-level atoms, works
 * out where each will land and edits moov in memory; writing then streams the atoms out in the
 * planned order. The plan joins the two steps: its indexes refer to its own atom list, so both
 * must get the same source. Offsets are edited in place and moov keeps its size, because the new
 * positions are computed from that size before the edits.
 */
#include "studio/file_tools/moov_placement.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "atoms/fourcc.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "studio/file_tools/atom_files.h"
#include "studio/file_tools/movie_block.h"

namespace tessaly {
namespace {

// Where each byte of the source lands in the copy: every top-level atom
// moves as a whole, so an offset moves with the atom that holds it.
class TDisplacement {
 public:
  // Both vectors are held by reference and must outlive this object. They run in parallel,
  // newOffsets[i] belonging to atoms[i], and atoms must ascend by Offset for the binary search.
  TDisplacement(const std::vector<TAtomHeader>& atoms, const std::vector<std::int64_t>& newOffsets)
      : FAtoms(atoms), FNewOffsets(newOffsets) {}
  // With ftyp 32, mdat 1000, free 8 and moov 200 bytes, putting moov first moves mdat from 32 to
  // 240, so offset 132 becomes 240 + (132 - 32) = 340.
  bool Map(std::int64_t offset, std::int64_t& moved) const {
    // Finds the first atom that starts after the offset; the one before it is the only candidate.
    // There is none when the offset lies before the first atom.
    auto it = std::upper_bound(FAtoms.begin(), FAtoms.end(), offset,
                               [](std::int64_t o, const TAtomHeader& a) { return o < a.Offset; });
    if (it == FAtoms.begin()) return false;
    --it;
    // The end is exclusive: an offset equal to End() is not in this atom, and at the end of the
    // last atom it is refused.
    if (offset >= it->End()) return false;
    moved = FNewOffsets[static_cast<std::size_t>(it - FAtoms.begin())] + (offset - it->Offset);
    return true;
  }

 private:
  const std::vector<TAtomHeader>& FAtoms;
  const std::vector<std::int64_t>& FNewOffsets;
};

std::string TrackText(const TQTtrakAtom& trak) { return fmt::format("track {}", trak.TrackID()); }

// Moves every entry of a chunk offset table (stco or co64, entries read by
// get and written by set) and writes the table back into the block.
template <typename Table, typename Get, typename Set>
bool MoveTable(TMovieBlock& block, Table& table, std::int64_t limit, const TQTtrakAtom& trak,
               const TDisplacement& moved, Get&& get, Set&& set, std::string& reason) {
  const std::string name = FourCCToString(table.AtomType());
  // Compares the count the table declares with the entries actually parsed. Going on with fewer
  // would leave the remaining offsets at their old values.
  if (table.QTChunkOffsetAtom().NumberOfEntries != static_cast<std::uint32_t>(table.EntriesCount())) {
    reason = fmt::format("the {} atom of {} is cut short: the file is malformed", name, TrackText(trak));
    return false;
  }
  // A failure part-way leaves the earlier entries already changed, so the caller has to give up
  // the whole block.
  for (int i = 0; i < table.EntriesCount(); ++i) {
    const std::int64_t old = get(i);
    std::int64_t now = 0;
    if (!moved.Map(old, now)) {
      reason = fmt::format("a chunk offset of {} ({}) points past the end of the file: the file is malformed",
                           TrackText(trak), old);
      return false;
    }
    // An stco entry of 4294900000 pushed back by a 100000-byte moov would become 4295000000, above
    // 4294967295. The table is not widened to co64, since that would enlarge moov and invalidate
    // every planned position.
    if (now > limit) {
      reason = fmt::format("chunk {} of {} would move to offset {}, beyond the 32 bits of its {} atom; nothing "
                           "was written",
                           i + 1, TrackText(trak), now, name);
      return false;
    }
    set(i, now);
  }
  // Entry count and width are unchanged, so the table needs exactly as many bytes as before.
  return block.Save(table, table.GetAtomSize(), reason);
}

bool MoveChunkOffsets(TMovieBlock& block, const TQTtrakAtom& trak, const TDisplacement& moved, std::string& reason) {
  TQTstblAtom* stbl = TrackSampleTable(trak);
  // A track without a sample table has no chunk offsets to move, which counts as success.
  if (stbl == nullptr) return true;
  // A table with both keeps both right.
  if (auto* stco = stbl->FindChild<TQTstcoAtom>(fourcc("stco"));
      stco != nullptr &&
      !MoveTable(
          block, *stco, 0xFFFFFFFF, trak, moved,
          [&](int i) { return static_cast<std::int64_t>(stco->GetChunkOffset32Entry(i)->ChunkOffset); },
          [&](int i, std::int64_t v) { stco->SetChunkOffset32Entry(i, {static_cast<std::uint32_t>(v)}); }, reason))
    return false;
  // INT64_MAX as the limit means that a 64-bit entry is never refused for its width, only for
  // pointing outside the atoms.
  if (auto* co64 = stbl->FindChild<TQTco64Atom>(fourcc("co64"));
      co64 != nullptr &&
      !MoveTable(
          block, *co64, INT64_MAX, trak, moved, [&](int i) { return co64->GetChunkOffset64Entry(i)->ChunkOffset; },
          [&](int i, std::int64_t v) { co64->SetChunkOffset64Entry(i, {v}); }, reason))
    return false;
  return true;
}

}  // namespace

// Auxiliary information offsets of a saio box, moved in place in its bytes
// (the box has no writer); to is the new value of each old one.
bool MoveSaioOffsets(std::vector<std::uint8_t>& bytes, std::int64_t position, const TQTBaseAtom& saio,
                     const std::function<bool(std::int64_t, std::int64_t&, std::string&)>& to, std::string& reason) {
  // position is the index of the box in bytes, not a file offset; every read below is checked
  // against this end.
  const std::int64_t end = position + saio.GetAtomSize();
  std::int64_t p = position + saio.HeaderSize();
  auto malformed = [&] {
    reason = fmt::format("the saio box at offset {} is cut short: the file is malformed", saio.AtomOffset());
    return false;
  };
  // Eight bytes are the least a body can have: version with flags, then the entry count.
  if (end > static_cast<std::int64_t>(bytes.size()) || end - p < 8) return malformed();
  const std::uint8_t version = bytes[static_cast<std::size_t>(p)];
  // The version is the top byte of this word; the mask keeps the 24 flag bits.
  const std::uint32_t flags = ReadBE32(&bytes[static_cast<std::size_t>(p)]) & 0xFFFFFF;
  // Flag bit 0 means that two more 32-bit fields stand before the count. Skipping them uses up the
  // bytes checked above, hence the second length check.
  p += 4 + ((flags & 1) ? 8 : 0);
  if (end - p < 4) return malformed();
  const std::int64_t count = ReadBE32(&bytes[static_cast<std::size_t>(p)]);
  p += 4;
  const std::int64_t width = version == 0 ? 4 : 8;
  // With 20 bytes left and 8-byte entries at most 2 fit, so a count of 3 is refused. Spare bytes
  // after the last entry are accepted.
  if (count > (end - p) / width) return malformed();
  // Each entry is overwritten as soon as it is mapped, so after a failure bytes holds a mix of old
  // and new offsets and must be discarded.
  for (std::int64_t i = 0; i < count; ++i, p += width) {
    std::uint8_t* field = &bytes[static_cast<std::size_t>(p)];
    // A 64-bit value with its top bit set turns negative here; it is left to the callback to
    // refuse it.
    const std::int64_t old = width == 4 ? static_cast<std::int64_t>(ReadBE32(field)) : static_cast<std::int64_t>(ReadBE64(field));
    std::int64_t now = 0;
    if (!to(old, now, reason)) return false;
    if (width == 4) {
      if (now < 0 || now > 0xFFFFFFFF) {
        reason = fmt::format("an auxiliary information offset would move to {}, beyond the 32 bits of its saio box",
                             now);
        return false;
      }
      WriteBE32(field, static_cast<std::uint32_t>(now));
    } else {
      WriteBE64(field, static_cast<std::uint64_t>(now));
    }
  }
  return true;
}

// Only reads the source. The plan is complete only when the answer is Planned: AlreadyInOrder
// leaves just the atom list filled, and Refused may leave it half built, with the cause in reason.
TPlacementAnswer PlanMoovPlacement(const TByteSource& source, bool moovFirst, TMoovPlacementPlan& plan,
                                   std::string& reason) {
  plan = TMoovPlacementPlan{};
  if (!WalkTopLevelAtoms(source, plan.Atoms, reason)) return TPlacementAnswer::Refused;
  const std::vector<TAtomHeader>& atoms = plan.Atoms;
  std::int64_t moov = -1;
  std::int64_t firstMdat = -1;
  std::int64_t lastMdat = -1;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const std::uint32_t type = atoms[i].Type;
    if (type == fourcc("moov") && moov < 0) moov = static_cast<std::int64_t>(i);
    if (type == fourcc("mdat")) {
      if (firstMdat < 0) firstMdat = static_cast<std::int64_t>(i);
      lastMdat = static_cast<std::int64_t>(i);
    }
    // Fragment atoms can carry file offsets of their own, which this plan does not rewrite, so one
    // of them anywhere at the top level ends the planning.
    if (type == fourcc("moof") || type == fourcc("mfra")) {
      reason = fmt::format("the file is fragmented (a '{}' atom at offset {}): its fragments' offsets cannot be "
                           "moved",
                           FourCCToString(type), atoms[i].Offset);
      return TPlacementAnswer::Refused;
    }
  }
  if (moov < 0 || firstMdat < 0) {
    reason = "the file has no moov or no mdat atom";
    return TPlacementAnswer::Refused;
  }
  // With several mdat atoms, moov must pass all of them: it trades with the first to get in front,
  // or with the last to get behind.
  const std::int64_t mdat = moovFirst ? firstMdat : lastMdat;
  if (moovFirst ? moov < mdat : mdat < moov) return TPlacementAnswer::AlreadyInOrder;

  plan.MoovIndex = static_cast<std::size_t>(moov);
  plan.Order.resize(atoms.size());
  std::iota(plan.Order.begin(), plan.Order.end(), std::size_t{0});
  // A swap leaves the atoms in between in their order: ftyp, mdat, free, moov gives Order 0, 3, 2,
  // 1.
  std::swap(plan.Order[static_cast<std::size_t>(moov)], plan.Order[static_cast<std::size_t>(mdat)]);
  // Filled in output order but indexed by source position. Sizes 32, 1000, 8 and 200 in Order 0,
  // 3, 2, 1 give new offsets 0, 240, 232, 32.
  std::vector<std::int64_t> newOffsets(atoms.size());
  std::int64_t position = 0;
  for (std::size_t index : plan.Order) {
    newOffsets[index] = position;
    position += atoms[index].Size;
  }
  plan.OutputSize = position;
  // A size of 0 means "to the end of the file": the atom that had it must say
  // its size once it is no longer last.
  for (std::size_t k = 0; k + 1 < plan.Order.size(); ++k) {
    const TAtomHeader& a = atoms[plan.Order[k]];
    if (!a.ToEndOfFile) continue;
    // A 64-bit size would need a longer header and shift everything behind it, so the size must
    // fit the existing 32-bit field.
    if (a.Size > 0xFFFFFFFF) {
      reason = fmt::format("the '{}' atom at offset {} has size 0 and is too large for a 32-bit size once it is "
                           "moved",
                           FourCCToString(a.Type), a.Offset);
      return TPlacementAnswer::Refused;
    }
    plan.SizedIndex = static_cast<std::int64_t>(plan.Order[k]);
  }

  TMovieBlock block;
  if (!block.Load(source, atoms[plan.MoovIndex], reason)) return TPlacementAnswer::Refused;
  // An mvex announces fragments even when the walk above met no moof.
  TQTBaseAtom* mvex = nullptr;
  if (block.Movie()->FindAtom(fourcc("mvex"), mvex)) {
    reason = "the file is fragmented (its moov holds an mvex atom): its fragments' offsets cannot be moved";
    return TPlacementAnswer::Refused;
  }
  const TDisplacement moved(atoms, newOffsets);
  for (int t = 0; t < block.Movie()->TracksCount(); ++t) {
    const TQTtrakAtom& trak = *block.Movie()->GetTrack(t);
    if (!MoveChunkOffsets(block, trak, moved, reason)) return TPlacementAnswer::Refused;
    const TQTstblAtom* stbl = TrackSampleTable(trak);
    if (stbl == nullptr) continue;
    // A sample table may hold several saio boxes; each is patched directly in the block's bytes,
    // unlike the chunk tables, which are saved from their parsed form.
    for (const auto& child : stbl->ChildAtoms()) {
      if (child->AtomType() != fourcc("saio")) continue;
      const auto to = [&](std::int64_t old, std::int64_t& now, std::string& why) {
        if (moved.Map(old, now)) return true;
        why = fmt::format("an auxiliary information offset of {} ({}) points past the end of the file: the file is "
                          "malformed",
                          TrackText(trak), old);
        return false;
      };
      if (!MoveSaioOffsets(block.Bytes(), block.PositionOf(*child), *child, to, reason))
        return TPlacementAnswer::Refused;
    }
  }
  // The writer sends moov from memory as it stands, so its explicit size has to be put in here.
  // The cast loses nothing, as larger sizes were refused above.
  if (plan.SizedIndex == static_cast<std::int64_t>(plan.MoovIndex))
    WriteBE32(block.Bytes().data(), static_cast<std::uint32_t>(atoms[plan.MoovIndex].Size));
  plan.Moov = std::move(block.Bytes());
  return TPlacementAnswer::Planned;
}

// Needs a plan answered with Planned. failedIndex is set before each atom, so on any outcome but
// Done it names the atom at which the copy ended.
TCopyOutcome WriteMoovPlacement(const TByteSource& source, const TMoovPlacementPlan& plan,
                                const std::function<bool(const std::uint8_t*, std::int64_t)>& write, bool pollCancel,
                                std::size_t& failedIndex) {
  std::vector<std::uint8_t> buffer = CopyBuffer(plan.OutputSize);
  for (std::size_t index : plan.Order) {
    failedIndex = index;
    const TAtomHeader& atom = plan.Atoms[index];
    if (index == plan.MoovIndex) {
      // The edited moov goes out in one call, so cancelling is polled once after it; for the other
      // atoms CopyBytes gets the flag.
      if (!write(plan.Moov.data(), static_cast<std::int64_t>(plan.Moov.size()))) return TCopyOutcome::WriteFailed;
      if (pollCancel && IsProcessingCanceled()) return TCopyOutcome::Canceled;
      continue;
    }
    std::int64_t offset = atom.Offset;
    std::int64_t size = atom.Size;
    // The 8-byte header with size 0 is replaced by one with the real size, and the copy resumes
    // behind it: for a 1000-byte mdat, 8 new bytes and then 992 from the source. A moov never gets
    // here.
    if (static_cast<std::int64_t>(index) == plan.SizedIndex) {
      std::uint8_t header[8];
      WriteBE32(header, static_cast<std::uint32_t>(atom.Size));
      // Copied without a byte swap: Type holds the four characters in file order, unlike the size,
      // which is converted to big-endian.
      std::memcpy(header + 4, &atom.Type, 4);
      if (!write(header, 8)) return TCopyOutcome::WriteFailed;
      offset += 8;
      size -= 8;
    }
    const TCopyOutcome outcome = CopyBytes(source, offset, size, buffer, write, pollCancel);
    if (outcome != TCopyOutcome::Done) return outcome;
  }
  return TCopyOutcome::Done;
}

namespace {

// Returns 0 when the copy was written, 1 when the order is already right and no destination is
// made, and -1 on failure.
int PlaceMoov(const std::string& SourceFileName, const std::string& DestinationFileName, bool moovFirst,
              const TProtectedFiles* ProtectedFiles, TFileToolResult* result) {
  const char* name = moovFirst ? "place_moov_atom_infront_of_mdat_atom" : "place_mdat_atom_infront_of_moov_atom";
  return GuardedLine(fmt::format("Error in {} call...", name), -1, [&] {
    auto fail = [&](std::string_view what, std::string reason) {
      SetToolFailure(result, fmt::format("Error in {} - {}", name, what), std::move(reason));
      return -1;
    };
    if (!FileExists(SourceFileName)) return fail("source file not found.", fmt::format("{} not found", SourceFileName));
    // As the source is known to exist, this also refuses a destination with the same name as the
    // source.
    if (FileExists(DestinationFileName))
      return fail("destination file already exists.", fmt::format("{} exists already", DestinationFileName));
    TFileStream source;
    if (!source.Open(SourceFileName)) return fail("cannot open source file.", fmt::format("cannot open {}", SourceFileName));
    TMoovPlacementPlan plan;
    std::string reason;
    switch (PlanMoovPlacement(source, moovFirst, plan, reason)) {
      // Not reported as a tool failure: result stays untouched and only a debug line is written.
      case TPlacementAnswer::AlreadyInOrder:
        DebugLog(moovFirst ? "Error in place_moov_atom_infront_of_mdat_atom - moov atom is already infront of mdat atom/box."
                           : "Error in place_mdat_atom_infront_of_moov_atom - mdat atom/box is already infront of moov atom/box.");
        return 1;
      case TPlacementAnswer::Refused:
        return fail("unable to place the atoms/boxes.", std::move(reason));
      case TPlacementAnswer::Planned: break;
    }
    const TProtectedFiles protectedFiles = ProtectedWithInput(ProtectedFiles, SourceFileName);
    // Opened only after planning has succeeded, so a refused file leaves no destination behind.
    TSafeOutputFile output;
    if (!output.Open(DestinationFileName, &protectedFiles))
      return fail("cannot open destination file.", fmt::format("cannot write {}: {}", DestinationFileName, output.Error()));
    std::size_t failedIndex = 0;
    const TCopyOutcome outcome = WriteMoovPlacement(
        source, plan, [&](const std::uint8_t* data, std::int64_t count) { return output.Write(data, count); }, true,
        failedIndex);
    // The index is valid even before the first atom is copied, since a finished plan holds at
    // least a moov and an mdat.
    const std::uint32_t type = plan.Atoms[failedIndex].Type;  // the atom being copied when the copy ended
    const char* what = type == fourcc("moov")   ? "unable to append moov bytes to the destination file."
                       : type == fourcc("mdat") ? "unable to append mdat bytes to the destination file."
                                                : "unable to append bytes to the destination file.";
    if (!FinishCopyOutput(output, outcome, SourceFileName, DestinationFileName,
                          fmt::format("Error in {} - {}", name, what), result))
      return -1;
    return 0;
  });
}

}  // namespace

// Puts moov before the first mdat, so a reader going front to back meets the tables before the
// media data.
int place_moov_atom_infront_of_mdat_atom(const std::string& SourceFileName, const std::string& DestinationFileName,
                                         const TProtectedFiles* ProtectedFiles, TFileToolResult* result) {
  return PlaceMoov(SourceFileName, DestinationFileName, true, ProtectedFiles, result);
}

// Puts moov behind the last mdat; mdat, moov, mdat therefore becomes mdat, mdat, moov.
int place_mdat_atom_infront_of_moov_atom(const std::string& SourceFileName, const std::string& DestinationFileName,
                                         const TProtectedFiles* ProtectedFiles, TFileToolResult* result) {
  return PlaceMoov(SourceFileName, DestinationFileName, false, ProtectedFiles, result);
}

}  // namespace tessaly
