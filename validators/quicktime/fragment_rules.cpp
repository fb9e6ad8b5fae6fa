// Rules over movie extends, movie fragments, the fragment random access index
// and the segment index. The per-entry loops run over the entries a box
// holds, never over a count that its bytes cannot back.
#include <fmt/format.h>

#include "atoms/fourcc.h"
#include "atoms/fragments.h"
#include "atoms/random_access.h"
#include "atoms/sample_tables.h"
#include "atoms/segments.h"
#include "platform/debug_log.h"
#include "validators/quicktime/quicktime_rules.h"

namespace tessaly {

// Walks the direct children once, checking each trex on the way, and reports what was absent only
// after the walk, because the children may come in any order. As in the other rules here, S_OK
// says that the rule ran to its end and not that the box had no findings; those go out through
// Check.
HRESULT TQuickTimeRules::ValidatemvexAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatemvexAtom", E_FAIL, [&] {
    bool mehd = false;
    bool trex = false;
    for (const auto& child : Atom->ChildAtoms()) {
      if (child->AtomType() == fourcc("trex")) {
        trex = true;
        // The result is dropped on purpose of the walk: a finding in one trex does not keep the
        // next children from being checked.
        ValidatetrexAtom(child.get());
      } else if (child->AtomType() == fourcc("mehd")) {
        mehd = true;
      }
    }
    // Built after the loop and shared by both absence messages, so a box that lacks both children
    // gives two findings with the same path.
    const std::string path = AtomBoxPath(*Atom);
    if (!mehd) Check<QT_MEHD_ABSENCE>("mehd atom/box not present. " + path);
    if (!trex) Check<QT_TREX_ABSENCE>("trex atom/box not found. " + path);
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatetrexAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatetrexAtom", E_FAIL, [&] {
    // The type code alone does not prove the class of the object. A box that is not a TMP4trexBox
    // gives null and is passed over without a finding.
    const auto* trex = dynamic_cast<const TMP4trexBox*>(Atom);
    if (trex != nullptr && trex->MP4TrakExtendsBox().track_ID == 0)
      Check<QT_TREX_TRACK_ID_CHECK>("trex atom/box has invalid Track ID. " + AtomBoxPath(*Atom));
    return S_OK;
  });
}

// Works like the mvex rule: each tfra is checked where it is met, while mfro is only looked for
// and its contents are not examined here.
HRESULT TQuickTimeRules::ValidatemfraAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatemfraAtom", E_FAIL, [&] {
    bool tfra = false;
    bool mfro = false;
    for (const auto& child : Atom->ChildAtoms()) {
      if (child->AtomType() == fourcc("tfra")) {
        tfra = true;
        ValidatetfraAtom(child.get());
      } else if (child->AtomType() == fourcc("mfro")) {
        mfro = true;
      }
    }
    const std::string path = AtomBoxPath(*Atom);
    if (!tfra) Check<QT_TFRA_ABSENCE>("tfra atom/box not found. " + path);
    if (!mfro) Check<QT_MFRO_ABSENCE>("mfro atom/box not found. " + path);
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatetfraAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatetfraAtom", E_FAIL, [&] {
    const auto* tfra = dynamic_cast<const TMP4tfraBox*>(Atom);
    // Without the parsed class there are no fields to judge, so the box is skipped and the rule
    // still succeeds.
    if (tfra == nullptr) return S_OK;
    const auto& h = tfra->MP4TrackFragmentRandomAccessBox();
    const std::string path = AtomBoxPath(*Atom);
    // Track IDs start at 1, so zero can name no track. Whether a non-zero ID belongs to a track of
    // the movie is not checked here.
    if (h.track_ID == 0) Check<QT_TFRA_TRACK_ID_CHECK>("tfra atom/box has invalid Track ID. " + path);
    if (h.reserved != 0) Check<QT_TFRA_RESERVED_FIELD_CHECK>("tfra atom/box has invalid reserved field. " + path);
    return S_OK;
  });
}

