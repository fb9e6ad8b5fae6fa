/*
 * Parses the tables that map samples to times, chunks, sizes and file positions, and answers
 * lookups on them. A load reads its table into a vector, and a declared count is checked against
 * the bytes left before memory is allocated. The chunk map and the size table also build an index
 * while loading, so later queries need no walk from the first sample. To find a sample's bytes, a
 * caller takes the chunk from stsc, its offset from stco or co64, and adds the stsz sizes of the
 * samples before it in that chunk.
 */
#include "atoms/sample_tables.h"

#include <algorithm>
#include <limits>

#include "atoms/check_numbers.h"
#include "atoms/record_io.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Reads the counted head, then count entries through entryFields. The head
// stays in record even when the table does not fit (list then empty).
// Answers false for a short head or table.
template <class Rec, class Entry, class EntryFields>
bool LoadCountedTable(const std::uint8_t* data, std::int64_t size, Rec& record, std::vector<Entry>& list,
                      std::int64_t entrySize, EntryFields entryFields) {
  // The old entries go first, so no failure below leaves a list that belongs to an earlier box.
  list.clear();
  ByteReader r(data, size);
  Rec head{};
  head.Fields(r);
  if (!r.ok()) {
    // A half-read head is not kept. The values were read into a local, and record goes back to its
    // defaults.
    record = Rec{};
    return false;
  }
  record = head;
  // Tested before the resize, so a count that does not fit allocates nothing. With 8-byte entries
  // and 80 bytes left, 10 passes and 11 fails.
  if (!CountFits(r, record.NumberOfEntries, entrySize)) return false;
  list.resize(record.NumberOfEntries);
  for (Entry& e : list) entryFields(r, e);
  // One check covers all the entry reads, as entryFields returns no result of its own.
  return r.ok();
}

// Answers null for a negative index or one past the end, which is how the entry getters report a
// missing entry. The pointer leads into the vector, so it must not be kept across a load or
// assign.
template <class T>
const T* EntryAt(const std::vector<T>& list, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return nullptr;
  return &list[static_cast<std::size_t>(index)];
}

// A template over the IO type, so one line describes the entry to both ByteReader and ByteWriter.
// The entry is a non-const reference because the reader fills it.
template <class IO>
void Offset32Fields(IO& io, TChunkOffset32Entry& e) {
  io.u32(e.ChunkOffset);
}
template <class IO>
void Offset64Fields(IO& io, TChunkOffset64Entry& e) {
  io.u64(e.ChunkOffset);
}

}  // namespace

// ---- stts ----

