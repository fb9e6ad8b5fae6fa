/*
 * Reads, copies and writes the boxes of movie fragments and works out from them where each sample
 * lies in the file. The leaf boxes fill their records on load; TMP4trafBox::CollectSamples then
 * joins tfhd, trex, trun and sdtp into a sample list, and TMP4moofBox::CollectSamples chains the
 * track fragments, since one may start where the one before ended. TMP4moofBox::SetMOOVAtom hands
 * the result to the tracks of the movie through a TFragmentBinding. The binding is built from the
 * moov first and carries track lookups and a sample budget shared by the fragments bound with it.
 */
#include "atoms/fragments.h"

#include <algorithm>
#include <limits>

#include "atoms/check_numbers.h"
#include "atoms/movie_structure.h"
#include "atoms/protection_data.h"
#include "atoms/record_io.h"
#include "atoms/sample_tables.h"
#include "atoms/segments.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// Bit 16 of a sample flags word, the one DecodeSampleFlags stores as sample_is_non_sync_sample.
constexpr std::uint32_t kNonSyncBit = 0x00010000;
// A bit of the tfhd flags, not of the sample flags: the track fragment counts its offsets from the
// start of its moof.
constexpr std::uint32_t kDefaultBaseIsMoof = 0x00020000;

}  // namespace

// Shifts bind tighter than the masks, so each line moves its field down and then cuts it.
// 0x01010000 gives sample_depends_on 1 and sample_is_non_sync_sample 1, with the other fields 0.
// The top bits are dropped, as reserved is set to 0 whatever the word holds.
void DecodeSampleFlags(std::uint32_t flags, TMP4SampleFlags& out) {
  out.reserved = 0;
  out.sample_depends_on = flags >> 24 & 3;
  out.sample_is_depended_on = flags >> 22 & 3;
  out.sample_has_redundancy = flags >> 20 & 3;
  out.sample_padding_value = flags >> 17 & 7;
  out.sample_is_non_sync_sample = flags >> 16 & 1;
  out.sample_degradation_priority = flags & 0xFFFF;
}

// ---- mehd ----

HRESULT TMP4mehdBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4mehdBox.SaveToMemory", E_FAIL, [&] {
    return AssignSame<TMP4mehdBox>(*this, source, newOwner,
                                   [&](const TMP4mehdBox& s) { FMP4MovieExtendsHeader = s.FMP4MovieExtendsHeader; });
  });
}

HRESULT TMP4mehdBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4mehdBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto& rec = FMP4MovieExtendsHeader;
    // Reset before the size check, so a failed load leaves an empty record and not that of an
    // earlier load.
    rec = {};
    if (size < 16) {
      ReportIncompleteBox(QT_MEHD_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    // Must come before the fields are read, because the version decides how wide the duration is.
    if (rec.Version > 1) {
      ReportError(QT_MEHD_VERSION_CHECK, "Unknown mehd box Version value. Box path: " + GetAtomPathString());
      return E_FAIL;
    }
    rec.Fields(r);
    // The 16 bytes checked above are enough for a 32-bit duration only. A version 1 box of 16
    // bytes passes that check and is caught here.
    if (!r.ok()) {
      ReportIncompleteBox(QT_MEHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4mehdBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4mehdBox.SaveToMemory", E_FAIL, [&] {
    return WriteFullBoxFields(*this, FMP4MovieExtendsHeader, data, size, "TMP4mehdBox");
  });
}

// ---- trex ----

HRESULT TMP4trexBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4trexBox.SaveToMemory", E_FAIL, [&] {
    return AssignSame<TMP4trexBox>(*this, source, newOwner, [&](const TMP4trexBox& s) {
      // The three members travel together: the decoded flags belong to the record, and a copy
      // without FComplete would have its defaults ignored by CollectSamples.
      FMP4TrakExtendsBox = s.FMP4TrakExtendsBox;
      FMP4SampleFlags = s.FMP4SampleFlags;
      FComplete = s.FComplete;
    });
  });
}

