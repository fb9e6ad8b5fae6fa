// Rules over a track's sample table: which tables are there, and the
// contents of stsd, stts, stss, stsc, stsz, stco and co64.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "atoms/fourcc.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/sample_descriptions.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "validators/quicktime/quicktime_rules.h"

namespace tessaly {
namespace {

// The test is made on the printed form of the code: four blanks mean that the descriptor names no
// format. The video, sound and timecode branches of ValidatestsdAtom share it.
bool NoDataFormat(std::uint32_t code) { return FourCCToString(code) == "    "; }

// Rates that sound descriptors commonly carry; some are not multiples of 100.
constexpr std::array<std::uint32_t, 14> kStandardSampleRates = {8000,  11025, 12000, 16000, 22050, 24000,  32000,
                                                                44100, 48000, 64000, 88200, 96000, 176400, 192000};

// A rate is known if it is in the list or is a multiple of 100 from 8000 up. So 37800 passes by
// the second test, while 11025 and 22050 pass only because they are listed; 44056, 7000 and 0 fail
// both.
bool KnownSampleRate(std::uint32_t rate) {
  if (std::find(kStandardSampleRates.begin(), kStandardSampleRates.end(), rate) != kStandardSampleRates.end())
    return true;
  return rate >= 8000 && rate % 100 == 0;
}

// The media header of the media that holds this stsd, or nullptr.
const TQTmdhdAtom* MediaHeaderOf(const TQTBaseAtom& stsd) {
  // Climbs by position from stsd to its table, the media information and the media, without
  // checking the type of any level. The result is nullptr when an owner is missing, so the caller
  // has to test it.
  const TQTBaseAtom* stbl = stsd.OwnerAtom();
  const TQTBaseAtom* minf = stbl != nullptr ? stbl->OwnerAtom() : nullptr;
  const TQTBaseAtom* mdia = minf != nullptr ? minf->OwnerAtom() : nullptr;
  return mdia != nullptr ? mdia->FindChild<TQTmdhdAtom>(fourcc("mdhd")) : nullptr;
}

// True when the table says that some samples depend on others or are shown
// in another order than decoded: then not every sample is a sync sample.
bool HasNonSyncEvidence(const TQTstblAtom& stbl) {
  // Only the value 1, depends on others, is evidence. 0 means unknown and 2 means independent, so
  // neither of them says that a sample is not a sync sample.
  if (const TMP4sdtpBox* sdtp = stbl.MP4sdtpBox())
    for (int i = 0; i < sdtp->SamplesCount(); ++i)
      if (sdtp->GetSampleEntry(i)->sample_depends_on == 1) return true;
  // Each offset is compared with the first. Equal offsets, say 1001 throughout, only shift the
  // whole track and keep decode order; 1001 followed by 3003 shows reordering. Starting at 1 means
  // that entry 0 is never read from an empty table.
  if (const TQTcttsAtom* ctts = stbl.QTcttsAtom())
    for (int i = 1; i < ctts->EntriesCount(); ++i)
      if (ctts->GetCompositionTimeToSampleEntry(i)->SampleOffset !=
          ctts->GetCompositionTimeToSampleEntry(0)->SampleOffset)
        return true;
  return false;
}

}  // namespace

// Walks the direct children once, hands each known table to its own rule and notes its presence,
// then reports what was not met. A table that occurs twice is validated twice. Findings go out
// through Check, so S_OK says that the rules ran, not that the table has no findings.
HRESULT TQuickTimeRules::ValidatestblAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatestblAtom", E_FAIL, [&] {
    bool stsd = false, stts = false, stss = false, stsc = false, stsz = false, offsets = false;
    // Filled in when stsd is met and read only after the loop, so stss may come before or after
    // stsd in the file.
    std::uint32_t trackType = 0;
    for (const auto& child : Atom->ChildAtoms()) {
      switch (child->AtomType()) {
        case fourcc("stsd"):
          stsd = true;
          // The type code alone does not prove the class of the object, hence the cast; if it
          // fails, the track type stays as it was.
          if (const auto* description = dynamic_cast<const TQTstsdAtom*>(child.get()))
            trackType = description->TrackType();
          ValidatestsdAtom(child.get());
          break;
        case fourcc("stts"):
          stts = true;
          ValidatesttsAtom(child.get());
          break;
        case fourcc("stss"):
          stss = true;
          ValidatestssAtom(child.get());
          break;
        case fourcc("stsc"):
          stsc = true;
          ValidatestscAtom(child.get());
          break;
        case fourcc("stsz"):
          stsz = true;
          ValidatestszAtom(child.get());
          break;
        case fourcc("stco"):
          // stco and co64 set the same flag, since either one is enough to locate the chunks.
          offsets = true;
          ValidatestcoAtom(child.get());
          break;
        case fourcc("co64"):
          offsets = true;
          Validateco64Atom(child.get());
          break;
        default:
          break;
      }
    }
    const std::string path = AtomBoxPath(*Atom);
    // Absence can be judged only once all children have been seen. Apart from stss, a missing
    // table is reported for fragmented files too: there the tables may be empty, but they still
    // have to be present.
    if (!stsd) Check<QT_STSD_ABSENCE>("stsd atom/box absence. " + path);
    if (!stts) Check<QT_STTS_ABSENCE>("stts atom/box absence. " + path);
    // Without stss every sample is a sync sample, as in intra-only streams;
    // only a table that says otherwise makes its absence a finding.
    if (!stss && trackType == kTrackTypeVideo && !FFragmented)
      if (const auto* table = dynamic_cast<const TQTstblAtom*>(Atom); table && HasNonSyncEvidence(*table))
        Check<QT_STSS_ABSENCE>("stss atom/box absence. " + path);
    if (!stsc) Check<QT_STSC_ABSENCE>("stsc atom/box absence. " + path);
    if (!stsz) Check<QT_STSZ_ABSENCE>("stsz atom/box absence. " + path);
    if (!offsets) Check<QT_STCO_CO64_ABSENCE>("stco/co64 atom/box absence. " + path);
    return S_OK;
  });
}

