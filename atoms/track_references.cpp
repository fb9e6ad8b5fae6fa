/*
 * Loads, saves and copies track references (tref), track loading settings (load) and the aperture
 * dimension boxes, and supplies the child table of tapt. Each load calls the base class first,
 * then reads the 8-byte header, and tests the size before it goes on to the body. The two
 * fixed-size kinds pass their records through Fields and WriteRecord, while tref walks a list of
 * variable-length entries by hand. Work runs inside Guarded, which is given the value to return on
 * failure.
 */
#include "atoms/track_references.h"

#include <algorithm>
#include <string>

#include "atoms/check_numbers.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// The IDs of from (no more than it holds, and at most kMaxTrackIDs).
void CopyTrackIDs(TTrackReferenceTypeBox& to, const TTrackReferenceTypeBox& from) {
  // The smallest of three numbers, so begin() + n cannot pass the end of the source. A count of
  // 300 with 280 IDs held gives 256; a count of 5 with 3 held gives 3.
  const std::uint32_t n = std::min<std::uint32_t>(
      {from.track_IDs_Count, TTrackReferenceTypeBox::kMaxTrackIDs, static_cast<std::uint32_t>(from.track_IDs.size())});
  to.track_IDs.assign(from.track_IDs.begin(), from.track_IDs.begin() + n);
  to.track_IDs_Count = n;
}

}  // namespace

// The pointer leads into the vector itself. Adding an entry, clearing, loading or assigning can
// leave it dangling, so it should not be kept across those calls. An index past the end gives
// null.
const TTrackReferenceTypeBox* TMP4trefBox::GetSampleEntry(std::uint32_t index) const {
  return Guarded("TMP4trefBox.GetSampleEntry", static_cast<const TTrackReferenceTypeBox*>(nullptr),
                 [&]() -> const TTrackReferenceTypeBox* {
                   return index < FtrefSamples.size() ? &FtrefSamples[index] : nullptr;
                 });
}

// An index past the end is ignored without a report. Size is not taken over from the value, which
// does no harm to saving, because the writer works out each entry's size from its ID count.
void TMP4trefBox::SetSampleEntry(std::uint32_t index, const TTrackReferenceTypeBox& value) {
  Guarded("TMP4trefBox.SetSampleEntry", 0, [&] {
    if (index >= FtrefSamples.size()) return 0;
    TTrackReferenceTypeBox& e = FtrefSamples[index];
    e.reference_type = value.reference_type;
    CopyTrackIDs(e, value);
    return 0;
  });
}

// Differs from SetSampleEntry in that it also copies Size. Growing the vector may move the
// entries, and with them the targets of earlier GetSampleEntry pointers.
void TMP4trefBox::AddSampleEntry(const TTrackReferenceTypeBox& value) {
  TTrackReferenceTypeBox& e = FtrefSamples.emplace_back();
  e.Size = value.Size;
  e.reference_type = value.reference_type;
  CopyTrackIDs(e, value);
}

// The box header takes 8 bytes, and each entry 8 more plus 4 per ID. Two entries with 1 and 3 IDs
// need 8 + 12 + 20 = 40 bytes.
std::int64_t TMP4trefBox::RequiredSize() const {
  std::int64_t need = 8;
  for (const auto& e : FtrefSamples) need += 8 + 4 * static_cast<std::int64_t>(e.track_IDs_Count);
  return need;
}

HRESULT TMP4trefBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4trefBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Cleared before the size test, so a failed reload does not leave entries from an earlier
    // load.
    FtrefSamples.clear();
    ByteReader r(data, size);
    FTrackReferenceBox.AtomSize = r.u32();
    FTrackReferenceBox.AtomType = FourCCBigEndian(r.fourcc());
    // 16 bytes are the box header plus the header of one entry.
    if (size < 16) {
      ReportIncompleteBox(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    // The loop runs over the box's declared body, never past the bytes handed in.
    const std::int64_t declared = GetAtomSize();
    const std::int64_t end = std::min<std::int64_t>(declared > 0 ? declared : size, size);
    std::int64_t position = 8;
    // More than 8 bytes must be left, so the entry's size and type can be read without a further
    // test. A declared size of 8 or less skips the loop and the load succeeds with no entries.
    while (end - position > 8) {
      const std::int64_t remaining = end - position;
      TTrackReferenceTypeBox e;
      e.Size = ReadBE32(data + position);
      std::memcpy(&e.reference_type, data + position + 4, 4);
      if (e.Size < 8) {
        // An entry smaller than its own header cannot be stepped over.
        ReportIncompleteBox(QT_UNNUMBERED_REPORT);
        return E_FAIL;
      }
      // With Size 20 and 16 bytes remaining, 3 IDs are declared and 2 are present, so 2 are read.
      // Working in 64 bits keeps the later step of 8 + 4 * declaredIDs from overflowing for a huge
      // Size.
      const std::int64_t declaredIDs = (static_cast<std::int64_t>(e.Size) - 8) / 4;
      const std::int64_t presentIDs = (remaining - 8) / 4;
      const std::int64_t readIDs =
          std::min<std::int64_t>({declaredIDs, presentIDs, TTrackReferenceTypeBox::kMaxTrackIDs});
      e.track_IDs.resize(static_cast<std::size_t>(readIDs));
      for (std::int64_t i = 0; i < readIDs; ++i) e.track_IDs[i] = ReadBE32(data + position + 8 + 4 * i);
      e.track_IDs_Count = static_cast<std::uint32_t>(readIDs);
      // Stored before the truncation test, so the IDs that were present stay available although
      // the load then returns E_FAIL.
      FtrefSamples.push_back(std::move(e));
      if (declaredIDs > presentIDs) {
        ReportIncompleteBox(QT_UNNUMBERED_REPORT);
        return E_FAIL;
      }
      // IDs past the 256th are stepped over.
      position += 8 + 4 * declaredIDs;
    }
    return S_OK;
  });
}

