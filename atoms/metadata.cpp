/*
 * Loads, saves and copies the metadata atoms: user data text, the keys list, 3GPP tags, download
 * hints, preview and colour table. A loader lets TQTBaseAtom take the bytes, clears any list it
 * holds, checks the minimum size, and tests a count against the bytes left before it creates
 * entries. Saving goes the other way, with the space checked before the first byte is written, and
 * AssignAtom copies the record and then rebuilds the list entry by entry. Loading can fail
 * halfway, so callers should look at the HRESULT before they rely on the record.
 */
#include "atoms/metadata.h"

#include <algorithm>
#include <cstring>

#include "atoms/check_numbers.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

HRESULT TQTudtatextAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTudtatextAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TQTUserDataTextAtom& rec = FQTUserDataTextAtom;
    // Cleared before the size checks, so a rejected atom shows no text from an earlier load.
    rec.Text.clear();
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = FourCCBigEndian(r.fourcc());
    const std::string incomplete = "Incomplete udta text atom/box. Atom/Box path: ";
    // Size, type, string size and language code take 12 bytes; the text starts behind them.
    if (size < 12) {
      ReportError(QT_UNNUMBERED_REPORT, incomplete + GetAtomPathString());
      return E_FAIL;
    }
    rec.StringSize = r.u16();
    rec.LanguageCode = r.u16();
    if (size < static_cast<std::int64_t>(rec.StringSize) + 8) {
      ReportError(QT_UNNUMBERED_REPORT, incomplete + GetAtomPathString());
      return E_FAIL;
    }
    // The string size may or may not count its own 4 bytes of size and language, so the larger of
    // two readings is taken. With AtomSize 30 and StringSize 18 they are 14 and 18, and 18 bytes
    // are the text; with StringSize 22 both give 18. The casts matter: an AtomSize below 12 has to
    // turn negative here instead of wrapping around.
    std::int64_t count = std::max<std::int64_t>(static_cast<std::int64_t>(rec.StringSize) - 4,
                                                static_cast<std::int64_t>(rec.AtomSize) - 12);
    // Brings a negative count to 0 and keeps the copy inside the buffer and the 1,024 byte limit.
    // The upper bound cannot fall below 0, as std::clamp requires, because size is at least 12 by
    // now.
    count = std::clamp<std::int64_t>(count, 0, std::min<std::int64_t>(size - 12, kMaxUserDataTextBytes));
    rec.Text.assign(data + 12, data + 12 + count);
    return S_OK;
  });
}

// Returns null for an index past the end. The pointer leads into the vector itself, so adding an
// entry or clearing the list can invalidate it.
const TkeysEntry* TQTkeysAtom::GetSampleEntry(std::uint32_t index) const {
  return Guarded("TQTkeysAtom.GetSampleEntry", static_cast<const TkeysEntry*>(nullptr),
                 [&]() -> const TkeysEntry* { return index < FkeysSamples.size() ? &FkeysSamples[index] : nullptr; });
}

namespace {
// Copies an entry while keeping the limit on Key_value: no more bytes than Key_size allows, than
// the source holds, or than 1,024. Key_size is copied unchanged, so it may stand for more bytes
// than are kept. Setting, adding and assigning all come through here.
void CopyKeysEntry(TkeysEntry& to, const TkeysEntry& from) {
  to.Key_size = from.Key_size;
  to.Key_namespace = from.Key_namespace;
  const std::int64_t n = std::min<std::int64_t>({from.ValueSize(), TkeysEntry::kKeptValueBytes,
                                                 static_cast<std::int64_t>(from.Key_value.size())});
  to.Key_value.assign(from.Key_value.begin(), from.Key_value.begin() + n);
}
}  // namespace

void TQTkeysAtom::SetSampleEntry(std::uint32_t index, const TkeysEntry& value) {
  Guarded("TQTkeysAtom.SetSampleEntry", 0, [&] {
    // An index past the end is ignored without a report; the list does not grow here.
    if (index < FkeysSamples.size()) CopyKeysEntry(FkeysSamples[index], value);
    return 0;
  });
}

void TQTkeysAtom::AddSampleEntry(const TkeysEntry& value) {
  CopyKeysEntry(FkeysSamples.emplace_back(), value);
}

// Bytes needed for saving: 12 of head, 4 of count, then the keys with their full Key_size. Keys of
// 12 and 20 bytes need 16 + 12 + 20 = 48. A Key_size below 8 counts as 8, just as SaveToMemory
// writes it.
std::int64_t TQTkeysAtom::RequiredSize() const {
  std::int64_t need = 16;
  for (const auto& e : FkeysSamples) need += std::max<std::int64_t>(e.Key_size, 8);
  return need;
}

