#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/record_io.h"

namespace tessaly {

class TQTtrakAtom;
class TMP4trexBox;

// The fields of an ISO sample-flags word.
struct TMP4SampleFlags {
  std::uint32_t reserved = 0;
  std::uint32_t sample_depends_on = 0;
  std::uint32_t sample_is_depended_on = 0;
  std::uint32_t sample_has_redundancy = 0;
  std::uint32_t sample_padding_value = 0;
  std::uint32_t sample_is_non_sync_sample = 0;
  std::uint32_t sample_degradation_priority = 0;
};
void DecodeSampleFlags(std::uint32_t flags, TMP4SampleFlags& out);

struct TMP4MovieExtendsHeader {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::int64_t FragmentDuration = 0;
  // The body after version and flags (version 1: 64 bits).
  template <class IO>
  void Fields(IO& io) {
    io.u32or64(Version == 1, FragmentDuration);
  }
};

class TMP4mehdBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4MovieExtendsHeader& MP4MovieExtendsHeader() const { return FMP4MovieExtendsHeader; }
  TMP4MovieExtendsHeader& MP4MovieExtendsHeader() { return FMP4MovieExtendsHeader; }

 private:
  TMP4MovieExtendsHeader FMP4MovieExtendsHeader;
};

struct TMP4TrakExtendsBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t track_ID = 0;
  std::uint32_t default_sample_description_index = 0;
  std::uint32_t default_sample_duration = 0;
  std::uint32_t default_sample_size = 0;
  std::uint32_t default_sample_flags = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u32(track_ID);
    io.u32(default_sample_description_index);
    io.u32(default_sample_duration);
    io.u32(default_sample_size);
    io.u32(default_sample_flags);
  }
};

class TMP4trexBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4TrakExtendsBox& MP4TrakExtendsBox() const { return FMP4TrakExtendsBox; }
  TMP4TrakExtendsBox& MP4TrakExtendsBox() { return FMP4TrakExtendsBox; }
  const TMP4SampleFlags& MP4SampleFlags() const { return FMP4SampleFlags; }
  // True once the whole body was read (its defaults then apply).
  bool Complete() const { return FComplete; }

 private:
  TMP4TrakExtendsBox FMP4TrakExtendsBox;
  TMP4SampleFlags FMP4SampleFlags;
  bool FComplete = false;
};

struct TMP4MovieFragment {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t sequence_number = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u32(sequence_number);
  }
};

class TMP4mfhdBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4MovieFragment& MP4MovieFragment() const { return FMP4MovieFragment; }
  TMP4MovieFragment& MP4MovieFragment() { return FMP4MovieFragment; }

 private:
  TMP4MovieFragment FMP4MovieFragment;
};

struct TMP4TrakFragmentHeaderBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t tf_flags = 0;
  std::uint32_t track_ID = 0;
  std::int64_t base_data_offset = 0;
  std::uint32_t sample_description_index = 0;
  std::uint32_t default_sample_duration = 0;
  std::uint32_t default_sample_size = 0;
  std::uint32_t default_sample_flags = 0;
  // The body after version and flags: the tf_flags bits say which fields
  // stand; stood(bit, whole) is told of each of those as it is taken.
  template <class IO, class Stood = TIgnoreStood>
  void Fields(IO& io, Stood&& stood = {}) {
    io.u32(track_ID);
    const auto optional = FlaggedFields(io, tf_flags, stood);
    optional(0x01, [&] { io.u64(base_data_offset); });
    optional(0x02, [&] { io.u32(sample_description_index); });
    optional(0x08, [&] { io.u32(default_sample_duration); });
    optional(0x10, [&] { io.u32(default_sample_size); });
    optional(0x20, [&] { io.u32(default_sample_flags); });
  }
};

class TMP4tfhdBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4TrakFragmentHeaderBox& MP4TrakFragmentHeaderBox() const { return FMP4TrakFragmentHeaderBox; }
  TMP4TrakFragmentHeaderBox& MP4TrakFragmentHeaderBox() { return FMP4TrakFragmentHeaderBox; }
  // default_sample_flags decoded (all 0 when the box has none).
  TMP4SampleFlags MP4SampleFlags() const;

  bool base_data_offset_presents() const { return Fbase_data_offset_presents; }
  void Setbase_data_offset_presents(bool v) { Fbase_data_offset_presents = v; }
  bool sample_description_index_presents() const { return Fsample_description_index_presents; }
  void Setsample_description_index_presents(bool v) { Fsample_description_index_presents = v; }
  bool default_sample_duration_presents() const { return Fdefault_sample_duration_presents; }
  void Setdefault_sample_duration_presents(bool v) { Fdefault_sample_duration_presents = v; }
  bool default_sample_size_presents() const { return Fdefault_sample_size_presents; }
  void Setdefault_sample_size_presents(bool v) { Fdefault_sample_size_presents = v; }
  bool default_sample_flags_presents() const { return Fdefault_sample_flags_presents; }
  void Setdefault_sample_flags_presents(bool v) { Fdefault_sample_flags_presents = v; }

  // Bytes the body takes for the set tf_flags bits.
  std::int64_t BodySize() const;

 private:
  TMP4TrakFragmentHeaderBox FMP4TrakFragmentHeaderBox;
  bool Fbase_data_offset_presents = false;
  bool Fsample_description_index_presents = false;
  bool Fdefault_sample_duration_presents = false;
  bool Fdefault_sample_size_presents = false;
  bool Fdefault_sample_flags_presents = false;
};

