/*
 * Loads the header atoms of a movie file into typed records, and for some of them also saves and
 * copies those records. A loader calls the base loader first, checks a minimum size, then reads
 * the record through the field list that the record itself declares. Data that is too short is
 * reported under a completeness ID and gives E_FAIL. The savers call the base saver first and then
 * write their record from the atom's first byte. The bodies run inside Guarded, which is handed
 * the method's name and a fallback result.
 */
#include "atoms/movie_headers.h"

#include <limits>

#include "atoms/check_numbers.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// Reads rec's fields from the atom's first byte; rec changes only when every
// field was present.
template <class Rec>
bool ReadWholeRecord(const std::uint8_t* data, std::int64_t size, Rec& rec) {
  ByteReader r(data, size);
  // A fresh record is filled first, so a read that stops halfway cannot leave old and new fields
  // mixed in rec.
  Rec read{};
  read.Fields(r);
  if (!r.ok()) return false;
  rec = read;
  return true;
}

// The record is passed by value because Fields takes its members by non-const reference, while the
// savers that call this are const. Reading and writing share one field list, so a change to Fields
// moves both layouts together.
template <class Rec>
bool WriteWholeRecord(std::uint8_t* data, std::int64_t size, Rec rec) {
  ByteWriter w(data, size);
  rec.Fields(w);
  return w.ok();
}

}  // namespace

// ---- mvhd ----

HRESULT TQTmvhdAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTmvhdAtom.AssignAtom", E_FAIL, [&] {
    // hr has no starting value and is returned on both paths, so AssignAtomBase has to set it. The
    // header is copied only when that call returns a source.
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTmvhdAtom>(*this, source, newOwner, hr);
    if (src != nullptr) FQTMovieHeader = src->FQTMovieHeader;
    return hr;
  });
}

HRESULT TQTmvhdAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTmvhdAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 108 bytes is the version 0 layout with its 12-byte head. Version 1 widens three fields by 4
    // bytes each and needs 120, so a 110-byte version 1 atom passes the size test and is caught by
    // ReadWholeRecord.
    if (size < 108 || !ReadWholeRecord(data, size, FQTMovieHeader)) {
      ReportIncompleteAtom(QT_MVHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TQTmvhdAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTmvhdAtom.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    // BodyEnd follows the Version held in the record, 108 or 120 bytes. The size is compared
    // before the record is written, so a short buffer gets none of its fields.
    if (size < FQTMovieHeader.BodyEnd() || !WriteWholeRecord(data, size, FQTMovieHeader))
      return InvalidBlockSize("TQTmvhdAtom");
    return S_OK;
  });
}

// ---- tkhd ----

HRESULT TQTtkhdAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTtkhdAtom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTtkhdAtom>(*this, source, newOwner, hr);
    if (src != nullptr) FQTTrackHeader = src->FQTTrackHeader;
    return hr;
  });
}

HRESULT TQTtkhdAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTtkhdAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // The version 0 layout ends at 92 bytes and the version 1 layout at 104; the read itself
    // catches a version 1 atom that lies between them.
    if (size < 92 || !ReadWholeRecord(data, size, FQTTrackHeader)) {
      ReportIncompleteAtom(QT_TKHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TQTtkhdAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTtkhdAtom.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    if (size < FQTTrackHeader.BodyEnd() || !WriteWholeRecord(data, size, FQTTrackHeader))
      return InvalidBlockSize("TQTtkhdAtom");
    return S_OK;
  });
}

// ---- mdhd, hdlr, vmhd, smhd ----

HRESULT TQTmdhdAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTmdhdAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 32 is the 12-byte head, four 4-byte fields and two 2-byte fields; version 1 needs 44.
    if (size < 32 || !ReadWholeRecord(data, size, FQTMediaHeader)) {
      ReportIncompleteAtom(QT_MDHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TQThdlrAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQThdlrAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // The record is built in a local because the name is added after the fixed fields. The member
    // is replaced only at the end, so a failed load keeps the previous record.
    TQTHandlerReference rec;
    if (size < 32 || !ReadWholeRecord(data, size, rec)) {
      DebugLog("rqv: Error in TQThdlrAtom.LoadFromMemory - invalid atom/box.");
      ReportIncompleteAtom(QT_HDLR_COMPLETENESS);
      return E_FAIL;
    }
    std::int64_t count = 0;
    // The name starts right after the 32 fixed bytes and may have no bytes at all. No result of
    // this call is checked, so an odd name does not by itself turn the load into E_FAIL.
    ReadCountedString(data + 32, size - 32, rec.ComponentName, count);
    FQTHandlerReference = std::move(rec);
    return S_OK;
  });
}

