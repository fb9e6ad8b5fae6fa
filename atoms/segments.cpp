/*
 * Loads the segment-related boxes of an MP4 file (styp, sidx, ssix, leva, prft, sgpd, sbgp, trep)
 * from a byte buffer into plain records and entry lists, and writes styp and sbgp back out. Each
 * LoadFromMemory runs the base load first, resets its own record, then checks the size before it
 * reads the fields in stored order. A box that is too short is reported under the code for its
 * type and gives E_FAIL, with whatever was read up to then left in the record. Counts taken from
 * the file are held against the bytes left before memory is reserved for them. The entry getters
 * that take an index answer out-of-range values with null or 0.
 */
#include "atoms/segments.h"

#include "atoms/check_numbers.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

constexpr std::uint32_t kSeig = fourcc("seig");

}  // namespace

// ---- styp ----

HRESULT TMP4stypBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4stypBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4stypBox>(*this, source, newOwner, [&](const TMP4stypBox& src) {
      // Only the fields of this class are copied here, so a field added to the class has to be
      // added to this list as well, or assigned atoms will lack it.
      FMP4stypBoxRec = src.FMP4stypBoxRec;
      FQT_Compatible_Brands = src.FQT_Compatible_Brands;
    });
  });
}

// The brands have no stored count; their number follows from the box size. The record is filled
// before the second size check, so after that failure it holds the stored values while the brand
// list is empty.
HRESULT TMP4stypBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4stypBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FMP4stypBoxRec = {};
    FQT_Compatible_Brands.clear();
    // The four fixed fields take 16 bytes, so past this check the record is read whole.
    if (size < 16) {
      ReportError(QT_STYP_COMPLETENESS, "Incomplete styp atom. Atom path: " + GetAtomPathString());
      return E_FAIL;
    }
    ByteReader r(data, size);
    // Fields covers the box header too, which is why the reader starts at byte 0 and not behind
    // the header.
    FMP4stypBoxRec.Fields(r);
    // A size field of 0 (to the end of the file) counts the bytes handed in.
    const std::int64_t declared = FAtomSize == 0 ? size : static_cast<std::int64_t>(FAtomSize);
    // With a declared size of 28 and a head of 16, count is (28 - 16) / 4 = 3. Up to three odd
    // bytes at the end are dropped by the division, and a declared size below the head gives 0
    // instead of a negative count.
    const std::int64_t head = FieldsSize(FMP4stypBoxRec);
    const std::int64_t count = declared < head ? 0 : (declared - head) / 4;
    // The declared size can be larger than the buffer. In the example above, 16 + 4 * 3 = 28 bytes
    // must be at hand, or no brand is read at all.
    if (size < head + 4 * count) {
      ReportError(QT_STYP_COMPLETENESS, "Incomplete styp atom. Atom path: " + GetAtomPathString());
      return E_FAIL;
    }
    FQT_Compatible_Brands.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) FQT_Compatible_Brands.push_back({r.fourcc()});
    return S_OK;
  });
}

// Works on a copy of the record, because the method is const and the header fields are replaced
// before writing. The stored members keep their old AtomSize and AtomType.
HRESULT TMP4stypBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4stypBox.SaveToMemory", E_FAIL, [&] {
    TMP4stypBoxRec rec = FMP4stypBoxRec;
    // The room for head and brands is checked before the first byte is written, so this failure
    // leaves the caller's buffer untouched. Two brands need 16 + 8 = 24 bytes.
    if (data == nullptr || size < FieldsSize(rec) + 4 * static_cast<std::int64_t>(FQT_Compatible_Brands.size())) {
      DebugLog("rqv: Error in TMP4stypBox.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    // The writer starts at byte 0 again and goes over the header the base has just written; taking
    // size and type back from the buffer keeps those 8 bytes the same.
    ByteWriter w(data, size);
    // The header as the atom has it, then the record's fields after it.
    rec.AtomSize = ReadBE32(data);
    rec.AtomType = ReadBE32(data + 4);
    rec.Fields(w);
    for (const auto& b : FQT_Compatible_Brands) w.putFourcc(b.Compatible_Brands);
    return w.ok() ? S_OK : E_FAIL;
  });
}

// A result of 0 can mean an index out of range or a stored brand of 0; Compatible_Brands_Count
// tells the two apart.
std::uint32_t TMP4stypBox::GetCompatible_BrandsEntry(std::uint32_t index) const {
  return Guarded("TMP4stypBox.GetCompatible_BrandsEntry", 0u, [&] {
    return index < FQT_Compatible_Brands.size() ? FQT_Compatible_Brands[index].Compatible_Brands : 0u;
  });
}

