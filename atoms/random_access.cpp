#include "atoms/random_access.h"

#include "atoms/check_numbers.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

std::uint32_t ReadBigEndianValue(const std::uint8_t* data, int n) {
  if (data == nullptr) return 0;
  ByteReader r(data, n);
  return static_cast<std::uint32_t>(r.take(n));
}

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
    FMP4MovieFragmentRandomAccessBox = {};
    if (size < 16) {
      ReportIncompleteBox(QT_MFRO_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    auto& rec = FMP4MovieFragmentRandomAccessBox;
    ReadFullBoxHeader(r, rec);
    rec.size = r.u32();
    return S_OK;
  });
}

HRESULT TMP4mfroBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4mfroBox.SaveToMemory", E_FAIL, [&] {
    if (data == nullptr || size < 16) return InvalidBlockSize("TMP4mfroBox");
    const auto& rec = FMP4MovieFragmentRandomAccessBox;
    ByteWriter w(data, size);
    if (!WriteFullBoxHead(*this, w, data, size, rec)) return E_FAIL;
    w.u32(rec.size);
    return S_OK;
  });
}

HRESULT TMP4tfraBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4tfraBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4tfraBox>(*this, source, newOwner, [&](const TMP4tfraBox& src) {
      FMP4TrackFragmentRandomAccessBox = src.FMP4TrackFragmentRandomAccessBox;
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
    if (index < FtfraSamples.size()) FtfraSamples[index] = value;
    return 0;
  });
}

std::int64_t TMP4tfraBox::EntryLength() const {
  const auto& rec = FMP4TrackFragmentRandomAccessBox;
  return (rec.Version == 1 ? 16 : 8) + static_cast<std::int64_t>(rec.length_size_of_traf_num & 3) + 1 +
         (rec.length_size_of_trun_num & 3) + 1 + (rec.length_size_of_sample_num & 3) + 1;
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
    rec.track_ID = r.u32();
    const std::uint32_t lengths = r.u32();
    rec.reserved = lengths >> 6;
    rec.length_size_of_traf_num = lengths >> 4 & 3;
    rec.length_size_of_trun_num = lengths >> 2 & 3;
    rec.length_size_of_sample_num = lengths & 3;
    rec.number_of_entry = r.u32();
    const std::int64_t length = EntryLength();
    if (!CountFits(r, rec.number_of_entry, length)) {
      ReportIncompleteBox(QT_TFRA_COMPLETENESS);
      return E_FAIL;
    }
    const bool wide = rec.Version == 1;
    const int trafBytes = static_cast<int>(rec.length_size_of_traf_num) + 1;
    const int trunBytes = static_cast<int>(rec.length_size_of_trun_num) + 1;
    const int sampleBytes = static_cast<int>(rec.length_size_of_sample_num) + 1;
    FtfraSamples.reserve(rec.number_of_entry);
    for (std::uint32_t i = 0; i < rec.number_of_entry; ++i) {
      TtfraEntry e;
      e.time = static_cast<std::int64_t>(wide ? r.u64() : r.u32());
      e.moof_offset = static_cast<std::int64_t>(wide ? r.u64() : r.u32());
      e.traf_number = static_cast<std::uint32_t>(r.take(trafBytes));
      e.trun_number = static_cast<std::uint32_t>(r.take(trunBytes));
      e.sample_number = static_cast<std::uint32_t>(r.take(sampleBytes));
      FtfraSamples.push_back(e);
    }
    return S_OK;
  });
}

HRESULT TMP4tfraBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4tfraBox.SaveToMemory", E_FAIL, [&] {
    const std::int64_t needed = 24 + EntryLength() * static_cast<std::int64_t>(FtfraSamples.size());
    if (data == nullptr || size < needed) {
      DebugLog("rqv: Error in TMP4tfraBox.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    const auto& rec = FMP4TrackFragmentRandomAccessBox;
    ByteWriter w(data, size);
    if (!WriteFullBoxHead(*this, w, data, size, rec)) return E_FAIL;
    w.u32(rec.track_ID);
    w.u32((rec.reserved & 0x3FFFFFF) << 6 | (rec.length_size_of_traf_num & 3) << 4 |
          (rec.length_size_of_trun_num & 3) << 2 | (rec.length_size_of_sample_num & 3));
    // The count of the entries written, whatever the record says.
    w.u32(static_cast<std::uint32_t>(FtfraSamples.size()));
    const int wideBytes = rec.Version == 1 ? 8 : 4;
    for (const TtfraEntry& e : FtfraSamples) {
      w.put(static_cast<std::uint64_t>(e.time), wideBytes);
      w.put(static_cast<std::uint64_t>(e.moof_offset), wideBytes);
      w.put(e.traf_number, static_cast<int>(rec.length_size_of_traf_num & 3) + 1);
      w.put(e.trun_number, static_cast<int>(rec.length_size_of_trun_num & 3) + 1);
      w.put(e.sample_number, static_cast<int>(rec.length_size_of_sample_num & 3) + 1);
    }
    return w.ok() ? S_OK : E_FAIL;
  });
}

}  // namespace tessaly
