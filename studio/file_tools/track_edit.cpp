/*
 * Switches a track off by renaming its trak atom to free, and on again by renaming it back, in
 * place, so that no byte of the file moves. DisableQTTrack and EnableQTTrack read the moov anew
 * into a TMovieBlock, work out the changed headers there as patches, and touch the file only at
 * the end, in ApplyPatches. A failure before that leaves the file as it was; a failure during it
 * leaves the patches already written in place. UpdateQTBlock writes one patch, opening and syncing
 * the file each time.
 */
#include "studio/file_tools/track_edit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "atoms/box_header.h"
#include "atoms/fourcc.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/read_write_file.h"
#include "studio/file_tools/movie_block.h"
#include "studio/file_tools/top_level_atoms.h"

namespace tessaly {
namespace {

// Bytes to write over the file at Offset; What names them in messages.
struct TPatch {
  std::int64_t Offset = 0;
  std::vector<std::uint8_t> Bytes;
  std::string What;
};

// Copies the atom's first size bytes out of the block, so a changed atom must be saved into the
// block before this is called. Later changes to the block do not reach the patch.
TPatch PatchOf(const TMovieBlock& block, const TQTBaseAtom& atom, std::int64_t size, std::string what) {
  const auto begin = block.Bytes().begin() + block.PositionOf(atom);
  return {atom.AtomOffset(), std::vector<std::uint8_t>(begin, begin + size), std::move(what)};
}

// The parser's first moov, read again from its file and parsed apart.
bool LoadFirstMovie(TQuickTimeParser* parser, std::string_view function, TMovieBlock& block, TFileToolResult* result) {
  if (parser == nullptr || parser->MainAtom() == nullptr || parser->FileStream() == nullptr) {
    SetToolFailure(result, fmt::format("rqv: Error in {} - QuickTimeParser = nil.", function), "no file is loaded");
    return false;
  }
  const auto* moov = parser->MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
  if (moov == nullptr) {
    SetToolFailure(result, fmt::format("rqv: Error in {} - moov atom/box not found.", function),
                   "the file has no moov atom");
    return false;
  }
  const TByteSource& file = *parser->FileStream();
  TAtomHeader header;
  std::string reason;
  // The parser's offset and size are from the time of loading. If the file now has another type or
  // size at that place, patches computed from it could land in unrelated data, so the edit stops
  // here.
  if (!ReadAtomHeaderAt(file, moov->AtomOffset(), file.Size(), header, reason) || header.Type != fourcc("moov") ||
      header.Size != moov->GetAtomSize()) {
    SetToolFailure(result, fmt::format("rqv: Error in {} - moov atom/box changed.", function),
                   "the file has changed since it was loaded (its moov atom is no longer where it was); reload it");
    return false;
  }
  if (!block.Load(file, header, reason)) {
    SetToolFailure(result, fmt::format("rqv: Error in {} - cannot read moov atom/box.", function), reason);
    return false;
  }
  return true;
}

// Why track IDs must stay as they are: other boxes refer to them.
bool TrackIDsReferenced(const TQuickTimeParser& parser, const TMovieBlock& block, std::string& why) {
  // Only needed as FindAtom's output; the answer is what counts.
  TQTBaseAtom* found = nullptr;
  if (block.Movie()->FindAtom(fourcc("mvex"), found)) {
    why = "the movie has fragments (trex and tfhd boxes name the tracks by ID)";
    return true;
  }
  // Fragments lie beside the moov at the top level, so they are looked for in the parser's tree,
  // as the block holds the moov alone.
  for (const auto& child : parser.MainAtom()->ChildAtoms()) {
    if (child->AtomType() == fourcc("moof") || child->AtomType() == fourcc("mfra")) {
      why = "the file has movie fragments (tfhd and tfra boxes name the tracks by ID)";
      return true;
    }
  }
  // The track about to be hidden is looked at too, so its own tref is enough to keep the IDs.
  for (int i = 0; i < block.Movie()->TracksCount(); ++i) {
    if (block.Movie()->GetTrack(i)->FindAtom(fourcc("tref"), found)) {
      why = fmt::format("track {} has track references (tref), which name tracks by ID",
                        block.Movie()->GetTrack(i)->TrackID());
      return true;
    }
  }
  return false;
}

// What an in-place track edit writes, in this order.
struct TTrackEditPatches {
  // Holds one patch at most, since a movie has its NextTrackID set once per edit.
  std::vector<TPatch> MovieHeader;  // none when NextTrackID stays
  TPatch AtomHeader;
  std::vector<TPatch> TrackHeaders;
  std::vector<TPatch> InOrder() const {
    std::vector<TPatch> all = MovieHeader;
    all.push_back(AtomHeader);
    all.insert(all.end(), TrackHeaders.begin(), TrackHeaders.end());
    return all;
  }
};

// Patches numbering the tracks (all but hidden) 1, 2, ... in file order and
// setting NextTrackID to the highest track ID + 1; with renumber false the
// IDs stay and only NextTrackID follows them.
bool NumberTracks(TMovieBlock& block, const TQTBaseAtom* hidden, bool renumber, TTrackEditPatches& patches,
                  std::string& reason) {
  // With tracks 1, 2 and 3 and track 2 hidden, track 3 becomes 2 and NextTrackID becomes 3. Only
  // headers whose values change are saved into the block and patched, so hiding the last track
  // needs no track header patch when the IDs were already in sequence.
  TQTmvhdAtom* mvhd = block.Movie()->QTmvhdAtom();
  // A save writes up to BodyEnd, so a shorter mvhd would let it run into the atom behind.
  if (mvhd == nullptr || mvhd->GetAtomSize() < mvhd->QTMovieHeader().BodyEnd()) {
    reason = "the movie has no whole movie header (mvhd)";
    return false;
  }
  std::uint32_t counter = 1;
  std::uint32_t highest = 0;
  for (int i = 0; i < block.Movie()->TracksCount(); ++i) {
    const TQTtrakAtom* trak = block.Movie()->GetTrack(i);
    TQTtkhdAtom* tkhd = trak->QTtkhdAtom();
    // A skipped track uses up no number and does not count for NextTrackID. The hidden one keeps
    // its old ID in its bytes.
    if (trak == hidden || tkhd == nullptr) continue;
    TQTTrackHeader& h = tkhd->QTTrackHeader();
    if (renumber && h.TrackID != counter) {
      if (tkhd->GetAtomSize() < h.BodyEnd()) {
        reason = fmt::format("the track header of track {} is cut short: the file is malformed", h.TrackID);
        return false;
      }
      // h refers to the atom's own header, so the old ID must be kept for the message before it is
      // overwritten.
      const std::uint32_t old = h.TrackID;
      h.TrackID = counter;
      if (!block.Save(*tkhd, h.BodyEnd(), reason)) return false;
      patches.TrackHeaders.push_back(PatchOf(block, *tkhd, h.BodyEnd(), fmt::format("track header of track {} (now {})", old, counter)));
    }
    if (renumber) ++counter;
    // Taken after the renumbering, so it sees the new ID; with renumber false it sees the ID from
    // the file.
    highest = std::max(highest, h.TrackID);
  }
  TQTMovieHeader& movie = mvhd->QTMovieHeader();
  if (movie.NextTrackID != highest + 1) {
    movie.NextTrackID = highest + 1;
    if (!block.Save(*mvhd, movie.BodyEnd(), reason)) return false;
    patches.MovieHeader.push_back(PatchOf(block, *mvhd, movie.BodyEnd(), "movie header (NextTrackID)"));
  }
  return true;
}

// Writes every patch in order; a failure names what was already written.
bool ApplyPatches(const std::string& fileName, const std::vector<TPatch>& patches, std::string_view function,
                  TFileToolResult* result) {
  std::vector<std::string> written;
  for (const TPatch& patch : patches) {
    // Each patch gets its own result, so that the low-level reason can be built into the one
    // message the caller sees, together with what was already written.
    TFileToolResult one;
    if (!UpdateQTBlock(fileName, patch.Bytes.data(), static_cast<std::int64_t>(patch.Bytes.size()), patch.Offset, &one)) {
      std::string done = "nothing was written";
      if (!written.empty()) {
        done = "already written: the " + written.front();
        for (std::size_t i = 1; i < written.size(); ++i) done += ", the " + written[i];
      }
      SetToolFailure(result, fmt::format("rqv: Error in {} - unable to update the file.", function),
                     fmt::format("writing the {} at offset {} failed: {}; {}", patch.What, patch.Offset, one.Reason, done));
      return false;
    }
    written.push_back(patch.What);
  }
  return true;
}

// The patches that renumber the tracks, with a note when the IDs must stay.
bool NumberTracksOrNote(const TQuickTimeParser& parser, TMovieBlock& block, const TQTBaseAtom* hidden,
                        TTrackEditPatches& patches, std::string_view function, TFileToolResult* result) {
  std::string why;
  // Asked before any ID changes, so that the text in why names a track by the ID it has in the
  // file.
  const bool referenced = TrackIDsReferenced(parser, block, why);
  std::string reason;
  if (!NumberTracks(block, hidden, !referenced, patches, reason)) {
    SetToolFailure(result, fmt::format("rqv: Error in {} - mvhd or tkhd atom/box not usable.", function), reason);
    return false;
  }
  // Keeping the IDs is not a failure: the track is still switched, and the caller learns of it
  // from the note.
  if (referenced) AddToolNote(result, fmt::format("{}: the track IDs were kept: {}.", function, why));
  return true;
}

}  // namespace

bool UpdateQTBlock(const std::string& FileName, const void* Data, std::int64_t Length, std::int64_t Offset,
                   TFileToolResult* result) {
  return Guarded("UpdateQTBlock", false, [&] {
    if (Data == nullptr || Length <= 0 || Offset < 0) {
      SetToolFailure(result, "rqv: Error in UpdateQTBlock - invalid arguments.", "invalid arguments");
      return false;
    }
    TReadWriteFile file;
    if (!file.Open(FileName)) {
      SetToolFailure(result, "rqv: Error in UpdateQTBlock - cannot open file.",
                     fmt::format("cannot open {} for writing: {}", FileName, file.Error()));
      return false;
    }
    // An edit in place never makes the file longer.
    const std::int64_t size = file.Size();
    // Offset is not negative here, so the subtraction cannot overflow. In a file of 100 bytes, 8
    // bytes at offset 96 are refused, as only 4 are left.
    if (size < 0 || Length > size - Offset) {
      SetToolFailure(result, "rqv: Error in UpdateQTBlock - block past the end of the file.",
                     fmt::format("the {} bytes at offset {} run past the end of {}", Length, Offset, FileName));
      return false;
    }
    // Success is reported only after the sync, so ApplyPatches does not start a patch before the
    // one ahead of it is synced.
    if (!file.WriteAt(Offset, Data, Length) || !file.Sync()) {
      SetToolFailure(result, "rqv: Error in UpdateQTBlock call...", file.Error());
      return false;
    }
    return true;
  });
}

bool DisableQTTrack(TQuickTimeParser* Parser, std::uint32_t TrackID, TFileToolResult* result) {
  return Guarded("DisableQTTrack", false, [&] {
    TMovieBlock block;
    if (!LoadFirstMovie(Parser, "DisableQTTrack", block, result)) return false;
    TQTtrakAtom* target = nullptr;
    // The scan runs on after a match, so of several tracks with the same ID the last is taken.
    for (int i = 0; i < block.Movie()->TracksCount(); ++i)
      if (block.Movie()->GetTrack(i)->TrackID() == TrackID) target = block.Movie()->GetTrack(i);
    if (target == nullptr) {
      SetToolFailure(result, "rqv: Error in DisableQTTrack - TrackID not found.",
                     fmt::format("there is no track with the ID {}", TrackID));
      return false;
    }
    TTrackEditPatches patches;
    // The target is passed as hidden because it is still a trak in this block; without that it
    // would be numbered with the others.
    if (!NumberTracksOrNote(*Parser, block, target, patches, "DisableQTTrack", result)) return false;
    patches.AtomHeader = {target->AtomOffset(), {}, "trak header (now free)"};
    const auto begin = block.Bytes().begin() + block.PositionOf(*target);
    // Size and type are the first 8 bytes even when a 64-bit size follows. The size goes back
    // unchanged, so the free atom spans just what the trak did.
    patches.AtomHeader.Bytes.assign(begin, begin + 8);
    const std::uint32_t free = fourcc("free");
    // Type codes are held with their bytes in file order, so they are copied without swapping.
    std::memcpy(patches.AtomHeader.Bytes.data() + 4, &free, 4);
    return ApplyPatches(Parser->FileStream()->FileName(), patches.InOrder(), "DisableQTTrack", result);
  });
}

bool EnableQTTrack(TQuickTimeParser* Parser, std::uint32_t AtomType, std::int64_t AtomOffset, TFileToolResult* result) {
  return Guarded("EnableQTTrack", false, [&] {
    TMovieBlock block;
    if (!LoadFirstMovie(Parser, "EnableQTTrack", block, result)) return false;
    const TQTBaseAtom* target = nullptr;
    // Type and offset must both match, so an offset from an outdated tree does not pick some other
    // atom.
    for (const auto& child : block.Movie()->ChildAtoms())
      if (child->AtomType() == AtomType && child->AtomOffset() == AtomOffset) target = child.get();
    if (target == nullptr) {
      SetToolFailure(result, "rqv: Error in EnableQTTrack - atom/box not found.",
                     fmt::format("the moov has no '{}' atom at offset {}", FourCCToString(AtomType), AtomOffset));
      return false;
    }
    // Only a hidden track: a free atom holding a tkhd and whole atoms after it.
    const std::int64_t position = block.PositionOf(*target);
    const std::int64_t size = target->GetAtomSize();
    const std::uint8_t* body = block.Bytes().data() + position + target->HeaderSize();
    const std::int64_t bodySize = size - target->HeaderSize();
    TBoxHeader child;
    // The type passed by the caller is checked here, not in the search above. The first child must
    // be a tkhd of at least 92 bytes, the length of a version 0 track header atom, so ordinary
    // free space is turned down.
    bool walks = AtomType == fourcc("free") && bodySize >= 8 &&
                 ReadBoxHeader({body, static_cast<std::size_t>(bodySize)}, child) == TBoxHeaderRead::Complete &&
                 child.Type == fourcc("tkhd") && child.Size() >= 92;
    std::int64_t p = 0;
    // Walks the body from its start, the tkhd included. A body of 596 bytes with children of 92
    // and 500 leaves 4, too few for a header, and passes. A child smaller than its header or
    // larger than the rest ends the walk with walks false, and p no longer matters.
    while (walks && bodySize - p >= 8) {
      walks = ReadBoxHeader({body + p, static_cast<std::size_t>(bodySize - p)}, child) == TBoxHeaderRead::Complete &&
              child.Size() >= child.HeaderSize && child.Size() <= bodySize - p;
      p += child.Size();
    }
    if (!walks || bodySize - p >= 8) {
      SetToolFailure(result, "rqv: Error in EnableQTTrack - the atom/box is not a disabled track.",
                     fmt::format("the '{}' atom at offset {} is not a disabled track (a free atom holding a track "
                                 "header and whole track atoms)",
                                 FourCCToString(AtomType), AtomOffset));
      return false;
    }
    // The rename is made in a copy that is parsed again, because in the first block's tree the
    // atom is no track and would be left out of the numbering.
    std::vector<std::uint8_t> bytes = block.Bytes();
    const std::uint32_t trak = fourcc("trak");
    std::memcpy(bytes.data() + position + 4, &trak, 4);
    TMovieBlock enabled;
    std::string reason;
    if (!enabled.Load(std::move(bytes), block.FileOffset(), reason)) {
      SetToolFailure(result, "rqv: Error in EnableQTTrack - cannot parse the track.", reason);
      return false;
    }
    TTrackEditPatches patches;
    // Nothing is hidden now, so the track is numbered by its place. With tracks 1 and 2 and the
    // restored one between them, it gets 2, the old track 2 becomes 3, and NextTrackID becomes 4.
    if (!NumberTracksOrNote(*Parser, enabled, nullptr, patches, "EnableQTTrack", result)) return false;
    patches.AtomHeader = {AtomOffset, {}, "atom header (now trak)"};
    // The copy has the same length and file offset as the first block, so position still points at
    // the renamed header.
    patches.AtomHeader.Bytes.assign(enabled.Bytes().begin() + position, enabled.Bytes().begin() + position + 8);
    return ApplyPatches(Parser->FileStream()->FileName(), patches.InOrder(), "EnableQTTrack", result);
  });
}

}  // namespace tessaly