HRESULT TQTvmhdAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTvmhdAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    if (size < 20 || !ReadWholeRecord(data, size, FRecord)) {
      ReportIncompleteAtom(QT_VMHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TQTsmhdAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTsmhdAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    if (size < 16 || !ReadWholeRecord(data, size, FRecord)) {
      ReportIncompleteAtom(QT_SMHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

// ---- dref ----

HRESULT TQTdrefAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTdrefAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Cleared before parsing so that a second load does not append to the entries of the first.
    FQTDataReference.clear();
    ByteReader r(data, size);
    TQTDataReferenceAtom rec;
    rec.Head(r);
    r.u32(rec.NumberOfEntries);
    if (!r.ok()) {
      ReportIncompleteAtom(QT_DREF_COMPLETENESS);
      return E_FAIL;
    }
    // Stored before the entries are read: if a later entry is bad, the declared count stays and
    // the entries read so far remain, so the two numbers can differ.
    FQTDataReferenceAtom = rec;
    // Each entry needs its 12-byte head, so the bytes bound the loop.
    for (std::uint32_t i = 0; i < rec.NumberOfEntries; ++i) {
      const std::int64_t start = r.position();
      TDataReferenceEntry entry;
      r.u32(entry.AtomSize);
      r.fourcc(entry.AtomType);
      r.u8(entry.Version);
      r.u24(entry.Flags);
      // AtomSize counts the entry's own 12-byte head, so smaller values are refused. Seeking back
      // to start makes the length test cover the whole entry, not just what follows the head.
      if (!r.ok() || entry.AtomSize < 12 || !r.seek(start) || !r.has(entry.AtomSize)) {
        ReportIncompleteAtom(QT_DREF_COMPLETENESS);
        return E_FAIL;
      }
      r.skip(12);
      // An entry of size 20 yields 8 data bytes; one of size 12 yields an empty Data.
      const auto body = r.span(static_cast<std::int64_t>(entry.AtomSize) - 12);
      entry.Data.assign(body.begin(), body.end());
      FQTDataReference.push_back(std::move(entry));
    }
    return S_OK;
  });
}

const TDataReferenceEntry* TQTdrefAtom::GetDataReferenceEntry(std::int64_t index) const {
  return Guarded("TQTdrefAtom.GetDataReferenceEntry", static_cast<const TDataReferenceEntry*>(nullptr), [&] {
    if (index < 0 || index >= static_cast<std::int64_t>(FQTDataReference.size())) {
      return static_cast<const TDataReferenceEntry*>(nullptr);
    }
    return &FQTDataReference[static_cast<std::size_t>(index)];
  });
}

// ---- elst ----

HRESULT TQTelstAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTelstAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FQTEditList.clear();
    ByteReader r(data, size);
    TQTEditListAtom rec;
    rec.Head(r);
    r.u32(rec.NumberOfEntries);
    const bool wide = rec.Version == 1;
    const std::int64_t entrySize = wide ? 20 : 12;
    // Checked before the resize, so a huge count in a small atom cannot cause a huge allocation.
    // Two version 0 entries need 16 + 2 * 12 = 40 bytes. The product is formed in 64 bits, where
    // even the largest 32-bit count fits.
    if (!r.ok() || 16 + entrySize * static_cast<std::int64_t>(rec.NumberOfEntries) > size) {
      if (r.ok()) FQTEditListAtom = rec;
      DebugLog("rqv: Error in TQTelstAtom.LoadFromMemory - invalid atom/box.");
      ReportIncompleteAtom(QT_ELST_COMPLETENESS);
      return E_FAIL;
    }
    FQTEditListAtom = rec;
    FQTEditList.resize(rec.NumberOfEntries);
    for (TEditListEntry& e : FQTEditList) {
      r.u32or64(wide, e.TrackDuration);
      if (wide) {
        r.u64(e.MediaTime);
      } else {
        // The 32-bit media time is read as signed, so a stored -1 stays negative and
        // GetEditDuration can skip that edit.
        r.i32(e.MediaTime);
      }
      e.MediaRate.Fields(r);
    }
    return S_OK;
  });
}