HRESULT TMP4trexBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4trexBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto& rec = FMP4TrakExtendsBox;
    rec = {};
    FMP4SampleFlags = {};
    FComplete = false;
    // 12 bytes of full box header and five 32-bit fields make 32, so the reads below need no
    // further check.
    if (size < 32) {
      ReportIncompleteBox(QT_TREX_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    rec.Fields(r);
    DecodeSampleFlags(rec.default_sample_flags, FMP4SampleFlags);
    // Set last, so the early return above leaves it false. CollectSamples treats a trex that is
    // not complete as absent.
    FComplete = true;
    return S_OK;
  });
}

HRESULT TMP4trexBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4trexBox.SaveToMemory", E_FAIL, [&] {
    return WriteFullBoxFields(*this, FMP4TrakExtendsBox, data, size, "TMP4trexBox");
  });
}

// ---- mfhd ----

HRESULT TMP4mfhdBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4mfhdBox.SaveToMemory", E_FAIL, [&] {
    return AssignSame<TMP4mfhdBox>(*this, source, newOwner,
                                   [&](const TMP4mfhdBox& s) { FMP4MovieFragment = s.FMP4MovieFragment; });
  });
}

HRESULT TMP4mfhdBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4mfhdBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto& rec = FMP4MovieFragment;
    rec = {};
    // 12 bytes of full box header and the 32-bit sequence number.
    if (size < 16) {
      ReportIncompleteBox(QT_MFHD_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    rec.Fields(r);
    return S_OK;
  });
}

HRESULT TMP4mfhdBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4mfhdBox.SaveToMemory", E_FAIL, [&] {
    return WriteFullBoxFields(*this, FMP4MovieFragment, data, size, "TMP4mfhdBox");
  });
}

// ---- tfhd ----

HRESULT TMP4tfhdBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4tfhdBox.SaveToMemory", E_FAIL, [&] {
    return AssignSame<TMP4tfhdBox>(*this, source, newOwner, [&](const TMP4tfhdBox& s) {
      FMP4TrakFragmentHeaderBox = s.FMP4TrakFragmentHeaderBox;
      Fbase_data_offset_presents = s.Fbase_data_offset_presents;
      Fsample_description_index_presents = s.Fsample_description_index_presents;
      Fdefault_sample_duration_presents = s.Fdefault_sample_duration_presents;
      Fdefault_sample_size_presents = s.Fdefault_sample_size_presents;
      Fdefault_sample_flags_presents = s.Fdefault_sample_flags_presents;
    });
  });
}

// Decoded anew from the record on each call, so no second copy of the flags has to be kept in
// step. Without the field in the box the caller gets a default-constructed value.
TMP4SampleFlags TMP4tfhdBox::MP4SampleFlags() const {
  TMP4SampleFlags flags;
  if (Fdefault_sample_flags_presents) DecodeSampleFlags(FMP4TrakFragmentHeaderBox.default_sample_flags, flags);
  return flags;
}

std::int64_t TMP4tfhdBox::BodySize() const { return 12 + FieldsSize(FMP4TrakFragmentHeaderBox); }

HRESULT TMP4tfhdBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4tfhdBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto& rec = FMP4TrakFragmentHeaderBox;
    rec = {};
    // Presence is kept apart from the record because a field that is absent and one stored as 0
    // look the same there. CollectSamples relies on this to choose between the tfhd and the trex.
    Fbase_data_offset_presents = Fsample_description_index_presents = Fdefault_sample_duration_presents =
        Fdefault_sample_size_presents = Fdefault_sample_flags_presents = false;
    // Covers the full box header and track_ID, the part that does not depend on the flags.
    if (size < 16) {
      ReportIncompleteBox(QT_TFHD_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    // A field counts as present only when it was read whole.
    rec.Fields(r, [&](std::uint32_t bit, bool whole) {
      if (!whole) return;
      if (bit == 0x01) Fbase_data_offset_presents = true;
      if (bit == 0x02) Fsample_description_index_presents = true;
      if (bit == 0x08) Fdefault_sample_duration_presents = true;
      if (bit == 0x10) Fdefault_sample_size_presents = true;
      if (bit == 0x20) Fdefault_sample_flags_presents = true;
    });
    // The flags may ask for more than the box holds. With flags 0x09 and 24 bytes, the 8-byte base
    // offset is read whole and marked present, the duration is cut, and the load fails with that
    // one mark set.
    if (!r.ok()) {
      ReportIncompleteBox(QT_TFHD_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TMP4tfhdBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4tfhdBox.SaveToMemory", E_FAIL, [&] {
    return WriteFullBoxFields(*this, FMP4TrakFragmentHeaderBox, data, size, "TMP4tfhdBox");
  });
}

// ---- trun ----

HRESULT TMP4trunBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4trunBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4trunBox>(*this, source, newOwner, [&](const TMP4trunBox& s) {
      FtrunSamples.clear();
      FMP4TrackFragmentRunBox = s.FMP4TrackFragmentRunBox;
      FtrunSamples = s.FtrunSamples;
      Fdata_offset_present = s.Fdata_offset_present;
      Ffirst_sample_flags_present = s.Ffirst_sample_flags_present;
      Fsample_duration_present = s.Fsample_duration_present;
      Fsample_size_present = s.Fsample_size_present;
      Fsample_flags_present = s.Fsample_flags_present;
      Fsample_composition_time_offset_present = s.Fsample_composition_time_offset_present;
    });
  });
}

