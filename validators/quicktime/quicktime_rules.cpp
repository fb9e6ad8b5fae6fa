// The rules engine: the walk over the tree, the movie, track and media rules,
// and the pairing of moof and mdat. The sample table, chunk and fragment rules
// live in the files beside this one.
#include "validators/quicktime/quicktime_rules.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "atoms/fourcc.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// A null atom matches no type, so callers can pass a missing owner or first child without testing
// it.
bool IsType(const TQTBaseAtom* atom, std::uint32_t code) { return atom != nullptr && atom->AtomType() == code; }

bool HasChild(const TQTBaseAtom& atom, std::uint32_t code) {
  TQTBaseAtom* found = nullptr;
  return atom.FindAtom(code, found);
}

// True when any track of the movie lists a sample in its own tables.
bool MovieHasSamples(const TQTmoovAtom& moov) {
  // A track without an stbl or stsz counts as one without samples, and so does an stsz that lists
  // none, so the empty tables of an initialisation segment give false.
  for (int t = 0; t < moov.TracksCount(); ++t) {
    const TQTstblAtom* stbl = moov.GetTrack(t)->SampleTable();
    if (stbl != nullptr && stbl->QTstszAtom() != nullptr && stbl->QTstszAtom()->SamplesCount() > 0) return true;
  }
  return false;
}

// A duration field of all ones: unknown.
bool IsUnknownDuration(std::int64_t duration, std::uint32_t version) {
  // A version 1 header has a 64-bit duration, whose all-ones value reads as -1. Other versions
  // have 32 bits, so all ones arrives as 4294967295; in version 1 that same number is a real, long
  // duration.
  return duration == -1 || (version != 1 && duration == 0xFFFFFFFFll);
}

// Sum of every edit's duration, empty edits included: the track's duration in
// the movie's time scale. Saturates.
std::int64_t EditsDuration(const TQTelstAtom& elst) {
  std::int64_t sum = 0;
  for (int i = 0; i < elst.EditListCount(); ++i) {
    const std::uint64_t d = elst.GetEditListEntry(static_cast<std::uint32_t>(i))->TrackDuration;
    // The sum stays between 0 and the int64 maximum, so room is never negative and the cast is
    // exact. Testing d against room before adding avoids signed overflow: with room for 10 left,
    // an edit of 11 pins the sum at the maximum, and later edits leave it there.
    const auto room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - sum);
    sum = d > room ? std::numeric_limits<std::int64_t>::max() : sum + static_cast<std::int64_t>(d);
  }
  return sum;
}

// Durations written after rescaling between time scales may be one unit off.
// In a fragmented file the movie's tables hold only part of the track, and a
// header duration of 0 means not known when the movie was written.
bool DurationsAgree(std::int64_t computed, std::int64_t header, bool fragmented, bool computedIsPart) {
  // Subtracting as floating point keeps two far-apart 64-bit values from overflowing. Computed
  // 1000 agrees with header 1001 in any file. In a fragmented file header 0 agrees too, and with
  // computedIsPart so does header 5000, since fragments may add the rest; header 500 does not,
  // because the track cannot be shorter than the part already counted.
  const long double difference = static_cast<long double>(header) - static_cast<long double>(computed);
  if (std::fabs(difference) <= 1) return true;
  if (!fragmented) return false;
  return header == 0 || (computedIsPart && difference > 0);
}

}  // namespace

std::string AtomBoxPath(const TQTBaseAtom& Atom) { return "Atom/Box path:" + Atom.GetAtomPathString(); }

// Call this before ValidateMainQTAtom: without a function each finding ends as E_FAIL in Report,
// while the walk still runs on.
HRESULT TQuickTimeRules::SetReportFunction(TReportFunction ReportFunction) {
  FReportFunction = ReportFunction;
  return S_OK;
}

// The rules in this file ignore what Check returns, so a failing callback does not stop them or
// alter their result.
HRESULT TQuickTimeRules::Report(std::int32_t Module, std::int32_t ReportType, std::int32_t ValidationID,
                                std::string_view Message) {
  return Guarded("TQuickTimeRules.Report", E_FAIL,
                 [&] { return SendReport(FReportFunction, Module, ReportType, ValidationID, Message); });
}

