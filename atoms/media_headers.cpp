/*
 * Turns the boxes that describe a track's media type into records and, for nmhd and gmin, back
 * into bytes. The loaders hand the bytes to TQTBaseAtom first and then take the fields in stored
 * order, so a box that ends too early gives E_FAIL along with a report or a debug line. nmhd and
 * gmin go through ReadRecord and WriteRecord with the Fields template of their record, while tcmi,
 * hmhd, mvcg and mvci read field by field with a ByteReader. mvci, gmhd and tmcd hold child boxes,
 * created from the small tables of type code and factory.
 */
#include "atoms/media_headers.h"

#include "atoms/byte_io.h"
#include "atoms/check_numbers.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

namespace {

// Splits the 32-bit word at byte 8, right after size and type: the top byte is the version, the
// lower 24 bits are the flags. 0x01000007 gives version 1 and flags 7.
void ReadVersionAndFlags(ByteReader& r, std::uint32_t& version, std::uint32_t& flags) {
  const std::uint32_t word = r.u32();
  version = word >> 24;
  flags = word & 0xFFFFFF;
}

}  // namespace

// ---- nmhd ----

HRESULT TMP4nmhdBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4nmhdBox.AssignAtom", E_FAIL, [&] {
    // AssignSame hands the lambda a source already typed as TMP4nmhdBox, so just the record is
    // left to copy here.
    return AssignSame<TMP4nmhdBox>(*this, source, newOwner, [&](const TMP4nmhdBox& src) { FRecord = src.FRecord; });
  });
}

HRESULT TMP4nmhdBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4nmhdBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 12 bytes are the whole box: size, type, and the word of version and flags. SaveToMemory
    // passes the same number, and both have to change if Fields does.
    if (!ReadRecord(FRecord, data, size, 12)) {
      ReportIncompleteBox(QT_NMHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4nmhdBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4nmhdBox.SaveToMemory", E_FAIL,
                 [&] { return WriteRecord(*this, FRecord, data, size, 12, "TMP4nmhdBox"); });
}

// ---- gmin ----

HRESULT TQTgminAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTgminAtom.AssignAtom", E_FAIL, [&] {
    return AssignSame<TQTgminAtom>(*this, source, newOwner, [&](const TQTgminAtom& src) { FRecord = src.FRecord; });
  });
}

HRESULT TQTgminAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTgminAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 8 bytes of size and type, 4 of version and flags and six 16-bit fields make 24.
    if (!ReadRecord(FRecord, data, size, 24)) {
      ReportIncompleteAtom(QT_GMIN_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TQTgminAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTgminAtom.SaveToMemory", E_FAIL,
                 [&] { return WriteRecord(*this, FRecord, data, size, 24, "TQTgminAtom"); });
}

// ---- tcmi ----

HRESULT TQTtcmiAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTtcmiAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Start from an empty record, so that a box rejected below does not keep the font name of an
    // earlier load.
    FRecord = {};
    ByteReader r(data, size);
    FRecord.AtomSize = r.u32();
    FRecord.AtomType = r.u32();
    ReadVersionAndFlags(r, FRecord.Version, FRecord.Flags);
    FRecord.TextFont = r.u16();
    FRecord.TextFace = r.u16();
    FRecord.TextSize = r.u16();
    r.raw(FRecord.TextColor);
    r.raw(FRecord.BackgroundColor);
    // The name's length byte is at 32 (30 and 31 are skipped), so a shorter
    // box is incomplete, as is a name running past the box.
    r.skip(2);
    const std::uint8_t length = r.u8();
    // The length byte must have been read and that many bytes must follow it. A length of 6 needs
    // bytes 33 to 38, so a box of at least 39 bytes; a length of 0 passes and gives an empty name.
    if (!r.ok() || !r.has(length)) {
      ReportError(QT_TCMI_COMPLETENESS, "Incomplete tcmi text atom/box. Atom/Box path: " + GetAtomPathString());
      return E_FAIL;
    }
    // The name is taken by count, so a zero byte inside it does not end it.
    FRecord.FontName.assign(reinterpret_cast<const char*>(r.current()), length);
    return S_OK;
  });
}

// ---- hmhd ----