// Runs the entry's own field list against a counter, so the size follows what loading and saving
// use. Flags 0x300 select a duration and a size, 8 bytes. The result depends on tf_flags, so the
// record must be filled before the call.
std::int64_t TMP4trunBox::PerSampleSize() const {
  ByteCounter counter;
  TtrunSampleEntry e;
  e.Fields(counter, FMP4TrackFragmentRunBox.tf_flags);
  return counter.position();
}

HRESULT TMP4trunBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4trunBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto& rec = FMP4TrackFragmentRunBox;
    rec = {};
    // The table and the presence marks are dropped with the record, since an early return below
    // would otherwise leave entries that belong to an earlier load.
    FtrunSamples.clear();
    Fdata_offset_present = Ffirst_sample_flags_present = Fsample_duration_present = Fsample_size_present =
        Fsample_flags_present = Fsample_composition_time_offset_present = false;
    auto incomplete = [&] {
      ReportIncompleteBox(QT_TRUN_COMPLETENESS);
      return E_FAIL;
    };
    if (size < 16) return incomplete();
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    rec.Fields(r, [&](std::uint32_t bit, bool whole) {
      if (whole && bit == 0x001) Fdata_offset_present = true;
      if (whole && bit == 0x004) Ffirst_sample_flags_present = true;
    });
    if (!r.ok()) return incomplete();
    const std::uint32_t f = rec.tf_flags;
    const std::int64_t perSample = PerSampleSize();
    // A run without per-sample fields is complete here: its sample_count stays in the record, the
    // table stays empty, and CollectSamples works from the count and the default size.
    if (perSample == 0 || rec.sample_count == 0) return S_OK;
    // Must stand before the reserve, as the count comes from the file: 1,000,000 entries of 8
    // bytes need 8,000,000 bytes left in the box. Once it holds, the entry reads in the loop need
    // no check of their own.
    if (!CountFits(r, rec.sample_count, perSample)) return incomplete();
    // Set only when the table is going to be read, so a run with no entries reports none of these
    // fields even if its flags name them.
    Fsample_duration_present = (f & 0x100) != 0;
    Fsample_size_present = (f & 0x200) != 0;
    Fsample_flags_present = (f & 0x400) != 0;
    Fsample_composition_time_offset_present = (f & 0x800) != 0;
    FtrunSamples.reserve(rec.sample_count);
    for (std::uint32_t i = 0; i < rec.sample_count; ++i) {
      TtrunSampleEntry e;
      e.Fields(r, f);
      FtrunSamples.push_back(e);
    }
    return S_OK;
  });
}

HRESULT TMP4trunBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4trunBox.SaveToMemory", E_FAIL, [&] {
    // A copy, because the method is const and the count may be replaced just below.
    TMP4TrackFragmentRunBox rec = FMP4TrackFragmentRunBox;
    const std::uint32_t f = rec.tf_flags;
    const std::int64_t perSample = PerSampleSize();
    // With per-sample fields the count is that of the entries written; a
    // run without them carries its count alone.
    if (perSample > 0) rec.sample_count = static_cast<std::uint32_t>(FtrunSamples.size());
    // With flags 0x301 and 10 entries this is 12 + 8 + 80 = 100 bytes: the header, the count with
    // the data offset, and the table. It has to follow the correction of the count and use the
    // same record that is written.
    const std::int64_t needed = 12 + FieldsSize(rec) + perSample * static_cast<std::int64_t>(FtrunSamples.size());
    if (data == nullptr || size < needed) {
      DebugLog("rqv: Error in TMP4trunBox.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    if (!WriteFullBoxHead(*this, w, data, size, rec)) return E_FAIL;
    rec.Fields(w);
    if (perSample > 0) {
      for (TtrunSampleEntry e : FtrunSamples) e.Fields(w, f);
    }
    return w.ok() ? S_OK : E_FAIL;
  });
}

