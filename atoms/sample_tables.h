#pragma once
#include <cstdint>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/movie_headers.h"

namespace tessaly {

// ---- records and entries ----

// Head of the tables whose entry count follows version and flags.
struct TCountedTableHeader : TFullBoxHeader {
  std::uint32_t NumberOfEntries = 0;
  template <class IO>
  void Fields(IO& io) {
    Head(io);
    io.u32(NumberOfEntries);
  }
};

struct TQTTimeToSampleAtom : TCountedTableHeader {};
struct TTimeToSampleRecord {
  std::int32_t SampleCount = 0;
  std::int32_t SampleDuration = 0;
};

struct TQTSampleToChunkAtom : TCountedTableHeader {};
struct TSampleToChunkEntry {
  std::uint32_t FirstChunk = 0;
  std::uint32_t SamplesPerChunk = 0;
  std::uint32_t SampleDescriptionID = 0;
  // Derived: chunks of this run (up to the next entry's first chunk) and
  // their samples; the last entry holds 0x7FFFFFFF in both. A next entry
  // whose first chunk is not greater gives 0 chunks.
  std::uint32_t ChunksCount = 0;
  std::uint64_t SamplesCount = 0;
};

struct TQTSampleSizeAtom : TFullBoxHeader {
  std::uint32_t SampleSize = 0;
  std::uint32_t NumberOfEntries = 0;
};
struct TSampleSizeEntry {
  std::uint32_t SampleSize = 0;
};

struct TQTChunkOffsetAtom : TCountedTableHeader {};
struct TChunkOffset32Entry {
  std::uint32_t ChunkOffset = 0;
};
struct TChunkOffset64Entry {
  std::int64_t ChunkOffset = 0;
};

struct TQTSyncSampleAtom : TCountedTableHeader {};
struct TSyncSampleReocrd {
  std::int32_t SampleNumber = 0;  // 1-based
};

struct TQTCompositionTimeToSampleAtom : TCountedTableHeader {};
struct TCompositionTimeToSampleRecord {
  std::uint32_t SampleCount = 0;
  std::int32_t SampleOffset = 0;
};

struct TQTCompositionShiftLeastGreatestAtom : TFullBoxHeader {
  std::int32_t compositionOffsetToDTDDeltaShift = 0;
  std::int32_t leastDecodeToDisplayDelta = 0;
  std::int32_t greatestDecodeToDisplayDelta = 0;
  std::int32_t displayStartTime = 0;
  std::int32_t displayEndTime = 0;

  template <class IO>
  void Fields(IO& io) {
    Head(io);
    io.i32(compositionOffsetToDTDDeltaShift);
    io.i32(leastDecodeToDisplayDelta);
    io.i32(greatestDecodeToDisplayDelta);
    io.i32(displayStartTime);
    io.i32(displayEndTime);
  }
};

struct TSampleDependencyTypeBox : TFullBoxHeader {};
struct TsdtpSampleEntry {
  std::uint32_t reserved = 0;
  std::uint32_t sample_depends_on = 0;
  std::uint32_t sample_is_depended_on = 0;
  std::uint32_t sample_has_redundancy = 0;
  // Four two-bit fields in one byte.
  template <class IO>
  void Fields(IO& io) {
    std::uint8_t b = static_cast<std::uint8_t>((reserved & 3) << 6 | (sample_depends_on & 3) << 4 |
                                               (sample_is_depended_on & 3) << 2 | (sample_has_redundancy & 3));
    io.u8(b);
    reserved = b >> 6 & 3;
    sample_depends_on = b >> 4 & 3;
    sample_is_depended_on = b >> 2 & 3;
    sample_has_redundancy = b & 3;
  }
};

// aux_info_type and aux_info_type_parameter are present when flags bit 0 is set.
struct TSampleAuxiliaryInformationSizesBox : TFullBoxHeader {
  std::uint32_t aux_info_type = 0;  // code as stored
  std::uint32_t aux_info_type_parameter = 0;
  std::uint32_t default_sample_info_size = 0;
  std::uint32_t sample_count = 0;
};

struct TSampleAuxiliaryInformationOffsetsBox : TFullBoxHeader {
  std::uint32_t aux_info_type = 0;  // code as stored
  std::uint32_t aux_info_type_parameter = 0;
  std::uint32_t entry_count = 0;
};

// ---- atoms ----

class TQTsttsAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTTimeToSampleAtom& QTTimeToSampleAtom() const { return FRecord; }
  const TTimeToSampleRecord* GetTimeToSampleEntry(std::int64_t index) const;
  int EntriesCount() const { return static_cast<int>(FTimeToSampleList.size()); }
  // Sum of SampleCount x SampleDuration, each product in 64 bits.
  std::int64_t GetDuration() const;

