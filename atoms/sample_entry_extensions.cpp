/*
 * Loads, copies and saves the small boxes of a sample entry, turning each between raw bytes and a
 * record struct. A box of fixed layout hands its record and byte length to ReadRecord or
 * WriteRecord; chan and vwid contain nested lists and are parsed word by word with a ByteReader
 * instead. A load runs the base class load first, then fills FRecord, and a box that is too short
 * is reported and answers E_FAIL. The wave box is a container and only supplies its table of child
 * types and its report text.
 */
#include "atoms/sample_entry_extensions.h"

#include <fmt/format.h>

#include "atoms/byte_io.h"
#include "atoms/check_numbers.h"
#include "atoms/es_descriptor.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

// ---- pasp ----

HRESULT TMP4paspBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4paspBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4paspBox>(*this, source, newOwner,
                                   [&](const TMP4paspBox& src) { FRecord = src.MP4PixelAspectRatio(); });
  });
}

HRESULT TMP4paspBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4paspBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 16 bytes is the 8-byte header plus two 32-bit spacings.
    if (!ReadRecord(FRecord, data, size, 16)) {
      ReportIncompleteBox(QT_PASP_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4paspBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  // The length must match the one in the load, so both change together when the record gains a
  // field.
  return Guarded("TMP4paspBox.SaveToMemory", E_FAIL,
                 [&] { return WriteRecord(*this, FRecord, data, size, 16, "TMP4paspBox"); });
}

// ---- fiel ----

HRESULT TMP4fielBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4fielBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4fielBox>(*this, source, newOwner,
                                   [&](const TMP4fielBox& src) { FRecord = src.MP4FieldHeader(); });
  });
}

HRESULT TMP4fielBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4fielBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 10 bytes: the 8-byte header, then one byte each for the count and the ordering.
    if (!ReadRecord(FRecord, data, size, 10)) {
      ReportIncompleteBox(QT_FIEL_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4fielBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4fielBox.SaveToMemory", E_FAIL,
                 [&] { return WriteRecord(*this, FRecord, data, size, 10, "TMP4fielBox"); });
}

// ---- colr ----

HRESULT TMP4colrBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4colrBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4colrBox>(*this, source, newOwner,
                                   [&](const TMP4colrBox& src) { FRecord = src.MP4ColorHeader(); });
  });
}

HRESULT TMP4colrBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4colrBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Cleared before the read, so a box that turns out too short does not keep the tail of an
    // earlier load.
    FRecord.TrailingBytes.clear();
    // The matrix index ends at byte 18, so a shorter box is incomplete.
    if (!ReadRecord(FRecord, data, size, 18)) {
      ReportIncompleteBox(QT_COLR_COMPLETENESS);
      return E_FAIL;
    }
    // Must follow a successful read, since a size below 18 would put the end of the range before
    // its start. A 19-byte box leaves one byte here, an 18-byte box none.
    FRecord.TrailingBytes.assign(data + 18, data + size);
    return S_OK;
  });
}

HRESULT TMP4colrBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4colrBox.SaveToMemory", E_FAIL, [&] {
    const auto trailing = static_cast<std::int64_t>(FRecord.TrailingBytes.size());
    // The tail counts towards the length handed over: 3 trailing bytes make it 21. The copy below
    // relies on this call having answered S_OK.
    const HRESULT hr = WriteRecord(*this, FRecord, data, size, 18 + trailing, "TMP4colrBox");
    if (hr != S_OK) return hr;
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (trailing > 0) std::memcpy(data + 18, FRecord.TrailingBytes.data(), FRecord.TrailingBytes.size());
    return S_OK;
  });
}

// An 18-byte nclx box has no range byte, so the type alone is not enough. This tells a missing
// flag from one that is 0.
bool TMP4colrBox::HasFullRangeFlag() const {
  return FRecord.ColorParameterType == fourcc("nclx") && !FRecord.TrailingBytes.empty();
}

// The test on the left guards the index, because TrailingBytes may be empty. A first byte of 0x80
// gives true, 0x7F gives false.
bool TMP4colrBox::FullRangeFlag() const { return HasFullRangeFlag() && (FRecord.TrailingBytes[0] & 0x80) != 0; }

// ---- frma ----

HRESULT TMP4frmaBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4frmaBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    if (!ReadRecord(FRecord, data, size, 12)) {
      ReportIncompleteBox(QT_FRMA_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

// ---- btrt ----

HRESULT TMP4btrtBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4btrtBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4btrtBox>(*this, source, newOwner,
                                   [&](const TMP4btrtBox& src) { FRecord = src.MP4BitRateBox(); });
  });
}

HRESULT TMP4btrtBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4btrtBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    if (!ReadRecord(FRecord, data, size, 20)) {
      ReportIncompleteBox(QT_BTRT_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4btrtBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4btrtBox.SaveToMemory", E_FAIL,
                 [&] { return WriteRecord(*this, FRecord, data, size, 20, "TMP4btrtBox"); });
}

// ---- clap ----

HRESULT TMP4clapBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4clapBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4clapBox>(*this, source, newOwner,
                                   [&](const TMP4clapBox& src) { FRecord = src.MP4CleanApertureBox(); });
  });
}

HRESULT TMP4clapBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4clapBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 40 bytes: the header and eight 32-bit values.
    if (!ReadRecord(FRecord, data, size, 40)) {
      ReportIncompleteBox(QT_CLAP_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4clapBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4clapBox.SaveToMemory", E_FAIL,
                 [&] { return WriteRecord(*this, FRecord, data, size, 40, "TMP4clapBox"); });
}

