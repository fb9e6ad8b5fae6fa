#pragma once
#include <cstdint>
#include <string_view>

#include "atoms/base_atom.h"
#include "atoms/byte_io.h"
#include "atoms/full_box_header.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/hresult.h"

// Shared pieces of the leaf boxes that keep their body in one record.

namespace tessaly {

// True when count entries of entrySize bytes fit in bytesLeft; no product is
// formed, so no count can overflow it.
inline bool CountFits(std::uint64_t count, std::int64_t entrySize, std::int64_t bytesLeft) {
  if (bytesLeft < 0) return false;
  if (entrySize <= 0) return true;
  return count <= static_cast<std::uint64_t>(bytesLeft / entrySize);
}

inline bool CountFits(const ByteReader& r, std::uint64_t count, std::int64_t entrySize) {
  return CountFits(count, entrySize, r.remaining());
}

// The SaveToMemory answer for a block too small for the atom.
inline HRESULT InvalidBlockSize(std::string_view className) {
  DebugLogFmt("rqv: Error in {}.SaveToMemory - invalid memory block size.", className);
  return E_FAIL;
}

// The first half of every body-copying AssignAtom: the source must be of
// class T; then the base copy. Answers the typed source, or nullptr with hr
// set to the failure.
template <class T>
const T* AssignAtomBase(TQTBaseAtom& self, const TQTBaseAtom* source, TQTBaseAtom* newOwner, HRESULT& hr) {
  const T* typed = dynamic_cast<const T*>(source);
  if (typed == nullptr) {
    hr = E_FAIL;
    return nullptr;
  }
  hr = self.TQTBaseAtom::AssignAtom(source, newOwner);
  return hr == S_OK ? typed : nullptr;
}

// A whole body-copying AssignAtom: copy(typed source) runs after the base copy.
template <class T, class Copy>
HRESULT AssignSame(TQTBaseAtom& self, const TQTBaseAtom* source, TQTBaseAtom* newOwner, Copy&& copy) {
  HRESULT hr;
  const T* typed = AssignAtomBase<T>(self, source, newOwner, hr);
  if (typed != nullptr) copy(*typed);
  return hr;
}

// Reads the header words and the fields that fit; true when all of the
// minimum bytes were present.
template <class Record>
bool ReadRecord(Record& record, const std::uint8_t* data, std::int64_t size, std::int64_t minimum) {
  ByteReader r(data, size);
  record.AtomSize = r.u32();
  record.AtomType = r.u32();
  record.Fields(r);
  return size >= minimum && r.ok();
}

// The header through the base writer, then the body from byte 8.
template <class Record>
HRESULT WriteRecord(const TQTBaseAtom& atom, const Record& record, std::uint8_t* data, std::int64_t size,
                    std::int64_t bodyEnd, std::string_view className) {
  if (data == nullptr || size < bodyEnd) return InvalidBlockSize(className);
  const HRESULT hr = atom.TQTBaseAtom::SaveToMemory(data, size);
  if (hr != S_OK) return hr;
  ByteWriter w(data, size);
  w.seek(8);
  Record copy = record;
  copy.Fields(w);
  return w.ok() ? S_OK : E_FAIL;
}

// Base header, then the version and flags word; the writer is left at 12.
template <typename R>
bool WriteFullBoxHead(const TQTBaseAtom& atom, ByteWriter& w, std::uint8_t* data, std::int64_t size, const R& rec) {
  if (atom.TQTBaseAtom::SaveToMemory(data, size) != S_OK) return false;
  w.seek(8);
  w.u32(rec.Version << 24 | (FullBoxFlags(rec) & 0xFFFFFF));
  return w.ok();
}

// A full box whose body is its record's field list: version and flags, then
// Fields, into a buffer of at least the size the list says.
template <class Record>
HRESULT WriteFullBoxFields(const TQTBaseAtom& atom, Record record, std::uint8_t* data, std::int64_t size,
                           std::string_view className);

// The stood of a flagged field list whose caller asks nothing of it.
struct TIgnoreStood {
  void operator()(std::uint32_t, bool) const {}
};

// optional(bit, field) for a field list whose flags say which fields stand:
// takes the field with field() when bit is set, then tells stood(bit, io.ok()).
template <class IO, class Stood>
auto FlaggedFields(IO& io, std::uint32_t flags, Stood& stood) {
  return [&io, flags, &stood](std::uint32_t bit, auto&& field) {
    if ((flags & bit) == 0) return;
    field();
    stood(bit, io.ok());
  };
}

// The bytes a record's field list (its Fields member) takes.
template <class Record>
std::int64_t FieldsSize(Record record) {
  ByteCounter counter;
  record.Fields(counter);
  return counter.position();
}

template <class Record>
HRESULT WriteFullBoxFields(const TQTBaseAtom& atom, Record record, std::uint8_t* data, std::int64_t size,
                           std::string_view className) {
  if (data == nullptr || size < 12 + FieldsSize(record)) return InvalidBlockSize(className);
  ByteWriter w(data, size);
  if (!WriteFullBoxHead(atom, w, data, size, record)) return E_FAIL;
  record.Fields(w);
  return w.ok() ? S_OK : E_FAIL;
}

}  // namespace tessaly