struct TMP4TrackFragmentRunBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t tf_flags = 0;
  std::uint32_t sample_count = 0;
  std::int32_t data_offset = 0;
  std::uint32_t first_sample_flags = 0;
  // The fields after version and flags that precede the samples; stood as
  // for tfhd.
  template <class IO, class Stood = TIgnoreStood>
  void Fields(IO& io, Stood&& stood = {}) {
    io.u32(sample_count);
    const auto optional = FlaggedFields(io, tf_flags, stood);
    optional(0x001, [&] { io.i32(data_offset); });
    optional(0x004, [&] { io.u32(first_sample_flags); });
  }
};

struct TtrunSampleEntry {
  std::uint32_t sample_duration = 0;
  std::uint32_t sample_size = 0;
  std::uint32_t sample_flags = 0;
  std::uint32_t sample_composition_time_offset = 0;
  // One sample's fields for the run's tf_flags.
  template <class IO>
  void Fields(IO& io, std::uint32_t tf_flags) {
    if (tf_flags & 0x100) io.u32(sample_duration);
    if (tf_flags & 0x200) io.u32(sample_size);
    if (tf_flags & 0x400) io.u32(sample_flags);
    if (tf_flags & 0x800) io.u32(sample_composition_time_offset);
  }
};

class TMP4trunBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4TrackFragmentRunBox& MP4TrackFragmentRunBox() const { return FMP4TrackFragmentRunBox; }
  TMP4TrackFragmentRunBox& MP4TrackFragmentRunBox() { return FMP4TrackFragmentRunBox; }

  // Entries are held only for runs with per-sample fields: a run without
  // them keeps its sample_count and no entries.
  std::uint32_t SamplesCount() const { return static_cast<std::uint32_t>(FtrunSamples.size()); }
  const TtrunSampleEntry* GetSampleEntry(std::uint32_t index) const;
  void SetSampleEntry(std::uint32_t index, const TtrunSampleEntry& value);
  void AddSampleEntry(const TtrunSampleEntry& value) { FtrunSamples.push_back(value); }
  void ClearList() { FtrunSamples.clear(); }

  bool data_offset_present() const { return Fdata_offset_present; }
  void Setdata_offset_present(bool v) { Fdata_offset_present = v; }
  bool first_sample_flags_present() const { return Ffirst_sample_flags_present; }
  void Setfirst_sample_flags_present(bool v) { Ffirst_sample_flags_present = v; }
  bool sample_duration_present() const { return Fsample_duration_present; }
  void Setsample_duration_present(bool v) { Fsample_duration_present = v; }
  bool sample_size_present() const { return Fsample_size_present; }
  void Setsample_size_present(bool v) { Fsample_size_present = v; }
  bool sample_flags_present() const { return Fsample_flags_present; }
  void Setsample_flags_present(bool v) { Fsample_flags_present = v; }
  bool sample_composition_time_offset_present() const { return Fsample_composition_time_offset_present; }
  void Setsample_composition_time_offset_present(bool v) { Fsample_composition_time_offset_present = v; }

  // Bytes per sample for the set tf_flags bits.
  std::int64_t PerSampleSize() const;

 private:
  TMP4TrackFragmentRunBox FMP4TrackFragmentRunBox;
  std::vector<TtrunSampleEntry> FtrunSamples;
  bool Fdata_offset_present = false;
  bool Ffirst_sample_flags_present = false;
  bool Fsample_duration_present = false;
  bool Fsample_size_present = false;
  bool Fsample_flags_present = false;
  bool Fsample_composition_time_offset_present = false;
};

struct TMP4TrackFragmentBaseMediaDecodeTimeBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::int64_t baseMediaDecodeTime = 0;
};