// Checks the declared entry count for every track type, then the parsed descriptors of video,
// sound and timecode tracks field by field. Descriptor numbers in the messages count from 0.
HRESULT TQuickTimeRules::ValidatestsdAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatestsdAtom", E_FAIL, [&] {
    const auto* stsd = dynamic_cast<const TQTstsdAtom*>(Atom);
    // An atom of another class is passed over without a finding; the rules for the other tables
    // begin in the same way.
    if (stsd == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    // This is the count stated in the atom's header, while the branches below count the
    // descriptors actually parsed. A video stsd that states 0 and holds none raises the finding
    // twice; one that states 1 but yields no video descriptor raises only the second.
    if (stsd->QTSampleDescriptionAtom().NumberOfEntries == 0)
      Check<QT_STSD_ENTRIES_ABSENCE>("stsd atom/box has no description entries. " + path);
    switch (stsd->TrackType()) {
      case kTrackTypeVideo: {
        if (stsd->VideoDescriptorsCount() <= 0)
          Check<QT_STSD_ENTRIES_ABSENCE>("stsd atom/box of video track has no description entries. " + path);
        int i = 0;
        for (const auto& v : stsd->VideoDescriptors()) {
          if (NoDataFormat(v->DataFormat))
            Check<QT_VIDEO_DESCRIPTOR_DATA_FORMAT_PRESENCE>(
                fmt::format("Video descriptor #{} of stsd atom/box has no data format. {}", i, path));
          // Only the low 16 bits are judged, here and for the height, as the sample description
          // stores both as 16-bit fields.
          if ((v->Width & 0xFFFF) == 0)
            Check<QT_VIDEO_DESCRIPTOR_WIDTH_CHECK>(
                fmt::format("Video descriptor #{} of stsd atom/box has zero width. {}", i, path));
          if ((v->Height & 0xFFFF) == 0)
            Check<QT_VIDEO_DESCRIPTOR_HEIGHT_CHECK>(
                fmt::format("Video descriptor #{} of stsd atom/box has zero height. {}", i, path));
          ++i;
        }
        break;
      }
      case kTrackTypeSound: {
        if (stsd->SoundDescriptorsCount() <= 0)
          Check<QT_STSD_ENTRIES_ABSENCE>("stsd atom/box of sound track has no description entries. " + path);
        // Fetched once for all descriptors; it serves only as the fallback for a sample rate of 0
        // below.
        const TQTmdhdAtom* mdhd = MediaHeaderOf(*Atom);
        int i = 0;
        for (const auto& a : stsd->SoundDescriptors()) {
          // The message prefix takes the current number and moves the counter on, so it has to be
          // built exactly once per descriptor.
          const std::string entry = fmt::format("Sound descriptor #{} of stsd atom/box has ", i++);
          if (NoDataFormat(a->DataFormat))
            Check<QT_SOUND_DESCRIPTOR_DATA_FORMAT_PRESENCE>(entry + "no data format. " + path);
          const std::uint32_t channels = a->NumberOfChannels();
          if (channels == 0)
            Check<QT_SOUND_DESCRIPTOR_NUMBER_OF_CHANNELS_CHECK>(entry + "zero number of channels. " + path);
          // 1 to 32 channels pass without a finding; 33 is reported with its value.
          if (channels > 32)
            Check<QT_SOUND_DESCRIPTOR_NUMBER_OF_CHANNELS_CHECK>(
                fmt::format("{}unknown number of channels value = {}. {}", entry, channels, path));
          // A version 2 entry states the bits of uncompressed samples only.
          const bool sized = a->Version != 2 || a->QTSoundSampleDescriptionV2.constBitsPerChannel != 0;
          // Version 2 keeps its sample size in a field of its own. A version 2 entry with 0 there
          // skips both size checks, while one with 20 is reported as unknown.
          const std::uint32_t size =
              a->Version == 2 ? a->QTSoundSampleDescriptionV2.constBitsPerChannel : a->SampleSize();
          if (sized && size == 0) Check<QT_SOUND_DESCRIPTOR_SAMPLE_SIZE_CHECK>(entry + "zero sample size. " + path);
          // Zero is not in the accepted set either, so a version 0 entry of size 0 raises both the
          // zero and the unknown finding.
          if (sized && size != 8 && size != 16 && size != 24 && size != 32)
            Check<QT_SOUND_DESCRIPTOR_SAMPLE_SIZE_CHECK>(
                fmt::format("{}unknown sample size value = {}. {}", entry, size, path));
          // The 16.16 rate of versions 0 and 1 cannot hold rates from 65536 on;
          // writers leave 0 there, and the media time scale is the rate.
          std::uint32_t rate = a->SampleRate();
          // With a stored rate of 0, a time scale of 96000 becomes the rate and passes. A time
          // scale of 48000 is not taken over, because that rate would have fitted the 16.16 field,
          // and the rate stays 0. The upper bound keeps the cast to 32 bits from cutting the
          // value.
          if (rate == 0 && a->Version != 2 && mdhd != nullptr && mdhd->QTMediaHeader().TimeScale > 0xFFFF &&
              mdhd->QTMediaHeader().TimeScale <= 0xFFFFFFFFll)
            rate = static_cast<std::uint32_t>(mdhd->QTMediaHeader().TimeScale);
          if (rate == 0) Check<QT_SOUND_DESCRIPTOR_SAMPLE_RATE_CHECK>(entry + "zero sample rate. " + path);
          // A rate still 0 at this point raises this finding as well as the one before it.
          if (!KnownSampleRate(rate))
            Check<QT_SOUND_DESCRIPTOR_SAMPLE_RATE_CHECK>(
                fmt::format("{}unknown sample rate value = {}. {}", entry, rate, path));
        }
        break;
      }
      case kTrackTypeTimecode: {
        if (stsd->TimecodeDescriptorsCount() <= 0)
          Check<QT_STSD_ENTRIES_ABSENCE>("stsd atom/box of timecode track has no description entries. " + path);
        int i = 0;
        for (const auto& t : stsd->TimecodeDescriptors()) {
          const auto& r = t->QTTimecodeDescriptorAtom();
          const std::string entry = fmt::format("Timecode descriptor #{} of stsd atom/box has ", i++);
          // In a timecode descriptor the data format is held in the field AtomType.
          if (NoDataFormat(r.AtomType))
            Check<QT_TIMECODE_DESCRIPTOR_DATA_FORMAT_PRESENCE>(entry + "no data format. " + path);
          // Time scale divided by frame duration gives the frame rate, as in 30000 / 1001 = 29.97,
          // and the number of frames is the whole count per second, 30 in that case. Each is
          // checked on its own, so one descriptor can raise all three findings.
          if (r.TimeScale == 0)
            Check<QT_TIMECODE_DESCRIPTOR_TIME_SCALE_CHECK>(entry + "zero time scale value. " + path);
          if (r.FrameDuration == 0)
            Check<QT_TIMECODE_DESCRIPTOR_FRAME_DURATION_CHECK>(entry + "zero frame duration value. " + path);
          if (r.NumberOfFrames == 0)
            Check<QT_TIMECODE_DESCRIPTOR_NUMBER_OF_FRAMES_CHECK>(entry + "zero number of frames value. " + path);
        }
        break;
      }
      // Other track types have no descriptor rules here; only the entry count above was checked
      // for them.
      default:
        break;
    }
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatesttsAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatesttsAtom", E_FAIL, [&] {
    const auto* stts = dynamic_cast<const TQTsttsAtom*>(Atom);
    if (stts == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    // A fragmented movie carries its sample timing in the fragments, so an empty table is normal
    // there. The other tables make the same exception.
    if (stts->QTTimeToSampleAtom().NumberOfEntries == 0 && !FFragmented)
      Check<QT_STTS_ENTRIES_ABSENCE>("stts atom/box has no entries. " + path);
    // Hint samples share a time when one media sample takes several packets,
    // and the duration of a track's last sample may not be known.
    const auto* stbl = dynamic_cast<const TQTstblAtom*>(Atom->OwnerAtom());
    // If the owner is not a sample table the track counts as not being a hint track, and zero
    // durations are reported.
    const bool hint = stbl != nullptr && stbl->TrackType() == kTrackTypeHint;
    const int entries = stts->EntriesCount();
    for (int i = 0; i < entries; ++i) {
      const TTimeToSampleRecord& e = *stts->GetTimeToSampleEntry(i);
      if (e.SampleCount == 0)
        Check<QT_STTS_SAMPLE_COUNT_CHECK>(fmt::format("stts atom/box has zero sample count entry #{}. {}", i, path));
      // The exemption needs the last entry to cover exactly one sample. After a run of 10 samples,
      // an entry of count 1 and duration 0 passes; count 2 with duration 0 is reported, because
      // the first of those two is not the track's last sample.
      const bool lastSample = i == entries - 1 && e.SampleCount == 1;
      if (e.SampleDuration == 0 && !hint && !lastSample)
        Check<QT_STTS_SAMPLE_DURATION_CHECK>(
            fmt::format("stts atom/box has zero sample duration entry #{}. {}", i, path));
    }
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatestssAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatestssAtom", E_FAIL, [&] {
    const auto* stss = dynamic_cast<const TQTstssAtom*>(Atom);
    if (stss == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    // An empty table says no sample is a sync sample: a finding only for a
    // track whose own tables list samples (a fragmented track lists them in
    // its fragments).
    if (stss->QTSyncSampleAtom().NumberOfEntries == 0 && !FFragmented) {
      const auto* stbl = dynamic_cast<const TQTstblAtom*>(Atom->OwnerAtom());
      // The sample count comes from stsz in the same table. Without an stsz nothing shows that the
      // track is empty, so the finding is raised.
      const TQTstszAtom* stsz = stbl != nullptr ? stbl->QTstszAtom() : nullptr;
      if (stsz == nullptr || stsz->SamplesCount() > 0)
        Check<QT_STSS_ENTRIES_ABSENCE>("stss atom/box has no entries. " + path);
    }
    std::int32_t previous = -1;
    for (int i = 0; i < stss->EntriesCount(); ++i) {
      const std::int32_t number = stss->GetSyncSampleEntry(i)->SampleNumber;
      // Sample numbers have to rise strictly, so a repeated number is reported as well.
      if (number <= previous)
        Check<QT_STSS_ENTRIES_CHECK>(fmt::format("stss atom/box has invalid entry#{}. {}", i, path));
      // Moves on even after a bad entry, so each number is compared with its direct neighbour: in
      // 1, 31, 16, 20 only 16, entry #2, is reported.
      previous = number;
    }
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatestscAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatestscAtom", E_FAIL, [&] {
    const auto* stsc = dynamic_cast<const TQTstscAtom*>(Atom);
    if (stsc == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    // 0 stands for no stsd or an stsd without entries; the description IDs are then not compared.
    std::uint32_t descriptions = 0;
    std::int64_t chunks = -1;  // no chunk offset table: not compared
    if (const TQTBaseAtom* owner = Atom->OwnerAtom()) {
      if (const auto* stsd = owner->FindChild<TQTstsdAtom>(fourcc("stsd")))
        descriptions = stsd->QTSampleDescriptionAtom().NumberOfEntries;
      // stco is preferred, and co64 is consulted only when no stco is found. An empty offset table
      // gives 0, not -1, so every run then starts past its end.
      if (const auto* stco = owner->FindChild<TQTstcoAtom>(fourcc("stco")))
        chunks = stco->EntriesCount();
      else if (const auto* co64 = owner->FindChild<TQTco64Atom>(fourcc("co64")))
        chunks = co64->EntriesCount();
    }
    if (stsc->QTSampleToChunkAtom().NumberOfEntries == 0 && !FFragmented)
      Check<QT_STSC_ENTRIES_ABSENCE>("stsc atom/box has no entries. " + path);
    std::int32_t previous = -1;
    for (int i = 0; i < stsc->EntriesCount(); ++i) {
      const TSampleToChunkEntry& e = *stsc->GetSampleToChunkEntry(i);
      // The signed copy turns values from 0x80000000 on negative, so they fail the order test; the
      // message prints the unsigned value from the file.
      const auto first = static_cast<std::int32_t>(e.FirstChunk);
      // A run that starts past the chunk offset table describes no chunk.
      if (first == 0 || first <= previous || (chunks >= 0 && e.FirstChunk > chunks))
        Check<QT_STSC_FIRST_CHUNK_CHECK>(
            fmt::format("stsc atom/box entry #{} has invalid FirstChunk value = {}. {}", i, e.FirstChunk, path));
      // Every run is checked separately, and one entry can raise this finding along with those for
      // its first chunk and its description.
      if (e.SamplesPerChunk == 0)
        Check<QT_STSC_SAMPLES_PER_CHUNK_CHECK>(
            fmt::format("stsc atom/box entry #{} has zero Samples Per Chunk value. {}", i, path));
      // Description IDs count from 1, so with 2 descriptions an ID of 2 is the last valid one and
      // 3 is reported.
      if (descriptions != 0 && e.SampleDescriptionID > descriptions)
        Check<QT_STSC_SAMPLE_DESCRIPTION_ID_CHECK>(
            fmt::format("stsc atom/box entry #{} has invalid Sample Descriptoion ID value = {}. {}", i,
                        e.SampleDescriptionID, path));
      previous = first;
    }
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatestszAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatestszAtom", E_FAIL, [&] {
    const auto* stsz = dynamic_cast<const TQTstszAtom*>(Atom);
    if (stsz == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    const TQTSampleSizeAtom& h = stsz->QTSampleSizeAtom();
    // A nonzero size here applies to all samples and the atom then has no size table, so there is
    // nothing further to check.
    if (h.SampleSize != 0) return S_OK;
    if (h.NumberOfEntries == 0 && !FFragmented)
      Check<QT_STSZ_DEFAULT_VALUE_CHECK>("stsz atom/box has no default Sample Size entry and Sample Size table. " +
                                         path);
    // Reached only when the common size is 0, which means that each sample has its own entry.
    // Every zero entry gives its own finding.
    const std::int64_t count = stsz->SamplesCount();
    for (std::int64_t i = 0; i < count; ++i)
      if (stsz->GetSampleSizeEntry(i)->SampleSize == 0)
        Check<QT_STSZ_SAMPLE_SIZE_ENTRIES_CHECK>(
            fmt::format("stsz atom/box Sample Size entry #{} has zero value. {}", i, path));
    return S_OK;
  });
}

HRESULT TQuickTimeRules::ValidatestcoAtom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.ValidatestcoAtom", E_FAIL, [&] {
    const auto* stco = dynamic_cast<const TQTstcoAtom*>(Atom);
    if (stco == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    // The stated count decides whether the table is empty, while the loop below runs over the
    // entries that were parsed.
    if (stco->QTChunkOffsetAtom().NumberOfEntries == 0 && !FFragmented)
      Check<QT_STCO_ENTRIES_ABSENCE>("stco atom/box has no entries. " + path);
    // Chunk offsets count from the start of the file, so in a self-contained movie an offset of 0
    // would put media data on top of the first atom's header.
    for (int i = 0; i < stco->EntriesCount(); ++i)
      if (stco->GetChunkOffset32Entry(i)->ChunkOffset == 0)
        Check<QT_STCO_ZERO_CHUNK_OFFSET_ENTRIES_PRESENCE>(
            fmt::format("stco atom/box Chunk Offset entry #{} has zero value. {}", i, path));
    return S_OK;
  });
}

// Applies the stco rules to the 64-bit table, which is needed once a chunk starts at 4294967296 or
// beyond, but reports under finding codes of its own. A change to the rules for one table usually
// belongs in both methods.
HRESULT TQuickTimeRules::Validateco64Atom(TQTBaseAtom* Atom) {
  return Guarded("TQuickTimeRules.Validateco64Atom", E_FAIL, [&] {
    const auto* co64 = dynamic_cast<const TQTco64Atom*>(Atom);
    if (co64 == nullptr) return S_OK;
    const std::string path = AtomBoxPath(*Atom);
    if (co64->QTChunkOffsetAtom().NumberOfEntries == 0 && !FFragmented)
      Check<QT_CO64_ENTRIES_ABSENCE>("co64 atom/box has no entries. " + path);
    for (int i = 0; i < co64->EntriesCount(); ++i)
      if (co64->GetChunkOffset64Entry(i)->ChunkOffset == 0)
        Check<QT_CO64_ZERO_ENTRIES_PRESENCE>(
            fmt::format("co64 atom/box Chunk Offset entry #{} has zero value. {}", i, path));
    return S_OK;
  });
}

}  // namespace tessaly
