// The sample and chunk lists of a track (methods of TQTtrakAtom).
#include <fmt/format.h>

#include <algorithm>

#include "atoms/load_budget.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/processing.h"
#include "atoms/sample_tables.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

// The sample list is a display list: samples 0 to 10,000 at most.
constexpr std::int64_t kLastListedSample = 10000;

}  // namespace

// Lists offset, size and sync state for the track's samples, starting at sample 0. For each one,
// stsc gives the chunk, stco or co64 the chunk's offset, and stsz the bytes that lie before the
// sample in that chunk. A false result can still leave the samples listed so far, so callers
// should not take a filled list as a sign of success.
bool TQTtrakAtom::BuildTrackSampleInfoList() {
  return GuardedLine("Error in TQTtrakAtom.BuildTrackSampleInfoList call...", false, [&] {
    FTrackSampleInfoList.clear();
    const std::uint32_t trackType = GetTrackType();
    const TQTstszAtom* stsz = nullptr;
    const TQTstssAtom* stss = nullptr;
    const TQTstscAtom* stsc = nullptr;
    const TQTstcoAtom* stco = nullptr;
    const TQTco64Atom* co64 = nullptr;
    // Each level is looked up only if the one above was found. A missing mdia, minf or stbl
    // therefore leaves all the table pointers null and ends in the stsz message below.
    const auto* mdia = FindChild<TQTmdiaAtom>(fourcc("mdia"));
    const auto* minf = mdia ? mdia->FindChild<TQTminfAtom>(fourcc("minf")) : nullptr;
    if (const auto* stbl = minf ? minf->FindChild<TQTstblAtom>(fourcc("stbl")) : nullptr) {
      stsz = stbl->FindChild<TQTstszAtom>(fourcc("stsz"));
      stss = stbl->FindChild<TQTstssAtom>(fourcc("stss"));
      stsc = stbl->FindChild<TQTstscAtom>(fourcc("stsc"));
      stco = stbl->FindChild<TQTstcoAtom>(fourcc("stco"));
      co64 = stbl->FindChild<TQTco64Atom>(fourcc("co64"));
    }
    if (stsz == nullptr) {
      DebugLog("Error in TQTtrakAtom.BuildTrackSampleInfoList - stsz not found.");
      return false;
    }
    if (stsc == nullptr) {
      DebugLog("Error in TQTtrakAtom.BuildTrackSampleInfoList - stsc not found.");
      return false;
    }
    // Either offset table will do. If both are present, the loop uses stco.
    if (stco == nullptr && co64 == nullptr) {
      DebugLog("Error in TQTtrakAtom.BuildTrackSampleInfoList - stco/co64 not found.");
      return false;
    }

    AddMessageToProcessingForm("0.00%");
    const std::int64_t count = stsz->SamplesCount();
    // The percentage runs against the samples that can be listed, not the full count: 25,000
    // samples give a base of 10,000. A count of 0 gives a base of 0, but then the loop that
    // divides by it does not run.
    const double progressBase = static_cast<double>(std::min(count, kLastListedSample));
    const bool firstSizeIsOne = stsz->GetSampleSizeEntry(0) != nullptr && stsz->GetSampleSizeEntry(0)->SampleSize == 1;
    // With a constant size the count alone claims the samples (a table holds
    // four bytes for each): they draw on the file's budget, if there is one.
    TLoadBudget* budget = stsz->QTSampleSizeAtom().SampleSize != 0 ? FindLoadBudget(*this) : nullptr;
    // Used for reserving memory only. The + 1 is there because indexes 0 and 10,000 both count.
    std::int64_t listed = std::min(count, kLastListedSample + 1);
    if (budget != nullptr) listed = std::min(listed, budget->UnbackedSamplesLeft());
    // A negative number turned into size_t would ask for an enormous reservation, hence the lower
    // bound of 0.
    FTrackSampleInfoList.reserve(static_cast<std::size_t>(std::max<std::int64_t>(listed, 0)));
    bool built = true;
    for (std::int64_t i = 0; i < count; ++i) {
      // Running out of budget is not treated as a failure: built stays true, and the method
      // returns true with a shortened list.
      if (budget != nullptr && !budget->TakeUnbackedSample()) {
        DebugLog("Error in TQTtrakAtom.BuildTrackSampleInfoList - samples past the file's budget are not listed.");
        break;
      }
      std::int64_t chunk = 0;
      std::int64_t delta = 0;
      std::int64_t before = 0;
      // The first call must come first, since it yields the delta that the second one needs. For
      // sample 5 with delta 2, samples 3 and 4 are summed; at 100 and 150 bytes, before is 250,
      // and a chunk at 1000 puts the sample at 1250.
      if (stsc->GetSampleChunkNumber(i, chunk, delta) != S_OK ||
          stsz->GetSamplesGroupSize(i - delta, delta, before) != S_OK) {
        built = false;
        break;
      }
      std::int64_t chunkOffset;
      if (stco != nullptr) {
        const TChunkOffset32Entry* e = stco->GetChunkOffset32Entry(chunk);
        if (e == nullptr) {
          built = false;
          break;
        }
        chunkOffset = e->ChunkOffset;
      } else {
        const TChunkOffset64Entry* e = co64->GetChunkOffset64Entry(chunk);
        if (e == nullptr) {
          built = false;
          break;
        }
        chunkOffset = e->ChunkOffset;
      }
      TTrackSampleInfo info;
      // A 64-bit chunk offset can lie close to the limit, and plain signed addition would be
      // undefined if it overflowed.
      if (__builtin_add_overflow(chunkOffset, before, &info.Offset)) {
        built = false;
        break;
      }
      info.Size = stsz->GetSampleSizeEntry(i)->SampleSize;
      // Without an stss table nothing is claimed about sync samples.
      info.SampleType = stss == nullptr ? kSampleTypeUnknown
                                        : (stss->IsSampleSync(i) ? kSampleTypeSync : kSampleTypeNonSync);
      // Added before the limit is tested, so sample 10,000 still gets in and a full list has
      // 10,001 entries.
      FTrackSampleInfoList.push_back(info);
      // Sound tracks with one-byte samples keep only their first sample.
      if ((trackType == fourcc("soun") && firstSizeIsOne) || i >= kLastListedSample) break;
      // Refreshed at every 500th sample to keep the form from slowing the loop. Sample 2500 of
      // 10,000 shows 25.00 %.
      if (i % 500 == 0) UpdateLastMessageToProcessingForm(fmt::format("{:.2f} %", i * 100.0 / progressBase));
      // Canceling also leaves built true, so the part listed so far is returned as a success.
      if (IsProcessingCanceled()) break;
    }
    // Reached from every break in the loop, so the progress line added before it does not stay
    // behind.
    ClearLastMessageFromProcessingForm();
    if (!built) {
      DebugLog("Error in TQTtrakAtom.BuildTrackSampleInfoList call...");
      return false;
    }
    return true;
  });
}