HRESULT TQTsttsAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTsttsAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 8 bytes per entry: a count and a duration, both read as signed 32-bit values.
    if (!LoadCountedTable(data, size, FRecord, FTimeToSampleList, 8, [](ByteReader& r, TTimeToSampleRecord& e) {
          r.i32(e.SampleCount);
          r.i32(e.SampleDuration);
        })) {
      // Covers a failure after the resize, when the list already has entries. FRecord may keep its
      // declared count, so the list and not the record tells how many entries can be used.
      FTimeToSampleList.clear();
      ReportIncompleteAtom(QT_STTS_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

const TTimeToSampleRecord* TQTsttsAtom::GetTimeToSampleEntry(std::int64_t index) const {
  return Guarded("TQTsttsAtom.GetTimeToSampleEntry", static_cast<const TTimeToSampleRecord*>(nullptr),
                 [&] { return EntryAt(FTimeToSampleList, index); });
}

std::int64_t TQTsttsAtom::GetDuration() const {
  return Guarded("TQTsttsAtom.GetDuration", std::int64_t{0}, [&] {
    // Each product fits in 63 bits; the sum saturates rather than wraps.
    std::int64_t sum = 0;
    // Entries of 10 samples lasting 1001 and 5 samples lasting 1000 give 10010 + 5000 = 15010
    // media time units.
    for (const TTimeToSampleRecord& e : FTimeToSampleList) {
      // One factor is widened first, since 100000 * 90000 is already too large for 32 bits.
      const std::int64_t product = static_cast<std::int64_t>(e.SampleCount) * e.SampleDuration;
      // On overflow the builtin still stores the wrapped sum, so it is replaced by the limit on
      // the side of the product's sign. Later entries are then added to that limit.
      if (__builtin_add_overflow(sum, product, &sum))
        sum = product > 0 ? kInt64Max : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
  });
}

// ---- ctts ----

HRESULT TQTcttsAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTcttsAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    if (!LoadCountedTable(data, size, FRecord, FCompositionTimeToSampleList, 8,
                          [](ByteReader& r, TCompositionTimeToSampleRecord& e) {
                            // The count is unsigned, but the offset is signed because a
                            // composition time may lie before the decoding time.
                            r.u32(e.SampleCount);
                            r.i32(e.SampleOffset);
                          })) {
      FCompositionTimeToSampleList.clear();
      DebugLog("rqv: Error in TQTcttsAtom.LoadFromMemory - invalid atom/box.");
      ReportIncompleteAtom(QT_CTTS_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

const TCompositionTimeToSampleRecord* TQTcttsAtom::GetCompositionTimeToSampleEntry(std::int64_t index) const {
  return Guarded("TQTcttsAtom.GetCompositionTimeToSampleEntry",
                 static_cast<const TCompositionTimeToSampleRecord*>(nullptr),
                 [&] { return EntryAt(FCompositionTimeToSampleList, index); });
}

// ---- stss ----

HRESULT TQTstssAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTstssAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Both search states are reset before the read. After a failed load the empty list counts as
    // sorted, and IsSampleSync then finds nothing.
    FSortedNumbers.clear();
    FSorted = true;
    if (!LoadCountedTable(data, size, FRecord, FSyncSampleList, 4,
                          [](ByteReader& r, TSyncSampleReocrd& e) { r.i32(e.SampleNumber); })) {
      FSyncSampleList.clear();
      // The sync sample table reports with the stts number and text.
      if (ReportFunction())
        ReportError(QT_STTS_COMPLETENESS, "Incomplete stts atom/box. Atom/Box path: " + GetAtomPathString());
      return E_FAIL;
    }
    // Equal neighbours still count as sorted, which the binary search can handle.
    FSorted = std::is_sorted(FSyncSampleList.begin(), FSyncSampleList.end(),
                             [](const TSyncSampleReocrd& a, const TSyncSampleReocrd& b) {
                               return a.SampleNumber < b.SampleNumber;
                             });
    if (!FSorted) {
      // The list itself keeps the stored order, because GetSyncSampleEntry indexes it. The search
      // gets a sorted copy of the numbers: a stored 5, 1, 3 is searched as 1, 3, 5. A table
      // already in order needs no copy.
      FSortedNumbers.reserve(FSyncSampleList.size());
      for (const TSyncSampleReocrd& e : FSyncSampleList) FSortedNumbers.push_back(e.SampleNumber);
      std::sort(FSortedNumbers.begin(), FSortedNumbers.end());
    }
    return S_OK;
  });
}

const TSyncSampleReocrd* TQTstssAtom::GetSyncSampleEntry(std::int64_t index) const {
  return Guarded("TQTstssAtom.GetSyncSampleEntry", static_cast<const TSyncSampleReocrd*>(nullptr),
                 [&] { return EntryAt(FSyncSampleList, index); });
}

bool TQTstssAtom::IsSampleSync(std::int64_t sampleIndex) const {
  return Guarded("TQTstssAtom.IsSampleSync", false, [&] {
    // The upper bound keeps the + 1 below within 32 bits: 2147483646 is the last index accepted
    // and gives number 2147483647.
    if (sampleIndex < 0 || sampleIndex >= std::numeric_limits<std::int32_t>::max()) return false;
    // Stored sample numbers start at 1, so index 0 looks for number 1.
    const auto number = static_cast<std::int32_t>(sampleIndex + 1);
    // FSorted picks the array that has the order binary_search relies on, so it has to be kept in
    // step with the list.
    if (FSorted) {
      return std::binary_search(FSyncSampleList.begin(), FSyncSampleList.end(), TSyncSampleReocrd{number},
                                [](const TSyncSampleReocrd& a, const TSyncSampleReocrd& b) {
                                  return a.SampleNumber < b.SampleNumber;
                                });
    }
    return std::binary_search(FSortedNumbers.begin(), FSortedNumbers.end(), number);
  });
}

// ---- stsc ----

HRESULT TQTstscAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTstscAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // 12 bytes per entry. The result is held back rather than acted on at once, because BuildIndex
    // has to run after a failure too.
    const bool ok = LoadCountedTable(data, size, FRecord, FSampleToChunkList, 12,
                                     [](ByteReader& r, TSampleToChunkEntry& e) {
                                       r.u32(e.FirstChunk);
                                       r.u32(e.SamplesPerChunk);
                                       r.u32(e.SampleDescriptionID);
                                     });
    if (!ok) FSampleToChunkList.clear();
    // With the list cleared by a failure this empties FRuns, so no lookup uses the runs of an
    // earlier table.
    BuildIndex();
    if (!ok) {
      ReportIncompleteAtom(QT_STSC_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

// Works in three passes: fill the derived counts in the entries, find how many leading entries are
// well formed, then turn those into runs. Entries with first chunk 1 and 10 samples per chunk,
// then first chunk 4 and 5 per chunk, give the runs {0, 3, 0, 10} and {3, 0x7FFFFFFF, 30, 5}:
// zero-based first chunk, chunks, first sample, samples per chunk.
void TQTstscAtom::BuildIndex() {
  FRuns.clear();
  const std::size_t n = FSampleToChunkList.size();
  for (std::size_t i = 0; i < n; ++i) {
    TSampleToChunkEntry& e = FSampleToChunkList[i];
    if (i + 1 == n) {
      // The table does not say where its last entry ends, so both counts get the largest signed
      // 32-bit value.
      e.ChunksCount = 0x7FFFFFFF;
      e.SamplesCount = 0x7FFFFFFF;
    } else {
      const std::uint32_t next = FSampleToChunkList[i + 1].FirstChunk;
      // First chunks 1 and 4 give 3. A successor that does not start later gives 0, where the
      // plain unsigned subtraction would wrap to a huge count.
      e.ChunksCount = next > e.FirstChunk ? next - e.FirstChunk : 0;
      e.SamplesCount = static_cast<std::uint64_t>(e.ChunksCount) * e.SamplesPerChunk;
    }
  }
  // The index covers the entries before the first ill-formed one.
  std::size_t k = 0;
  for (; k < n; ++k) {
    const TSampleToChunkEntry& e = FSampleToChunkList[k];
    // Chunk numbers start at 1, and the samples per chunk later serve as a divisor, so neither may
    // be 0.
    if (e.FirstChunk == 0 || e.SamplesPerChunk == 0) break;
    // The binary searches over FRuns need first chunks that strictly rise.
    if (k > 0 && e.FirstChunk <= FSampleToChunkList[k - 1].FirstChunk) break;
  }
  // Also true for an empty table, where k and n are both 0.
  FWellFormed = k == n;
  FRuns.reserve(k);
  std::int64_t firstSample = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const TSampleToChunkEntry& e = FSampleToChunkList[i];
    std::int64_t chunks;
    if (i + 1 < k) {
      chunks = static_cast<std::int64_t>(FSampleToChunkList[i + 1].FirstChunk) - e.FirstChunk;
    } else if (k == n) {
      chunks = 0x7FFFFFFF;  // the last entry runs to the end of the track
    } else {
      // Cut before an ill-formed entry: this run ends where that entry says
      // the next begins, or else with its own first chunk.
      const std::uint32_t next = FSampleToChunkList[k].FirstChunk;
      // For a run starting at chunk 5, a bad entry that starts at 8 leaves 3 chunks, and one that
      // starts at 5 or lower leaves 1.
      chunks = next > e.FirstChunk ? static_cast<std::int64_t>(next) - e.FirstChunk : 1;
    }
    // Stored before firstSample moves on, so the run gets the start of its own range.
    FRuns.push_back({static_cast<std::int64_t>(e.FirstChunk) - 1, chunks, firstSample, e.SamplesPerChunk});
    std::int64_t samples;
    // Advances firstSample to the start of the next run. Both factors can come close to 2^32, so
    // the product alone may pass 2^63.
    if (__builtin_mul_overflow(chunks, static_cast<std::int64_t>(e.SamplesPerChunk), &samples) ||
        __builtin_add_overflow(firstSample, samples, &firstSample)) {
      // Beyond 2^63 samples nothing can be addressed: stop the index here.
      FRuns.back().Chunks = (kInt64Max - FRuns.back().FirstSample) / e.SamplesPerChunk;
      // Cleared here too, since the runs no longer cover the whole table.
      FWellFormed = false;
      break;
    }
  }
}

// Finds the run that contains a zero-based chunk, or null when it lies before the first run or
// past the end of the run found. upper_bound gives the first run that starts after the chunk, so
// the one before it is the candidate. With first chunks 0 and 3, chunk 2 falls in the first run
// and chunk 3 in the second.
const TQTstscAtom::TRun* TQTstscAtom::RunOfChunk(std::int64_t chunkIndex) const {
  auto it = std::upper_bound(FRuns.begin(), FRuns.end(), chunkIndex,
                             [](std::int64_t c, const TRun& run) { return c < run.FirstChunk; });
  if (it == FRuns.begin()) return nullptr;
  --it;
  return chunkIndex - it->FirstChunk < it->Chunks ? &*it : nullptr;
}

const TSampleToChunkEntry* TQTstscAtom::GetSampleToChunkEntry(std::int64_t index) const {
  return Guarded("TQTstscAtom.GetSampleToChunkEntry", static_cast<const TSampleToChunkEntry*>(nullptr),
                 [&] { return EntryAt(FSampleToChunkList, index); });
}

// Maps a zero-based sample to its zero-based chunk and its position there. With the runs {0, 3, 0,
// 10} and {3, 0x7FFFFFFF, 30, 5}, sample 37 is 7 into the second run: 7 / 5 = 1 gives chunk 4, and
// 7 % 5 = 2 is the position. When no chunk is found, chunkIndex is 0 and sampleDelta is left as it
// was.
HRESULT TQTstscAtom::GetSampleChunkNumber(std::int64_t sampleIndex, std::int64_t& chunkIndex,
                                          std::int64_t& sampleDelta) const {
  return GuardedLine("Error in TQTstscAtom.GetSampleChunkNumber call...", E_FAIL, [&] {
    chunkIndex = 0;
    // Both tests protect the step back below: without runs, or with a negative sample, upper_bound
    // would return begin.
    if (FRuns.empty() || sampleIndex < 0) return E_FAIL;
    auto it = std::upper_bound(FRuns.begin(), FRuns.end(), sampleIndex,
                               [](std::int64_t s, const TRun& run) { return s < run.FirstSample; });
    --it;  // runs start at sample 0, so one always precedes
    const std::int64_t offset = sampleIndex - it->FirstSample;
    const std::int64_t chunkInRun = offset / it->SamplesPerChunk;
    // This can only fail in the last run, because an earlier run ends exactly where the next one
    // begins.
    if (chunkInRun >= it->Chunks) return E_FAIL;
    chunkIndex = it->FirstChunk + chunkInRun;
    sampleDelta = offset % it->SamplesPerChunk;
    return S_OK;
  });
}

HRESULT TQTstscAtom::GetSamplesPerChunk(std::int64_t chunkIndex, std::uint32_t& count) const {
  return GuardedLine("Error in TQTstscAtom.GetSamplesPerChunk call...", E_FAIL, [&] {
    const TRun* run = RunOfChunk(chunkIndex);
    // A chunk outside the runs gives a count of 0 and still S_OK, so callers have to look at the
    // count.
    count = run ? run->SamplesPerChunk : 0;
    return S_OK;
  });
}

// Counts the samples that precede a chunk. With the runs {0, 3, 0, 10} and {3, 0x7FFFFFFF, 30, 5},
// chunk 5 is 2 chunks into the second run, so the answer is 30 + 2 * 5 = 40.
HRESULT TQTstscAtom::GetChunkFirstSampleIndex(std::int64_t chunkIndex, std::int64_t& firstSampleIndex) const {
  return GuardedLine("Error in TQTstscAtom.GetChunkFirstSampleIndex call...", E_FAIL, [&] {
    firstSampleIndex = 0;
    auto it = std::upper_bound(FRuns.begin(), FRuns.end(), chunkIndex,
                               [](std::int64_t c, const TRun& run) { return c < run.FirstChunk; });
    // No run starts at or before this chunk, so no sample precedes it and 0 is the result.
    if (it == FRuns.begin()) return S_OK;
    --it;
    // A chunk past the end of the run is held at that end, which gives the first sample after the
    // run rather than an error.
    const std::int64_t chunks = std::min(chunkIndex - it->FirstChunk, it->Chunks);
    std::int64_t samples;
    if (__builtin_mul_overflow(chunks, static_cast<std::int64_t>(it->SamplesPerChunk), &samples) ||
        __builtin_add_overflow(it->FirstSample, samples, &firstSampleIndex)) {
      // The builtin may have stored a wrapped sum, so the result is zeroed before failing.
      firstSampleIndex = 0;
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TQTstscAtom::GetChunkSampleInfo(std::int64_t chunkIndex, std::int64_t& firstSampleIndex,
                                        std::uint32_t& samplesPerChunk) const {
  return GuardedLine("Error in TQTstscAtom.GetChunkSampleInfo call...", E_FAIL, [&] {
    // Set before the first call, so an error answered there still leaves a defined count.
    samplesPerChunk = 0;
    const HRESULT hr = GetChunkFirstSampleIndex(chunkIndex, firstSampleIndex);
    if (hr != S_OK) return hr;
    return GetSamplesPerChunk(chunkIndex, samplesPerChunk);
  });
}

// ---- stsz ----

HRESULT TQTstszAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTstszAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FQTSampleSizeList.clear();
    FBlockPrefix.clear();
    ByteReader r(data, size);
    // Parsed field by field, not through LoadCountedTable, because a nonzero SampleSize means that
    // no list follows the count.
    TQTSampleSizeAtom rec;
    rec.Head(r);
    r.u32(rec.SampleSize);
    r.u32(rec.NumberOfEntries);
    if (!r.ok()) {
      FRecord = TQTSampleSizeAtom{};
      ReportIncompleteAtom(QT_STSZ_COMPLETENESS);
      return E_FAIL;
    }
    FRecord = rec;
    // One shared entry that GetSampleSizeEntry hands out for each valid index when all samples
    // have the same size, so that pointer does not identify a sample.
    FTempSampleSizeEntry.SampleSize = rec.SampleSize;
    if (rec.SampleSize != 0) return S_OK;
    // On failure the list and the prefix sums are both empty, so SamplesCount answers 0 although
    // the record keeps the declared number.
    if (!CountFits(r, rec.NumberOfEntries, 4)) {
      ReportIncompleteAtom(QT_STSZ_COMPLETENESS);
      return E_FAIL;
    }
    FQTSampleSizeList.resize(rec.NumberOfEntries);
    FBlockPrefix.reserve(static_cast<std::size_t>(rec.NumberOfEntries / kPrefixBlock) + 1);
    // Cannot wrap: fewer than 2^32 sizes, each below 2^32, stay under 2^64.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < FQTSampleSizeList.size(); ++i) {
      // Stores the sum of the sizes before each block, so SizeBefore adds at most kPrefixBlock - 1
      // sizes itself. If a block had 4 entries, the sizes 10, 20, 30, 40, 50 would store 0 and
      // 100.
      if (static_cast<std::int64_t>(i) % kPrefixBlock == 0) FBlockPrefix.push_back(sum);
      r.u32(FQTSampleSizeList[i].SampleSize);
      sum += FQTSampleSizeList[i].SampleSize;
    }
    // The end of the list has a stored sum too when it starts a block.
    if (static_cast<std::int64_t>(FQTSampleSizeList.size()) % kPrefixBlock == 0) FBlockPrefix.push_back(sum);
    return S_OK;
  });
}

const TSampleSizeEntry* TQTstszAtom::GetSampleSizeEntry(std::int64_t index) const {
  return Guarded("TQTstszAtom.GetSampleSizeEntry", static_cast<const TSampleSizeEntry*>(nullptr), [&] {
    if (index < 0) return static_cast<const TSampleSizeEntry*>(nullptr);
    if (FRecord.SampleSize != 0) {
      return index < static_cast<std::int64_t>(FRecord.NumberOfEntries) ? &FTempSampleSizeEntry : nullptr;
    }
    return EntryAt(FQTSampleSizeList, index);
  });
}

std::int64_t TQTstszAtom::SamplesCount() const {
  return FRecord.SampleSize != 0 ? static_cast<std::int64_t>(FRecord.NumberOfEntries)
                                 : static_cast<std::int64_t>(FQTSampleSizeList.size());
}

// For a size list the answer is the difference of two prefix sums, so the work does not grow with
// samplesCount, and the range is first cut to the samples that exist. With sizes 10, 20, 30, a
// start of 1 and a count of 5 give 60 - 10 = 50.
HRESULT TQTstszAtom::GetSamplesGroupSize(std::int64_t startSampleIndex, std::int64_t samplesCount,
                                         std::int64_t& size) const {
  return GuardedLine("Error in TQTstszAtom.GetSamplesGroupSize call...", E_FAIL, [&] {
    size = 0;
    if (samplesCount <= 0) return S_OK;
    if (FRecord.SampleSize != 0) {
      // The constant size needs no list: 10 samples of 1024 bytes give 10240.
      if (__builtin_mul_overflow(samplesCount, static_cast<std::int64_t>(FRecord.SampleSize), &size)) {
        size = 0;
        return E_FAIL;
      }
      return S_OK;
    }
    const auto n = static_cast<std::int64_t>(FQTSampleSizeList.size());
    std::int64_t end;
    // A start and count whose sum passes the 64-bit limit are taken to mean up to the end of the
    // list.
    if (__builtin_add_overflow(startSampleIndex, samplesCount, &end)) end = kInt64Max;
    const std::int64_t lo = std::clamp<std::int64_t>(startSampleIndex, 0, n);
    const std::int64_t hi = std::clamp<std::int64_t>(end, 0, n);
    // The strict test also keeps SizeBefore away from an empty prefix list, as left by a failed
    // load.
    if (hi > lo) size = static_cast<std::int64_t>(SizeBefore(hi) - SizeBefore(lo));
    return S_OK;
  });
}

// Sums the sizes of entries 0 to i - 1: the stored sum of i's block plus the entries of that block
// before i. The caller must keep i between 0 and the list size, as nothing is checked here. When i
// is the list size on a block boundary, this uses the extra sum stored at the end of the load.
std::uint64_t TQTstszAtom::SizeBefore(std::int64_t i) const {
  const std::int64_t block = i / kPrefixBlock;
  std::uint64_t sum = FBlockPrefix[static_cast<std::size_t>(block)];
  for (std::int64_t k = block * kPrefixBlock; k < i; ++k) sum += FQTSampleSizeList[static_cast<std::size_t>(k)].SampleSize;
  return sum;
}

// ---- stco ----

HRESULT TQTstcoAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTstcoAtom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTstcoAtom>(*this, source, newOwner, hr);
    // Null means there is no source to copy from; hr then has the answer, and the table already
    // held stays as it is.
    if (src == nullptr) return hr;
    ClearList();
    FRecord = src->FRecord;
    FQTChunkOffset = src->FQTChunkOffset;
    return S_OK;
  });
}

