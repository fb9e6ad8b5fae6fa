// Rules over the chunks of a movie's tracks: chunks of two tracks sharing
// bytes, and samples running past the mdat that holds their chunk.
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "atoms/fourcc.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/sample_tables.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "validators/quicktime/chunk_overlap.h"
#include "validators/quicktime/quicktime_rules.h"

namespace tessaly {
namespace {

// Overlapping pairs found in one run; a hostile file could otherwise make
// every chunk of one track overlap every chunk of another.
constexpr std::size_t kMaxOverlappingPairs = 10000;

// A chunk as a half-open byte range [Begin, End). A chunk without bytes at
// offset z stands for [z - 1, z): it then overlaps a chunk [p, e) exactly
// when p < z <= e, and another empty chunk only at the same offset, as the
// overlap rule has it.
struct TChunkRange {
  std::int64_t Begin;
  std::int64_t End;
  std::int32_t Track;
  std::int32_t Chunk;
};

TChunkRange MakeRange(const TTrakChunkInfo& info, std::int32_t track, std::int32_t chunk) {
  if (info.Size > 0) return {info.Offset, SaturatingAdd(info.Offset, info.Size), track, chunk};
  return {SaturatingAdd(info.Offset, -1), info.Offset, track, chunk};
}

}  // namespace

std::vector<TChunkOverlap> FindChunkOverlaps(std::span<const std::span<const TTrakChunkInfo>> tracks,
                                             std::size_t maxPairs, bool& cut) {
  std::vector<TChunkRange> ranges;
  for (std::size_t t = 0; t < tracks.size(); ++t)
    for (std::size_t c = 0; c < tracks[t].size(); ++c)
      ranges.push_back(MakeRange(tracks[t][c], static_cast<std::int32_t>(t), static_cast<std::int32_t>(c)));
  std::sort(ranges.begin(), ranges.end(), [](const TChunkRange& a, const TChunkRange& b) {
    return a.Begin != b.Begin ? a.Begin < b.Begin : (a.Track != b.Track ? a.Track < b.Track : a.Chunk < b.Chunk);
  });

  // The sweep keeps, per track, the ranges placed so far that may still reach
  // past the next start. Placing a range visits the open ranges of the other
  // tracks only: each one still open there is an overlap, and each one that
  // ended is dropped once. So a track overlapping itself costs nothing.
  std::vector<std::vector<const TChunkRange*>> open(tracks.size());
  std::vector<std::int32_t> openTracks;  // tracks with open ranges, unordered
  std::vector<TChunkOverlap> pairs;
  cut = false;
  for (const TChunkRange& r : ranges) {
    for (std::size_t t = 0; t < openTracks.size() && !cut;) {
      const std::int32_t track = openTracks[t];
      auto& list = open[static_cast<std::size_t>(track)];
      if (track != r.Track) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const TChunkRange* o) { return o->End <= r.Begin; }),
                   list.end());
        for (const TChunkRange* o : list) {
          if (pairs.size() == maxPairs) {
            cut = true;
            break;
          }
          pairs.push_back({o->Track, o->Chunk, r.Track, r.Chunk});
        }
      }
      if (list.empty()) {
        openTracks[t] = openTracks.back();
        openTracks.pop_back();
      } else {
        ++t;
      }
    }
    if (cut) break;
    auto& own = open[static_cast<std::size_t>(r.Track)];
    if (own.empty()) openTracks.push_back(r.Track);
    own.push_back(&r);
  }

  std::vector<TChunkOverlap> out;
  out.reserve(pairs.size() * 2);
  for (const TChunkOverlap& p : pairs) {
    out.push_back(p);
    out.push_back({p.TrackB, p.ChunkB, p.TrackA, p.ChunkA});
  }
  std::sort(out.begin(), out.end(), [](const TChunkOverlap& a, const TChunkOverlap& b) {
    if (a.TrackA != b.TrackA) return a.TrackA < b.TrackA;
    if (a.TrackB != b.TrackB) return a.TrackB < b.TrackB;
    return a.ChunkA != b.ChunkA ? a.ChunkA < b.ChunkA : a.ChunkB < b.ChunkB;
  });
  return out;
}