// An index past the end is ignored without a report. The list grows through AddCompatible_Brand
// only, not here.
void TMP4stypBox::SetCompatible_BrandsEntry(std::uint32_t index, std::uint32_t value) {
  Guarded("TMP4stypBox.SetCompatible_BrandsEntry", 0, [&] {
    if (index < FQT_Compatible_Brands.size()) FQT_Compatible_Brands[index].Compatible_Brands = value;
    return 0;
  });
}

bool TMP4stypBox::HasBrand(std::uint32_t brand) const {
  return Guarded("TMP4stypBox.HasBrand", false, [&] {
    if (FMP4stypBoxRec.Major_Brand == brand) return true;
    for (const auto& b : FQT_Compatible_Brands)
      if (b.Compatible_Brands == brand) return true;
    return false;
  });
}

// ---- sidx ----

HRESULT TMP4sidxBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4sidxBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4sidxBox>(*this, source, newOwner, [&](const TMP4sidxBox& src) {
      FMP4sidxRec = src.FMP4sidxRec;
      FMP4sidxEntries = src.FMP4sidxEntries;
    });
  });
}

// Version 0 stores the time and the offset in 32 bits, other versions in 64 bits. The values go to
// the x32 or the x64 fields to match, and the other pair stays 0 from the reset.
HRESULT TMP4sidxBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4sidxBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FMP4sidxRec = {};
    FMP4sidxEntries.clear();
    ByteReader r(data, size);
    auto& rec = FMP4sidxRec;
    if (size >= 12) ReadFullBoxHeader(r, rec);
    // Version 0 takes 12 + 4 + 4 + 4 + 4 + 2 + 2 = 32 bytes, the wide form 8 more. A box too short
    // for its version field gets the limit of 40 and so fails the next check.
    const std::int64_t fixed = size >= 12 && rec.Version == 0 ? 32 : 40;
    if (size < fixed) {
      ReportIncompleteBox(QT_SIDX_COMPLETENESS);
      return E_FAIL;
    }
    rec.reference_ID = r.u32();
    rec.timescale = r.u32();
    if (rec.Version == 0) {
      rec.earliest_presentation_time_x32 = r.u32();
      rec.first_offset_x32 = r.u32();
    } else {
      rec.earliest_presentation_time_x64 = r.i64();
      rec.first_offset_x64 = r.i64();
    }
    rec.reserved = r.u16();
    rec.reference_count = r.u16();
    // Each entry is three 32-bit words, 12 bytes. The count is checked as a whole, so a table that
    // is cut short yields no entries, and the loop below needs no checks of its own.
    if (!CountFits(r, rec.reference_count, 12)) {
      ReportIncompleteBox(QT_SIDX_COMPLETENESS);
      return E_FAIL;
    }
    FMP4sidxEntries.reserve(rec.reference_count);
    for (std::uint32_t i = 0; i < rec.reference_count; ++i) {
      TMP4SegmentIndexEntry e;
      const std::uint32_t w1 = r.u32();
      // The top bit is the type and the other 31 bits are the size: 0x80000400 gives type 1 and
      // size 1024.
      e.reference_type = w1 >> 31;
      e.referenced_size = w1 & 0x7FFFFFFF;
      e.subsegment_duration = r.u32();
      const std::uint32_t w3 = r.u32();
      // One bit, three bits and 28 bits share this word. 0x90000005 gives starts_with_SAP 1,
      // SAP_type 1 (9 & 7) and SAP_delta_time 5. The shift binds tighter than the mask, so the
      // type needs no parentheses.
      e.starts_with_SAP = w3 >> 31;
      e.SAP_type = w3 >> 28 & 7;
      e.SAP_delta_time = w3 & 0x0FFFFFFF;
      FMP4sidxEntries.push_back(e);
    }
    return S_OK;
  });
}

HRESULT TMP4sidxBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4sidxBox.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    return hr != S_OK ? hr : E_NOTIMPL;
  });
}

// The pointer leads into the vector, so it holds only until the list is next loaded, assigned or
// cleared. The index is signed, hence the test for negative values.
const TMP4SegmentIndexEntry* TMP4sidxBox::GetMP4SegmentIndexEntry(int index) const {
  return Guarded("TMP4sidxBox.GetMP4SegmentIndexEntry", static_cast<const TMP4SegmentIndexEntry*>(nullptr),
                 [&]() -> const TMP4SegmentIndexEntry* {
                   return index >= 0 && index < EntriesCount() ? &FMP4sidxEntries[static_cast<std::size_t>(index)]
                                                               : nullptr;
                 });
}