class TMP4tfdtBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4TrackFragmentBaseMediaDecodeTimeBox& MP4tfdtRec() const { return FMP4tfdtRec; }

 private:
  TMP4TrackFragmentBaseMediaDecodeTimeBox FMP4tfdtRec;
};

// One fragment sample as a track's sample list takes it.
struct TFragmentSample {
  std::int64_t Offset = 0;
  std::int32_t Size = 0;
  std::int32_t SampleType = 7;
};

class TMP4trafBox : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

  // The samples of every run in order. base is where the fragment's data
  // starts when the tfhd gives no base; dataEnd is set to where the last
  // run's data ends. trex (may be null) gives the movie's defaults. Samples
  // at a negative offset or at or past fileSize are left out. A run without
  // a sample table adds samples by its count alone: tablelessLeft (null: the
  // file size, for this call only) is how many such samples may still be
  // added, and each one takes it down by one.
  std::vector<TFragmentSample> CollectSamples(std::int64_t base, const TMP4trexBox* trex,
                                              std::int64_t fileSize, std::int64_t& dataEnd,
                                              std::int64_t* tablelessLeft = nullptr) const;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::unique_ptr<TQTBaseAtom> CreateChild(std::uint32_t type) override;
  void ClearShortcuts() override {
    FSeigIVSize = -1;
    FGroupAppliedUpTo = 0;
  }
  void ChildAdded(TQTBaseAtom* child) override;
  std::string_view ClassName() const override { return "TMP4trafBox"; }

 private:
  // IV size of the last 'seig' sample group read, -1 before any.
  std::int32_t FSeigIVSize = -1;
  // Children before this index have had a group's IV size applied.
  std::size_t FGroupAppliedUpTo = 0;
};

// The samples one track fragment adds to the track its tfhd names.
struct TTrafSamples {
  const TMP4trafBox* Traf = nullptr;
  std::uint32_t TrackID = 0;
  std::vector<TFragmentSample> Samples;
};

// What the binding of every moof of one file shares, so that binding a moof
// costs no more than its own boxes however many tracks the movie has: the
// movie, the file's size, the movie's tracks and trex boxes by track ID (the
// first of each), what each track says of itself once found (each look-up
// walks the track's boxes), and how many samples runs without a sample table
// may still add (the parser starts it at what the file's budget has
// left; else one per byte of the file).
class TFragmentBinding {
 public:
  struct TTrackFacts {
    std::uint32_t Type = 0;
    std::string TypeName;
    std::int32_t DefaultIVSize = -1;
  };
  TFragmentBinding(TQTBaseAtom* moov, std::int64_t fileSize);
  TQTBaseAtom* Movie() const { return FMovie; }
  std::int64_t FileSize() const { return FFileSize; }
  TQTtrakAtom* Track(std::uint32_t trackID) const;
  const TMP4trexBox* Trex(std::uint32_t trackID) const;
  const TTrackFacts& Facts(const TQTtrakAtom& trak);
  std::int64_t TablelessLeft = 0;

 private:
  TQTBaseAtom* FMovie;
  std::int64_t FFileSize;
  std::unordered_map<std::uint32_t, TQTtrakAtom*> FTracks;
  std::unordered_map<std::uint32_t, const TMP4trexBox*> FTrexes;
  std::unordered_map<const TQTtrakAtom*, TTrackFacts> FFacts;
};

class TMP4moofBox : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

  // Answers the movie's trex for a track ID, nullptr when there is none.
  using TTrexLookup = std::function<const TMP4trexBox*(std::uint32_t trackID)>;
  // The samples of every track fragment with a tfhd, in order. A fragment
  // without a base offset starts at the moof when it is the first or says
  // default-base-is-moof, else where the previous fragment's data ended.
  // tablelessLeft: as for the track fragments, shared by all of them.
  std::vector<TTrafSamples> CollectSamples(const TTrexLookup& trexFor, std::int64_t fileSize,
                                           std::int64_t* tablelessLeft = nullptr) const;

  // Binds every track fragment to the track its tfhd names and appends their
  // samples to its sample list. The binding is made once per file (the
  // parser's) and shared by all its fragments; false without a movie.
  bool SetMOOVAtom(TFragmentBinding& binding);

  std::int32_t TrackID() const { return FTrackID; }
  std::uint32_t TrackType() const { return FTrackType; }
  // The bound track's type name, by its handler type.
  const std::string& TrackTypeName() const;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  void ClearShortcuts() override { FTrackID = -1; }
  std::string_view ClassName() const override { return "TMP4moofBox"; }

 private:
  std::int32_t FTrackID = -1;
  std::uint32_t FTrackType = 0;
};

}  // namespace tessaly
