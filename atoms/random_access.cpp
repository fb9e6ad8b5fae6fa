/*
 * Reads, copies and writes the mfro and tfra boxes, which help a player seek in a fragmented MP4
 * file, and offers two big-endian integer helpers. Each field layout is written once, in a
 * record's Fields, and run with a reader, a writer or a counter, so loading, saving and sizing
 * agree. In tfra the width of an entry depends on the box's own fields, so these must be in place
 * before entries are measured, read or written.
 */
#include "atoms/random_access.h"

#include "atoms/check_numbers.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

// The first byte is the most significant: 01 02 with n = 2 gives 258. Null data gives 0.
std::uint32_t ReadBigEndianValue(const std::uint8_t* data, int n) {
  if (data == nullptr) return 0;
  ByteReader r(data, n);
  return static_cast<std::uint32_t>(r.take(n));
}

// The reverse of ReadBigEndianValue: 258 with n = 2 writes 01 02. The caller must provide n
// writable bytes; null writes nothing.
void WriteBigEndianValue(std::uint8_t* data, int n, std::uint32_t value) {
  if (data == nullptr) return;
  ByteWriter w(data, n);
  w.put(value, n);
}

HRESULT TMP4mfroBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4mfroBox.SaveToMemory", E_FAIL, [&] {
    return AssignSame<TMP4mfroBox>(*this, source, newOwner, [&](const TMP4mfroBox& src) {
      FMP4MovieFragmentRandomAccessBox = src.FMP4MovieFragmentRandomAccessBox;
    });
  });
}

HRESULT TMP4mfroBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4mfroBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Reset before the length test, so a failed load leaves zeros and not the previous values.
    FMP4MovieFragmentRandomAccessBox = {};
    if (size < 16) {
      ReportIncompleteBox(QT_MFRO_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    auto& rec = FMP4MovieFragmentRandomAccessBox;
    ReadFullBoxHeader(r, rec);
    rec.Fields(r);
    return S_OK;
  });
}

HRESULT TMP4mfroBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4mfroBox.SaveToMemory", E_FAIL, [&] {
    return WriteFullBoxFields(*this, FMP4MovieFragmentRandomAccessBox, data, size, "TMP4mfroBox");
  });
}

HRESULT TMP4tfraBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4tfraBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4tfraBox>(*this, source, newOwner, [&](const TMP4tfraBox& src) {
      FMP4TrackFragmentRandomAccessBox = src.FMP4TrackFragmentRandomAccessBox;
      // Copied together with the record, since the entries can only be written with the widths it
      // holds.
      FtfraSamples = src.FtfraSamples;
    });
  });
}

const TtfraEntry* TMP4tfraBox::GetSampleEntry(std::uint32_t index) const {
  return Guarded("TMP4tfraBox.GetSampleEntry", static_cast<const TtfraEntry*>(nullptr), [&]() -> const TtfraEntry* {
    return index < FtfraSamples.size() ? &FtfraSamples[index] : nullptr;
  });
}

void TMP4tfraBox::SetSampleEntry(std::uint32_t index, const TtfraEntry& value) {
  Guarded("TMP4tfraBox.SetSampleEntry", 0, [&] {
    // Replaces an existing entry and never grows the list; an index past the end is ignored.
    if (index < FtfraSamples.size()) FtfraSamples[index] = value;
    return 0;
  });
}

std::int64_t TMP4tfraBox::EntryLength() const {
  // Runs the entry layout through a counter, so no bytes are touched and the length follows the
  // current record.
  ByteCounter counter;
  TtfraEntry e;
  e.Fields(counter, FMP4TrackFragmentRandomAccessBox);
  return counter.position();
}

HRESULT TMP4tfraBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4tfraBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FMP4TrackFragmentRandomAccessBox = {};
    FtfraSamples.clear();
    if (size < 24) {
      ReportIncompleteBox(QT_TFRA_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    auto& rec = FMP4TrackFragmentRandomAccessBox;
    ReadFullBoxHeader(r, rec);
    rec.Fields(r);
    // Must come after rec.Fields, which supplies the widths. Version 0 with one-byte numbers takes
    // 4 + 4 + 3 = 11 bytes an entry, version 1 takes 19.
    const std::int64_t length = EntryLength();
    // Ten entries of 11 bytes need 110 left in the box. Testing this first also keeps the reserve
    // below within the box's real size.
    if (!CountFits(r, rec.number_of_entry, length)) {
      ReportIncompleteBox(QT_TFRA_COMPLETENESS);
      return E_FAIL;
    }
    FtfraSamples.reserve(rec.number_of_entry);
    for (std::uint32_t i = 0; i < rec.number_of_entry; ++i) {
      TtfraEntry e;
      e.Fields(r, rec);
      FtfraSamples.push_back(e);
    }
    return S_OK;
  });
}

HRESULT TMP4tfraBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4tfraBox.SaveToMemory", E_FAIL, [&] {
    // A copy, because this method is const and the count may have to change.
    TMP4TrackFragmentRandomAccessBox rec = FMP4TrackFragmentRandomAccessBox;
    // The count of the entries written, whatever the record says.
    rec.number_of_entry = static_cast<std::uint32_t>(FtfraSamples.size());
    // The 12-byte header, the fixed fields and all entries, worked out before anything is written
    // so that a small buffer is left untouched.
    const std::int64_t needed = 12 + FieldsSize(rec) + EntryLength() * static_cast<std::int64_t>(FtfraSamples.size());
    if (data == nullptr || size < needed) {
      DebugLog("rqv: Error in TMP4tfraBox.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    if (!WriteFullBoxHead(*this, w, data, size, rec)) return E_FAIL;
    rec.Fields(w);
    for (TtfraEntry e : FtfraSamples) e.Fields(w, rec);
    return w.ok() ? S_OK : E_FAIL;
  });
}

}  // namespace tessaly