// Works in passes: list the top-level atoms, count the tracks, run the movie rules, then the
// top-level fragment and index rules, and last the pairing. Findings do not change the result,
// except that a moov without trak ends the run at once.
HRESULT TQuickTimeRules::ValidateMainQTAtom(TQTBaseAtom* MainAtom, bool Fragmented, bool IsQT) {
  return Guarded("TQuickTimeRules.ValidateMainQTAtom", E_FAIL, [&] {
    // The state of a previous run is cleared first, so one object can check several files in turn.
    FFragmented = Fragmented;
    FIsQT = IsQT;
    FmdatAtomPresent = false;
    FtrakAtomsCount = 0;
    FTrackIDCounts.clear();
    if (MainAtom == nullptr) return E_FAIL;

    TQTBaseAtom* moov = nullptr;
    bool cmov = false;
    bool moof = false;
    for (const auto& child : MainAtom->ChildAtoms()) {
      const std::uint32_t type = child->AtomType();
      // With several moov atoms the last one is the one checked.
      if (type == fourcc("moov"))
        moov = child.get();
      else if (type == fourcc("cmov"))
        cmov = true;
      else if (type == fourcc("mdat"))
        FmdatAtomPresent = true;
      else if (type == fourcc("moof"))
        moof = true;
    }
    // This has to precede the rules below, which read FFragmented to accept zero durations and a
    // missing hdlr. A moov with mvex counts as fragmented even when the caller passed false.
    const bool movieExtends = moov != nullptr && HasChild(*moov, fourcc("mvex"));
    if (movieExtends) FFragmented = true;
    auto* movie = dynamic_cast<TQTmoovAtom*>(moov);
    const bool movieSamples = movie != nullptr && MovieHasSamples(*movie);

    // A media segment carries no movie: it starts with styp, or holds fragments alone.
    const bool mediaSegment = IsType(MainAtom->ChildAtom(0), fourcc("styp")) || moof;
    if (moov == nullptr && !cmov && !mediaSegment) Check<QT_MOOV_OR_CMOV_ABSENCE>("moov or cmov atom/box not found.");
    // An initialisation segment has movie extends, no samples and no fragments.
    const bool initSegment = movieExtends && !movieSamples && !moof;
    // With mvex, empty sample tables and no moof the missing mdat is accepted; once a moof is
    // there it is reported.
    if (!FmdatAtomPresent && !initSegment) Check<QT_MDAT_ABSENCE>("mdat atom/box not found.");

    if (moov != nullptr) {
      bool mvhd = false;
      // Tracks and IDs are counted in full before any rule runs: ValidatemvhdAtom needs the final
      // track count even when mvhd comes first, and ValidatetkhdAtom needs the IDs of the tracks
      // after its own.
      for (const auto& child : moov->ChildAtoms()) {
        if (child->AtomType() == fourcc("trak")) {
          ++FtrakAtomsCount;
          TQTBaseAtom* tkhd = nullptr;
          // A trak adds at most one to the counts, for the tkhd that FindAtom gives;
          // ValidatetkhdAtom takes that same one off again.
          if (child->FindAtom(fourcc("tkhd"), tkhd))
            if (const auto* header = dynamic_cast<const TQTtkhdAtom*>(tkhd))
              ++FTrackIDCounts[header->QTTrackHeader().TrackID];
        } else if (child->AtomType() == fourcc("mvhd")) {
          mvhd = true;
        }
      }
      if (!mvhd) Check<QT_MVHD_ABSENCE>("mvhd atom/box not found. " + AtomBoxPath(*moov));
      if (FtrakAtomsCount == 0) {
        Check<QT_TRAK_ABSENCE>("trak atom/box not found. " + AtomBoxPath(*moov));
        return E_FAIL;
      }
      for (const auto& child : moov->ChildAtoms()) {
        const std::uint32_t type = child->AtomType();
        if (type == fourcc("mvhd"))
          ValidatemvhdAtom(child.get());
        else if (type == fourcc("trak"))
          ValidatetrakAtom(child.get());
        else if (type == fourcc("mvex"))
          ValidatemvexAtom(child.get());
      }
      // The chunk rules need the typed movie object, so they are skipped when the moov atom is of
      // another class.
      if (movie != nullptr) {
        ValidateChunksOverlap(movie);
        ValidateChunksInMediaData(movie, *MainAtom);
      }
    }

    // These run after the movie rules wherever the atoms stand in the file, and also when there is
    // no moov.
    for (const auto& child : MainAtom->ChildAtoms()) {
      const std::uint32_t type = child->AtomType();
      if (type == fourcc("mfra"))
        ValidatemfraAtom(child.get());
      else if (type == fourcc("moof"))
        ValidatemoofAtom(child.get());
      else if (type == fourcc("sidx"))
        ValidatesidxAtom(child.get());
    }
    if (FFragmented) PairMoofAndMdat(*MainAtom, movieSamples);
    return S_OK;
  });
}