// Top of the fragment checks: moof leads to each traf, and traf leads to its trun, sdtp and saiz
// boxes. A missing mfhd or traf is reported once per moof.
HRESULT TQuickTimeRules::ValidatemoofAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatemoofAtom", E_FAIL, [&] {
    bool mfhd = false;
    bool traf = false;
    for (const auto& child : Atom->ChildAtoms()) {
      if (child->AtomType() == fourcc("traf")) {
        traf = true;
        ValidatetrafAtom(child.get());
      } else if (child->AtomType() == fourcc("mfhd")) {
        mfhd = true;
      }
    }
    const std::string path = AtomBoxPath(*Atom);
    if (!mfhd) Check<QT_MFHD_ABSENCE>("mfhd atom/box not found. " + path);
    if (!traf) Check<QT_TRAF_ABSENCE>("traf atom/box not found. " + path);
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatetrafAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatetrafAtom", E_FAIL, [&] {
    bool tfhd = false;
    for (const auto& child : Atom->ChildAtoms()) {
      // Boxes of other types are ignored, not reported. A type may occur more than once, and then
      // each box is checked on its own.
      switch (child->AtomType()) {
        case fourcc("tfhd"):
          // Only the presence of tfhd matters to this rule; its fields are not read.
          tfhd = true;
          break;
        case fourcc("trun"):
          ValidatetrunAtom(child.get());
          break;
        case fourcc("sdtp"):
          ValidatesdtpAtom(child.get());
          break;
        case fourcc("saiz"):
          ValidatesaizAtom(child.get());
          break;
        default:
          break;
      }
    }
    if (!tfhd) Check<QT_TFHD_ABSENCE>("tfhd atom/box not found. " + AtomBoxPath(*Atom));
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatetrunAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatetrunAtom", E_FAIL, [&] {
    const auto* trun = dynamic_cast<const TMP4trunBox*>(Atom);
    if (trun == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    // Tests the count that the box declares, whereas the loop below goes by the entries it holds.
    // A run that declares 0 samples is reported here even though the loop has nothing to visit.
    if (trun->MP4TrackFragmentRunBox().sample_count == 0)
      Check<QT_TRUN_ZERO_SAMPLES_COUNT_CHECK>("trun atom/box has zero samples. " + path);
    for (std::uint32_t i = 0; i < trun->SamplesCount(); ++i) {
      const TtrunSampleEntry& e = *trun->GetSampleEntry(i);
      // A duration is judged only when the run carries that field for its samples. When it is
      // absent the duration comes from a default elsewhere, and a zero in the entry would say
      // nothing.
      if (trun->sample_duration_present() && e.sample_duration == 0)
        Check<QT_TRUN_ZERO_SAMPLES_DURATION_CHECK>(
            fmt::format("trun atom/box sample # {} has zero duration. {}", i, path));
      // Follows the same presence rule as the duration. The two tests are independent, so one
      // sample can give two findings; the sample number in the texts counts from 0.
      if (trun->sample_size_present() && e.sample_size == 0)
        Check<QT_TRUN_ZERO_SAMPLES_SIZE_CHECK>(fmt::format("trun atom/box sample # {} has zero size. {}", i, path));
    }
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatesdtpAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatesdtpAtom", E_FAIL, [&] {
    const auto* sdtp = dynamic_cast<const TMP4sdtpBox*>(Atom);
    if (sdtp == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    // Comes before the QuickTime test below, so an empty table is reported for both kinds of file.
    if (sdtp->SamplesCount() == 0) Check<QT_SDTP_ZERO_SAMPLES_COUNT_CHECK>("sdtp atom/box has zero samples. " + path);
    // In ISO files the two top bits say whether a sample is leading, and
    // every value is valid; only QuickTime keeps them reserved.
    if (!FIsQT) return S_OK;
    for (int i = 0; i < sdtp->SamplesCount(); ++i)
      if (sdtp->GetSampleEntry(i)->reserved != 0)
        Check<QT_SDTP_RESERVED_FIELD_CHECK>(
            fmt::format("sdtp atom/box sample # {} has non-zero reserved field. {}", i, path));
    return S_OK;
  });
}