HRESULT TQTstcoAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTstcoAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    if (!LoadCountedTable(data, size, FRecord, FQTChunkOffset, 4, Offset32Fields<ByteReader>)) {
      ClearList();
      ReportIncompleteAtom(QT_STCO_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TQTstcoAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTstcoAtom.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    // 16 bytes of head and 4 per offset, so 3 offsets need 28. Checked before the writer starts,
    // so a short buffer gets no partial table.
    if (size < 16 + 4 * static_cast<std::int64_t>(FQTChunkOffset.size())) {
      DebugLog("rqv: Error in TQTstcoAtom.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    // A copy, so that the count can be adjusted in a const method.
    TQTChunkOffsetAtom rec = FRecord;
    // The count of the entries held: a table cut short is written whole as read.
    rec.NumberOfEntries = static_cast<std::uint32_t>(FQTChunkOffset.size());
    rec.Fields(w);
    // Iterates by value, because Offset32Fields takes a non-const reference and the list is const
    // here.
    for (TChunkOffset32Entry e : FQTChunkOffset) Offset32Fields(w, e);
    return w.ok() ? S_OK : E_FAIL;
  });
}

const TChunkOffset32Entry* TQTstcoAtom::GetChunkOffset32Entry(std::int64_t index) const {
  return Guarded("TQTstcoAtom.GetChunkOffset32Entry", static_cast<const TChunkOffset32Entry*>(nullptr),
                 [&] { return EntryAt(FQTChunkOffset, index); });
}

void TQTstcoAtom::SetChunkOffset32Entry(std::int64_t index, const TChunkOffset32Entry& value) {
  Guarded("TQTstcoAtom.SetChunkOffset32Entry", 0, [&] {
    // An index outside the table is ignored without a report; setting an entry does not grow the
    // list.
    if (index >= 0 && index < static_cast<std::int64_t>(FQTChunkOffset.size()))
      FQTChunkOffset[static_cast<std::size_t>(index)].ChunkOffset = value.ChunkOffset;
    return 0;
  });
}

HRESULT TQTstcoAtom::ApplyOffset(std::int32_t offset) {
  return Guarded("TQTstcoAtom.ApplyOffset", E_FAIL, [&] {
    // The first pass only checks, so a single offset out of range leaves the whole table
    // unchanged. An offset of 100 moved by -200 gives -100 and is refused, as is 0xFFFFFFFF moved
    // by 1.
    for (const TChunkOffset32Entry& e : FQTChunkOffset) {
      const std::int64_t moved = static_cast<std::int64_t>(e.ChunkOffset) + offset;
      if (moved < 0 || moved > 0xFFFFFFFFll) {
        DebugLog("rqv: Error in TQTstcoAtom.ApplyOffset - chunk offset out of 32-bit range.");
        return E_FAIL;
      }
    }
    // The range was checked above, so the narrowing cast keeps the value.
    for (TChunkOffset32Entry& e : FQTChunkOffset)
      e.ChunkOffset = static_cast<std::uint32_t>(static_cast<std::int64_t>(e.ChunkOffset) + offset);
    return S_OK;
  });
}

// ---- co64 ----

HRESULT TQTco64Atom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTco64Atom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTco64Atom>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    ClearList();
    FRecord = src->FRecord;
    FQTChunkOffset = src->FQTChunkOffset;
    return S_OK;
  });
}

