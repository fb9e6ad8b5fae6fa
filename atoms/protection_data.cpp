/*
 * Reads the pssh and senc boxes and works out the IV size that senc needs but does not contain.
 * Because a better source for that size may turn up later, the senc box keeps its raw sample table
 * and parses it again on demand. A size known early goes in through SetIV_size before
 * LoadFromMemory; later ones come through ApplyGroupIVSize or ApplyTrackIVSize after it. The
 * functions at the end get the track's size from its tenc box.
 */
#include "atoms/protection_data.h"

#include "atoms/check_numbers.h"
#include "atoms/protection.h"
#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// Only the search for an IV size needs Exact. ReadSamples accepts Trailing as well and fails on
// Short alone.
enum class TTableFit { Exact, Trailing, Short };

// Walks a senc sample table: the IVs and, with subsamples, their counts and
// pairs. Fills out when given. A per-sample layout of no bytes at all holds
// no sample, so a count with it is short.
TTableFit ParseSampleTable(const std::vector<std::uint8_t>& bytes, std::uint32_t count, bool subsamples,
                           std::int32_t ivSize, std::vector<Tsample_encryption_sample>* out) {
  ByteReader r(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // The fewest bytes a sample can take: an IV size of 8 with subsamples gives 8 + 2 = 10.
  const std::int64_t least = static_cast<std::int64_t>(ivSize) + (subsamples ? 2 : 0);
  if (count > 0 && least == 0) return TTableFit::Short;
  // Tested before reserve, so that a huge count in a small box cannot ask for a huge allocation.
  if (!CountFits(r, count, least)) return TTableFit::Short;
  if (out != nullptr) out->reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Tsample_encryption_sample s;
    s.FIV_size = ivSize;
    // Needed again for each sample, because subsample pairs use more than the minimum. Two samples
    // in 20 bytes pass the count test at 10 each, but if the first has one pair it takes 16,
    // leaving 4.
    if (!r.has(least)) return TTableFit::Short;
    if (out != nullptr) {
      s.InitializationVector.resize(static_cast<std::size_t>(ivSize));
      r.bytes(s.InitializationVector.data(), ivSize);
    } else {
      // Without out this is a trial run: it moves through the bytes just as a real read does but
      // stores nothing.
      r.skip(ivSize);
    }
    if (subsamples) {
      s.subsample_count = r.u16();
      // Each pair is 6 bytes, 2 for the clear length and 4 for the encrypted one.
      if (!CountFits(r, s.subsample_count, 6)) return TTableFit::Short;
      if (out != nullptr) {
        s.Fsample_encryption_sub_sample.reserve(s.subsample_count);
        for (std::uint32_t j = 0; j < s.subsample_count; ++j) {
          Tsample_encryption_sub_sample sub;
          sub.BytesOfClearData = r.u16();
          sub.BytesOfEncryptedData = r.u32();
          s.Fsample_encryption_sub_sample.push_back(sub);
        }
      } else {
        r.skip(static_cast<std::int64_t>(s.subsample_count) * 6);
      }
    }
    // Added only when complete, so a sample cut off midway never reaches the caller.
    if (out != nullptr) out->push_back(std::move(s));
  }
  return r.remaining() == 0 ? TTableFit::Exact : TTableFit::Trailing;
}

// Searches depth first: a child's whole subtree is tried before its next sibling.
const TQTBaseAtom* FindDescendant(const TQTBaseAtom& atom, std::uint32_t type, int depth) {
  // Bounds the recursion on deeply nested files; anything deeper counts as not found.
  if (depth > 32) return nullptr;
  for (const auto& child : atom.ChildAtoms()) {
    if (child->AtomType() == type) return child.get();
    if (const TQTBaseAtom* found = FindDescendant(*child, type, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

// ---- pssh ----

HRESULT TMP4psshBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4psshBox.AssignAtom", E_FAIL, [&] {
    return AssignSame<TMP4psshBox>(*this, source, newOwner, [&](const TMP4psshBox& src) {
      FKID.clear();
      FProtectionSystemSpecificHeaderBox = src.FProtectionSystemSpecificHeaderBox;
      if (src.FProtectionSystemSpecificHeaderBox.Version != 0) {
        FKID = src.FKID;
      } else {
        // Version 0 has no key ID list, so the count is zeroed to agree with the emptied FKID.
        FProtectionSystemSpecificHeaderBox.KID_count = 0;
      }
    });
  });
}

HRESULT TMP4psshBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4psshBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FProtectionSystemSpecificHeaderBox = {};
    FKID.clear();
    auto& rec = FProtectionSystemSpecificHeaderBox;
    auto incomplete = [&] {
      ReportIncompleteBox(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    };
    if (size < 12) return incomplete();
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    if (!r.bytes(rec.SystemID, 16)) return incomplete();
    if (rec.Version != 0) {
      if (!r.has(4)) return incomplete();
      rec.KID_count = r.u32();
      // Checked before the resize, at 16 bytes per key ID.
      if (!CountFits(r, rec.KID_count, 16)) return incomplete();
      FKID.resize(rec.KID_count);
      for (TKIDEntry& kid : FKID) r.bytes(kid.KID, 16);
    }
    if (!r.has(4)) return incomplete();
    rec.DataSize = r.u32();
    // The payload is only measured against what is left in the box; its bytes are not copied into
    // the record.
    if (static_cast<std::int64_t>(rec.DataSize) > r.remaining()) return incomplete();
    return S_OK;
  });
}