// Checks the header fields first and then each entry. No finding ends the rule early, so one sidx
// can report several header faults together with those of its entries.
HRESULT TQuickTimeRules::ValidatesidxAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatesidxAtom", E_FAIL, [&] {
    const auto* sidx = dynamic_cast<const TMP4sidxBox*>(Atom);
    if (sidx == nullptr) return S_OK;
    const TMP4SegmentIndexBox& h = sidx->MP4sidxRec();
    const std::string path = AtomBoxPath(*Atom);
    if (h.reference_ID == 0) Check<QT_SIDX_REFERENCE_ID_CHECK>("sidx atom/box has invalid reference_ID. " + path);
    if (h.timescale == 0) Check<QT_SIDX_TIME_SCALE_CHECK>("sidx atom/box has invalid timescale. " + path);
    if (h.reserved != 0) Check<QT_SIDX_RESERVED_CHECK>("sidx atom/box has invalid reserved value. " + path);
    // Looks at the declared count, while the loop below runs over the entries that were read.
    if (h.reference_count == 0) Check<QT_SIDX_REFERENCE_COUNT_CHECK>("sidx atom/box has no reference entries. " + path);
    for (int i = 0; i < sidx->EntriesCount(); ++i) {
      const TMP4SegmentIndexEntry& e = *sidx->GetMP4SegmentIndexEntry(i);
      if (e.referenced_size == 0)
        Check<QT_SIDX_REFERENCED_SIZE_CHECK>(
            fmt::format("sidx atom/box entrie # {} has zero referenced size. {}", i, path));
      if (e.subsegment_duration == 0)
        Check<QT_SIDX_SUBSEGMENT_DURATION_CHECK>(
            fmt::format("sidx atom/box entrie # {} has zero subsegment duration. {}", i, path));
    }
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatesaizAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatesaizAtom", E_FAIL, [&] {
    const auto* saiz = dynamic_cast<const TMP4saizBox*>(Atom);
    if (saiz == nullptr) return S_OK;
    const TSampleAuxiliaryInformationSizesBox& h = saiz->SampleAuxiliaryInformationSizesBox();
    const std::string path = AtomBoxPath(*Atom);
    // Both values zero means that the box describes no samples. The code below then adds nothing:
    // the default-size branch is skipped, and 0 held sizes are not fewer than 0 samples.
    if (h.default_sample_info_size == 0 && h.sample_count == 0)
      Check<QT_SAIZ_NO_DEFAULT_AND_NO_SAMPLE_INFO_CHECK>(
          "saiz atom/box has no default sample info size and no info samples. " + path);
    if (h.default_sample_info_size != 0) {
      // With a default size the box ends after sample_count; a table behind it
      // says the sizes twice.
      const std::int64_t fields = Atom->HeaderSize() + 4 + ((h.Flags & 1) != 0 ? 8 : 0) + 1 + 4;
      // The table takes one byte per sample. With 25 bytes of fields and 10 samples, a box of 35
      // bytes or more has room for a table and is reported, while one of 25 bytes is not.
      if (h.sample_count != 0 && Atom->GetAtomSize() >= fields + static_cast<std::int64_t>(h.sample_count))
        Check<QT_SAIZ_BOTH_DEFAULT_AND_SAMPLE_INFO_CHECK>(
            "saiz atom/box has both default sample info size and info samples. " + path);
      // With a default size no table is needed, so the missing-entry test below must not run; it
      // would report a box that rightly has none.
      return S_OK;
    }
    // The table is needed: only its missing part is a finding, once, at the
    // first sample it does not hold.
    const auto held = static_cast<std::uint32_t>(saiz->sample_info_size_Count());
    // Samples count from 0, so the number of sizes held is also the index of the first missing
    // one: 5 samples with 3 sizes give one finding, for sample 3.
    if (held < h.sample_count)
      Check<QT_SAIZ_ZERO_SAMPLE_INFO_VALUE_CHECK>(
          fmt::format("saiz atom/box sample # {} has zero value. {}", held, path));
    return S_OK;
  });
}

}  // namespace tessaly