HRESULT TQTco64Atom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTco64Atom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // The same layout as stco, with 8 bytes per offset.
    if (!LoadCountedTable(data, size, FRecord, FQTChunkOffset, 8, Offset64Fields<ByteReader>)) {
      ClearList();
      DebugLog("rqv: Error in TQTco64Atom.LoadFromMemory - invalid atom/box.");
      ReportIncompleteAtom(QT_CO64_COMPLETENESS);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT TQTco64Atom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTco64Atom.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    // 16 bytes of head and 8 per offset, so 3 offsets need 40.
    if (size < 16 + 8 * static_cast<std::int64_t>(FQTChunkOffset.size())) {
      DebugLog("rqv: Error in TQTco64Atom.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    TQTChunkOffsetAtom rec = FRecord;
    // The count of the entries held: a table cut short is written whole as read.
    rec.NumberOfEntries = static_cast<std::uint32_t>(FQTChunkOffset.size());
    rec.Fields(w);
    for (TChunkOffset64Entry e : FQTChunkOffset) Offset64Fields(w, e);
    return w.ok() ? S_OK : E_FAIL;
  });
}

const TChunkOffset64Entry* TQTco64Atom::GetChunkOffset64Entry(std::int64_t index) const {
  return Guarded("TQTco64Atom.GetChunkOffset64Entry", static_cast<const TChunkOffset64Entry*>(nullptr),
                 [&] { return EntryAt(FQTChunkOffset, index); });
}