HRESULT TQTkeysAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTkeysAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FkeysSamples.clear();
    TMetadataItemKeysAtom& rec = FMetadataItemKeysAtom;
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = FourCCBigEndian(r.fourcc());
    if (size < 16) {
      ReportIncompleteAtom(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    rec.Version = r.u8();
    rec.Flags = r.u24();
    rec.Entry_count = r.u32();
    // Every key takes at least its 8-byte header: a count the bytes cannot
    // hold is reported before anything is read.
    if (!CountFits(r, rec.Entry_count, 8)) {
      ReportIncompleteAtom(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    // The count has passed the test against the bytes left, so this reservation is bounded by the
    // size of the box.
    FkeysSamples.reserve(rec.Entry_count);
    for (std::uint32_t i = 0; i < rec.Entry_count; ++i) {
      const std::int64_t start = r.position();
      // The count test assumed the smallest keys, so longer ones can use up the bytes early. With
      // 16 bytes left and two keys stated, a first key of 16 leaves nothing for the second. Keys
      // read before such a failure stay in the list.
      if (r.remaining() < 8) {
        ReportIncompleteAtom(QT_UNNUMBERED_REPORT);
        return E_FAIL;
      }
      TkeysEntry e;
      e.Key_size = r.u32();
      e.Key_namespace = r.fourcc();
      // Key_size includes the 8-byte header, so less than 8 would move the next start back into
      // this key. The upper limit keeps the value inside the buffer.
      if (e.Key_size < 8 || e.Key_size > size - start) {
        ReportIncompleteAtom(QT_UNNUMBERED_REPORT);
        return E_FAIL;
      }
      // Values longer than 1,024 bytes are cut.
      const std::int64_t kept = std::min<std::int64_t>(e.ValueSize(), TkeysEntry::kKeptValueBytes);
      e.Key_value.assign(data + r.position(), data + r.position() + kept);
      // The value was copied straight from data, so the reader still stands behind the key's
      // header. Seeking from the start also passes over bytes that were cut: a key of 12 at byte
      // 16 puts the next one at 28.
      r.seek(start + e.Key_size);
      FkeysSamples.push_back(std::move(e));
    }
    return S_OK;
  });
}

HRESULT TQTkeysAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTkeysAtom.SaveToMemory", E_FAIL, [&] {
    // RequiredSize counts full values and not just the kept bytes, since the loop below fills up
    // the rest.
    if (size < RequiredSize()) {
      DebugLog("rqv: Error in TQTkeysAtom.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    if (!WriteFullBoxHead(*this, w, data, size, FMetadataItemKeysAtom)) return E_FAIL;
    // The count of the keys held, so the box never claims keys it lacks.
    w.u32(FkeysSamples.size());
    for (const auto& e : FkeysSamples) {
      // Has to match the minimum of 8 in RequiredSize, or the space check above would not hold.
      w.u32(std::max<std::uint32_t>(e.Key_size, 8));
      w.putFourcc(e.Key_namespace);
      const std::int64_t kept = std::min<std::int64_t>(e.ValueSize(), static_cast<std::int64_t>(e.Key_value.size()));
      w.bytes(e.Key_value.data(), kept);
      // Bytes that are not held are written as zeros, so that the entry is as long as its Key_size
      // says. A Key_size of 2008 means 2000 value bytes: 1,024 kept ones and 976 zeros.
      for (std::int64_t i = kept; i < e.ValueSize(); ++i) w.u8(0);
    }
    return w.ok() ? S_OK : E_FAIL;
  });
}

HRESULT TQTkeysAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTkeysAtom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTkeysAtom>(*this, source, newOwner, hr);
    // With no usable source, AssignAtomBase has set hr and nothing of this list has been touched.
    if (src == nullptr) return hr;
    FMetadataItemKeysAtom = src->FMetadataItemKeysAtom;
    FkeysSamples.clear();
    FkeysSamples.reserve(src->FkeysSamples.size());
    for (const auto& e : src->FkeysSamples) AddSampleEntry(e);
    return S_OK;
  });
}

// Only the ID and the text are set; the other entries keep the defaults of TContainerReports.
const TContainerReports& TQTilstAtom::Reports() const {
  static const TContainerReports reports = [] {
    TContainerReports r;
    r.IncompleteID = QT_ILST_COMPLETENESS;
    r.IncompleteText = "Incomplete ilst atom/box. Atom/Box path: ";
    return r;
  }();
  return reports;
}

