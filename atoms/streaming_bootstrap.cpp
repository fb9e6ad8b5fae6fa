/*
 * Loads the bootstrap boxes of HTTP Dynamic Streaming: abst with its nested run tables asrt and
 * afrt, and the random access box afra. The abst load reads its own fields and texts in order,
 * then builds one child atom per run table and keeps plain pointers to them in its record.
 * Failures are carried in a flag called ok, so that later reads are skipped and one report is made
 * at the end. Tables that run past the end of asrt, afrt or afra keep the entries that were whole,
 * though the load returns E_FAIL.
 */
#include "atoms/streaming_bootstrap.h"

#include <algorithm>

#include "atoms/check_numbers.h"
#include "atoms/full_box_header.h"
#include "atoms/protection.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// Reads one NUL-terminated text at the reader's position; false when no byte
// is left for it.
bool ReadText(ByteReader& r, std::string& text) {
  text.clear();
  // An empty text still takes its terminator, so having no bytes left is a failure and not an
  // empty text.
  if (r.remaining() <= 0) return false;
  std::int64_t count = 0;
  if (!ReadCountedString(r.current(), r.remaining(), text, count)) return false;
  return r.skip(count);
}

// Stops at the first text that can't be read and keeps those before it, so after a false result
// the list may be shorter than count.
bool ReadTexts(ByteReader& r, std::uint32_t count, std::vector<std::string>& list) {
  list.clear();
  // Each text takes at least its terminator.
  if (static_cast<std::int64_t>(count) > r.remaining()) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string text;
    if (!ReadText(r, text)) return false;
    list.push_back(std::move(text));
  }
  return true;
}

}  // namespace

// Reads one child box at position, and moves position behind it on success. On false, position and
// list are as before. The type of the list decides which atom is built.
template <typename T>
bool TMP4abstBox::LoadRunTable(const std::uint8_t* data, std::int64_t size, std::int64_t& position,
                               std::vector<T*>& list) {
  // A run table steps only by a 32-bit size that fits in the abst.
  TBoxHeader header;
  const std::span<const std::uint8_t> bytes = detail::BytesFrom(data, size, position);
  if (ReadBoxHeader(bytes, header, false) != TBoxHeaderRead::Complete) return false;
  const std::int64_t childSize = header.Size();
  // At least 8 bytes, so that position moves on with each table, and no more than the bytes left
  // in the parent.
  if (childSize < 8 || childSize > static_cast<std::int64_t>(bytes.size())) return false;
  auto child = std::make_unique<T>(this);
  // The plain pointer is taken before the move below, which leaves child empty. The list doesn't
  // own the atom.
  list.push_back(child.get());
  LoadChild(*this, std::move(child), data + position, childSize, FAtomOffset + position);
  position += childSize;
  return true;
}