const TEditListEntry* TQTelstAtom::GetEditListEntry(std::uint32_t index) const {
  return Guarded("TQTelstAtom.GetEditListEntry", static_cast<const TEditListEntry*>(nullptr), [&] {
    if (index >= FQTEditList.size()) return static_cast<const TEditListEntry*>(nullptr);
    return &FQTEditList[index];
  });
}

std::int64_t TQTelstAtom::GetEditDuration() const {
  return Guarded("TQTelstAtom.GetEditDuration", std::int64_t{0}, [&] {
    // 64-bit durations can exceed the sum's range: it saturates.
    std::uint64_t sum = 0;
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (const TEditListEntry& e : FQTEditList) {
      if (e.MediaTime < 0) continue;
      // sum never exceeds kMax, so kMax - sum cannot wrap, and comparing before adding avoids the
      // overflow.
      sum = e.TrackDuration > kMax - sum ? kMax : sum + e.TrackDuration;
    }
    return static_cast<std::int64_t>(sum);
  });
}

// ---- ftyp ----

HRESULT TQTftypAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTftypAtom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTftypAtom>(*this, source, newOwner, hr);
    if (src != nullptr) {
      FQTftypAtom = src->FQTftypAtom;
      FQT_Compatible_Brands = src->FQT_Compatible_Brands;
    }
    return hr;
  });
}

HRESULT TQTftypAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTftypAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FQT_Compatible_Brands.clear();
    // The brands come from the size field; only the 8-byte header form is
    // read. A size field of 0 (to the end of the file) counts the bytes handed in.
    const std::int64_t sizeField = FAtomSize == 0 ? size : static_cast<std::int64_t>(FAtomSize);
    // Rounds down to whole 4-byte brands: a size field of 26 gives 24, hence two brands. A field
    // of 16 or less gives 16 and no brands. Bytes past this point are ignored.
    const std::int64_t needed = sizeField > 16 ? (sizeField & ~std::int64_t{3}) : 16;
    if (size < needed || !ReadWholeRecord(data, size, FQTftypAtom)) {
      ReportIncompleteAtom(QT_FTYP_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    // ReadWholeRecord used a reader of its own, so this one must be moved past the 16 fixed bytes.
    r.seek(16);
    FQT_Compatible_Brands.resize(static_cast<std::size_t>((needed - 16) / 4));
    for (TCompatible_Brands& b : FQT_Compatible_Brands) r.fourcc(b.Compatible_Brands);
    return S_OK;
  });
}

HRESULT TQTftypAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTftypAtom.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    const std::int64_t needed = 16 + 4 * static_cast<std::int64_t>(FQT_Compatible_Brands.size());
    if (size < needed) {
      DebugLog("rqv: Error in TQTftypAtom.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    // Copied because Fields needs a non-const record. AtomSize is written as the record holds it
    // and is not computed from the brand count.
    TQTftypAtomRec rec = FQTftypAtom;
    rec.Fields(w);
    for (const TCompatible_Brands& b : FQT_Compatible_Brands) w.fourcc(b.Compatible_Brands);
    return w.ok() ? S_OK : E_FAIL;
  });
}

std::uint32_t TQTftypAtom::GetCompatible_BrandsEntry(std::int64_t index) const {
  return Guarded("TQTftypAtom.GetCompatible_BrandsEntry", std::uint32_t{0}, [&] {
    if (index < 0 || index >= static_cast<std::int64_t>(FQT_Compatible_Brands.size())) return std::uint32_t{0};
    return FQT_Compatible_Brands[static_cast<std::size_t>(index)].Compatible_Brands;
  });
}

// Replaces an existing brand only; an index outside the list is ignored and the list never grows.
void TQTftypAtom::SetCompatible_BrandsEntry(std::int64_t index, std::uint32_t value) {
  Guarded("TQTftypAtom.SetCompatible_BrandsEntry", 0, [&] {
    if (index >= 0 && index < static_cast<std::int64_t>(FQT_Compatible_Brands.size()))
      FQT_Compatible_Brands[static_cast<std::size_t>(index)].Compatible_Brands = value;
    return 0;
  });
}

}  // namespace tessaly