void TQTco64Atom::SetChunkOffset64Entry(std::int64_t index, const TChunkOffset64Entry& value) {
  Guarded("TQTco64Atom.SetChunkOffset64Entry", 0, [&] {
    if (index >= 0 && index < static_cast<std::int64_t>(FQTChunkOffset.size()))
      FQTChunkOffset[static_cast<std::size_t>(index)].ChunkOffset = value.ChunkOffset;
    return 0;
  });
}

HRESULT TQTco64Atom::ApplyOffset(std::int64_t offset) {
  return Guarded("TQTco64Atom.ApplyOffset", E_FAIL, [&] {
    // Checks all before changing any, as in stco. The builtin catches results that do not fit a
    // signed 64-bit value and the second test negative ones, so accepted results lie from 0 to
    // 2^63 - 1.
    for (const TChunkOffset64Entry& e : FQTChunkOffset) {
      std::int64_t moved;
      if (__builtin_add_overflow(e.ChunkOffset, offset, &moved) || moved < 0) {
        DebugLog("rqv: Error in TQTco64Atom.ApplyOffset - chunk offset out of range.");
        return E_FAIL;
      }
    }
    for (TChunkOffset64Entry& e : FQTChunkOffset) e.ChunkOffset += offset;
    return S_OK;
  });
}