// ---- chan ----

HRESULT TQTchanAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTchanAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto fail = [&] {
      ReportError(QT_CHAN_COMPLETENESS, "Incomplete chap atom/box. Atom/Box path: " + GetAtomPathString());
      return E_FAIL;
    };
    // Reset first, so a failed load leaves no descriptions from an earlier box. Values read before
    // the failure do stay in the record.
    FRecord = {};
    ByteReader r(data, size);
    FRecord.AtomSize = r.u32();
    FRecord.AtomType = r.u32();
    const std::uint32_t word = r.u32();
    // The version is the top byte and the flags the low 24 bits: 0x01000002 gives version 1 and
    // flags 2.
    FRecord.Version = word >> 24;
    FRecord.Flags = word & 0xFFFFFF;
    TAudioChannelLayout& layout = FRecord.AudioChannelLayout;
    layout.mChannelLayoutTag = r.u32();
    layout.mChannelBitmap = r.u32();
    layout.mNumberChannelDescriptions = r.u32();
    if (!r.ok()) return fail();
    // Six 32-bit words come first, then 20 bytes per description (label, flags, three
    // coordinates), so 2 descriptions need 64 bytes. Without the cast a large count times 20 would
    // wrap in 32 bits and could pass the test.
    const std::int64_t needed = 24 + 20 * static_cast<std::int64_t>(layout.mNumberChannelDescriptions);
    if (size < needed) return fail();
    // The whole declared list must be present, but just the first kMaxDescriptions are kept.
    // mNumberChannelDescriptions still holds the stored count, so loops must use the vector's
    // size: a count of 200 leaves 128 entries.
    const std::size_t kept =
        std::min<std::size_t>(layout.mNumberChannelDescriptions, TAudioChannelLayout::kMaxDescriptions);
    layout.mChannelDescriptions.resize(kept);
    for (auto& d : layout.mChannelDescriptions) {
      d.mChannelLabel = r.u32();
      d.mChannelFlags = r.u32();
      for (auto& c : d.mCoordinates) c = r.u32();
    }
    return S_OK;
  });
}

// ---- vwid ----

HRESULT TMP4vwidBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4vwidBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto fail = [&] {
      ReportError(QT_UNNUMBERED_REPORT, "Incomplete vwid box. Box path: " + GetAtomPathString());
      return E_FAIL;
    };
    FRecord = {};
    ByteReader r(data, size);
    FRecord.AtomSize = r.u32();
    FRecord.AtomType = r.u32();
    const std::uint32_t word = r.u32();
    FRecord.Version = word >> 24;
    FRecord.Flags = word & 0xFFFFFF;
    const std::uint8_t ids = r.u8();
    // One byte packs 2 reserved bits, then 3 bits each for the minimum and the maximum: 0x0B gives
    // 0, 1 and 3.
    FRecord.reserved1 = ids >> 6;
    FRecord.min_temporal_id = (ids >> 3) & 7;
    FRecord.max_temporal_id = ids & 7;
    FRecord.num_views = r.u16();
    if (!r.ok()) return fail();
    // Only the views the record holds are read; nothing follows them.
    const std::size_t views = std::min<std::size_t>(FRecord.num_views, TMP4ViewIdentifierBox::kMaxViews);
    for (std::size_t i = 0; i < views; ++i) {
      TMP4ViewIdentifierView view;
      const std::uint16_t a = r.u16();
      const std::uint16_t b = r.u16();
      const std::uint16_t c = r.u16();
      // A view whose three leading words are cut off is dropped; one cut inside its reference list
      // is kept with the references read so far.
      if (!r.ok()) return fail();
      // Each word has 6 reserved bits above a 10-bit value, so 0x0402 gives reserved 1 and value
      // 2.
      view.reserved1 = a >> 10;
      view.view_id = a & 0x3FF;
      view.reserved3 = b >> 10;
      view.view_order_index = b & 0x3FF;
      view.reserved4 = c >> 10;
      view.num_ref_views = c & 0x3FF;
      // Every declared reference is read, up to 1023, even past the number kept: the next view
      // starts after the last one, and stopping early would misplace it.
      for (std::uint32_t j = 0; j < view.num_ref_views; ++j) {
        const std::uint16_t ref = r.u16();
        if (!r.ok()) {
          FRecord.views.push_back(std::move(view));
          return fail();
        }
        if (view.ref_views.size() < TMP4ViewIdentifierView::kMaxRefViews)
          view.ref_views.push_back({static_cast<std::uint32_t>(ref >> 10), static_cast<std::uint32_t>(ref & 0x3FF)});
      }
      FRecord.views.push_back(std::move(view));
    }
    return S_OK;
  });
}

// ---- wave ----

namespace {

// Static storage matters here, because ChildTable returns a span that points into this array.
constexpr TChildRow kWaveChildren[] = {
    {fourcc("frma"), CreateAtom<TMP4frmaBox>},
    {fourcc("esds"), CreateAtom<TMP4esdsBox>},
};

}  // namespace

std::span<const TChildRow> TMP4waveBox::ChildTable() const { return kWaveChildren; }

const TContainerReports& TMP4waveBox::Reports() const {
  // Built once, on the first call, and static because callers get a reference that has to outlive
  // the call.
  static const TContainerReports reports = [] {
    TContainerReports r;
    r.IncompleteID = QT_WAVE_COMPLETENESS;
    r.IncompleteText = "Incomplete wave atom/box. Atom/Box path: ";
    return r;
  }();
  return reports;
}

}  // namespace tessaly
