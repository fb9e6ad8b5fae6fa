/*
 * Declares the atom classes for the segment, index and sample group boxes of MP4, each paired with
 * a plain record that mirrors the stored fields. LoadFromMemory fills the record and, in classes
 * that have one, a vector of entries; accessors then hand out references to the record or pointers
 * into the vector. Counts in a record are the stored ones, while EntriesCount, SamplesCount and
 * Compatible_Brands_Count give what is really held, and the two can differ after a failed load or
 * a change to the list. Records with a Fields template use one field order for reading and
 * writing.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/movie_headers.h"  // TCompatible_Brands, shared with ftyp

namespace tessaly {

// The order of the calls in Fields is the order of bytes in the box; moving one changes what is
// read as well as what is written.
struct TMP4stypBoxRec {
  // As read from the box. A change made here isn't saved: SaveToMemory takes size and type from
  // the header the base class writes.
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Major_Brand = 0;  // as stored
  std::uint32_t Minor_Version = 0;
  // The fields before the compatible brands, header included.
  template <class IO>
  void Fields(IO& io) {
    io.u32(AtomSize);
    io.u32(AtomType);
    io.fourcc(Major_Brand);
    io.u32(Minor_Version);
  }
};

class TMP4stypBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TMP4stypBoxRec& MP4stypBoxRec() const { return FMP4stypBoxRec; }
  // Gives write access, for example to set the major brand before saving; the compatible brands
  // are changed through the methods below.
  TMP4stypBoxRec& MP4stypBoxRec() { return FMP4stypBoxRec; }
  std::uint32_t Compatible_Brands_Count() const { return static_cast<std::uint32_t>(FQT_Compatible_Brands.size()); }
  std::uint32_t GetCompatible_BrandsEntry(std::uint32_t index) const;
  void SetCompatible_BrandsEntry(std::uint32_t index, std::uint32_t value);
  // Neither sorts nor looks for duplicates; brands are saved in the order they were added.
  void AddCompatible_Brand(std::uint32_t value) { FQT_Compatible_Brands.push_back({value}); }
  void ClearList() { FQT_Compatible_Brands.clear(); }
  // True when the brand (a fourcc value) is the major or a compatible brand.
  bool HasBrand(std::uint32_t brand) const;

 private:
  TMP4stypBoxRec FMP4stypBoxRec;
  std::vector<TCompatible_Brands> FQT_Compatible_Brands;
};

// Holds both widths of time and offset side by side. Version says which pair is in use: 0 means
// x32, anything else x64.
struct TMP4SegmentIndexBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t reference_ID = 0;
  std::uint32_t timescale = 0;
  std::uint32_t earliest_presentation_time_x32 = 0;
  std::uint32_t first_offset_x32 = 0;
  std::int64_t earliest_presentation_time_x64 = 0;
  std::int64_t first_offset_x64 = 0;
  std::uint32_t reserved = 0;
  // Stored in 16 bits, so at most 65535 entries.
  std::uint32_t reference_count = 0;
};

// Unpacked from three 32-bit words, so the fields have narrower ranges than their type: one bit
// for reference_type and starts_with_SAP, three bits for SAP_type, 28 bits for SAP_delta_time and
// 31 bits for referenced_size.
struct TMP4SegmentIndexEntry {
  std::uint32_t reference_type = 0;
  std::uint32_t referenced_size = 0;
  std::uint32_t subsegment_duration = 0;
  std::uint32_t starts_with_SAP = 0;
  std::uint32_t SAP_type = 0;
  std::uint32_t SAP_delta_time = 0;
};

class TMP4sidxBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TMP4SegmentIndexBox& MP4sidxRec() const { return FMP4sidxRec; }
  int EntriesCount() const { return static_cast<int>(FMP4sidxEntries.size()); }
  // Null for an index out of range. The atom keeps ownership of the entry.
  const TMP4SegmentIndexEntry* GetMP4SegmentIndexEntry(int index) const;
  bool ClearList();

 private:
  TMP4SegmentIndexBox FMP4sidxRec;
  std::vector<TMP4SegmentIndexEntry> FMP4sidxEntries;
};

struct TMP4SubsegmentIndexBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // As stored, and set even when the load fails later; EntriesCount is 0 in that case.
  std::uint32_t subsegment_count = 0;
};

// One byte range of a subsegment: the level it belongs to and its size.
struct TMP4SubsegmentRange {
  std::uint32_t level = 0;
  std::uint32_t range_size = 0;
};

struct TMP4SubsegmentIndexEntry {
  // Equals ranges.size() in entries that come from a load, since an entry is kept only once its
  // ranges have been read.
  std::uint32_t range_count = 0;
  std::vector<TMP4SubsegmentRange> ranges;
};

class TMP4ssixBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TMP4SubsegmentIndexBox& MP4ssixRec() const { return FMP4ssixRec; }
  int EntriesCount() const { return static_cast<int>(FMP4ssixEntries.size()); }
  const TMP4SubsegmentIndexEntry* GetMP4SubsegmentIndexEntry(int index) const;
  bool ClearList();

 private:
  TMP4SubsegmentIndexBox FMP4ssixRec;
  std::vector<TMP4SubsegmentIndexEntry> FMP4ssixEntries;
};

struct TMP4LevelAssignmentBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // From a single byte, so 255 at most. When the box is cut, it is larger than EntriesCount, which
  // counts only the whole levels.
  std::uint32_t level_count = 0;
};

// Which of the last three fields are filled depends on assignment_type: 0 sets grouping_type, 1
// sets grouping_type and its parameter, 4 sets sub_track_id. The others stay 0, so the type has to
// be looked at before a 0 is taken as a stored value.
struct TMP4LevelAssignmentEntry {
  std::uint32_t track_id = 0;
  std::uint32_t padding_flag = 0;
  std::uint32_t assignment_type = 0;
  std::uint32_t grouping_type = 0;  // big-endian number
  std::uint32_t grouping_type_parameter = 0;
  std::uint32_t sub_track_id = 0;
};

class TMP4levaBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TMP4LevelAssignmentBox& MP4levaRec() const { return FMP4levaRec; }
  int EntriesCount() const { return static_cast<int>(FMP4levaEntries.size()); }
  const TMP4LevelAssignmentEntry* GetMP4LevelAssignmentEntry(int index) const;
  bool ClearList();

 private:
  TMP4LevelAssignmentBox FMP4levaRec;
  std::vector<TMP4LevelAssignmentEntry> FMP4levaEntries;
};

struct TMP4ProducerReferenceTime {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t reference_track_ID = 0;
  // The 64 stored bits, with whole seconds in the upper half and the fraction in the lower half,
  // as in NTP. The type is signed, so a timestamp with its top bit set shows up as a negative
  // number.
  std::int64_t ntp_timestamp = 0;
  // From 32 bits in version 0 and 64 bits otherwise; the 32-bit form is never negative.
  std::int64_t media_time = 0;
};

class TMP4prftBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4ProducerReferenceTime& MP4ProducerReferenceTime() const { return FMP4ProducerReferenceTime; }

 private:
  TMP4ProducerReferenceTime FMP4ProducerReferenceTime;
};

struct TSampleGroupDescriptionBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t grouping_type = 0;  // as stored
  // Read in version 1 only and 0 in the others, so a 0 means an own length per entry only when
  // Version is 1.
  std::uint32_t default_lenght = 0;
  std::uint32_t entry_count = 0;
  // The first entry of a 'seig' group.
  std::uint32_t is_encrypted = 0;
  std::uint32_t IV_Size = 0;
  std::uint8_t KID[16] = {};
};

class TMP4sgpdBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TSampleGroupDescriptionBox& SampleGroupDescriptionBox() const { return FSampleGroupDescriptionBox; }
  // True once a 'seig' entry was read; only then IV_Size means anything.
  bool HasSeigEntry() const { return FHasSeigEntry; }

 private:
  // After a failed or non-seig load, the key fields here are zeros, which is why FHasSeigEntry is
  // kept beside it.
  TSampleGroupDescriptionBox FSampleGroupDescriptionBox;
  bool FHasSeigEntry = false;
};

struct TSampleToGroupBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t grouping_type = 0;  // as stored
  std::uint32_t grouping_type_parameter = 0;  // version 1 only
  std::uint32_t entry_count = 0;
  // The fields after version and flags that precede the entries.
  template <class IO>
  void Fields(IO& io) {
    io.fourcc(grouping_type);
    // Reading relies on Version being set beforehand. When saving, the same test decides whether
    // these 4 bytes are written, so changing Version changes the length of the box.
    if (Version == 1) io.u32(grouping_type_parameter);
    io.u32(entry_count);
  }
};

// One run of samples that share a group. With counts of 10 and 5, sample 11 is the first one of
// the second run.
struct TsbgpSampleEntry {
  std::uint32_t sample_count = 0;
  std::uint32_t group_description_index = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u32(sample_count);
    io.u32(group_description_index);
  }
};

class TMP4sbgpBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TSampleToGroupBox& MP4SampleToGroupBox() const { return FSampleToGroupBox; }
  // Lets a caller change grouping type and version before saving. A change to entry_count has no
  // effect on the output, because SaveToMemory counts the entries itself.
  TSampleToGroupBox& MP4SampleToGroupBox() { return FSampleToGroupBox; }
  std::uint32_t SamplesCount() const { return static_cast<std::uint32_t>(FpdinSamples.size()); }
  const TsbgpSampleEntry* GetSampleEntry(std::uint32_t index) const;
  void SetSampleEntry(std::uint32_t index, const TsbgpSampleEntry& value);
  // Doesn't touch entry_count in the record, so SamplesCount is the number to go by after a
  // change.
  void AddSampleEntry(const TsbgpSampleEntry& value) { FpdinSamples.push_back(value); }
  void ClearList() { FpdinSamples.clear(); }

 private:
  TSampleToGroupBox FSampleToGroupBox;
  std::vector<TsbgpSampleEntry> FpdinSamples;
};

struct TTrackExtensionPropertiesBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t track_id = 0;
};

class TMP4trepBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TTrackExtensionPropertiesBox& TrackExtensionPropertiesBox() const { return FTrackExtensionPropertiesBox; }

 private:
  TTrackExtensionPropertiesBox FTrackExtensionPropertiesBox;
};

}  // namespace tessaly