// The pointer leads into the table itself, so it is good only until the box is loaded or assigned
// again. An index past the end gives null.
const TtrunSampleEntry* TMP4trunBox::GetSampleEntry(std::uint32_t index) const {
  return Guarded("TMP4trunBox.GetSampleEntry", static_cast<const TtrunSampleEntry*>(nullptr),
                 [&]() -> const TtrunSampleEntry* { return index < FtrunSamples.size() ? &FtrunSamples[index] : nullptr; });
}

// Replaces an entry and does not add one; an index past the end is ignored. tf_flags is left as it
// is, and it still decides which members of the entry are saved.
void TMP4trunBox::SetSampleEntry(std::uint32_t index, const TtrunSampleEntry& value) {
  Guarded("TMP4trunBox.SetSampleEntry", 0, [&] {
    if (index < FtrunSamples.size()) FtrunSamples[index] = value;
    return 0;
  });
}

// ---- tfdt ----

HRESULT TMP4tfdtBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4tfdtBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4tfdtBox>(*this, source, newOwner, [&](const TMP4tfdtBox& s) { FMP4tfdtRec = s.FMP4tfdtRec; });
  });
}

HRESULT TMP4tfdtBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4tfdtBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto& rec = FMP4tfdtRec;
    rec = {};
    if (size < 16) {
      ReportIncompleteBox(QT_TFDT_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    // Version 1 holds a 64-bit time and needs 12 + 8 = 20 bytes; the first check covers only the
    // 32-bit form.
    if (rec.Version == 1) {
      if (size < 20) {
        ReportIncompleteBox(QT_TFDT_COMPLETENESS);
        return E_FAIL;
      }
      rec.baseMediaDecodeTime = r.i64();
    } else {
      // Read unsigned and then widened, so 0x80000000 becomes 2147483648 and not a negative time.
      rec.baseMediaDecodeTime = r.u32();
    }
    return S_OK;
  });
}

HRESULT TMP4tfdtBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4tfdtBox.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    return hr != S_OK ? hr : E_NOTIMPL;
  });
}

// ---- traf ----

namespace {

// Pairs each child type with the function that creates its box. For senc, CreateChild steps in
// before the table is used.
constexpr TChildRow kTrafChildren[] = {
    {fourcc("trun"), CreateAtom<TMP4trunBox>}, {fourcc("tfhd"), CreateAtom<TMP4tfhdBox>},
    {fourcc("sdtp"), CreateAtom<TMP4sdtpBox>}, {fourcc("saiz"), CreateAtom<TMP4saizBox>},
    {fourcc("saio"), CreateAtom<TMP4saioBox>}, {fourcc("tfdt"), CreateAtom<TMP4tfdtBox>},
    {fourcc("sgpd"), CreateAtom<TMP4sgpdBox>},
    {fourcc("sbgp"), CreateAtom<TMP4sbgpBox>}, {fourcc("senc"), CreateAtom<TMP4sencBox>},
};

constexpr TChildRow kMoofChildren[] = {
    {fourcc("mfhd"), CreateAtom<TMP4mfhdBox>},
    {fourcc("traf"), CreateAtom<TMP4trafBox>},
    {fourcc("pssh"), CreateAtom<TMP4psshBox>},
};

}  // namespace

std::span<const TChildRow> TMP4trafBox::ChildTable() const { return kTrafChildren; }

// The static record is built once, on the first call, and then shared by the traf boxes.
const TContainerReports& TMP4trafBox::Reports() const {
  static const TContainerReports reports = [] {
    TContainerReports r;
    r.IncompleteID = QT_TRAF_COMPLETENESS;
    r.IncompleteText = "Incomplete traf atom/box. Atom/Box path: ";
    return r;
  }();
  return reports;
}

