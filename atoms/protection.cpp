/*
 * Reads the boxes that describe how a track is protected. Leaf readers let the base class load
 * first, then copy big-endian fields into a record, and return E_FAIL when the box is too short
 * for its fixed part. Container readers instead walk their children, using tables further down
 * that pair a four-character code with a factory. Those tables give the nesting: sinf holds schi,
 * which holds adkm, then ahdr, aprm, akey and flxs. Guarded wraps each reader, with E_FAIL as the
 * value to fall back on.
 */
#include "atoms/protection.h"

#include <algorithm>
#include <cstring>

#include "atoms/check_numbers.h"
#include "atoms/sample_entry_extensions.h"
#include "atoms/full_box_header.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

HRESULT ReadExtraChildAtoms(TQTBaseAtom& owner, const std::uint8_t* data, std::int64_t size, std::int64_t start,
                            std::span<const TChildRow> table, std::string_view where) {
  return Guarded(where, E_FAIL, [&] {
    // start is clamped to size so a short box gives an empty range, not a negative length: with
    // size 10 and start 12, the walk gets data + 10 and 0 bytes.
    LoadTrailingBoxes(owner, data + std::min(start, size), size - std::min(start, size), owner.AtomOffset() + start,
                      table, [] {});
    // The outcome of the walk is not passed on, so a damaged child does not fail its owner.
    return S_OK;
  });
}

HRESULT TMP4schmBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4schmBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4SchemeTypeBox& rec = FMP4SchemeTypeBox;
    // Cleared before any check, so a failed reload, or a box without a URI, cannot keep the
    // previous one.
    rec.scheme_uri.clear();
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    // 20 bytes are the 12-byte full box header plus two 4-byte fields. The header is read before
    // this test, so a 16-byte box fails with its header fields already stored.
    if (size < 20) {
      ReportIncompleteAtom(QT_SCHM_COMPLETENESS);
      return E_FAIL;
    }
    rec.scheme_type = r.fourcc();
    rec.scheme_version = r.u32();
    // Bit 0 of the flags says that a URI follows the fixed fields.
    if (rec.Flags & 1) {
      const std::int64_t n = std::min<std::int64_t>(size - 20, TMP4SchemeTypeBox::kMaxSchemeUriBytes);
      const auto* uri = reinterpret_cast<const char*>(data + 20);
      // strnlen stops at the first NUL or after n bytes, so an unterminated URI ends at the box's
      // end. A 60-byte box gives n = 40; a 20-byte box gives n = 0 and an empty string.
      rec.scheme_uri.assign(uri, ::strnlen(uri, static_cast<std::size_t>(n)));
    }
    return S_OK;
  });
}

HRESULT TMP4tencBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4tencBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TTrackEncryptionBox& rec = FTrackEncryptionBox;
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    // 12 header bytes, 3 for the encryption flag, 1 for the IV size and 16 for the key ID make 32.
    if (size < 32) {
      ReportIncompleteAtom(QT_TENC_COMPLETENESS);
      return E_FAIL;
    }
    rec.default_IsEncrypted = r.u24();
    rec.default_IV_size = r.u8();
    r.raw(rec.default_KID);
    return S_OK;
  });
}

HRESULT TMP4aeibBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4aeibBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4EncryptionInformationBox& rec = FMP4EncryptionInformationBox;
    rec.EncryptionAlgorithm.clear();
    rec.KeyLength = 0;
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    // The string starts at byte 12, so at least one byte must be there for it.
    if (size < 13) {
      ReportIncompleteAtom(QT_AEIB_COMPLETENESS);
      return E_FAIL;
    }
    std::int64_t count = 0;
    ReadCountedString(data + 12, size - 12, rec.EncryptionAlgorithm, count);
    // The key length byte must lie inside the box.
    if (12 + count >= size) {
      ReportIncompleteAtom(QT_AEIB_COMPLETENESS);
      return E_FAIL;
    }
    // The key length has no fixed place: it follows the string, whose used bytes are in count.
    // With count 11 it is byte 23, so the box needs at least 24 bytes.
    rec.KeyLength = data[12 + count];
    return S_OK;
  });
}

HRESULT TMP4flxsBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4flxsBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4FlashAccessParamsBox& rec = FMP4FlashAccessParamsBox;
    rec.FmrmsV2Metadata.clear();
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    // This box has a plain 8-byte header without version and flags, so size and type are read by
    // hand instead of through ReadFullBoxHeader.
    rec.AtomType = FourCCBigEndian(r.fourcc());
    if (size < 8) {
      ReportIncompleteAtom(QT_FLXS_COMPLETENESS);
      return E_FAIL;
    }
    std::int64_t count = 0;
    ReadCountedString(data + 8, size - 8, rec.FmrmsV2Metadata, count);
    return S_OK;
  });
}

HRESULT TMP4adafBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4adafBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4AdobeDRMAccessUnitFormatBox& rec = FMP4AdobeDRMAccessUnitFormatBox;
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    if (size < 15) {
      ReportIncompleteAtom(QT_ADAF_COMPLETENESS);
      return E_FAIL;
    }
    const std::uint8_t bits = r.u8();
    // One byte holds two fields: the top bit and the seven below it. 0x85 gives
    // SelectiveEncryption 1 and Reserved1 5.
    rec.SelectiveEncryption = bits >> 7;
    rec.Reserved1 = bits & 0x7F;
    rec.Reserved2 = r.u8();
    rec.IVLength = r.u8();
    return S_OK;
  });
}

