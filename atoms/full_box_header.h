#pragma once
#include "atoms/byte_io.h"

namespace tessaly {

// The 24 flag bits of a full-box record (the fragment boxes name them tf_flags).
template <typename R>
auto& FullBoxFlags(R& rec) {
  if constexpr (requires { rec.tf_flags; }) {
    return rec.tf_flags;
  } else {
    return rec.Flags;
  }
}

// Size, type (first byte highest), version and flags of a full box through
// a bounded reader; what the box is too short for reads as 0. The reader is
// left at 12.
template <typename Record>
void ReadFullBoxHeader(ByteReader& r, Record& rec) {
  r.seek(0);
  rec.AtomSize = r.u32();
  rec.AtomType = r.u32();
  rec.Version = r.u8();
  FullBoxFlags(rec) = r.u24();
}

}  // namespace tessaly
