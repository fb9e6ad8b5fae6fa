/*
 * Declares the boxes abst, asrt, afrt and afra, each as a plain record of decoded fields plus a
 * class that fills it in LoadFromMemory and then hands it out through a const accessor. The abst
 * record refers to its asrt and afrt children through pointer lists, so those pointers are good
 * for as long as the child boxes live. None of the four classes declares a save or assign override
 * here. Counts stand beside the vectors they describe as separate fields, and nothing in the
 * records keeps the two in step.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atoms/base_atom.h"

namespace tessaly {

// The abst record below holds pointers to these classes before they are defined, and a pointer
// needs no more than the declaration.
class TMP4asrtBox;
class TMP4afrtBox;

struct TMP4BootstrapInfoBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t BootstrapinfoVersion = 0;
  // These four fields add up to 8 bits, one byte, but each is unpacked into its own word so that
  // callers need no masks.
  std::uint32_t Profile = 0;   // 2 bits
  std::uint32_t Live = 0;      // 1 bit
  std::uint32_t Update = 0;    // 1 bit
  std::uint32_t Reserved = 0;  // 4 bits
  std::uint32_t TimeScale = 0;
  std::uint64_t CurrentMediaTime = 0;
  std::uint64_t SmpteTimeCodeOffset = 0;
  std::string MovieIdentifier;
  std::uint32_t ServerEntryCount = 0;
  std::vector<std::string> ServerEntryTable;
  std::uint32_t QualityEntryCount = 0;
  std::vector<std::string> QualityEntryTable;
  std::string DrmData;
  std::string MetaData;
  std::uint32_t SegmentRunTableCount = 0;
  // Children of the box; these lists do not own them.
  std::vector<TMP4asrtBox*> SegmentRunTableEntries;
  std::uint32_t FragmentRunTableCount = 0;
  std::vector<TMP4afrtBox*> FragmentRunTableEntries;
};

class TMP4abstBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4BootstrapInfoBox& MP4BootstrapInfoBox() const { return FMP4BootstrapInfoBox; }

 private:
  // One body serves both run table lists, with T as the child class. The position is a reference,
  // so the caller can carry on behind what was consumed.
  template <typename T>
  bool LoadRunTable(const std::uint8_t* data, std::int64_t size, std::int64_t& position, std::vector<T*>& list);
  TMP4BootstrapInfoBox FMP4BootstrapInfoBox;
};

struct TSegmentRunEntry {
  std::uint32_t FirstSegment = 0;
  std::uint32_t FragmentsPerSegment = 0;
};

struct TMP4SegmentRunTableBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t QualityEntryCount = 0;
  std::vector<std::string> QualitySegmentUrlModifiers;
  std::uint32_t SegmentRunEntryCount = 0;
  std::vector<TSegmentRunEntry> SegmentRunEntryTable;
};

class TMP4asrtBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4SegmentRunTableBox& MP4SegmentRunTableBox() const { return FMP4SegmentRunTableBox; }

 private:
  TMP4SegmentRunTableBox FMP4SegmentRunTableBox;
};

struct TMP4FragmentRunEntry {
  std::uint32_t FirstFragment = 0;
  std::uint64_t FirstFragmentTimestamp = 0;
  std::uint32_t FragmentDuration = 0;
  std::uint8_t DiscontinuityIndicator = 0;
};

struct TMP4FragmentRunTableBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t TimeScale = 0;
  std::uint32_t QualityEntryCount = 0;
  std::vector<std::string> QualitySegmentUrlModifiers;
  std::uint32_t FragmentRunEntryCount = 0;
  std::vector<TMP4FragmentRunEntry> FragmentRunEntryTable;
  // Empties the run entries alone. FragmentRunEntryCount and the URL modifiers keep their old
  // values.
  void ClearList() { FragmentRunEntryTable.clear(); }
};

class TMP4afrtBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4FragmentRunTableBox& MP4FragmentRunTableBox() const { return *FMP4FragmentRunTableBox; }

 private:
  // Created with the box, because the accessor dereferences it without a null test. Code that
  // replaces it must leave a record in place.
  std::unique_ptr<TMP4FragmentRunTableBox> FMP4FragmentRunTableBox = std::make_unique<TMP4FragmentRunTableBox>();
};

struct TMP4LocalAccessEntry {
  std::uint64_t Time = 0;
  std::uint64_t Offset = 0;
};

// The offsets are held in 64 bits, so a value that comes from a narrower field fits unchanged.
struct TMP4GlobalAccessEntry {
  std::uint64_t Time = 0;
  std::uint64_t Segment = 0;
  std::uint32_t Fragment = 0;
  std::uint64_t AfraOffset = 0;
  std::uint64_t OffsetFromAfra = 0;
};

struct TMP4FragmentRandomAccessBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t LongIDs = 0;
  std::uint32_t LongOffsets = 0;
  std::uint32_t GlobalEntries = 0;
  std::uint32_t Reserved = 0;
  std::uint32_t TimeScale = 0;
  std::uint32_t EntryCount = 0;
  std::vector<TMP4LocalAccessEntry> LocalAccessEntries;
  std::uint32_t GlobalEntryCount = 0;
  std::vector<TMP4GlobalAccessEntry> GlobalAccessEntries;
  // Both entry lists go, but EntryCount and GlobalEntryCount stay as they were.
  void ClearLists() {
    LocalAccessEntries.clear();
    GlobalAccessEntries.clear();
  }
};

class TMP4afraBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4FragmentRandomAccessBox& MP4FragmentRandomAccessBox() const { return *FMP4FragmentRandomAccessBox; }

 private:
  // As in TMP4afrtBox, the record must exist for the whole life of the box, since the accessor
  // returns a reference to it.
  std::unique_ptr<TMP4FragmentRandomAccessBox> FMP4FragmentRandomAccessBox =
      std::make_unique<TMP4FragmentRandomAccessBox>();
};

}  // namespace tessaly