// Shared loader of the four tag boxes. The derived class supplies its name for the messages and
// its ID for the report; the layout is the same for all four.
HRESULT TMP4MetadataTagBoxBase::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  // ClassName gives a string_view, which has to become a string before the suffix can be added.
  return Guarded(std::string(ClassName()) + ".LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4MetadataTagBox& rec = FTagBox;
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = FourCCBigEndian(r.fourcc());
    if (size < 14) {
      ReportIncompleteAtom(IncompleteID());
      return E_FAIL;
    }
    rec.Version = r.u8();
    rec.Flags = r.u24();
    // One pad bit and three 5-bit letters, highest first. 0x15C7 gives pad 0 and the letters 5, 14
    // and 7, which is "eng" when a counts as 1. The numbers are kept as they are, not turned into
    // characters.
    const std::uint16_t packed = r.u16();
    rec.Pad = packed >> 15;
    rec.Language[0] = static_cast<std::uint8_t>((packed >> 10) & 0x1F);
    rec.Language[1] = static_cast<std::uint8_t>((packed >> 5) & 0x1F);
    rec.Language[2] = static_cast<std::uint8_t>(packed & 0x1F);
    std::int64_t count = 0;
    // The text takes what follows byte 14. A box of exactly 14 bytes gets here with a length of 0.
    ReadCountedString(data + 14, size - 14, rec.TagString, count);
    return S_OK;
  });
}

const TpdinSampleEntry* TMP4pdinBox::GetSampleEntry(std::uint32_t index) const {
  return Guarded("TMP4pdinBox.GetSampleEntry", static_cast<const TpdinSampleEntry*>(nullptr),
                 [&]() -> const TpdinSampleEntry* { return index < FpdinSamples.size() ? FpdinSamples[index].get() : nullptr; });
}

void TMP4pdinBox::SetSampleEntry(std::uint32_t index, const TpdinSampleEntry& value) {
  Guarded("TMP4pdinBox.SetSampleEntry", 0, [&] {
    // Overwrites the entry in place, so a pointer from GetSampleEntry shows the new values
    // afterwards.
    if (index < FpdinSamples.size()) *FpdinSamples[index] = value;
    return 0;
  });
}

HRESULT TMP4pdinBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4pdinBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FpdinSamples.clear();
    TProgressiveDownloadInfoBox& rec = FProgressiveDownloadInfoBox;
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = FourCCBigEndian(r.fourcc());
    if (size < 12) {
      ReportIncompleteBox(QT_PDIN_COMPLETENESS);
      return E_FAIL;
    }
    rec.Version = r.u8();
    rec.Flags = r.u24();
    // An atom size of 0 stands for a box that runs to the end, so the bytes given are used as its
    // length.
    const std::int64_t declared = FAtomSize == 0 ? size : GetAtomSize();
    const std::int64_t entrySize = FieldsSize(TpdinSampleEntry{});
    // The box stores no entry count, so it follows from the length. An entry is two 32-bit
    // numbers, 8 bytes: a length of 30 gives (30 - 12) / 8 = 2 entries, and the 2 bytes left over
    // are ignored. Below 20 there is no entry, which is still a valid box.
    const std::int64_t entries = declared >= 12 + entrySize ? (declared - 12) / entrySize : 0;
    // The declared length can be larger than the bytes given; in that case the box is reported and
    // no entry is read.
    if (!CountFits(r, entries, entrySize)) {
      ReportIncompleteBox(QT_PDIN_COMPLETENESS);
      return E_FAIL;
    }
    for (std::int64_t i = 0; i < entries; ++i) {
      auto e = std::make_unique<TpdinSampleEntry>();
      e->Fields(r);
      FpdinSamples.push_back(std::move(e));
    }
    return S_OK;
  });
}

HRESULT TMP4pdinBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4pdinBox.SaveToMemory", E_FAIL, [&] {
    if (size < 12 + FieldsSize(TpdinSampleEntry{}) * static_cast<std::int64_t>(FpdinSamples.size())) {
      DebugLog("rqv: Error in TMP4pdinBox.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    if (!WriteFullBoxHead(*this, w, data, size, FProgressiveDownloadInfoBox)) return E_FAIL;
    for (const auto& e : FpdinSamples) {
      // Fields works on non-const members because it also reads, so the writer gets a copy and the
      // held entry stays out of reach in this const method.
      TpdinSampleEntry entry = *e;
      entry.Fields(w);
    }
    return w.ok() ? S_OK : E_FAIL;
  });
}

HRESULT TMP4pdinBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4pdinBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TMP4pdinBox>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    FProgressiveDownloadInfoBox = src->FProgressiveDownloadInfoBox;
    FpdinSamples.clear();
    // AddSampleEntry makes a new object for the entry. The pointers are unique and cannot be
    // copied, and the two boxes must not share entries.
    for (const auto& e : src->FpdinSamples) AddSampleEntry(*e);
    return S_OK;
  });
}