// ---- cslg ----

HRESULT TQTcslgAtom::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TQTcslgAtom.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TQTcslgAtom>(*this, source, newOwner, hr);
    // There is no list, so the record is the whole copy, and hr is the answer whether or not there
    // was a source.
    if (src != nullptr) FRecord = src->FRecord;
    return hr;
  });
}

HRESULT TQTcslgAtom::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TQTcslgAtom.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ByteReader r(data, size);
    // Read into a local, so a box that is too short leaves FRecord as it was, where the counted
    // tables reset or overwrite theirs.
    TQTCompositionShiftLeastGreatestAtom rec;
    rec.Fields(r);
    if (!r.ok()) {
      ReportIncompleteAtom(QT_CSLG_COMPLETENESS);
      return E_FAIL;
    }
    FRecord = rec;
    return S_OK;
  });
}

HRESULT TQTcslgAtom::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TQTcslgAtom.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    // Smaller buffers are refused before the writer starts; w.ok() below reports a write that
    // still does not fit.
    if (size < 32) return InvalidBlockSize("TQTcslgAtom");
    ByteWriter w(data, size);
    TQTCompositionShiftLeastGreatestAtom rec = FRecord;
    rec.Fields(w);
    return w.ok() ? S_OK : E_FAIL;
  });
}