HRESULT TQuickTimeRules::ValidateChunksOverlap(TQTmoovAtom* Movie) {
  return Guarded("TQuickTimeRules.ValidateChunksOverlap", E_FAIL, [&] {
    std::vector<std::span<const TTrakChunkInfo>> chunks;
    for (std::int32_t t = 0; t < Movie->TracksCount(); ++t) {
      TQTtrakAtom* trak = Movie->GetTrack(t);
      // A list cut short by a broken table still holds the chunks before the fault.
      trak->BuildTrackChunkInfoList();
      chunks.emplace_back(trak->TrackChunkInfoList());
    }
    bool cut = false;
    for (const TChunkOverlap& r : FindChunkOverlaps(chunks, kMaxOverlappingPairs, cut)) {
      const TQTtrakAtom* a = Movie->GetTrack(r.TrackA);
      Check<QT_TRAK_CHUNK_OVERLAP_CHECK>(
          fmt::format("trak chunk overlap. TrackID: {}, Chunk: {} overlaps TrackID: {}, Chunk: {}. {}", a->TrackID(),
                      r.ChunkA, Movie->GetTrack(r.TrackB)->TrackID(), r.ChunkB, AtomBoxPath(*a)));
    }
    if (cut)
      DebugLog("rqv: TQuickTimeRules.ValidateChunksOverlap - too many overlapping chunks, the rest not reported.");
    return S_OK;
  });
}

namespace {

// True when every data reference of the track says its media is in this file.
bool SelfContained(const TQTtrakAtom& trak) {
  const TQTmdiaAtom* mdia = trak.QTmdiaAtom();
  const TQTminfAtom* minf = mdia != nullptr ? mdia->QTminfAtom() : nullptr;
  const TQTBaseAtom* dinf = minf != nullptr ? minf->QTdinfAtom() : nullptr;
  const auto* dref = dinf != nullptr ? dinf->FindChild<TQTdrefAtom>(fourcc("dref")) : nullptr;
  if (dref == nullptr) return true;
  for (int i = 0; i < dref->DataReferenceCount(); ++i)
    if ((dref->GetDataReferenceEntry(i)->Flags & 1) == 0) return false;
  return true;
}

struct TMediaData {
  std::int64_t Begin;  // first byte after the header
  std::int64_t End;
};

}  // namespace

HRESULT TQuickTimeRules::ValidateChunksInMediaData(TQTmoovAtom* Movie, const TQTBaseAtom& MainAtom) {
  return Guarded("TQuickTimeRules.ValidateChunksInMediaData", E_FAIL, [&] {
    std::vector<TMediaData> mdats;
    for (const auto& child : MainAtom.ChildAtoms())
      if (child->AtomType() == fourcc("mdat"))
        mdats.push_back({SaturatingAdd(child->AtomOffset(), child->HeaderSize()),
                         SaturatingAdd(child->AtomOffset(), child->GetAtomSize())});
    if (mdats.empty()) return S_OK;
    std::sort(mdats.begin(), mdats.end(), [](const TMediaData& a, const TMediaData& b) { return a.Begin < b.Begin; });

    for (std::int32_t t = 0; t < Movie->TracksCount(); ++t) {
      const TQTtrakAtom* trak = Movie->GetTrack(t);
      const TQTstblAtom* stbl = trak != nullptr ? trak->SampleTable() : nullptr;
      if (stbl == nullptr || stbl->QTstszAtom() == nullptr || stbl->QTstscAtom() == nullptr || !SelfContained(*trak))
        continue;
      const TQTstszAtom& stsz = *stbl->QTstszAtom();
      const TQTstscAtom& stsc = *stbl->QTstscAtom();
      // The chunk lists were built by the overlap rule.
      for (std::int32_t c = 0; c < trak->TrackChunkInfoCount(); ++c) {
        const TTrakChunkInfo& chunk = *trak->GetTrackChunkInfo(c);
        auto holder = std::upper_bound(mdats.begin(), mdats.end(), chunk.Offset,
                                       [](std::int64_t offset, const TMediaData& m) { return offset < m.Begin; });
        // A chunk that starts outside every mdat is not this rule's concern.
        if (holder == mdats.begin() || chunk.Offset >= std::prev(holder)->End) continue;
        const std::int64_t end = std::prev(holder)->End;
        if (SaturatingAdd(chunk.Offset, chunk.Size) <= end) continue;
        std::int64_t first = 0;
        std::uint32_t count = 0;
        if (stsc.GetChunkSampleInfo(c, first, count) != S_OK) break;
        // The first sample of the chunk whose bytes end past the mdat.
        std::int64_t low = 0;
        std::int64_t high = static_cast<std::int64_t>(count) - 1;
        while (low < high) {
          const std::int64_t middle = low + (high - low) / 2;
          std::int64_t bytes = 0;
          stsz.GetSamplesGroupSize(first, middle + 1, bytes);
          if (SaturatingAdd(chunk.Offset, bytes) > end)
            high = middle;
          else
            low = middle + 1;
        }
        Check<QT_STSZ_SAMPLE_SIZE_ENTRIES_CHECK>(
            fmt::format("stsz atom/box Sample Size entry #{} ends past the mdat atom/box of its chunk. {}", first + low,
                        AtomBoxPath(stsz)));
        break;  // one finding per track
      }
    }
    return S_OK;
  });
}

}  // namespace tessaly