HRESULT TMP4abstBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4abstBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4BootstrapInfoBox& rec = FMP4BootstrapInfoBox;
    // The two lists point at child atoms, so they are emptied before the children themselves are
    // cleared.
    rec.SegmentRunTableEntries.clear();
    rec.FragmentRunTableEntries.clear();
    ClearChildAtoms();
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    // The fixed fields end at byte 37 (12 + 4 + 1 + 4 + 8 + 8), so they are whole past this check.
    // The texts and tables behind them vary in length and are checked one by one.
    if (size < 41) {
      ReportIncompleteAtom(QT_ABST_COMPLETENESS);
      return E_FAIL;
    }
    rec.BootstrapinfoVersion = r.u32();
    const std::uint8_t bits = r.u8();
    // Two bits, one bit, one bit and four bits: 0x60 gives Profile 1, Live 1, Update 0 and
    // Reserved 0.
    rec.Profile = bits >> 6;
    rec.Live = (bits >> 5) & 1;
    rec.Update = (bits >> 4) & 1;
    rec.Reserved = bits & 0x0F;
    rec.TimeScale = r.u32();
    rec.CurrentMediaTime = r.u64();
    rec.SmpteTimeCodeOffset = r.u64();
    // Once ok is false, the reads after it are skipped and their counts become 0, since the place
    // of each field depends on the length of the texts before it.
    bool ok = ReadText(r, rec.MovieIdentifier);
    rec.ServerEntryCount = ok ? r.u8() : 0;
    ok = ok && r.ok() && ReadTexts(r, rec.ServerEntryCount, rec.ServerEntryTable);
    rec.QualityEntryCount = ok ? r.u8() : 0;
    ok = ok && r.ok() && ReadTexts(r, rec.QualityEntryCount, rec.QualityEntryTable);
    ok = ok && ReadText(r, rec.DrmData) && ReadText(r, rec.MetaData);
    rec.SegmentRunTableCount = ok ? r.u8() : 0;
    ok = ok && r.ok();
    // From here on, position takes over from the reader, because the children are loaded straight
    // from the buffer.
    std::int64_t position = r.position();
    for (std::uint32_t i = 0; ok && i < rec.SegmentRunTableCount; ++i)
      ok = LoadRunTable(data, size, position, rec.SegmentRunTableEntries);
    // The count byte is read from the buffer directly, so position must be tested first. It stands
    // behind the last segment table, and can't be found if one of those failed.
    if (ok && position < size) {
      rec.FragmentRunTableCount = data[position++];
      for (std::uint32_t i = 0; ok && i < rec.FragmentRunTableCount; ++i)
        ok = LoadRunTable(data, size, position, rec.FragmentRunTableEntries);
    } else {
      rec.FragmentRunTableCount = 0;
      ok = false;
    }
    if (!ok) {
      ReportIncompleteAtom(QT_ABST_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4asrtBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4asrtBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4SegmentRunTableBox& rec = FMP4SegmentRunTableBox;
    rec.QualitySegmentUrlModifiers.clear();
    rec.SegmentRunEntryTable.clear();
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    if (size < 14) {
      ReportIncompleteAtom(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    rec.QualityEntryCount = r.u8();
    bool ok = ReadTexts(r, rec.QualityEntryCount, rec.QualitySegmentUrlModifiers);
    rec.SegmentRunEntryCount = ok ? r.u32() : 0;
    ok = ok && r.ok();
    // The count is held against the bytes before any entry is read; a table
    // that runs past the end keeps its whole entries.
    std::int64_t entries = rec.SegmentRunEntryCount;
    if (ok && !CountFits(r, entries, 8)) {
      // With 10 entries declared and 50 bytes left, 50 / 8 = 6 entries are kept and the load still
      // fails. SegmentRunEntryCount stays at 10.
      entries = r.remaining() / 8;
      ok = false;
    }
    if (r.ok()) {
      rec.SegmentRunEntryTable.reserve(static_cast<std::size_t>(entries));
      for (std::int64_t i = 0; i < entries; ++i) {
        TSegmentRunEntry e;
        e.FirstSegment = r.u32();
        e.FragmentsPerSegment = r.u32();
        rec.SegmentRunEntryTable.push_back(e);
      }
    }
    if (!ok) {
      ReportIncompleteAtom(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4afrtBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4afrtBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4FragmentRunTableBox& rec = *FMP4FragmentRunTableBox;
    rec.QualitySegmentUrlModifiers.clear();
    rec.ClearList();
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    // The least a box can hold: 12 bytes of header, 4 of time scale, 1 of quality count and 4 of
    // entry count, with no texts.
    if (size < 21) {
      ReportIncompleteAtom(QT_AFRT_COMPLETENESS);
      return E_FAIL;
    }
    rec.TimeScale = r.u32();
    rec.QualityEntryCount = r.u8();
    bool ok = ReadTexts(r, rec.QualityEntryCount, rec.QualitySegmentUrlModifiers);
    rec.FragmentRunEntryCount = ok ? r.u32() : 0;
    ok = ok && r.ok();
    // Every entry takes at least 16 bytes.
    if (ok && !CountFits(r, rec.FragmentRunEntryCount, 16)) ok = false;
    // The stored count may be far larger than the data, so memory is reserved only for as many
    // entries as the remaining bytes could hold.
    const std::int64_t limit = std::min<std::int64_t>(rec.FragmentRunEntryCount, r.remaining() / 16);
    rec.FragmentRunEntryTable.reserve(static_cast<std::size_t>(limit));
    for (std::int64_t i = 0; r.ok() && i < rec.FragmentRunEntryCount; ++i) {
      // Needed although the count was checked above, because entries can take 17 bytes. Two
      // entries in 32 bytes pass that check, but if the first has a duration of 0, only 15 bytes
      // are left for the second.
      if (r.remaining() < 16) {
        ok = false;
        break;
      }
      TMP4FragmentRunEntry e;
      e.FirstFragment = r.u32();
      e.FirstFragmentTimestamp = r.u64();
      e.FragmentDuration = r.u32();
      // Only an entry with a duration of 0 is followed by a discontinuity byte. If that byte is
      // missing, the entry is dropped as a whole.
      if (e.FragmentDuration == 0) {
        if (r.remaining() < 1) {
          ok = false;
          break;
        }
        e.DiscontinuityIndicator = r.u8();
      }
      rec.FragmentRunEntryTable.push_back(e);
    }
    if (!ok) {
      ReportIncompleteAtom(QT_AFRT_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4afraBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4afraBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    TMP4FragmentRandomAccessBox& rec = *FMP4FragmentRandomAccessBox;
    rec.ClearLists();
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    if (size < 21) {
      ReportIncompleteAtom(QT_AFRA_COMPLETENESS);
      return E_FAIL;
    }
    const std::uint8_t bits = r.u8();
    // The top three bits are flags that set the width of ids and offsets and the presence of the
    // global list: 0xA0 gives LongIDs 1, LongOffsets 0 and GlobalEntries 1.
    rec.LongIDs = bits >> 7;
    rec.LongOffsets = (bits >> 6) & 1;
    rec.GlobalEntries = (bits >> 5) & 1;
    rec.Reserved = bits & 0x1F;
    rec.TimeScale = r.u32();
    rec.EntryCount = r.u32();
    const bool longOffsets = rec.LongOffsets != 0;
    const bool longIDs = rec.LongIDs != 0;
    bool ok = true;
    // An 8-byte time and an offset, so 12 bytes, or 16 with long offsets.
    const std::int64_t localSize = 8 + (longOffsets ? 8 : 4);
    std::int64_t locals = rec.EntryCount;
    if (!CountFits(r, locals, localSize)) {
      locals = r.remaining() / localSize;
      ok = false;
    }
    rec.LocalAccessEntries.reserve(static_cast<std::size_t>(locals));
    for (std::int64_t i = 0; i < locals; ++i) {
      TMP4LocalAccessEntry e;
      e.Time = r.u64();
      r.u32or64(longOffsets, e.Offset);
      rec.LocalAccessEntries.push_back(e);
    }
    rec.GlobalEntryCount = 0;
    // The global list starts right behind the local one, so it is read only if the local list was
    // whole.
    if (ok && rec.GlobalEntries == 1) {
      rec.GlobalEntryCount = r.u32();
      ok = r.ok();
      // Time, two ids and two offsets: 8 + 4 + 8 = 20 bytes in the short form and 8 + 8 + 16 = 32
      // with both flags set. The reads in the loop must add up to the same size.
      const std::int64_t globalSize = 8 + 2 * (longIDs ? 4 : 2) + 2 * (longOffsets ? 8 : 4);
      std::int64_t globals = ok ? rec.GlobalEntryCount : 0;
      if (!CountFits(r, globals, globalSize)) {
        globals = r.remaining() / globalSize;
        ok = false;
      }
      rec.GlobalAccessEntries.reserve(static_cast<std::size_t>(globals));
      for (std::int64_t i = 0; i < globals; ++i) {
        TMP4GlobalAccessEntry e;
        e.Time = r.u64();
        e.Segment = longIDs ? r.u32() : r.u16();
        e.Fragment = longIDs ? r.u32() : r.u16();
        r.u32or64(longOffsets, e.AfraOffset);
        r.u32or64(longOffsets, e.OffsetFromAfra);
        rec.GlobalAccessEntries.push_back(e);
      }
    }
    if (!ok) {
      ReportIncompleteAtom(QT_AFRA_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

}  // namespace tessaly