// Empties the entries only; reference_count in the record keeps the number read from the file.
bool TMP4sidxBox::ClearList() {
  return Guarded("TMP4sidxBox.ClearList", false, [&] {
    FMP4sidxEntries.clear();
    return true;
  });
}

// ---- ssix ----

HRESULT TMP4ssixBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4ssixBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4ssixBox>(*this, source, newOwner, [&](const TMP4ssixBox& src) {
      FMP4ssixRec = src.FMP4ssixRec;
      FMP4ssixEntries = src.FMP4ssixEntries;
    });
  });
}

// A table of tables: each subsegment has its own count of ranges. The result is built in a local
// vector and moved into the member at the end, so a box that is cut anywhere leaves the list
// empty, while the record still shows the stored subsegment_count.
HRESULT TMP4ssixBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4ssixBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FMP4ssixRec = {};
    FMP4ssixEntries.clear();
    // The full box header takes 12 bytes and the subsegment count 4.
    if (size < 16) {
      ReportIncompleteBox(QT_SSIX_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    auto& rec = FMP4ssixRec;
    ReadFullBoxHeader(r, rec);
    rec.subsegment_count = r.u32();
    // Every subsegment holds at least its range count; then 4 bytes per range.
    if (!CountFits(r, rec.subsegment_count, 4)) {
      ReportIncompleteBox(QT_SSIX_COMPLETENESS);
      return E_FAIL;
    }
    std::vector<TMP4SubsegmentIndexEntry> entries;
    entries.reserve(rec.subsegment_count);
    for (std::uint32_t s = 0; s < rec.subsegment_count; ++s) {
      TMP4SubsegmentIndexEntry e;
      e.range_count = r.u32();
      // Bytes the subsegments still to come need at least for their own counts. With 3
      // subsegments, the first must leave 2 * 4 = 8 bytes; if 20 bytes remain after its count, it
      // may hold at most (20 - 8) / 4 = 3 ranges. This stops one oversized count before memory is
      // reserved for it.
      const std::int64_t later = static_cast<std::int64_t>(rec.subsegment_count - s - 1) * 4;
      if (!r.ok() || !CountFits(e.range_count, 4, r.remaining() - later)) {
        ReportIncompleteBox(QT_SSIX_COMPLETENESS);
        return E_FAIL;
      }
      e.ranges.reserve(e.range_count);
      for (std::uint32_t i = 0; i < e.range_count; ++i) {
        TMP4SubsegmentRange range;
        // Level and size share four bytes: one for the level, three for the size, so a range is at
        // most 16777215 bytes long.
        range.level = r.u8();
        range.range_size = r.u24();
        e.ranges.push_back(range);
      }
      entries.push_back(std::move(e));
    }
    FMP4ssixEntries = std::move(entries);
    return S_OK;
  });
}

HRESULT TMP4ssixBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4ssixBox.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    return hr != S_OK ? hr : E_NOTIMPL;
  });
}

const TMP4SubsegmentIndexEntry* TMP4ssixBox::GetMP4SubsegmentIndexEntry(int index) const {
  return Guarded("TMP4ssixBox.GetMP4SubsegmentIndexEntry", static_cast<const TMP4SubsegmentIndexEntry*>(nullptr),
                 [&]() -> const TMP4SubsegmentIndexEntry* {
                   return index >= 0 && index < EntriesCount() ? &FMP4ssixEntries[static_cast<std::size_t>(index)]
                                                               : nullptr;
                 });
}

bool TMP4ssixBox::ClearList() {
  return Guarded("TMP4ssixBox.ClearList", false, [&] {
    FMP4ssixEntries.clear();
    return true;
  });
}

// ---- leva ----

HRESULT TMP4levaBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4levaBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4levaBox>(*this, source, newOwner, [&](const TMP4levaBox& src) {
      FMP4levaRec = src.FMP4levaRec;
      FMP4levaEntries = src.FMP4levaEntries;
    });
  });
}

