/*
 * Keeps a moov's bytes in memory together with the atom tree parsed from them. The Load that takes
 * a file reads the bytes and hands them to the other Load, which parses them and then checks
 * container by container that no child was lost. Save writes a changed atom over its own bytes,
 * finding the place from the atom's file offset. Movie() and Save may be used only after a Load
 * that answered true.
 */
#include "studio/file_tools/movie_block.h"

#include <fmt/format.h>

#include "atoms/fourcc.h"
#include "atoms/utility.h"

namespace tessaly {
namespace {

// True when the container's children fill it up to fewer than 8 bytes (which
// cannot hold an atom): a child cut off or of size 0 ends the container's
// walk early, and the atoms behind it would be missing from the tree.
bool ChildrenFill(const TQTBaseAtom& container, std::int64_t size, std::string& reason) {
  std::int64_t used = container.HeaderSize();
  for (const auto& child : container.ChildAtoms()) used += child->GetAtomSize();
  // A container of 100 bytes with an 8-byte header and children of 60 and 28 leaves 4 and passes.
  // With children of 60 and 20 it leaves 12, room for another atom, and fails, as does a negative
  // rest.
  if (size - used >= 0 && size - used < 8) return true;
  reason = fmt::format("the '{}' atom at offset {} does not consist of whole atoms (a child of size 0 or one "
                       "running past its end): the file is malformed",
                       FourCCToString(container.AtomType()), container.AtomOffset());
  return false;
}

}  // namespace

TQTstblAtom* TrackSampleTable(const TQTBaseAtom& trak) {
  const auto* mdia = trak.FindChild<TQTmdiaAtom>(fourcc("mdia"));
  const auto* minf = mdia ? mdia->FindChild<TQTminfAtom>(fourcc("minf")) : nullptr;
  return minf ? minf->FindChild<TQTstblAtom>(fourcc("stbl")) : nullptr;
}

bool TMovieBlock::Load(const TByteSource& file, const TAtomHeader& header, std::string& reason) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(header.Size));
  if (file.ReadAt(header.Offset, bytes.data(), header.Size) != header.Size) {
    reason = fmt::format("the moov atom at offset {} cannot be read", header.Offset);
    return false;
  }
  if (!Load(std::move(bytes), header.Offset, reason)) return false;
  // The buffer's length stood in for the size during the parse. Now the tree gets the size field
  // as the file has it, 0, with the real length beside it.
  if (header.ToEndOfFile) {
    FMovie->SetAtomSize(0);
    FMovie->SetAtomExtendedSize(header.Size);
  }
  return true;
}

bool TMovieBlock::Load(std::vector<std::uint8_t> bytes, std::int64_t fileOffset, std::string& reason) {
  FBytes = std::move(bytes);
  FFileOffset = fileOffset;
  FRoot = std::make_unique<TQTBaseAtom>(nullptr);
  auto movie = std::make_unique<TQTmoovAtom>(FRoot.get());
  movie->SetAtomOffset(fileOffset);
  const std::int64_t size = static_cast<std::int64_t>(FBytes.size());
  if (size < 8 || movie->LoadFromMemory(FBytes.data(), size) != S_OK) {
    reason = fmt::format("the moov atom at offset {} cannot be parsed", fileOffset);
    FRoot.reset();
    return false;
  }
  FMovie = static_cast<TQTmoovAtom*>(FRoot->AddChildAtom(std::move(movie)));
  if (!ChildrenFill(*FMovie, size, reason)) return false;
  for (int i = 0; i < FMovie->TracksCount(); ++i) {
    const TQTtrakAtom* trak = FMovie->GetTrack(i);
    if (!ChildrenFill(*trak, trak->GetAtomSize(), reason)) return false;
    const auto* mdia = trak->FindChild<TQTmdiaAtom>(fourcc("mdia"));
    // A track without mdia, minf or stbl is no error here; only containers that exist are checked.
    if (mdia == nullptr) continue;
    if (!ChildrenFill(*mdia, mdia->GetAtomSize(), reason)) return false;
    const auto* minf = mdia->FindChild<TQTminfAtom>(fourcc("minf"));
    if (minf == nullptr) continue;
    if (!ChildrenFill(*minf, minf->GetAtomSize(), reason)) return false;
    const auto* stbl = minf->FindChild<TQTstblAtom>(fourcc("stbl"));
    if (stbl != nullptr && !ChildrenFill(*stbl, stbl->GetAtomSize(), reason)) return false;
  }
  return true;
}

bool TMovieBlock::Save(const TQTBaseAtom& atom, std::int64_t size, std::string& reason) {
  const std::int64_t position = PositionOf(atom);
  // The size is compared with the room left after position, not added to it, so a huge size cannot
  // overflow and a position past the end fails too.
  if (position < 0 || size < 0 || size > static_cast<std::int64_t>(FBytes.size()) - position ||
      atom.SaveToMemory(FBytes.data() + position, size) != S_OK) {
    reason = fmt::format("the '{}' atom at offset {} cannot be written back", FourCCToString(atom.AtomType()),
                         atom.AtomOffset());
    return false;
  }
  return true;
}

}  // namespace tessaly