// An encryption box gets the group's IV size at creation, so that it is in place before the box is
// loaded: the IV size sets the length of its entries. Other types go through the base class.
std::unique_ptr<TQTBaseAtom> TMP4trafBox::CreateChild(std::uint32_t type) {
  if (type == fourcc("senc")) {
    auto senc = std::make_unique<TMP4sencBox>(this);
    senc->SetIV_size(FSeigIVSize);
    return senc;
  }
  return TQTContainerAtom::CreateChild(type);
}

void TMP4trafBox::ChildAdded(TQTBaseAtom* child) {
  auto* sgpd = child->AtomType() == fourcc("sgpd") ? AtomAs<TMP4sgpdBox>(child) : nullptr;
  // Only a sample group description with a seig entry carries an IV size; any other child leaves
  // the state alone.
  if (sgpd == nullptr || !sgpd->HasSeigEntry()) return;
  // Kept for the encryption boxes still to come. A later group replaces the value, and CreateChild
  // then hands out the new one.
  FSeigIVSize = static_cast<std::int32_t>(sgpd->SampleGroupDescriptionBox().IV_Size);
  // Encryption boxes read before the group take its IV size too. One that
  // took a group's size keeps it, so each child is visited once, however
  // many groups follow.
  const auto& children = ChildAtoms();
  // Starts where the previous pass ended. If the first group was applied to 3 children, the pass
  // for the next begins at index 3, which keeps the total work in line with the number of
  // children.
  for (std::size_t i = FGroupAppliedUpTo; i < children.size(); ++i)
    if (auto* senc = dynamic_cast<TMP4sencBox*>(children[i].get())) senc->ApplyGroupIVSize(FSeigIVSize);
  FGroupAppliedUpTo = children.size();
}

