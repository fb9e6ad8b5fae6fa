/*
 * Holds the contents of RTP and RTMP hint sample entries and of the small boxes inside them. Each
 * class pairs a plain record with a LoadFromMemory that fills it, and callers read the result
 * through a const accessor after a successful load. Four boxes differ only in name, error number
 * and record type, so they share the loader of TMP4ValueBox and supply the rest through two
 * virtual methods.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/check_numbers.h"

namespace tessaly {

// Fields in file order. The type is kept unconverted here, unlike in the other records, whose
// loaders pass it through FourCCBigEndian; compare the two kinds with care.
struct TMP4RtpHintSampleDescriptor {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;  // as stored
  std::uint8_t Reserved1[6] = {};
  std::uint32_t DataReferenceIndex = 0;
  std::uint32_t hinttrackversion = 0;
  std::uint32_t highestcompatibleversion = 0;
  std::uint32_t maxpacketsize = 0;
};

// RTP hint sample entry ('rtp ').
class TMP4rtp_Box : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4RtpHintSampleDescriptor& MP4RtpHintSampleDescriptor() const { return FMP4RtpHintSampleDescriptor; }

 private:
  TMP4RtpHintSampleDescriptor FMP4RtpHintSampleDescriptor;
};

// Boxes holding one 32-bit value after the header.
struct TMP4TimescaleEntryBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t timescale = 0;
};
struct TMP4TimeOffsetBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t offset = 0;
};
using TMP4SequenceOffsetBox = TMP4TimeOffsetBox;
struct TMP4AdobeMuxTimeOffsetBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t TimeOffset = 0;
};

// Loads a box of at least 12 bytes: size, type and one 32-bit value. Bytes after the value are
// ignored. A shorter box fails with FSize and FType already set and FValue unchanged.
class TMP4ValueBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;

 protected:
  // Used as the prefix of the name given to Guarded.
  virtual std::string_view ClassName() const = 0;
  // Number reported when the box is too short to hold its value.
  virtual std::int32_t IncompleteID() const = 0;
  std::uint32_t FSize = 0;
  std::uint32_t FType = 0;
  std::uint32_t FValue = 0;
};

class TMP4timsBox : public TMP4ValueBox {
 public:
  using TMP4ValueBox::TMP4ValueBox;
  // Builds the record by position, so the struct has to keep its members in the order size, type,
  // value. The accessors of the three sibling classes rely on the same order. It returns a fresh
  // copy, not a reference.
  TMP4TimescaleEntryBox MP4TimescaleEntryBox() const { return {FSize, FType, FValue}; }

 protected:
  std::string_view ClassName() const override { return "TMP4timsBox"; }
  std::int32_t IncompleteID() const override { return QT_TIMS_COMPLETENESS; }
};

class TMP4tsroBox : public TMP4ValueBox {
 public:
  using TMP4ValueBox::TMP4ValueBox;
  TMP4TimeOffsetBox MP4TimeOffsetBox() const { return {FSize, FType, FValue}; }

 protected:
  std::string_view ClassName() const override { return "TMP4tsroBox"; }
  std::int32_t IncompleteID() const override { return QT_TSRO_COMPLETENESS; }
};

class TMP4snroBox : public TMP4ValueBox {
 public:
  using TMP4ValueBox::TMP4ValueBox;
  TMP4SequenceOffsetBox MP4SequenceOffsetBox() const { return {FSize, FType, FValue}; }

 protected:
  std::string_view ClassName() const override { return "TMP4snroBox"; }
  std::int32_t IncompleteID() const override { return QT_SNRO_COMPLETENESS; }
};

class TMP4amtoBox : public TMP4ValueBox {
 public:
  using TMP4ValueBox::TMP4ValueBox;
  TMP4AdobeMuxTimeOffsetBox MP4AdobeMuxTimeOffsetBox() const { return {FSize, FType, FValue}; }

 protected:
  std::string_view ClassName() const override { return "TMP4amtoBox"; }
  std::int32_t IncompleteID() const override { return QT_AMTO_COMPLETENESS; }
};

struct TMP4AdobeMuxHintSampleEntryBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint8_t Reserved[6] = {};
  std::uint32_t DataReferenceIndex = 0;
  std::uint32_t HintTrackVersion = 0;
  std::uint32_t HighestCompatibleVersion = 0;
  // Stored in 16 bits, where the RTP entry uses 32.
  std::uint32_t MaxPacketSize = 0;
};

class TMP4rtmpBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4AdobeMuxHintSampleEntryBox& MP4AdobeMuxHintSampleEntryBox() const { return FMP4AdobeMuxHintSampleEntryBox; }

 private:
  TMP4AdobeMuxHintSampleEntryBox FMP4AdobeMuxHintSampleEntryBox;
};

// One mode of the process box, unpacked from three bytes: the mode, a byte of flags, and the
// default trailer size. The five flag fields hold 0 or 1 and Reserved holds 0 to 7.
struct TMuxHintProcessEntry {
  std::uint32_t HintTrackMode = 0;
  std::uint32_t TrailerLengthField = 0;
  std::uint32_t LengthField = 0;
  std::uint32_t ModeField = 0;
  std::uint32_t ConstructorCountField = 0;
  std::uint32_t PacketCountField = 0;
  std::uint32_t Reserved = 0;
  std::uint32_t TrailerDefaultSize = 0;
};

struct TMP4AdobeMuxHintProcessBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // Count as stored in one byte, so at most 255. After a failed load it can differ from the length
  // of the list; iterate over the list instead.
  std::uint32_t ModeCount = 0;
  std::vector<std::unique_ptr<TMuxHintProcessEntry>> MuxHintProcessEntryList;
  void ClearList() { MuxHintProcessEntryList.clear(); }
};

class TMP4amhpBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  // The reference stays valid as long as the box, but a reload clears the entries behind it.
  const TMP4AdobeMuxHintProcessBox& MP4AdobeMuxHintProcessBox() const { return *FMP4AdobeMuxHintProcessBox; }

 private:
  // Created with the box and not replaced by the loader, so the accessor and the loader
  // dereference it without a test.
  std::unique_ptr<TMP4AdobeMuxHintProcessBox> FMP4AdobeMuxHintProcessBox =
      std::make_unique<TMP4AdobeMuxHintProcessBox>();
};

}  // namespace tessaly