// Entries vary in length with their type, so the count can't be checked in one step as in sidx.
// Each level is tested twice instead: once for its fixed part and once for the part its type adds.
HRESULT TMP4levaBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4levaBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FMP4levaRec = {};
    FMP4levaEntries.clear();
    // Twelve bytes of full box header and one byte for the level count.
    if (size < 13) {
      ReportIncompleteBox(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    ByteReader r(data, size);
    auto& rec = FMP4levaRec;
    ReadFullBoxHeader(r, rec);
    rec.level_count = r.u8();
    // The levels read whole stay; a cut level ends the table with a report.
    for (std::uint32_t i = 0; i < rec.level_count; ++i) {
      // Track id (4 bytes) and the byte that holds the flag and the type.
      if (!r.has(5)) {
        ReportIncompleteBox(QT_UNNUMBERED_REPORT);
        return E_FAIL;
      }
      TMP4LevelAssignmentEntry e;
      e.track_id = r.u32();
      const std::uint8_t b = r.u8();
      // The top bit is the flag and the low seven bits are the type: 0x81 gives padding_flag 1 and
      // assignment_type 1, which is followed by 8 more bytes.
      e.padding_flag = b >> 7;
      e.assignment_type = b & 0x7F;
      // Has to agree with the branches below, which read exactly this many bytes. Types other than
      // 0, 1 and 4 add nothing, so the next level starts right after the type byte.
      const std::int64_t more = e.assignment_type == 1 ? 8 : (e.assignment_type == 0 || e.assignment_type == 4) ? 4 : 0;
      if (!r.has(more)) {
        ReportIncompleteBox(QT_UNNUMBERED_REPORT);
        return E_FAIL;
      }
      if (e.assignment_type == 0) {
        e.grouping_type = r.u32();
      } else if (e.assignment_type == 1) {
        e.grouping_type = r.u32();
        e.grouping_type_parameter = r.u32();
      } else if (e.assignment_type == 4) {
        e.sub_track_id = r.u32();
      }
      FMP4levaEntries.push_back(e);
    }
    return S_OK;
  });
}

HRESULT TMP4levaBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4levaBox.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    return hr != S_OK ? hr : E_NOTIMPL;
  });
}

const TMP4LevelAssignmentEntry* TMP4levaBox::GetMP4LevelAssignmentEntry(int index) const {
  return Guarded("TMP4levaBox.GetMP4LevelAssignmentEntry", static_cast<const TMP4LevelAssignmentEntry*>(nullptr),
                 [&]() -> const TMP4LevelAssignmentEntry* {
                   return index >= 0 && index < EntriesCount() ? &FMP4levaEntries[static_cast<std::size_t>(index)]
                                                               : nullptr;
                 });
}

bool TMP4levaBox::ClearList() {
  return Guarded("TMP4levaBox.ClearList", false, [&] {
    FMP4levaEntries.clear();
    return true;
  });
}

// ---- prft ----

HRESULT TMP4prftBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  // The reference track and the timestamp have the same width in both layouts; only the media time
  // at the end depends on the version.
  return Guarded("TMP4prftBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FMP4ProducerReferenceTime = {};
    ByteReader r(data, size);
    auto& rec = FMP4ProducerReferenceTime;
    if (size >= 12) ReadFullBoxHeader(r, rec);
    // Version 0 takes 12 + 4 + 8 + 4 = 28 bytes, other versions 32 for the 64-bit media time. A
    // box under 12 bytes is held to 32 and fails.
    const std::int64_t fixed = size >= 12 && rec.Version == 0 ? 28 : 32;
    if (size < fixed) {
      ReportIncompleteBox(QT_PRFT_COMPLETENESS);
      return E_FAIL;
    }
    rec.reference_track_ID = r.u32();
    rec.ntp_timestamp = r.i64();
    // The 32-bit value is widened as unsigned, so 0xFFFFFFFF becomes 4294967295 and not -1.
    rec.media_time = rec.Version == 0 ? static_cast<std::int64_t>(r.u32()) : r.i64();
    return S_OK;
  });
}

// ---- sgpd ----

HRESULT TMP4sgpdBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  // Only the first entry of a seig group is decoded. Other grouping types succeed after the common
  // fields, with FHasSeigEntry left false.
  return Guarded("TMP4sgpdBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FSampleGroupDescriptionBox = {};
    // Reset with the record, so that an earlier load can't make the key fields look filled.
    FHasSeigEntry = false;
    ByteReader r(data, size);
    auto& rec = FSampleGroupDescriptionBox;
    if (size >= 12) ReadFullBoxHeader(r, rec);
    // Version 1 adds the default length, version 2 and later the default
    // sample description index (not kept).
    const std::int64_t fixed = 20 + (size >= 12 && rec.Version >= 1 ? 4 : 0);
    if (size < fixed) {
      ReportIncompleteAtom(QT_SGPD_COMPLETENESS);
      return E_FAIL;
    }
    rec.grouping_type = r.fourcc();
    if (rec.Version == 1) rec.default_lenght = r.u32();
    if (rec.Version >= 2) r.skip(4);
    rec.entry_count = r.u32();
    if (rec.grouping_type != kSeig || rec.entry_count == 0) return S_OK;
    // A default length of 0 in version 1 means that each entry carries its own 4-byte length in
    // front, which is skipped below.
    const bool ownLength = rec.Version == 1 && rec.default_lenght == 0;
    // The entry takes 3 + 1 + 16 = 20 bytes, or 24 with its own length. It is checked in one go,
    // so the key fields are filled together or not at all.
    if (!r.has(20 + (ownLength ? 4 : 0))) {
      ReportIncompleteAtom(QT_SGPD_COMPLETENESS);
      return E_FAIL;
    }
    if (ownLength) r.skip(4);
    rec.is_encrypted = r.u24();
    rec.IV_Size = r.u8();
    r.bytes(rec.KID, 16);
    FHasSeigEntry = true;
    return S_OK;
  });
}

