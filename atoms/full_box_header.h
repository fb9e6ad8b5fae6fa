#pragma once
#include "atoms/byte_io.h"

namespace tessaly {

// Size, type (first byte highest), version and flags of a full box through
// a bounded reader; what the box is too short for reads as 0. The reader is
// left at 12.
template <typename Record>
void ReadFullBoxHeader(ByteReader& r, Record& rec) {
  rec.AtomSize = r.u32();
  rec.AtomType = r.u32();
  rec.Version = r.u8();
  rec.Flags = r.u24();
}

}  // namespace tessaly
