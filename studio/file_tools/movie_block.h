#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atoms/movie_structure.h"
#include "platform/file_stream.h"
#include "studio/file_tools/top_level_atoms.h"

namespace tessaly {

// A movie atom read from the file into memory and parsed there, apart from
// any parser the window holds, so that a tool can patch its bytes and never
// touches the atoms a tree still shows. The atoms' offsets are file offsets.
class TMovieBlock {
 public:
  // Reads the moov at header from file and parses it. False, with reason,
  // when it cannot be read or the containers down to the sample tables
  // (moov, trak, mdia, minf, stbl) do not consist of whole children.
  bool Load(const TByteSource& file, const TAtomHeader& header, std::string& reason);
  // The same over bytes already in memory (the moov's own bytes).
  bool Load(std::vector<std::uint8_t> bytes, std::int64_t fileOffset, std::string& reason);

  TQTmoovAtom* Movie() const { return FMovie; }
  std::vector<std::uint8_t>& Bytes() { return FBytes; }
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
  std::int64_t FileOffset() const { return FFileOffset; }
  // Where an atom of the tree lies in Bytes().
  std::int64_t PositionOf(const TQTBaseAtom& atom) const { return atom.AtomOffset() - FFileOffset; }
  // Writes atom (its writer, at size bytes) into Bytes() at its own position.
  bool Save(const TQTBaseAtom& atom, std::int64_t size, std::string& reason);

 private:
  std::vector<std::uint8_t> FBytes;
  std::int64_t FFileOffset = 0;
  std::unique_ptr<TQTBaseAtom> FRoot;
  TQTmoovAtom* FMovie = nullptr;
};

// The track's stbl through mdia and minf, or nullptr.
TQTstblAtom* TrackSampleTable(const TQTBaseAtom& trak);

}  // namespace tessaly