// Walks the trun children in box order and keeps a running file offset. base is the start used
// when the tfhd names none, and dataEnd receives the end of the last run, from which the next
// track fragment may go on. Samples that start outside the file are not listed, but they still
// take their place in the offsets and in the sdtp numbering.
std::vector<TFragmentSample> TMP4trafBox::CollectSamples(std::int64_t base, const TMP4trexBox* trex,
                                                          std::int64_t fileSize, std::int64_t& dataEnd,
                                                          std::int64_t* tablelessLeft) const {
  return Guarded("TMP4trafBox.CollectSamples", std::vector<TFragmentSample>{}, [&] {
    std::vector<TFragmentSample> samples;
    std::int64_t ownLeft = fileSize;
    // Refers to the caller's budget when there is one, so what is used here is also gone for later
    // track fragments. The starting value is the file size because non-empty samples laid end to
    // end cannot outnumber the file's bytes.
    std::int64_t& left = tablelessLeft != nullptr ? *tablelessLeft : ownLeft;
    // Set before the early return, so a fragment without a tfhd counts as empty and ends where it
    // began.
    dataEnd = base;
    const auto* tfhd = FindChild<TMP4tfhdBox>(fourcc("tfhd"));
    if (tfhd == nullptr) return samples;
    const auto& h = tfhd->MP4TrakFragmentHeaderBox();
    // An incomplete trex has a cleared record, and its zeros would pass for real defaults.
    if (trex != nullptr && !trex->Complete()) trex = nullptr;
    const std::int64_t trafBase = tfhd->base_data_offset_presents() ? h.base_data_offset : base;

    // Defaults: tfhd, then trex.
    bool haveSize = tfhd->default_sample_size_presents() || trex != nullptr;
    // A result of 0 may mean a stored zero or no source at all; haveSize tells the two apart.
    const std::uint32_t defaultSize = tfhd->default_sample_size_presents() ? h.default_sample_size
                                      : trex != nullptr                     ? trex->MP4TrakExtendsBox().default_sample_size
                                                                            : 0;
    const bool haveFlags = tfhd->default_sample_flags_presents() || trex != nullptr;
    const std::uint32_t defaultFlags = tfhd->default_sample_flags_presents() ? h.default_sample_flags
                                       : trex != nullptr ? trex->MP4TrakExtendsBox().default_sample_flags
                                                         : 0;
    // Where no sample flags apply, the sdtp dependency says what it can.
    const auto* sdtp = FindChild<TMP4sdtpBox>(fourcc("sdtp"));
    std::int64_t trafIndex = 0;

    auto add = [&](std::int64_t offset, std::uint32_t size, bool flagsKnown, std::uint32_t flags) {
      // Counted over all runs of the track fragment, since the sdtp has one list for the whole of
      // it, and counted before the range test, so a dropped sample does not shift the ones after
      // it.
      const std::int64_t index = trafIndex++;
      // Only the start is tested; a sample that begins in the file and runs past its end is kept.
      if (offset < 0 || offset >= fileSize) return;
      TFragmentSample s;
      s.Offset = offset;
      // Capped because the field is signed: 0xFFFFFFFF becomes 2147483647 and not -1. The caller
      // moves its offset by the uncapped size.
      s.Size = static_cast<std::int32_t>(std::min<std::uint32_t>(size, std::numeric_limits<std::int32_t>::max()));
      if (flagsKnown) {
        // Known flags give 6 for a non-sync sample and 5 for a sync sample. The sdtp branch gives
        // the same pair for dependency 1 and 2, and 7 for other values. If neither source applies,
        // SampleType keeps its initial value.
        s.SampleType = (flags & kNonSyncBit) ? 6 : 5;
      } else if (sdtp != nullptr && index < sdtp->SamplesCount()) {
        const std::uint32_t dependsOn = sdtp->GetSampleEntry(index)->sample_depends_on;
        s.SampleType = dependsOn == 1 ? 6 : dependsOn == 2 ? 5 : 7;
      }
      samples.push_back(s);
    };

    // A first run without a data offset thus starts at the base of the track fragment.
    std::int64_t runEnd = trafBase;
    for (const auto& child : ChildAtoms()) {
      const auto* trun = child->AtomType() == fourcc("trun") ? AtomAs<const TMP4trunBox>(child.get()) : nullptr;
      if (trun == nullptr) continue;
      const auto& run = trun->MP4TrackFragmentRunBox();
      // A run without a data offset follows the one before it.
      std::int64_t offset = trun->data_offset_present() ? SaturatingAdd(trafBase, run.data_offset) : runEnd;
      const bool firstFlags = trun->first_sample_flags_present();
      // Picks the flags by rank: first_sample_flags for sample 0, then the entry's own, then the
      // default. With first flags 0x02000000, default 0x01010000 and no flags in the entries, a
      // run of three gets the types 5, 6, 6. known is false only when the default is reached and
      // neither tfhd nor trex supplied one.
      auto flagsOf = [&](std::uint32_t i, const TtrunSampleEntry* e, bool& known) {
        known = true;
        if (i == 0 && firstFlags) return run.first_sample_flags;
        if (e != nullptr && trun->sample_flags_present()) return e->sample_flags;
        known = haveFlags;
        return defaultFlags;
      };
      if (trun->SamplesCount() > 0) {
        for (std::uint32_t i = 0; i < trun->SamplesCount(); ++i) {
          const TtrunSampleEntry* e = trun->GetSampleEntry(i);
          const std::uint32_t size = trun->sample_size_present() ? e->sample_size : defaultSize;
          // Without a size the start of the next sample cannot be worked out, so the run ends here
          // and adds nothing to the offset.
          if (!trun->sample_size_present() && !haveSize) break;
          bool known;
          const std::uint32_t flags = flagsOf(i, e, known);
          add(offset, size, known, flags);
          // Saturating, so a sum past the 64-bit range stays at the limit and does not wrap round
          // to an offset inside the file.
          offset = SaturatingAdd(offset, size);
        }
      } else if (haveSize && defaultSize > 0 && run.sample_count > 0) {
        // No per-sample table: only the samples that lie in the file are
        // visited, and no more than tablelessLeft over all runs,
        // so neither the count nor many such runs drive the loop past the
        // file's bytes.
        const std::int64_t size = defaultSize;
        std::uint32_t first = 0;
        // Jumps over samples that start before the file. At offset -250 and size 100, 249 / 100 +
        // 1 = 3, and sample 3 starts at 50. Adding 1 before the sign change keeps the smallest
        // 64-bit value from overflowing, and the test for defaultSize > 0 above rules out a
        // division by zero.
        if (offset < 0) first = static_cast<std::uint32_t>(std::min<std::int64_t>((-(offset + 1)) / size + 1, run.sample_count));
        // The skipped samples are still counted, so the sdtp index of the next one stays right.
        trafIndex += first;
        for (std::uint32_t i = first; i < run.sample_count; ++i) {
          // Worked out from the index and not summed up, since the loop may begin past sample 0.
          const std::int64_t at = SaturatingAdd(offset, SaturatingMul(i, size));
          if (at >= fileSize) break;
          if (left <= 0) {
            DebugLog("rqv: Error in TMP4trafBox.CollectSamples - samples past the file's budget are not listed.");
            break;
          }
          --left;
          bool known;
          const std::uint32_t flags = flagsOf(i, nullptr, known);
          add(at, defaultSize, known, flags);
        }
        // Moves over the full count even if the loop stopped early, so a following run without a
        // data offset starts behind all of this one.
        offset = SaturatingAdd(offset, SaturatingMul(run.sample_count, size));
      }
      runEnd = offset;
    }
    dataEnd = runEnd;
    return samples;
  });
}