HRESULT TMP4hmhdBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4hmhdBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ByteReader r(data, size);
    FRecord.AtomSize = r.u32();
    FRecord.AtomType = r.u32();
    ReadVersionAndFlags(r, FRecord.Version, FRecord.Flags);
    FRecord.maxPDUsize = r.u16();
    FRecord.avgPDUsize = r.u16();
    FRecord.maxbitrate = r.u32();
    FRecord.avgbitrate = r.u32();
    FRecord.reserved = r.u32();
    // One test after the last field covers the reads above, which relies on ok() staying false
    // once a read has run out of bytes. The fields end at 12 + 2 + 2 + 4 + 4 + 4 = 28, so a
    // shorter box fails here.
    if (!r.ok()) {
      ReportIncompleteAtom(QT_HMHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

// ---- mvcg ----

HRESULT TMP4mvcgBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4mvcgBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto invalid = [] {
      DebugLog("rqv: Error in TMP4mvcgBox.LoadFromMemory - invalid atom/box.");
      return E_FAIL;
    };
    // This also empties the entry list; without it a second load would append to the entries of
    // the first.
    FRecord = {};
    ByteReader r(data, size);
    FRecord.AtomSize = r.u32();
    FRecord.AtomType = r.u32();
    ReadVersionAndFlags(r, FRecord.Version, FRecord.Flags);
    if (!r.ok()) return invalid();
    FRecord.multiview_group_id = r.u32();
    FRecord.num_entries = r.u16();
    FRecord.reserved = r.u8();
    // num_entries keeps the count the box states, while reading stops at kMaxEntries. A box
    // stating 40 entries yields the first 32 and still returns S_OK.
    const std::size_t entries = std::min<std::size_t>(FRecord.num_entries, TMultiviewGroupBox::kMaxEntries);
    for (std::size_t i = 0; i < entries && r.ok(); ++i) {
      TMultiviewGroupItem item;
      item.entry_type = r.u8();
      // The type byte decides how many bytes follow: 4, 6, 2 or 4 for the types 0 to 3. For
      // another type nothing more is read, and the next byte counts as the type of the next entry.
      switch (item.entry_type) {
        case 0: item.track_id = r.u32(); break;
        case 1:
          item.track_id = r.u32();
          item.tier_id = r.u16();
          break;
        case 2: {
          // Six reserved bits sit above a 10-bit view id: 0x0C05 gives reserved 3 and id 5. Type 3
          // packs its first word the same way.
          const std::uint16_t v = r.u16();
          item.reserved = v >> 10;
          item.output_view_id = v & 0x3FF;
          break;
        }
        case 3: {
          const std::uint16_t v = r.u16();
          item.reserved = v >> 10;
          item.start_view_id = v & 0x3FF;
          item.view_count = r.u16();
          break;
        }
        default: break;
      }
      // An entry cut off by the end of the box is not kept.
      if (r.ok()) FRecord.MultiviewGroupItem.push_back(item);
    }
    // Entries running past the box: what was read stays.
    if (!r.ok()) return invalid();
    return S_OK;
  });
}

// ---- mvci ----

HRESULT TMP4mvciBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4mvciBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Children of an earlier load have to go first, or loading twice would list them twice.
    ClearChildAtoms();
    ByteReader r(data, size);
    FRecord.AtomSize = r.u32();
    FRecord.AtomType = r.u32();
    ReadVersionAndFlags(r, FRecord.Version, FRecord.Flags);
    if (!r.ok()) {
      DebugLog("rqv: Error in TMP4mvciBox.LoadFromMemory - invalid atom/box.");
      return E_FAIL;
    }
    // ok() above means that three words were read, so size is at least 12 and size - 12 cannot be
    // negative. The last argument says how far into the box the passed data begins.
    return ReadExtraAtoms(data + 12, size - 12, 12);
  });
}

namespace {

// A child type that mvci should create an atom class for is added here.
constexpr TChildRow kMvciChildren[] = {
    {fourcc("mvcg"), CreateAtom<TMP4mvcgBox>},
};

}  // namespace

// Walks the boxes in data, which must begin relativeOffset bytes into this box: with FAtomOffset
// 1000 and an offset of 12 the walk starts at 1012. How the walk ended is not looked at, so a
// child cut short does not make the mvci itself fail.
HRESULT TMP4mvciBox::ReadExtraAtoms(const std::uint8_t* data, std::int64_t size, std::int64_t relativeOffset) {
  return Guarded("TMP4mvciBox.ReadExtraAtoms", E_FAIL, [&] {
    // A box running past the mvci ends the walk like one below 8 bytes.
    LoadTrailingBoxes(*this, data, size, FAtomOffset + relativeOffset, kMvciChildren, [] {});
    return S_OK;
  });
}

// ---- gmhd and its tmcd ----

namespace {

// tmcd leads to the container class TQTtmcdXAtom here, not to the sample entry class that shares
// the code.
constexpr TChildRow kGmhdChildren[] = {
    {fourcc("gmin"), CreateAtom<TQTgminAtom>},
    {fourcc("tmcd"), CreateAtom<TQTtmcdXAtom>},
};

constexpr TChildRow kTmcdChildren[] = {
    {fourcc("tcmi"), CreateAtom<TQTtcmiAtom>},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid after the return.
std::span<const TChildRow> TQTgmhdAtom::ChildTable() const { return kGmhdChildren; }

const TContainerReports& TQTgmhdAtom::Reports() const {
  // Built once, on the first call, and shared by the gmhd atoms, so returning a reference is fine.
  // What the lambda does not set keeps the default of TContainerReports.
  static const TContainerReports reports = [] {
    TContainerReports r;
    r.IncompleteID = QT_GMHD_COMPLETENESS;
    r.IncompleteText = "Incomplete gmhd atom/box. Atom/Box path: ";
    return r;
  }();
  return reports;
}

std::span<const TChildRow> TQTtmcdXAtom::ChildTable() const { return kTmcdChildren; }

const TContainerReports& TQTtmcdXAtom::Reports() const {
  // Unlike gmhd, tmcd also sets a debug line and an ID for the zero length case.
  static const TContainerReports reports = [] {
    TContainerReports r;
    r.IncompleteID = QT_UNNUMBERED_REPORT;
    r.IncompleteText = "Incomplete tmcd atom/box. Atom/Box path: ";
    r.IncompleteDebugLine = "rqv: Error in TQTtmcdXAtom.LoadFromMemory - incomplete atom/box.";
    r.ZeroLengthID = QT_UNNUMBERED_REPORT;
    return r;
  }();
  return reports;
}

}  // namespace tessaly