// ---- sdtp ----

HRESULT TMP4sdtpBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4sdtpBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TMP4sdtpBox>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    ClearList();
    FRecord = src->FRecord;
    FsdtpSamples = src->FsdtpSamples;
    return S_OK;
  });
}

HRESULT TMP4sdtpBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4sdtpBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearList();
    ByteReader r(data, size);
    TSampleDependencyTypeBox rec;
    rec.Head(r);
    if (!r.ok()) {
      ReportIncompleteBox(QT_SDTP_COMPLETENESS);
      return E_FAIL;
    }
    FRecord = rec;
    // One entry per byte up to the size field, within the bytes present.
    const std::int64_t end = std::min<std::int64_t>(FAtomSize, size);
    // An end below 12 would make the difference negative and turn it into a huge size, so such a
    // box gets an empty list.
    if (end > 12) FsdtpSamples.resize(static_cast<std::size_t>(end - 12));
    for (TsdtpSampleEntry& e : FsdtpSamples) {
      const std::uint8_t b = r.u8();
      // Four 2-bit values from the top down: 0x24 gives 0, 2, 1 and 0.
      e.reserved = b >> 6 & 3;
      e.sample_depends_on = b >> 4 & 3;
      e.sample_is_depended_on = b >> 2 & 3;
      e.sample_has_redundancy = b & 3;
    }
    return S_OK;
  });
}

HRESULT TMP4sdtpBox::SaveToMemory(std::uint8_t* data, std::int64_t size) const {
  return Guarded("TMP4sdtpBox.SaveToMemory", E_FAIL, [&] {
    const HRESULT hr = TQTBaseAtom::SaveToMemory(data, size);
    if (hr != S_OK) return hr;
    // One byte per entry after 12 bytes of head, so 8 entries need 20.
    if (size < 12 + static_cast<std::int64_t>(FsdtpSamples.size())) {
      DebugLog("rqv: Error in TMP4sdtpBox.SaveToMemory - insufficient memory.");
      return E_FAIL;
    }
    ByteWriter w(data, size);
    TSampleDependencyTypeBox rec = FRecord;
    rec.Head(w);
    for (const TsdtpSampleEntry& e : FsdtpSamples) {
      // The masks stop a value above 3, which SetSampleEntry lets in, from spilling into its
      // neighbour's bits. The values 0, 2, 1 and 0 pack back to 0x24.
      w.u8((e.reserved & 3) << 6 | (e.sample_depends_on & 3) << 4 | (e.sample_is_depended_on & 3) << 2 |
           (e.sample_has_redundancy & 3));
    }
    return w.ok() ? S_OK : E_FAIL;
  });
}