// Appends without checking the values or the list limit. A later BuildTrackSampleInfoList discards
// what was added.
bool TQTtrakAtom::AddSampleToList(std::int64_t offset, std::int64_t size, std::int32_t sampleType) {
  return GuardedLine("Error in TQTtrakAtom.AddSampleToList call...", false, [&] {
    FTrackSampleInfoList.push_back({offset, size, sampleType});
    return true;
  });
}

bool TQTtrakAtom::BuildTrackChunkInfoList() {
  return GuardedLine("Error in TQTtrakAtom.BuildTrackChunkInfoList call...", false, [&] {
    FTrackChunkInfoList.clear();
    // Stays true for an empty list or a single chunk. One chunk whose offset is not above the
    // previous one makes it false for good; equal offsets count as not increasing.
    FChunksIncremental = true;
    const TQTstblAtom* stbl = SampleTable();
    if (stbl == nullptr || stbl->QTstszAtom() == nullptr || stbl->QTstscAtom() == nullptr) return false;
    const TQTstszAtom& stsz = *stbl->QTstszAtom();
    const TQTstscAtom& stsc = *stbl->QTstscAtom();
    const TQTstcoAtom* stco = stbl->QTstcoAtom();
    const TQTco64Atom* co64 = stbl->QTco64Atom();
    if (stco == nullptr && co64 == nullptr) return false;

    const int chunks = stco != nullptr ? stco->EntriesCount() : co64->EntriesCount();
    FTrackChunkInfoList.reserve(static_cast<std::size_t>(chunks));
    // The running index of each chunk's first sample. Chunks of 3, 3 and 2 samples start at 0, 3
    // and 6.
    std::int64_t firstSample = 0;
    for (int c = 0; c < chunks; ++c) {
      TTrakChunkInfo info;
      info.Offset = stco != nullptr ? static_cast<std::int64_t>(stco->GetChunkOffset32Entry(c)->ChunkOffset)
                                    : co64->GetChunkOffset64Entry(c)->ChunkOffset;
      if (c > 0 && FChunksIncremental && FTrackChunkInfoList.back().Offset >= info.Offset) FChunksIncremental = false;
      std::uint32_t samples = 0;
      // The sample count from stsc feeds the size sum from stsz, so the order matters. On failure
      // the earlier chunks stay listed, and FChunksIncremental reflects just the offsets compared
      // up to then.
      if (stsc.GetSamplesPerChunk(c, samples) != S_OK || stsz.GetSamplesGroupSize(firstSample, samples, info.Size) != S_OK) {
        DebugLog("Error in TQTtrakAtom.BuildTrackChunkInfoList call...");
        return false;
      }
      FTrackChunkInfoList.push_back(info);
      firstSample += samples;
    }
    return true;
  });
}

// The pointer leads into the list and is lost when BuildTrackChunkInfoList runs again. Negative
// indexes are refused before the cast, which would turn them into huge ones.
PTrakChunkInfo TQTtrakAtom::GetTrackChunkInfo(std::int64_t index) const {
  return GuardedLine("Error in TQTtrakAtom.GetTrackChunkInfo call...", static_cast<PTrakChunkInfo>(nullptr), [&] {
    if (index < 0 || index >= static_cast<std::int64_t>(FTrackChunkInfoList.size()))
      return static_cast<PTrakChunkInfo>(nullptr);
    return &FTrackChunkInfoList[static_cast<std::size_t>(index)];
  });
}

}  // namespace tessaly