// Expects moof and mdat to alternate, starting with moof. For moof, mdat, moof, moof, mdat the
// fourth atom is reported, since the third still waits for its mdat; for moof, mdat, mdat the last
// is. A finding leaves awaitingMoof as it was, so one break in the order gives one finding and
// checking goes on from there.
void TQuickTimeRules::PairMoofAndMdat(TQTBaseAtom& MainAtom, bool MovieHasSamples) {
  Guarded("TQuickTimeRules.PairMoofAndMdat", 0, [&] {
    bool awaitingMoof = true;
    bool moofMet = false;
    for (const auto& child : MainAtom.ChildAtoms()) {
      const std::uint32_t type = child->AtomType();
      if (type == fourcc("moof")) {
        moofMet = true;
        if (awaitingMoof)
          awaitingMoof = false;
        else
          Check<QT_MDAT_MISSING_FOR_MOOF>("corresponding mdat not found for a moof atom/box. " + AtomBoxPath(*child));
      } else if (type == fourcc("mdat")) {
        // The media of a movie whose own tables list samples comes before the
        // first fragment.
        if (!moofMet && MovieHasSamples) continue;
        if (awaitingMoof)
          Check<QT_MOOF_MISSING_FOR_MDAT>("mdat found without corresponding moof atom/box. " + AtomBoxPath(*child));
        else
          awaitingMoof = true;
      }
    }
    return 0;
  });
}

HRESULT TQuickTimeRules::ValidatemvhdAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatemvhdAtom", E_FAIL, [&] {
    const auto* mvhd = dynamic_cast<const TQTmvhdAtom*>(Atom);
    if (mvhd == nullptr) return S_OK;
    const TQTMovieHeader& h = mvhd->QTMovieHeader();
    const std::string path = AtomBoxPath(*Atom);
    if (h.TimeScale == 0) Check<QT_MVHD_TIME_SCALE_CHECK>("mvhd atom/box has invalid TimeScale value = 0. " + path);
    // A fragmented movie's duration covers only what the moov holds: often nothing.
    if (h.Duration == 0 && !FFragmented)
      Check<QT_MVHD_DURATION_CHECK>("mvhd atom/box has invalid Duration value = 0. " + path);
    // Two tracks want NextTrackID 3, whatever their IDs are.
    if (h.NextTrackID != static_cast<std::uint32_t>(FtrakAtomsCount + 1))
      Check<QT_MVHD_NEXT_TRACK_ID_CHECK>(
          fmt::format("mvhd atom/box inconsistent track IDs. NextTrackID value = {} . trak atoms/boxes count = {}. {}",
                      h.NextTrackID, FtrakAtomsCount, path));
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatetrakAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatetrakAtom", E_FAIL, [&] {
    bool tkhd = false;
    bool mdia = false;
    for (const auto& child : Atom->ChildAtoms()) {
      if (child->AtomType() == fourcc("tkhd")) {
        tkhd = true;
        ValidatetkhdAtom(child.get());
      } else if (child->AtomType() == fourcc("mdia")) {
        mdia = true;
        ValidatemdiaAtom(child.get());
      }
    }
    if (!tkhd) Check<QT_TKHD_ABSENCE>("tkhd atom/box not found. " + AtomBoxPath(*Atom));
    if (!mdia) Check<QT_MDIA_ABSENCE>("mdia atom/box not found. " + AtomBoxPath(*Atom));
    return S_OK;
  });
}

