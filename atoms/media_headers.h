/*
 * Declares the records and atom classes for the media headers and their child boxes. An atom class
 * pairs a plain record with a loader that fills it, and callers get the record by const reference,
 * so its content changes through loading or, for nmhd and gmin, through AssignAtom. These two also
 * save themselves, using a Fields template that serves reading and writing alike. The containers
 * gmhd and tmcd have no loader of their own here: they supply a child table, report texts and a
 * class name to TQTContainerAtom.
 */
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "atoms/base_atom.h"

namespace tessaly {

// The media information headers of minf other than vmhd and smhd.

struct TMP4NullMediaHeader {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // Serves both directions. The word is packed first, io then either writes it or replaces it with
  // the stored one, and unpacking afterwards is right in both cases. Flags above 24 bits are cut:
  // 0x01000002 is stored as 2 and does not spill into the version. AtomSize and AtomType are not
  // part of Fields.
  template <class IO> void Fields(IO& io) {
    std::uint32_t word = Version << 24 | (Flags & 0xFFFFFF);
    io.u32(word);
    Version = word >> 24;
    Flags = word & 0xFFFFFF;
  }
};

class TMP4nmhdBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4NullMediaHeader& MP4NullMediaHeader() const { return FRecord; }

 private:
  TMP4NullMediaHeader FRecord;
};

// The fields from GraphicsMode on are held in 32 bits but take 16 in the box, so a value above
// 65535 does not survive saving.
struct TQTBaseMediaInfoAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t GraphicsMode = 0;
  std::uint32_t Opcolor_Red = 0;
  std::uint32_t Opcolor_Green = 0;
  std::uint32_t Opcolor_Blue = 0;
  std::uint32_t Balance = 0;
  std::uint32_t Reserved = 0;
  // The order of the calls is the layout of the box from byte 8 on. Adding or dropping a field
  // changes the 24 bytes that loading and saving pass as the box size.
  template <class IO> void Fields(IO& io) {
    std::uint32_t word = Version << 24 | (Flags & 0xFFFFFF);
    io.u32(word);
    Version = word >> 24;
    Flags = word & 0xFFFFFF;
    io.u16(GraphicsMode);
    io.u16(Opcolor_Red);
    io.u16(Opcolor_Green);
    io.u16(Opcolor_Blue);
    io.u16(Balance);
    io.u16(Reserved);
  }
};

class TQTgminAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TQTBaseMediaInfoAtom& QTBaseMediaInfoAtom() const { return FRecord; }

 private:
  TQTBaseMediaInfoAtom FRecord;
};

// TextFont to BackgroundColor lie without gaps from byte 12 to 29; two skipped bytes and the
// name's length byte follow.
struct TQTTimecodeMediaInformationAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t TextFont = 0;
  std::uint32_t TextFace = 0;
  std::uint32_t TextSize = 0;
  std::uint8_t TextColor[6] = {};        // as stored
  std::uint8_t BackgroundColor[6] = {};  // as stored
  // The name's bytes (the length byte is at 32, the name from 33).
  std::string FontName;
};

// Timecode text display settings, inside the tmcd of gmhd.
class TQTtcmiAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTTimecodeMediaInformationAtom& QTTimecodeMediaInformationAtom() const { return FRecord; }

 private:
  TQTTimecodeMediaInformationAtom FRecord;
};

// Takes 28 bytes in the box: the two PDU sizes are 16-bit there, the bit rates and reserved
// 32-bit.
struct TMP4HintMediaHeaderBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t maxPDUsize = 0;
  std::uint32_t avgPDUsize = 0;
  std::uint32_t maxbitrate = 0;
  std::uint32_t avgbitrate = 0;
  std::uint32_t reserved = 0;
};

class TMP4hmhdBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4HintMediaHeaderBox& MP4HintMediaHeaderBox() const { return FRecord; }

 private:
  TMP4HintMediaHeaderBox FRecord;
};

// Which fields mean something depends on entry_type: track_id for 0, track_id and tier_id for 1,
// reserved and output_view_id for 2, reserved, start_view_id and view_count for 3. The rest stay
// 0, so check entry_type before using a 0 as a value.
struct TMultiviewGroupItem {
  std::uint32_t entry_type = 0;
  std::uint32_t track_id = 0;
  std::uint32_t tier_id = 0;
  std::uint32_t reserved = 0;
  std::uint32_t output_view_id = 0;
  std::uint32_t start_view_id = 0;
  std::uint32_t view_count = 0;
};

struct TMultiviewGroupBox {
  static constexpr std::size_t kMaxEntries = 32;
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t multiview_group_id = 0;
  // The count as the box states it. It can exceed the size of MultiviewGroupItem, so loop over the
  // vector and not up to this number.
  std::uint32_t num_entries = 0;
  std::uint32_t reserved = 0;
  // The entries read, at most kMaxEntries.
  std::vector<TMultiviewGroupItem> MultiviewGroupItem;
};

class TMP4mvcgBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMultiviewGroupBox& MultiviewGroupBox() const { return FRecord; }

 private:
  TMultiviewGroupBox FRecord;
};

// Holds just the head of the box; the mvcg boxes inside become child atoms.
struct TMultiviewInformationBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
};

// Multiview information: a full box whose children start at byte 12.
class TMP4mvciBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  // LoadFromMemory calls this with the bytes after the head. It adds children without clearing the
  // earlier ones, which is done by LoadFromMemory.
  HRESULT ReadExtraAtoms(const std::uint8_t* data, std::int64_t size, std::int64_t relativeOffset);
  const TMultiviewInformationBox& MultiviewInformationBox() const { return FRecord; }

 private:
  TMultiviewInformationBox FRecord;
};

// Base media information header (QuickTime).
class TQTgmhdAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  // The view refers to a string literal, so it outlives the atom.
  std::string_view ClassName() const override { return "TQTgmhdAtom"; }
};

// The timecode media information container inside gmhd (the timecode
// sample entry is TQTtmcdAtom).
class TQTtmcdXAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  // Lists tcmi alone; it is reached by way of gmhd, whose own table creates this class for tmcd.
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TQTtmcdXAtom"; }
};

}  // namespace tessaly