// ---- moof ----

std::span<const TChildRow> TMP4moofBox::ChildTable() const { return kMoofChildren; }

const TContainerReports& TMP4moofBox::Reports() const {
  static const TContainerReports reports = [] {
    TContainerReports r;
    r.IncompleteID = QT_MOOF_COMPLETENESS;
    r.IncompleteText = "Incomplete moof atom/box. Atom/Box path: ";
    r.IncompleteDebugLine = "rqv: Error in TMP4moofBox.LoadFromMemory - incomplete atom/box.";
    return r;
  }();
  return reports;
}

// Takes the track fragments in box order and carries the end of each one to the next. One without
// a tfhd is passed over entirely: it gives no entry, leaves dataEnd alone and does not count as
// the first.
std::vector<TTrafSamples> TMP4moofBox::CollectSamples(const TTrexLookup& trexFor, std::int64_t fileSize,
                                                       std::int64_t* tablelessLeft) const {
  return Guarded("TMP4moofBox.CollectSamples", std::vector<TTrafSamples>{}, [&] {
    std::vector<TTrafSamples> result;
    std::int64_t ownLeft = fileSize;
    // Points to a budget in either case, so the track fragments of this moof share one and do not
    // each start with a full one.
    std::int64_t* left = tablelessLeft != nullptr ? tablelessLeft : &ownLeft;
    std::int64_t dataEnd = FAtomOffset;
    bool first = true;
    for (const auto& child : ChildAtoms()) {
      const auto* traf = child->AtomType() == fourcc("traf") ? AtomAs<const TMP4trafBox>(child.get()) : nullptr;
      if (traf == nullptr) continue;
      const auto* tfhd = traf->FindChild<TMP4tfhdBox>(fourcc("tfhd"));
      if (tfhd == nullptr) continue;
      const auto& h = tfhd->MP4TrakFragmentHeaderBox();
      // The first track fragment counts from the moof, and so does one with the flag set; others
      // go on from the end of the data before them. A base_data_offset in the tfhd overrides
      // either choice in the call below.
      const bool fromMoof = first || (h.tf_flags & kDefaultBaseIsMoof) != 0;
      TTrafSamples entry;
      entry.Traf = traf;
      entry.TrackID = h.track_ID;
      // An empty lookup is allowed and means that no trex defaults apply.
      const TMP4trexBox* trex = trexFor ? trexFor(h.track_ID) : nullptr;
      // dataEnd is both the possible start and the output. This works because base is passed by
      // value and is fixed before the callee writes to dataEnd.
      entry.Samples = traf->CollectSamples(fromMoof ? FAtomOffset : dataEnd, trex, fileSize, dataEnd, left);
      result.push_back(std::move(entry));
      first = false;
    }
    return result;
  });
}

