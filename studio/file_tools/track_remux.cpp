/*
 * Copies one track of a loaded movie into a file of its own, written front to back: media first,
 * movie atom last. Chunk positions come from the parser's tree through the demultiplexer, while
 * the trak's bytes are read again from the source into a separate block, where the ID and offsets
 * are patched. The sizes and new positions are settled before the output is opened, because the
 * offsets inside the trak depend on the media's total size. The chunk list ties the steps
 * together: it drives the offset table, the saio mapping and the copy loop, so its order must not
 * change between them.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "atoms/fourcc.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/processing.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "studio/file_tools/demultiplexer.h"
#include "studio/file_tools/moov_placement.h"
#include "studio/file_tools/movie_block.h"
#include "studio/file_tools/tool_support.h"
#include "studio/file_tools/track_edit.h"

namespace tessaly {
namespace {

// Media of this size and more get one mdat with a 64-bit size.
constexpr std::int64_t kLargeMediaSize = 0x8FFFFFFF;

// One chunk's byte range in the source and its place in the output. The ranges are half-open: a
// chunk at 5000 with 1000 bytes covers 5000 to 5999.
struct TChunkCopy {
  std::int64_t Offset = 0;  // in the source
  std::int64_t Size = 0;
  // Absolute position in the new file, counted from its first byte and not from the start of the
  // mdat payload, since that is what stco and co64 store.
  std::int64_t NewOffset = 0;
};

}  // namespace

bool QTRemuxSingleTrack(TQuickTimeParser* Parser, std::uint32_t TrackID, const std::string& FileName,
                        const TProtectedFiles* ProtectedFiles, TFileToolResult* result) {
  return Guarded("QTRemuxSingleTrack", false, [&] {
    auto fail = [&](std::string_view what, std::string reason) {
      SetToolFailure(result, fmt::format("rqv: Error in QTRemuxSingleTrack - {}", what), std::move(reason));
      return false;
    };
    if (Parser == nullptr || Parser->MainAtom() == nullptr || Parser->FileStream() == nullptr)
      return fail("QuickTimeParser object not initialized.", "no file is loaded");
    const auto* moov = Parser->MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov"));
    const TQTtrakAtom* trak = nullptr;
    int trakIndex = -1;
    const TQTmvhdAtom* mvhd = moov != nullptr ? moov->QTmvhdAtom() : nullptr;
    // The loop runs on after a match, so with duplicate IDs the last trak wins. The index is kept
    // beside the pointer because the demultiplexer selects by index, and both must mean the same
    // trak.
    for (int i = 0; moov != nullptr && i < moov->TracksCount(); ++i) {
      if (moov->GetTrack(i)->TrackID() == TrackID) {
        trak = moov->GetTrack(i);
        trakIndex = i;
      }
    }
    if (trak == nullptr || mvhd == nullptr)
      return fail("cannot locate trak and mvhd atoms.", fmt::format("there is no track with the ID {} or no movie header", TrackID));
    const TQTtkhdAtom* tkhd = trak->FindChild<TQTtkhdAtom>(fourcc("tkhd"));
    if (tkhd == nullptr) return fail("cannot locate tkhd atom.", fmt::format("track {} has no track header", TrackID));
    const auto* mdia = trak->FindChild<TQTmdiaAtom>(fourcc("mdia"));
    if (mdia == nullptr) return fail("cannot locate mdia atom.", fmt::format("track {} has no mdia atom", TrackID));
    const auto* minf = mdia->FindChild<TQTminfAtom>(fourcc("minf"));
    if (minf == nullptr) return fail("cannot locate minf atom.", fmt::format("track {} has no minf atom", TrackID));
    const auto* stbl = minf->FindChild<TQTstblAtom>(fourcc("stbl"));
    if (stbl == nullptr) return fail("cannot locate stbl atom.", fmt::format("track {} has no stbl atom", TrackID));
    const auto* stco = stbl->FindChild<TQTstcoAtom>(fourcc("stco"));
    // co64 is looked up just when there is no stco, so exactly one of the two pointers is set past
    // the check below. The patching further down relies on this to choose the table.
    const auto* co64 = stco ? nullptr : stbl->FindChild<TQTco64Atom>(fourcc("co64"));
    if (stco == nullptr && co64 == nullptr)
      return fail("cannot locate stco or co64 atom.", fmt::format("track {} has no chunk offset table", TrackID));

    // The chunks, through the demultiplexer's map of the same trak.
    TQTDemultiplexer demultiplexer;
    demultiplexer.SetQuickTimeParser(Parser);
    if (demultiplexer.SetTrackIndexToDemultiplex(static_cast<std::uint32_t>(trakIndex)) != S_OK)
      return fail("cannot select the track.", demultiplexer.LastError());
    // An empty chunk list has to stop here, before a file with an empty mdat is laid out.
    if (demultiplexer.GetChunksCount() == 0)
      return fail("the track has no chunks.",
                  fmt::format("track {} has no chunks in its sample tables (its samples, if any, are in movie "
                              "fragments): there is nothing to copy",
                              TrackID));
    if (!demultiplexer.CheckSampleTables()) return fail("sample tables do not match.", demultiplexer.LastError());
    const TByteSource& source = *Parser->FileStream();
    const std::int64_t sourceSize = source.Size();
    std::vector<TChunkCopy> chunks(demultiplexer.GetChunksCount());
    std::int64_t media = 0;
    for (std::uint32_t i = 0; i < chunks.size(); ++i) {
      TChunkCopy& c = chunks[i];
      if (demultiplexer.GetChunkOffsetAndSize(i, c.Offset, c.Size) != S_OK)
        return fail("invalid chunk.", fmt::format("chunk {} of track {} cannot be sized", i + 1, TrackID));
      // The size is compared with what is left of the file instead of adding offset and size, a
      // sum that could overflow with a damaged table.
      if (c.Offset < 0 || c.Size > sourceSize - c.Offset)
        return fail("chunk past the end of the file.",
                    fmt::format("chunk {} of track {} ({} bytes at offset {}) runs past the end of the file ({} bytes)",
                                i + 1, TrackID, c.Size, c.Offset, sourceSize));
      // The media starts at 16 in both layouts: 8 bytes of free plus an 8-byte mdat header, or one
      // 16-byte mdat header. Chunks of 1000 and 500 bytes get the offsets 16 and 1016, and media
      // ends at 1500. Gaps between the source chunks disappear.
      c.NewOffset = 16 + media;
      media += c.Size;
      // What counts is where a chunk starts, so the last chunk may run past the 32-bit limit. A
      // co64 track skips this test.
      if (stco != nullptr && c.NewOffset > 0xFFFFFFFF)
        return fail("chunk offset beyond 32 bits.",
                    fmt::format("chunk {} of track {} would lie at offset {} of the new file, beyond the 32 bits of "
                                "its stco atom",
                                i + 1, TrackID, c.NewOffset));
    }

    // The track's bytes, with its header, chunk offsets and saio offsets patched.
    TAtomHeader trakHeader;
    std::string reason;
    // The tree may be older than the file on disk. The header is read again and must still be a
    // trak of the same size, or the bytes copied below would not belong to this track.
    if (!ReadAtomHeaderAt(source, trak->AtomOffset(), sourceSize, trakHeader, reason) ||
        trakHeader.Type != fourcc("trak") || trakHeader.Size != trak->GetAtomSize())
      return fail("trak atom changed.", "the file has changed since it was loaded; reload it");
    TMovieBlock track;  // the trak parsed alone, inside a moov of its own
    // Eight spare bytes in front take a moov header, so that the block can be parsed as a movie
    // with one track. These bytes are never written to the output.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(8 + trakHeader.Size));
    if (source.ReadAt(trakHeader.Offset, bytes.data() + 8, trakHeader.Size) != trakHeader.Size)
      return fail("cannot read trak atom.", fmt::format("the track's atom at offset {} cannot be read", trakHeader.Offset));
    if (trakHeader.Size + 8 > 0xFFFFFFFF) return fail("trak atom too large.", "the track's atom is too large for a movie");
    WriteBE32(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    std::memcpy(bytes.data() + 4, "moov", 4);
    // The block gets the source position its first byte would have, 8 before the trak, so the trak
    // inside it keeps its source offset.
    if (!track.Load(std::move(bytes), trakHeader.Offset - 8, reason) || track.Movie()->TracksCount() != 1)
      return fail("cannot parse trak atom.", reason.empty() ? "the track's atom cannot be parsed" : reason);
    TQTtrakAtom& copy = *track.Movie()->GetTrack(0);
    TQTtkhdAtom* newTkhd = copy.FindChild<TQTtkhdAtom>(fourcc("tkhd"));
    TQTstblAtom* newStbl = TrackSampleTable(copy);
    // Saving the header writes up to BodyEnd(). In a shorter tkhd that would run over the atoms
    // behind it.
    if (newTkhd == nullptr || newStbl == nullptr || newTkhd->GetAtomSize() < newTkhd->QTTrackHeader().BodyEnd())
      return fail("cannot locate tkhd atom.", fmt::format("the track header of track {} is cut short", TrackID));
    // ID 1 goes with the NextTrackID of 2 set in the movie header below; the two must change
    // together.
    newTkhd->QTTrackHeader().TrackID = 1;
    if (!track.Save(*newTkhd, newTkhd->QTTrackHeader().BodyEnd(), reason)) return fail("cannot write tkhd atom.", reason);
    if (auto* offsets = newStbl->FindChild<TQTstcoAtom>(fourcc("stco")); offsets != nullptr && stco != nullptr) {
      // The chunk list comes from the loaded tree and this table from the bytes just read. Their
      // counts must agree, or some entries would keep source offsets.
      if (offsets->EntriesCount() != static_cast<int>(chunks.size()))
        return fail("incomplete stco atom.", fmt::format("the stco atom of track {} is cut short", TrackID));
      for (std::size_t i = 0; i < chunks.size(); ++i)
        offsets->SetChunkOffset32Entry(static_cast<std::int64_t>(i), {static_cast<std::uint32_t>(chunks[i].NewOffset)});
      if (!track.Save(*offsets, offsets->GetAtomSize(), reason)) return fail("cannot write stco atom.", reason);
    } else if (auto* wide = newStbl->FindChild<TQTco64Atom>(fourcc("co64")); wide != nullptr && co64 != nullptr) {
      if (wide->EntriesCount() != static_cast<int>(chunks.size()))
        return fail("incomplete co64 atom.", fmt::format("the co64 atom of track {} is cut short", TrackID));
      for (std::size_t i = 0; i < chunks.size(); ++i)
        wide->SetChunkOffset64Entry(static_cast<std::int64_t>(i), {chunks[i].NewOffset});
      if (!track.Save(*wide, wide->GetAtomSize(), reason)) return fail("cannot write co64 atom.", reason);
    } else {
      return fail("cannot locate stco or co64 atom.", fmt::format("the chunk offset table of track {} changed", TrackID));
    }

    // Where the new file puts things.
    const bool large = 8 + media >= kLargeMediaSize;
    TQTmvhdAtom movieHeader;
    // The header is edited in a local atom, as the parser's own may still be on display.
    movieHeader.AssignAtom(mvhd, nullptr);
    TQTMovieHeader& h = movieHeader.QTMovieHeader();
    h.NextTrackID = 2;
    // The size is cut to the end of the known fields, so extra bytes after them in the source atom
    // are not carried over. The moov size and the trak position below count on this length.
    h.AtomSize = static_cast<std::uint32_t>(h.BodyEnd());
    movieHeader.SetAtomSize(h.AtomSize);
    const std::int64_t moovSize = 8 + h.BodyEnd() + trakHeader.Size;
    if (moovSize > 0xFFFFFFFF) return fail("moov atom too large.", "the new movie atom would exceed 32 bits");
    // Media, moov header and movie header come before the trak. With 1500 bytes of media and a
    // BodyEnd() of 108 it starts at 16 + 1500 + 8 + 108 = 1632.
    const std::int64_t newTrakOffset = 16 + media + 8 + h.BodyEnd();

    // Auxiliary information offsets move with the track's bytes or its chunks;
    // pointing anywhere else, the saio and saiz boxes cannot be kept.
    const auto to = [&](std::int64_t old, std::int64_t& now, std::string&) {
      if (old >= trakHeader.Offset && old < trakHeader.End()) {
        now = newTrakOffset + (old - trakHeader.Offset);
        return true;
      }
      for (const TChunkCopy& c : chunks) {
        if (old >= c.Offset && old < c.Offset + c.Size) {
          now = c.NewOffset + (old - c.Offset);
          return true;
        }
      }
      return false;
    };
    for (const auto& child : newStbl->ChildAtoms()) {
      if (child->AtomType() != fourcc("saio")) continue;
      // The move is tried on a copy, so a saio that fails halfway leaves the track's bytes as they
      // were.
      std::vector<std::uint8_t> attempt = track.Bytes();
      std::string why;
      if (MoveSaioOffsets(attempt, track.PositionOf(*child), *child, to, why)) {
        track.Bytes() = std::move(attempt);
        continue;
      }
      // One failure gives up the saio and saiz boxes of this table together, including a saio
      // already moved, since the two kinds describe the same data. Just the type is overwritten, 4
      // bytes into the box; sizes stay, so the positions worked out above still hold.
      for (const auto& box : newStbl->ChildAtoms()) {
        if (box->AtomType() != fourcc("saio") && box->AtomType() != fourcc("saiz")) continue;
        const std::uint32_t free = fourcc("free");
        std::memcpy(track.Bytes().data() + track.PositionOf(*box) + 4, &free, 4);
      }
      AddToolNote(result, fmt::format("QTRemuxSingleTrack: the saio and saiz boxes of track {} became free atoms: "
                                      "their offsets point outside the track's own bytes and chunks",
                                      TrackID));
      break;
    }

    // The source joins the protected names because it is still being read while the output is
    // written.
    const TProtectedFiles protectedFiles = ProtectedWithInput(ProtectedFiles, source.FileName());
    TSafeOutputFile output;
    if (!output.Open(FileName, &protectedFiles))
      return fail("cannot create the destination file.", fmt::format("cannot write {}: {}", FileName, output.Error()));
    auto writeFailed = [&] {
      // The error text is fetched before Abort, so that it still tells of the failed write.
      const std::string error = output.Error();
      output.Abort();
      return fail("unable to write the destination file.", fmt::format("writing {} failed: {}", FileName, error));
    };
    std::uint8_t head[16];
    if (large) {
      // A 32-bit size of 1 says that the real size follows the type as 64 bits. It counts the 16
      // header bytes too.
      WriteBE32(head, 1);
      std::memcpy(head + 4, "mdat", 4);
      WriteBE64(head + 8, static_cast<std::uint64_t>(16 + media));
    } else {
      // An empty free atom fills the 8 bytes that the 64-bit size would take. For 1500 bytes of
      // media the mdat size is 1508.
      WriteBE32(head, 8);
      std::memcpy(head + 4, "free", 4);
      WriteBE32(head + 8, static_cast<std::uint32_t>(8 + media));
      std::memcpy(head + 12, "mdat", 4);
    }
    if (!output.Write(head, 16)) return writeFailed();
    AddMessageToProcessingForm("0.00%");
    std::vector<std::uint8_t> buffer = CopyBuffer(media);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const TCopyOutcome outcome = CopyBytes(
          source, chunks[i].Offset, chunks[i].Size, buffer,
          [&](const std::uint8_t* data, std::int64_t count) { return output.Write(data, count); }, false);
      if (outcome == TCopyOutcome::ReadFailed)
        return fail("cannot read chunk.", fmt::format("chunk {} of track {} cannot be read", i + 1, TrackID));
      if (outcome != TCopyOutcome::Done) return writeFailed();
      // Progress is shown for every tenth chunk, but cancelling is checked after each one, the
      // last included, so it can still discard the output before the movie atom is written.
      if (i % 10 == 0) UpdateLastMessageToProcessingForm(fmt::format("{:.2f} %", i * 100.0 / chunks.size()));
      if (IsProcessingCanceled()) {
        output.Abort();
        SetToolCanceled(result);
        return false;
      }
    }
    ClearLastMessageFromProcessingForm();
    std::vector<std::uint8_t> movie(static_cast<std::size_t>(8 + h.BodyEnd()));
    // The size covers the trak as well, although this buffer ends after the movie header; the trak
    // follows in a second write.
    WriteBE32(movie.data(), static_cast<std::uint32_t>(moovSize));
    std::memcpy(movie.data() + 4, "moov", 4);
    if (movieHeader.SaveToMemory(movie.data() + 8, h.BodyEnd()) != S_OK)
      return fail("cannot write mvhd atom.", "the movie header cannot be written");
    // The trak is written from byte 8, past its temporary moov header. Commit comes last in the
    // chain, so a failed write skips it.
    if (!output.Write(movie.data(), static_cast<std::int64_t>(movie.size())) ||
        !output.Write(track.Bytes().data() + 8, trakHeader.Size) || !output.Commit())
      return writeFailed();
    return true;
  });
}

}  // namespace tessaly