const TsdtpSampleEntry* TMP4sdtpBox::GetSampleEntry(std::int64_t index) const {
  return Guarded("TMP4sdtpBox.GetSampleEntry", static_cast<const TsdtpSampleEntry*>(nullptr),
                 [&] { return EntryAt(FsdtpSamples, index); });
}

void TMP4sdtpBox::SetSampleEntry(std::int64_t index, const TsdtpSampleEntry& value) {
  Guarded("TMP4sdtpBox.SetSampleEntry", 0, [&] {
    if (index >= 0 && index < static_cast<std::int64_t>(FsdtpSamples.size()))
      FsdtpSamples[static_cast<std::size_t>(index)] = value;
    return 0;
  });
}

// ---- saiz ----

HRESULT TMP4saizBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4saizBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TMP4saizBox>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    ClearList();
    FRecord = src->FRecord;
    Fsample_info_size_List = src->Fsample_info_size_List;
    return S_OK;
  });
}

HRESULT TMP4saizBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4saizBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearList();
    ByteReader r(data, size);
    TSampleAuxiliaryInformationSizesBox rec;
    rec.Head(r);
    // Bit 0 of the flags says whether these two fields are present. They sit before the default
    // size, so reading them wrongly would shift everything after.
    if (rec.Flags & 1) {
      r.fourcc(rec.aux_info_type);
      r.u32(rec.aux_info_type_parameter);
    }
    r.u8(rec.default_sample_info_size);
    r.u32(rec.sample_count);
    if (!r.ok()) {
      FRecord = TSampleAuxiliaryInformationSizesBox{};
      ReportIncompleteBox(QT_SAIZ_COMPLETENESS);
      return E_FAIL;
    }
    FRecord = rec;
    // A nonzero default applies to all samples and no list follows, so the list stays empty.
    if (rec.default_sample_info_size != 0) return S_OK;
    // One byte per sample. On failure the record keeps sample_count although the list is empty.
    if (!CountFits(r, rec.sample_count, 1)) {
      ReportIncompleteBox(QT_SAIZ_COMPLETENESS);
      return E_FAIL;
    }
    Fsample_info_size_List.resize(rec.sample_count);
    for (std::int32_t& s : Fsample_info_size_List) s = r.u8();
    return S_OK;
  });
}

HRESULT TMP4saizBox::SaveToMemory(std::uint8_t*, std::int64_t) const { return E_NOTIMPL; }

// Looks in the list alone, so an index out of range gives 0, and so does each index while the
// record has a nonzero default. The size then has to come from default_sample_info_size.
std::int32_t TMP4saizBox::Getsample_info_sizeEntry(std::int64_t index) const {
  return Guarded("TMP4saizBox.Getsample_info_sizeEntry", std::int32_t{0}, [&] {
    const std::int32_t* e = EntryAt(Fsample_info_size_List, index);
    return e ? *e : 0;
  });
}

// ---- saio ----

HRESULT TMP4saioBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4saioBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TMP4saioBox>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    ClearList();
    FRecord = src->FRecord;
    Foffset_List = src->Foffset_List;
    return S_OK;
  });
}

HRESULT TMP4saioBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4saioBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearList();
    ByteReader r(data, size);
    TSampleAuxiliaryInformationOffsetsBox rec;
    rec.Head(r);
    // The same optional pair as in saiz, placed here before the count.
    if (rec.Flags & 1) {
      r.fourcc(rec.aux_info_type);
      r.u32(rec.aux_info_type_parameter);
    }
    r.u32(rec.entry_count);
    // Version 0 stores 32-bit offsets and other versions 64-bit ones, so 3 entries take 12 or 24
    // bytes. The list has 64-bit values in both cases.
    const bool wide = rec.Version != 0;
    if (!r.ok() || !CountFits(r, rec.entry_count, wide ? 8 : 4)) {
      // Zeroed so that the record agrees with the empty list. If the head itself was short, the
      // record is reset as a whole instead.
      rec.entry_count = 0;
      FRecord = r.ok() ? rec : TSampleAuxiliaryInformationOffsetsBox{};
      ReportIncompleteBox(QT_SAIO_COMPLETENESS);
      return E_FAIL;
    }
    FRecord = rec;
    Foffset_List.resize(rec.entry_count);
    for (std::int64_t& offset : Foffset_List) r.u32or64(wide, offset);
    return S_OK;
  });
}

HRESULT TMP4saioBox::SaveToMemory(std::uint8_t*, std::int64_t) const { return E_NOTIMPL; }

// 0 stands for a missing entry but can also be a stored offset, so a caller that must tell them
// apart compares index with entry_count first.
std::int64_t TMP4saioBox::GetOffsetEntry(std::int64_t index) const {
  return Guarded("TMP4saioBox.GetOffsetEntry", std::int64_t{0}, [&] {
    const std::int64_t* e = EntryAt(Foffset_List, index);
    return e ? *e : 0;
  });
}

}  // namespace tessaly