HRESULT TMP4psshBox::SaveToMemory(std::uint8_t*, std::int64_t) const { return E_NOTIMPL; }

const TKIDEntry* TMP4psshBox::GetKIDEntry(std::uint32_t index) const {
  // The pointer leads into FKID, so a reload, an assignment or ClearList ends its validity.
  return Guarded("TMP4psshBox.GetKIDEntry", static_cast<const TKIDEntry*>(nullptr),
                 [&]() -> const TKIDEntry* { return index < FKID.size() ? &FKID[index] : nullptr; });
}

// ---- senc ----

HRESULT TMP4sencBox::AssignAtom(const TQTBaseAtom*, TQTBaseAtom*) { return E_NOTIMPL; }

HRESULT TMP4sencBox::SaveToMemory(std::uint8_t*, std::int64_t) const { return E_NOTIMPL; }

HRESULT TMP4sencBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return GuardedLine("Error in TMP4sencBox.LoadFromMemory call...", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    auto& rec = FSampleEncryptionBox;
    // FIV_size is deliberately absent from this reset, as it is an input that may have been set
    // before the call.
    rec = {};
    FSampleBytes.clear();
    if (size < 16) {
      ReportIncompleteBox(QT_SENC_COMPLETENESS);
      return E_FAIL;
    }
    ByteReader r(data, size);
    ReadFullBoxHeader(r, rec);
    rec.sample_count = r.u32();
    FSampleBytes.assign(data + 16, data + size);
    const bool subsamples = (rec.Flags & 2) != 0;
    if (FIV_size >= 0) {
      FIVSizeSource = TIVSizeSource::SampleGroup;
    } else {
      FIVSizeSource = TIVSizeSource::Inferred;
      // Stays in force when no candidate fills the table exactly.
      FIV_size = 8;
      // The first exact fit wins. Four samples without subsamples in 64 bytes: 8 uses 32 and
      // leaves a rest, 16 uses all 64 and is chosen.
      for (std::int32_t candidate : {8, 16, 0}) {
        if (ParseSampleTable(FSampleBytes, rec.sample_count, subsamples, candidate, nullptr) == TTableFit::Exact) {
          FIV_size = candidate;
          break;
        }
      }
    }
    return ReadSamples(FIV_size, true) ? S_OK : E_FAIL;
  });
}

bool TMP4sencBox::ReadSamples(std::int32_t ivSize, bool report) {
  auto& rec = FSampleEncryptionBox;
  rec.Fsample_encryption_sample.clear();
  std::vector<Tsample_encryption_sample> samples;
  const TTableFit fit = ParseSampleTable(FSampleBytes, rec.sample_count, (rec.Flags & 2) != 0, ivSize, &samples);
  // A table that does not fit keeps the whole samples read before the cut,
  // none when the count alone cannot fit.
  rec.Fsample_encryption_sample = std::move(samples);
  if (fit == TTableFit::Short) {
    if (report) ReportIncompleteBox(QT_SENC_COMPLETENESS);
    return false;
  }
  return true;
}

HRESULT TMP4sencBox::ApplyTrackIVSize(std::int32_t ivSize) {
  return GuardedLine("Error in TMP4sencBox.ApplyTrackIVSize call...", E_FAIL,
                     [&] { return ApplyIVSize(ivSize, TIVSizeSource::TrackEncryption); });
}

HRESULT TMP4sencBox::ApplyGroupIVSize(std::int32_t ivSize) {
  return GuardedLine("Error in TMP4sencBox.ApplyGroupIVSize call...", E_FAIL,
                     [&] { return ApplyIVSize(ivSize, TIVSizeSource::SampleGroup); });
}

// A sample group outranks the track's tenc, which outranks the box's own guess.
HRESULT TMP4sencBox::ApplyIVSize(std::int32_t ivSize, TIVSizeSource source) {
  // A negative size means the source had nothing to say, which is not an error. Once a sample
  // group has set the size, nothing replaces it.
  if (ivSize < 0 || FIVSizeSource == TIVSizeSource::SampleGroup) return S_OK;
  // The first tenc size holds; a second one is ignored.
  if (source == TIVSizeSource::TrackEncryption && FIVSizeSource == TIVSizeSource::TrackEncryption) return S_OK;
  FIVSizeSource = source;
  // The samples were already parsed with this size, so only the source changes.
  if (ivSize == FIV_size) return S_OK;
  FIV_size = ivSize;
  return ReadSamples(ivSize, true) ? S_OK : E_FAIL;
}

std::int32_t TrackDefaultIVSize(const TQTBaseAtom& trak) {
  return Guarded("TrackDefaultIVSize", -1, [&] {
    const TQTBaseAtom* tenc = FindDescendant(trak, fourcc("tenc"), 0);
    return tenc != nullptr ? TencPerSampleIVSize(*tenc) : -1;
  });
}

// The track encryption box's default IV size feeds the senc fallback.
std::int32_t TencPerSampleIVSize(const TQTBaseAtom& tenc) {
  // An atom of any other class gives nullptr here, which leads to -1.
  const auto* box = dynamic_cast<const TMP4tencBox*>(&tenc);
  // A tenc too short for its fields says nothing.
  if (box == nullptr || box->GetAtomSize() < 32) return -1;
  return static_cast<std::int32_t>(box->TrackEncryptionBox().default_IV_size);
}

}  // namespace tessaly