HRESULT TMP4trefBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4trefBox.SaveToMemory", E_FAIL, [&] {
    // Tested before the base class writes, so a buffer that is too small is left untouched.
    if (size < RequiredSize()) {
      DebugLog("rqv: Error in TMP4trefBox.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    ByteWriter w(data, size);
    w.seek(8);
    for (const auto& e : FtrefSamples) {
      // Computed afresh rather than taken from e.Size, which may be stale or zero. With at most
      // 256 IDs the result is no more than 1032.
      w.u32(8 + 4 * e.track_IDs_Count);
      w.putFourcc(e.reference_type);
      for (std::uint32_t i = 0; i < e.track_IDs_Count; ++i) w.u32(e.track_IDs[i]);
    }
    return w.ok() ? S_OK : E_FAIL;
  });
}

HRESULT TMP4trefBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4trefBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    // A null result means the assignment ends here, and hr then carries the code to return.
    const auto* src = AssignAtomBase<TMP4trefBox>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    FtrefSamples.clear();
    FTrackReferenceBox = src->FTrackReferenceBox;
    FtrefSamples.reserve(src->FtrefSamples.size());
    for (const auto& e : src->FtrefSamples) {
      // Size stays 0 in the copy; RequiredSize and SaveToMemory do not read it.
      TTrackReferenceTypeBox& copy = FtrefSamples.emplace_back();
      copy.reference_type = e.reference_type;
      CopyTrackIDs(copy, e);
    }
    return S_OK;
  });
}

HRESULT TQTloadAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTloadAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ByteReader r(data, size);
    FQTLoadSettingsAtom.AtomSize = r.u32();
    FQTLoadSettingsAtom.AtomType = FourCCBigEndian(r.fourcc());
    // The 8-byte header and four 32-bit settings make 24. On a shorter box the header fields are
    // already updated, while the settings keep their former values.
    if (size < 24) {
      ReportIncompleteAtom(QT_LOAD_COMPLETENESS);
      return E_FAIL;
    }
    FQTLoadSettingsAtom.Fields(r);
    return S_OK;
  });
}

HRESULT TQTloadAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTloadAtom.LoadFromMemory", E_FAIL, [&] {
    return WriteRecord(*this, FQTLoadSettingsAtom, data, size, 24, "TQTloadAtom");
  });
}

HRESULT TQTloadAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTloadAtom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTloadAtom>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    FQTLoadSettingsAtom = src->FQTLoadSettingsAtom;
    return S_OK;
  });
}

HRESULT TMP4ApertureDimensionsBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded(std::string(ClassName()) + ".LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ByteReader r(data, size);
    FDimensions.AtomSize = r.u32();
    FDimensions.AtomType = FourCCBigEndian(r.fourcc());
    // The 8-byte header and three 32-bit words make 20. The report number comes from the derived
    // class.
    if (size < 20) {
      ReportIncompleteBox(IncompleteID());
      return E_FAIL;
    }
    FDimensions.Fields(r);
    return S_OK;
  });
}

HRESULT TMP4ApertureDimensionsBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded(std::string(ClassName()) + ".SaveToMemory", E_FAIL, [&] {
    return WriteRecord(*this, FDimensions, data, size, 20, ClassName());
  });
}

HRESULT TMP4ApertureDimensionsBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded(std::string(ClassName()) + ".SaveToMemory", E_FAIL, [&] {
    // clef, prof and enof share the class; only the same kind is taken.
    const auto* src = dynamic_cast<const TMP4ApertureDimensionsBox*>(source);
    if (src == nullptr || src->ClassName() != ClassName()) return E_FAIL;
    // The whole record is copied, AtomType included, so a prof let through to this point would
    // give a clef the wrong type code.
    return AssignSame<TMP4ApertureDimensionsBox>(
        *this, source, newOwner, [&](const TMP4ApertureDimensionsBox& s) { FDimensions = s.FDimensions; });
  });
}

namespace {
// Pairs each child code with the function that creates its box; a new kind of child needs a row
// here. ChildTable returns a view of this array, so it must keep static storage.
constexpr TChildRow kTaptChildren[] = {
    {fourcc("clef"), CreateAtom<TMP4clefBox>},
    {fourcc("prof"), CreateAtom<TMP4profBox>},
    {fourcc("enof"), CreateAtom<TMP4enofBox>},
};
}  // namespace

std::span<const TChildRow> TMP4taptBox::ChildTable() const { return kTaptChildren; }

const TContainerReports& TMP4taptBox::Reports() const {
  // Built once, on the first call, so the returned reference stays valid. Fields not set here keep
  // the defaults of TContainerReports.
  static const TContainerReports reports = [] {
    TContainerReports r;
    r.IncompleteID = QT_TAPT_COMPLETENESS;
    r.IncompleteText = "Incomplete tapt atom/box. Atom/Box path: ";
    return r;
  }();
  return reports;
}

}  // namespace tessaly