// ---- sbgp ----

HRESULT TMP4sbgpBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4sbgpBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4sbgpBox>(*this, source, newOwner, [&](const TMP4sbgpBox& src) {
      FSampleToGroupBox = src.FSampleToGroupBox;
      FpdinSamples = src.FpdinSamples;
    });
  });
}

// Version must be in the record before Fields runs, because Fields uses it to decide whether a
// grouping_type_parameter is stored.
HRESULT TMP4sbgpBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4sbgpBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FSampleToGroupBox = {};
    FpdinSamples.clear();
    ByteReader r(data, size);
    auto& rec = FSampleToGroupBox;
    if (size >= 12) ReadFullBoxHeader(r, rec);
    if (size < 12) {
      ReportIncompleteBox(QT_SBGP_COMPLETENESS);
      return E_FAIL;
    }
    rec.Fields(r);
    // The reader's state is tested first, so that a count from a box that ended too early isn't
    // used. An entry takes 8 bytes: a count of 5 needs 40 bytes after the fixed fields.
    if (!r.ok() || !CountFits(r, rec.entry_count, FieldsSize(TsbgpSampleEntry{}))) {
      ReportIncompleteBox(QT_SBGP_COMPLETENESS);
      return E_FAIL;
    }
    FpdinSamples.reserve(rec.entry_count);
    for (std::uint32_t i = 0; i < rec.entry_count; ++i) {
      TsbgpSampleEntry e;
      e.Fields(r);
      FpdinSamples.push_back(e);
    }
    return S_OK;
  });
}

HRESULT TMP4sbgpBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4sbgpBox.SaveToMemory", E_FAIL, [&] {
    TSampleToGroupBox rec = FSampleToGroupBox;
    // The count of the entries written, whatever the record says.
    rec.entry_count = static_cast<std::uint32_t>(FpdinSamples.size());
    // The 12 bytes are the full box header. FieldsSize(rec) follows the version: 8 bytes, or 12 in
    // version 1. Three entries in version 0 need 12 + 8 + 24 = 44 bytes.
    const std::int64_t needed =
        12 + FieldsSize(rec) + FieldsSize(TsbgpSampleEntry{}) * static_cast<std::int64_t>(FpdinSamples.size());
    if (data == nullptr || size < needed) {
      DebugLog("rqv: Error in TMP4sbgpBox.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    if (!WriteFullBoxHead(*this, w, data, size, rec)) return E_FAIL;
    rec.Fields(w);
    // The entry is copied because Fields takes its members by changeable reference, for reading as
    // well as writing, and the list is const here.
    for (TsbgpSampleEntry e : FpdinSamples) e.Fields(w);
    return w.ok() ? S_OK : E_FAIL;
  });
}

const TsbgpSampleEntry* TMP4sbgpBox::GetSampleEntry(std::uint32_t index) const {
  return Guarded("TMP4sbgpBox.GetSampleEntry", static_cast<const TsbgpSampleEntry*>(nullptr),
                 [&]() -> const TsbgpSampleEntry* { return index < FpdinSamples.size() ? &FpdinSamples[index] : nullptr; });
}

// Replaces an existing entry only. An index at or past SamplesCount changes nothing, and new
// entries go through AddSampleEntry.
void TMP4sbgpBox::SetSampleEntry(std::uint32_t index, const TsbgpSampleEntry& value) {
  Guarded("TMP4sbgpBox.SetSampleEntry", 0, [&] {
    if (index < FpdinSamples.size()) FpdinSamples[index] = value;
    return 0;
  });
}

// ---- trep ----

HRESULT TMP4trepBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4trepBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FTrackExtensionPropertiesBox = {};
    // The 12 bytes of the full box header and the 4 of the track id; extension boxes that follow
    // are not looked at here.
    if (size < 16) {
      ReportIncompleteAtom(QT_TREP_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    auto& rec = FTrackExtensionPropertiesBox;
    ReadFullBoxHeader(r, rec);
    rec.track_id = r.u32();
    return S_OK;
  });
}

}  // namespace tessaly