// Checks the track ID against the other tracks, then the header duration against the edit list if
// that has entries, else against the sample durations. Each of these ways ends the method, so one
// tkhd gives at most one duration finding.
HRESULT TQuickTimeRules::ValidatetkhdAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatetkhdAtom", E_FAIL, [&] {
    const auto* tkhd = dynamic_cast<const TQTtkhdAtom*>(Atom);
    TQTBaseAtom* trak = Atom->OwnerAtom();
    TQTBaseAtom* moov = trak != nullptr ? trak->OwnerAtom() : nullptr;
    // The ID counts cover only tracks inside the moov, and the movie's time scale is read from its
    // mvhd, so a tkhd anywhere else is passed over.
    if (tkhd == nullptr || !IsType(trak, fourcc("trak")) || !IsType(moov, fourcc("moov"))) return S_OK;
    const TQTTrackHeader& h = tkhd->QTTrackHeader();
    const std::string path = AtomBoxPath(*Atom);

    // Other tracks with this ID: one finding, however many they are.
    std::int32_t sameID = 0;
    if (const auto it = FTrackIDCounts.find(h.TrackID); it != FTrackIDCounts.end()) sameID = it->second;
    // The count includes this trak itself, so its own entry comes off first. For IDs 1, 2, 2 the
    // count of 2 is two; less one leaves one other track, and both tracks with ID 2 are reported.
    TQTBaseAtom* ownHeader = nullptr;
    if (trak->FindAtom(fourcc("tkhd"), ownHeader))
      if (const auto* own = dynamic_cast<const TQTtkhdAtom*>(ownHeader);
          own && own->QTTrackHeader().TrackID == h.TrackID)
        --sameID;
    if (sameID > 0)
      Check<QT_TKHD_TRACK_ID_CHECK>(fmt::format("tkhd atom/box has overlapped TrackID = {}. {}", h.TrackID, path));

    const bool unknown = IsUnknownDuration(h.Duration, h.Version);
    TQTBaseAtom* edts = nullptr;
    TQTBaseAtom* elstAtom = nullptr;
    const TQTelstAtom* elst = nullptr;
    if (trak->FindAtom(fourcc("edts"), edts) && edts->FindAtom(fourcc("elst"), elstAtom))
      elst = dynamic_cast<const TQTelstAtom*>(elstAtom);
    if (elst != nullptr && elst->EditListCount() > 0) {
      // Edit durations and the tkhd duration are both in the movie's time scale and compare
      // directly. computedIsPart is false below because the edit list stands for the whole track,
      // so beyond the one-unit tolerance a fragmented file is excused only for a header of 0.
      const std::int64_t edits = EditsDuration(*elst);
      if (!unknown && !DurationsAgree(edits, h.Duration, FFragmented, false))
        Check<QT_TKHD_DURATION_CHECK>(
            fmt::format("tkhd incorrect duration. TrackID = {}. Edits duration = {}, TrackHeader  duration = {}. {}",
                        h.TrackID, edits, h.Duration, path));
      return S_OK;
    }

    TQTBaseAtom* mvhdAtom = nullptr;
    TQTBaseAtom* mdia = nullptr;
    TQTBaseAtom* mdhdAtom = nullptr;
    TQTBaseAtom* minf = nullptr;
    TQTBaseAtom* stbl = nullptr;
    TQTBaseAtom* sttsAtom = nullptr;
    if (moov->FindAtom(fourcc("mvhd"), mvhdAtom) && trak->FindAtom(fourcc("mdia"), mdia) &&
        mdia->FindAtom(fourcc("mdhd"), mdhdAtom) && mdia->FindAtom(fourcc("minf"), minf) &&
        minf->FindAtom(fourcc("stbl"), stbl) && stbl->FindAtom(fourcc("stts"), sttsAtom)) {
      const auto* mvhd = dynamic_cast<const TQTmvhdAtom*>(mvhdAtom);
      const auto* mdhd = dynamic_cast<const TQTmdhdAtom*>(mdhdAtom);
      const auto* stts = dynamic_cast<const TQTsttsAtom*>(sttsAtom);
      // A media time scale of 0 (check 604) gives no samples duration.
      if (mvhd != nullptr && mdhd != nullptr && stts != nullptr && mdhd->QTMediaHeader().TimeScale != 0) {
        // Goes from the media time scale to the movie's by way of seconds: an stts total of 90000
        // at 30000 per second is 3 seconds, or 1800 at a movie time scale of 600. Floating point
        // avoids the 64-bit overflow that a product of total and time scale could reach.
        const long double seconds =
            static_cast<long double>(stts->GetDuration()) / static_cast<long double>(mdhd->QTMediaHeader().TimeScale);
        const std::int64_t samples =
            SaturatingInt64(seconds * static_cast<long double>(mvhd->QTMovieHeader().TimeScale));
        if (!unknown && !DurationsAgree(samples, h.Duration, FFragmented, true))
          Check<QT_TKHD_DURATION_CHECK>(fmt::format(
              "tkhd incorrect duration. TrackID = {}. Samples duration = {}, TrackHeader  duration = {}. {}", h.TrackID,
              samples, h.Duration, path));
        return S_OK;
      }
    }
    // Reached when mvhd or an atom on the way to stts is missing or of another class, or when the
    // media time scale is 0. It is sent even when the header duration is unknown.
    Check<QT_TKHD_DURATION_CHECK>(fmt::format("tkhd cannot check track  duration. TrackID = {}. {}", h.TrackID, path));
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatemdiaAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatemdiaAtom", E_FAIL, [&] {
    bool minf = false;
    for (const auto& child : Atom->ChildAtoms()) {
      if (child->AtomType() == fourcc("mdhd")) {
        ValidatemdhdAtom(child.get());
      } else if (child->AtomType() == fourcc("minf")) {
        minf = true;
        ValidateminfAtom(child.get());
      }
    }
    if (!minf) Check<QT_MINF_ABSENCE>("minf atom/box not found. " + AtomBoxPath(*Atom));
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatemdhdAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatemdhdAtom", E_FAIL, [&] {
    const auto* mdhd = dynamic_cast<const TQTmdhdAtom*>(Atom);
    if (mdhd == nullptr) return S_OK;
    const TQTMediaHeader& h = mdhd->QTMediaHeader();
    const std::string path = AtomBoxPath(*Atom);
    if (h.TimeScale == 0) Check<QT_MDHD_TIME_SCALE_CHECK>("mdhd atom/box has invalid TimeScale value = 0. " + path);
    // A media whose samples take no time (or a fragmented one) lasts 0.
    const auto* mdia = dynamic_cast<const TQTmdiaAtom*>(Atom->OwnerAtom());
    // Each step passes a null on, so a missing mdia, minf or stbl just leaves stts null.
    const TQTminfAtom* minf = mdia != nullptr ? mdia->QTminfAtom() : nullptr;
    const TQTstblAtom* stbl = minf != nullptr ? minf->QTstblAtom() : nullptr;
    const TQTsttsAtom* stts = stbl != nullptr ? stbl->QTsttsAtom() : nullptr;
    // A duration of 0 is excused in an unfragmented file only when an stts exists and its total is
    // 0 as well. With an stts total of 500, or with no stts at all, it is reported.
    if (h.Duration == 0 && !FFragmented && (stts == nullptr || stts->GetDuration() > 0))
      Check<QT_MDHD_DURATION_CHECK>("mdhd atom/box has invalid Duration value = 0. " + path);
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidateminfAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidateminfAtom", E_FAIL, [&] {
    bool mediaHeader = false;
    bool hdlr = false;
    TQTBaseAtom* stbl = nullptr;
    for (const auto& child : Atom->ChildAtoms()) {
      switch (child->AtomType()) {
        // nmhd and sthd serve subtitle, text and other tracks.
        case fourcc("vmhd"):
        case fourcc("smhd"):
        case fourcc("hmhd"):
        case fourcc("gmhd"):
        case fourcc("nmhd"):
        case fourcc("sthd"):
          mediaHeader = true;
          break;
        case fourcc("hdlr"):
          hdlr = true;
          break;
        case fourcc("stbl"):
          // Kept for after the loop, so the table rules follow the absence findings; of several
          // stbl atoms the last is checked.
          stbl = child.get();
          break;
        default:
          break;
      }
    }
    if (!mediaHeader) Check<QT_MEDIA_HEADER_ABSENCE>("Media Header Atom/Box not found. " + AtomBoxPath(*Atom));
    // QuickTime puts a data handler hdlr in minf, which ISO base media files do without, so only
    // QuickTime files are asked for it.
    if (!hdlr && !FFragmented && FIsQT) Check<QT_HDLR_ABSENCE>("hdlr atom/box not found. " + AtomBoxPath(*Atom));
    if (stbl != nullptr) ValidatestblAtom(stbl);
    return S_OK;
  });
}

}  // namespace tessaly