 private:
  TQTTimeToSampleAtom FRecord;
  std::vector<TTimeToSampleRecord> FTimeToSampleList;
};

class TQTcttsAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTCompositionTimeToSampleAtom& QTCompositionTimeToSampleAtom() const { return FRecord; }
  const TCompositionTimeToSampleRecord* GetCompositionTimeToSampleEntry(std::int64_t index) const;
  int EntriesCount() const { return static_cast<int>(FCompositionTimeToSampleList.size()); }

 private:
  TQTCompositionTimeToSampleAtom FRecord;
  std::vector<TCompositionTimeToSampleRecord> FCompositionTimeToSampleList;
};

class TQTstssAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTSyncSampleAtom& QTSyncSampleAtom() const { return FRecord; }
  const TSyncSampleReocrd* GetSyncSampleEntry(std::int64_t index) const;
  int EntriesCount() const { return static_cast<int>(FSyncSampleList.size()); }
  // True when some entry lists sample sampleIndex (0-based) as sync.
  bool IsSampleSync(std::int64_t sampleIndex) const;

 private:
  TQTSyncSampleAtom FRecord;
  std::vector<TSyncSampleReocrd> FSyncSampleList;
  // Sorted sample numbers, kept only when the table itself is unsorted.
  std::vector<std::int32_t> FSortedNumbers;
  bool FSorted = true;
};

class TQTstscAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTSampleToChunkAtom& QTSampleToChunkAtom() const { return FRecord; }
  const TSampleToChunkEntry* GetSampleToChunkEntry(std::int64_t index) const;
  int EntriesCount() const { return static_cast<int>(FSampleToChunkList.size()); }

  // Chunk (0-based) of a sample and the sample's position within it.
  // E_FAIL past the chunks the table describes.
  HRESULT GetSampleChunkNumber(std::int64_t sampleIndex, std::int64_t& chunkIndex, std::int64_t& sampleDelta) const;
  // Samples of a chunk; 0 for a chunk no entry describes.
  HRESULT GetSamplesPerChunk(std::int64_t chunkIndex, std::uint32_t& count) const;
  // Index of a chunk's first sample (samples of all chunks before it).
  HRESULT GetChunkFirstSampleIndex(std::int64_t chunkIndex, std::int64_t& firstSampleIndex) const;
  HRESULT GetChunkSampleInfo(std::int64_t chunkIndex, std::int64_t& firstSampleIndex,
                             std::uint32_t& samplesPerChunk) const;
  // False when an entry has a first chunk of 0, not above its predecessor's,
  // or no samples per chunk; lookups then stop before that entry.
  bool WellFormed() const { return FWellFormed; }

 private:
  // A run of chunks with the same samples per chunk, with the index of its
  // first chunk and first sample.
  struct TRun {
    std::int64_t FirstChunk;
    std::int64_t Chunks;
    std::int64_t FirstSample;
    std::uint32_t SamplesPerChunk;
  };
  void BuildIndex();
  // The run that holds chunkIndex, or nullptr.
  const TRun* RunOfChunk(std::int64_t chunkIndex) const;

  TQTSampleToChunkAtom FRecord;
  std::vector<TSampleToChunkEntry> FSampleToChunkList;
  std::vector<TRun> FRuns;
  bool FWellFormed = true;
};

class TQTstszAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTSampleSizeAtom& QTSampleSizeAtom() const { return FRecord; }
  // With a constant size, one shared entry holding it for every index below
  // NumberOfEntries; else the list entry; nullptr past either.
  const TSampleSizeEntry* GetSampleSizeEntry(std::int64_t index) const;
  // Samples the atom describes: NumberOfEntries with a constant size, else
  // the entries read.
  std::int64_t SamplesCount() const;
  // Total size of samples start .. start + count - 1; samples past the list
  // count 0.
  HRESULT GetSamplesGroupSize(std::int64_t startSampleIndex, std::int64_t samplesCount, std::int64_t& size) const;

 private:
  TQTSampleSizeAtom FRecord;
  std::vector<TSampleSizeEntry> FQTSampleSizeList;
  TSampleSizeEntry FTempSampleSizeEntry;
  // Sum of the sizes of samples before i (list form only), from one stored
  // sum per block of kPrefixBlock samples plus at most a block of entries.
  std::uint64_t SizeBefore(std::int64_t i) const;
  static constexpr std::int64_t kPrefixBlock = 64;
  // FBlockPrefix[b] = sum of the sizes of samples 0 .. b * kPrefixBlock - 1.
  std::vector<std::uint64_t> FBlockPrefix;
};

class TQTstcoAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TQTChunkOffsetAtom& QTChunkOffsetAtom() const { return FRecord; }
  const TChunkOffset32Entry* GetChunkOffset32Entry(std::int64_t index) const;
  void SetChunkOffset32Entry(std::int64_t index, const TChunkOffset32Entry& value);
  int EntriesCount() const { return static_cast<int>(FQTChunkOffset.size()); }
  // Shifts every offset; refuses (E_FAIL, nothing changed) a shift that
  // would move any offset outside 0..0xFFFFFFFF.
  HRESULT ApplyOffset(std::int32_t offset);

 private:
  void ClearList() { FQTChunkOffset.clear(); }
  TQTChunkOffsetAtom FRecord;
  std::vector<TChunkOffset32Entry> FQTChunkOffset;
};

class TQTco64Atom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TQTChunkOffsetAtom& QTChunkOffsetAtom() const { return FRecord; }
  const TChunkOffset64Entry* GetChunkOffset64Entry(std::int64_t index) const;
  void SetChunkOffset64Entry(std::int64_t index, const TChunkOffset64Entry& value);
  int EntriesCount() const { return static_cast<int>(FQTChunkOffset.size()); }
  // Refuses (E_FAIL, nothing changed) a shift that would make any offset
  // negative or overflow.
  HRESULT ApplyOffset(std::int64_t offset);

 private:
  void ClearList() { FQTChunkOffset.clear(); }
  TQTChunkOffsetAtom FRecord;
  std::vector<TChunkOffset64Entry> FQTChunkOffset;
};

class TQTcslgAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TQTCompositionShiftLeastGreatestAtom& QTCompositionShiftLeastGreatestAtom() const { return FRecord; }

 private:
  TQTCompositionShiftLeastGreatestAtom FRecord;
};

class TMP4sdtpBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TSampleDependencyTypeBox& MP4SampleDependencyTypeBox() const { return FRecord; }
  const TsdtpSampleEntry* GetSampleEntry(std::int64_t index) const;
  void SetSampleEntry(std::int64_t index, const TsdtpSampleEntry& value);
  int SamplesCount() const { return static_cast<int>(FsdtpSamples.size()); }

 private:
  void ClearList() { FsdtpSamples.clear(); }
  TSampleDependencyTypeBox FRecord;
  std::vector<TsdtpSampleEntry> FsdtpSamples;
};

class TMP4saizBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TSampleAuxiliaryInformationSizesBox& SampleAuxiliaryInformationSizesBox() const { return FRecord; }
  // The per-sample size, 0 past the list.
  std::int32_t Getsample_info_sizeEntry(std::int64_t index) const;
  // 0 with a default size.
  int sample_info_size_Count() const { return static_cast<int>(Fsample_info_size_List.size()); }

 private:
  void ClearList() { Fsample_info_size_List.clear(); }
  TSampleAuxiliaryInformationSizesBox FRecord;
  std::vector<std::int32_t> Fsample_info_size_List;
};

class TMP4saioBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TSampleAuxiliaryInformationOffsetsBox& SampleAuxiliaryInformationOffsetsBox() const { return FRecord; }
  // The offset, 0 past the list.
  std::int64_t GetOffsetEntry(std::int64_t index) const;
  int offset_Count() const { return static_cast<int>(Foffset_List.size()); }

 private:
  void ClearList() { Foffset_List.clear(); }
  TSampleAuxiliaryInformationOffsetsBox FRecord;
  std::vector<std::int64_t> Foffset_List;
};

}  // namespace tessaly