HRESULT TMP4AdobeContainerBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  const std::string name(ClassName());
  return Guarded(name + ".LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Drops the children of an earlier load, so that reading again does not add to them.
    ClearChildAtoms();
    ByteReader r(data, size);
    ReadFullBoxHeader(r, FFullBox);
    if (size < 12) {
      DebugLog("rqv: Error in " + name + ".LoadFromMemory - invalid atom/box.");
      return E_FAIL;
    }
    // Children start right after the 12-byte header, as these boxes have no other fields of their
    // own.
    return ReadExtraChildAtoms(*this, data, size, 12, ChildTable(), name + ".ReadExtraAtoms");
  });
}

HRESULT TMP4uuidBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4uuidBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ByteReader r(data, size);
    FMP4EscapeBox.AtomSize = r.u32();
    FMP4EscapeBox.AtomType = FourCCBigEndian(r.fourcc());
    // 8 bytes of plain header and the 16-byte usertype. What follows the usertype is not stored in
    // the record.
    if (size < 24) {
      ReportIncompleteAtom(QT_UUID_COMPLETENESS);
      return E_FAIL;
    }
    r.raw(FMP4EscapeBox.usertype);
    return S_OK;
  });
}

HRESULT TMP4QuietContainerBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  const std::string name(ClassName());
  return Guarded(name + ".LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearChildAtoms();
    TChildLoopPolicy policy;
    policy.StepOverUndersized = false;
    const std::int64_t start = HeaderSize();
    // The same start shifts both the byte range and the file offset, which keeps the children's
    // offsets in step with their data.
    LoadChildBoxes(
        *this, detail::BytesFrom(data, size, start), FAtomOffset + start, policy,
        [this](std::uint32_t type) {
          // A type absent from the table yields nullptr, so no child object is created for it
          // here.
          const TChildRow* row = FindChildRow(ChildTable(), type);
          return row != nullptr ? row->Create(this, 0) : nullptr;
        },
        [](TQTBaseAtom*) {},
        [&](TChildLoopStop stop) {
          // A zero size ends the walk without a word.
          if (stop != TChildLoopStop::ZeroSize)
            DebugLog("rqv: Error in " + name + ".LoadFromMemory - incomplete atom/box.");
        });
    // A walk cut short still counts as success; the debug line is its only trace.
    return S_OK;
  });
}

namespace {

// These tables have static storage because ChildTable() returns a span, which does not own its
// rows. To accept a new child type, add a row to its parent's table.
constexpr TChildRow kFlxsRows[] = {{fourcc("flxs"), CreateAtom<TMP4flxsBox>}};
constexpr TChildRow kAprmRows[] = {{fourcc("aeib"), CreateAtom<TMP4aeibBox>}, {fourcc("akey"), CreateAtom<TMP4akeyBox>}};
constexpr TChildRow kAhdrRows[] = {{fourcc("aprm"), CreateAtom<TMP4aprmBox>}};
constexpr TChildRow kAdkmRows[] = {{fourcc("ahdr"), CreateAtom<TMP4ahdrBox>}, {fourcc("adaf"), CreateAtom<TMP4adafBox>}};
constexpr TChildRow kSchiRows[] = {{fourcc("adkm"), CreateAtom<TMP4adkmBox>}, {fourcc("tenc"), CreateAtom<TMP4tencBox>}};
constexpr TChildRow kSinfRows[] = {
    {fourcc("frma"), CreateAtom<TMP4frmaBox>},
    {fourcc("schm"), CreateAtom<TMP4schmBox>},
    {fourcc("schi"), CreateAtom<TMP4schiBox>},
};
// Shared by encv, enca and encr, which look for the same single child.
constexpr TChildRow kEncryptedEntryRows[] = {{fourcc("sinf"), CreateAtom<TMP4sinfBox>}};

}  // namespace

std::span<const TChildRow> TMP4akeyBox::ChildTable() const { return kFlxsRows; }
std::span<const TChildRow> TMP4aprmBox::ChildTable() const { return kAprmRows; }
std::span<const TChildRow> TMP4ahdrBox::ChildTable() const { return kAhdrRows; }
std::span<const TChildRow> TMP4adkmBox::ChildTable() const { return kAdkmRows; }
std::span<const TChildRow> TMP4schiBox::ChildTable() const { return kSchiRows; }
std::span<const TChildRow> TMP4encvBox::ChildTable() const { return kEncryptedEntryRows; }
std::span<const TChildRow> TMP4encaBox::ChildTable() const { return kEncryptedEntryRows; }
std::span<const TChildRow> TMP4encrBox::ChildTable() const { return kEncryptedEntryRows; }
std::span<const TChildRow> TMP4sinfBox::ChildTable() const { return kSinfRows; }

const TContainerReports& TMP4sinfBox::Reports() const {
  // Built once on first use and kept for the life of the program, so the returned reference stays
  // valid.
  static const TContainerReports reports = [] {
    TContainerReports r;
    r.IncompleteID = QT_SINF_COMPLETENESS;
    r.IncompleteText = "Incomplete sinf atom/box. Atom/Box path: ";
    // The placeholder takes an offset as eight upper-case hex digits: 4096 prints as 0x00001000.
    r.ZeroLengthText = "Atom with zero length found at 0x{:08X} .";
    return r;
  }();
  return reports;
}

}  // namespace tessaly