// Indexes tracks and trex boxes once, so binding a fragment needs no search through the movie. The
// maps hold plain pointers into the moov, which must outlive the binding and keep its children. A
// null moov leaves the maps empty.
TFragmentBinding::TFragmentBinding(TQTBaseAtom* moov, std::int64_t fileSize)
    : TablelessLeft(fileSize), FMovie(moov), FFileSize(fileSize) {
  if (moov == nullptr) return;
  const TQTBaseAtom* mvex = nullptr;
  for (const auto& child : moov->ChildAtoms()) {
    // emplace does not overwrite, so of two tracks with the same ID the first one stays; the trex
    // map below behaves alike.
    if (auto* trak = dynamic_cast<TQTtrakAtom*>(child.get())) FTracks.emplace(trak->TrackID(), trak);
    if (mvex == nullptr && child->AtomType() == fourcc("mvex")) mvex = child.get();
  }
  if (mvex != nullptr)
    for (const auto& child : mvex->ChildAtoms())
      if (const auto* trex = dynamic_cast<const TMP4trexBox*>(child.get()))
        FTrexes.emplace(trex->MP4TrakExtendsBox().track_ID, trex);
}

TQTtrakAtom* TFragmentBinding::Track(std::uint32_t trackID) const {
  const auto it = FTracks.find(trackID);
  return it != FTracks.end() ? it->second : nullptr;
}

const TMP4trexBox* TFragmentBinding::Trex(std::uint32_t trackID) const {
  const auto it = FTrexes.find(trackID);
  return it != FTrexes.end() ? it->second : nullptr;
}

// Worked out at the first request for a track and then reused, as many fragments tend to name the
// same track. Later changes to the track are not seen through the same binding.
const TFragmentBinding::TTrackFacts& TFragmentBinding::Facts(const TQTtrakAtom& trak) {
  auto [it, added] = FFacts.try_emplace(&trak);
  if (added) it->second = {trak.GetTrackType(), trak.GetTrackTypeName(), TrackDefaultIVSize(trak)};
  return it->second;
}

const std::string& TMP4moofBox::TrackTypeName() const { return TrackTypeNameOf(FTrackType); }

// Hands over the samples of each track fragment whose track is in the movie. A second call would
// hand the same samples to the tracks again, so call it once per fragment. The result is true when
// at least one such track fragment has a trun, even if none of its samples lies in the file.
bool TMP4moofBox::SetMOOVAtom(TFragmentBinding& binding) {
  return Guarded("TMP4moofBox.SetMOOVAtom", false, [&] {
    if (binding.Movie() == nullptr) return false;
    // The fragment's own track is that of its first traf.
    const auto* firstTraf = FindChild<TMP4trafBox>(fourcc("traf"));
    const auto* firstTfhd = firstTraf != nullptr ? firstTraf->FindChild<TMP4tfhdBox>(fourcc("tfhd")) : nullptr;
    // Without a tfhd in the first track fragment, FTrackID keeps the value it had.
    if (firstTfhd != nullptr) FTrackID = static_cast<std::int32_t>(firstTfhd->MP4TrakFragmentHeaderBox().track_ID);
    // The other track fragments are bound even so.
    if (FTrackID < 0) DebugLog("rqv: Error in TMP4moofBox.SetMOOVAtom - track ID not found.");
    auto trexFor = [&](std::uint32_t id) { return binding.Trex(id); };
    bool bound = false;
    // The budget is passed by address from the binding, so it runs down over all fragments bound
    // with it and not per moof.
    for (TTrafSamples& fragment : CollectSamples(trexFor, binding.FileSize(), &binding.TablelessLeft)) {
      TQTtrakAtom* trak = binding.Track(fragment.TrackID);
      // A track ID the movie does not know skips this track fragment only; the others are still
      // bound.
      if (trak == nullptr) continue;
      const TFragmentBinding::TTrackFacts& facts = binding.Facts(*trak);
      // Only the first track fragment sets the type of the moof, in line with FTrackID above, and
      // only if its track was found.
      if (fragment.Traf == firstTraf) {
        FTrackType = facts.Type;
      }
      // The track's tenc settles the IV size of encryption boxes that had to guess it.
      const std::int32_t ivSize = facts.DefaultIVSize;
      for (const auto& child : fragment.Traf->ChildAtoms())
        if (child->AtomType() == fourcc("senc"))
          if (auto* senc = AtomAs<TMP4sencBox>(child.get())) senc->ApplyTrackIVSize(ivSize);
      for (const TFragmentSample& s : fragment.Samples) trak->AddSampleToList(s.Offset, s.Size, s.SampleType);
      if (fragment.Traf->FindChild<TMP4trunBox>(fourcc("trun")) != nullptr) bound = true;
    }
    return bound;
  });
}

}  // namespace tessaly