HRESULT TQTpnotAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTpnotAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ByteReader r(data, size);
    FQTPreviewAtom.AtomSize = r.u32();
    FQTPreviewAtom.AtomType = FourCCBigEndian(r.fourcc());
    if (size < 20) {
      ReportIncompleteAtom(QT_PNOT_COMPLETENESS);
      return E_FAIL;
    }
    // The reader stands at byte 8 here, since Fields leaves out size and type. Its 4 + 2 + 4 + 2
    // bytes end at 20, the minimum tested above.
    FQTPreviewAtom.Fields(r);
    return S_OK;
  });
}

HRESULT TQTpnotAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTpnotAtom.LoadFromMemory", E_FAIL, [&] {
    return WriteRecord(*this, FQTPreviewAtom, data, size, 20, "TQTpnotAtom");
  });
}

HRESULT TQTpnotAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTpnotAtom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTpnotAtom>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    FQTPreviewAtom = src->FQTPreviewAtom;
    return S_OK;
  });
}

const TctabEntry* TQTctabAtom::GetSampleEntry(std::uint32_t index) const {
  return Guarded("TQTctabAtom.GetSampleEntry", static_cast<const TctabEntry*>(nullptr),
                 [&]() -> const TctabEntry* { return index < FctabSamples.size() ? FctabSamples[index].get() : nullptr; });
}

// Replaces a colour that exists; an index past the end is ignored, so new colours have to come
// through AddSampleEntry.
void TQTctabAtom::SetSampleEntry(std::uint32_t index, const TctabEntry& value) {
  Guarded("TQTctabAtom.SetSampleEntry", 0, [&] {
    if (index < FctabSamples.size()) *FctabSamples[index] = value;
    return 0;
  });
}

HRESULT TQTctabAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTctabAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FctabSamples.clear();
    TColorTableAtom& rec = FColorTableAtom;
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = FourCCBigEndian(r.fourcc());
    const std::string incomplete = "Incomplete ctab atom. Atom path: ";
    if (size < 16) {
      ReportError(QT_CTAB_COMPLETENESS, incomplete + GetAtomPathString());
      return E_FAIL;
    }
    rec.ColorTableSeed = r.u32();
    rec.ColorTableFlags = r.u16();
    rec.ColorTableSize = r.u16();
    // The size field counts from zero: 0 is one colour.
    const std::int64_t colours = static_cast<std::int64_t>(rec.ColorTableSize) + 1;
    // Tested before the reservation below, so a box with too few bytes creates no entries. One
    // colour takes four 16-bit numbers, 8 bytes.
    if (!CountFits(r, colours, 8)) {
      ReportError(QT_CTAB_COMPLETENESS, incomplete + GetAtomPathString());
      return E_FAIL;
    }
    FctabSamples.reserve(static_cast<std::size_t>(colours));
    for (std::int64_t i = 0; i < colours; ++i) {
      auto e = std::make_unique<TctabEntry>();
      e->Fields(r);
      FctabSamples.push_back(std::move(e));
    }
    return S_OK;
  });
}

HRESULT TQTctabAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTctabAtom.SaveToMemory", E_FAIL, [&] {
    // 16 bytes come before the colours: a table of 256 needs 16 + 8 * 256 = 2064.
    if (size < 16 + 8 * static_cast<std::int64_t>(FctabSamples.size())) {
      DebugLog("rqv: Error in TQTctabAtom.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    ByteWriter w(data, size);
    // The seed follows size and type directly. ctab has no word of version and flags, so
    // WriteFullBoxHead is not used here as it is for keys and pdin.
    w.seek(8);
    w.u32(FColorTableAtom.ColorTableSeed);
    w.u16(FColorTableAtom.ColorTableFlags);
    // Written from the record and not counted from the list, so whoever adds or clears colours has
    // to set it to their number minus one.
    w.u16(FColorTableAtom.ColorTableSize);
    for (const auto& e : FctabSamples) {
      TctabEntry entry = *e;
      entry.Fields(w);
    }
    return w.ok() ? S_OK : E_FAIL;
  });
}

HRESULT TQTctabAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTctabAtom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTctabAtom>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    // Copies ColorTableSize too, so the record and the list taken over below agree as they did in
    // the source.
    FColorTableAtom = src->FColorTableAtom;
    FctabSamples.clear();
    for (const auto& e : src->FctabSamples) AddSampleEntry(*e);
    return S_OK;
  });
}

}  // namespace tessaly
