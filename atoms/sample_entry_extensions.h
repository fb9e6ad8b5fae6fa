/*
 * Defines the record structs and box classes for the extensions of a sample entry, such as colour,
 * aspect ratio, bit rate and channel layout. A box class loads bytes into its private FRecord and
 * hands it out through a const accessor, so callers can read the parsed values but not edit them
 * there. Where a record has a Fields template, that one list serves both reading and writing,
 * which makes its order and widths the box layout. The wave box differs: it is a container and has
 * children instead of a record.
 */
#pragma once
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "atoms/base_atom.h"

namespace tessaly {

// The small boxes behind the fixed part of a video or sound sample entry.
// Each record starts with the header (AtomType read big-endian); Fields lists
// the body from byte 8 for the reader and the writer alike.

struct TMP4PixelAspectRatio {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t hSpacing = 0;
  std::uint32_t vSpacing = 0;
  // The reader fills the members and the writer emits them through this list, so a line moved or
  // added here changes both directions at once, and the byte length passed in the load and save
  // must follow.
  template <class IO> void Fields(IO& io) {
    io.u32(hSpacing);
    io.u32(vSpacing);
  }
};

class TMP4paspBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  // Refers to the live record, so the values seen through it change with the next load or assign.
  const TMP4PixelAspectRatio& MP4PixelAspectRatio() const { return FRecord; }

 private:
  TMP4PixelAspectRatio FRecord;
};

struct TMP4FieldHeader {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  // One byte in the box, held here as 32 bits; the ordering below likewise.
  std::uint32_t FieldCount = 0;
  std::uint32_t FieldOrdering = 0;
  template <class IO> void Fields(IO& io) {
    io.u8(FieldCount);
    io.u8(FieldOrdering);
  }
};

class TMP4fielBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4FieldHeader& MP4FieldHeader() const { return FRecord; }

 private:
  TMP4FieldHeader FRecord;
};

struct TMP4ColorHeader {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  // nclc, nclx, prof ... as stored.
  std::uint32_t ColorParameterType = 0;
  // These three take 16 bits each in the box, which ends the fixed part at byte 18: 8 + 4 + 3 * 2.
  // In a prof box the same bytes are the start of the ICC profile, so the numbers then have no
  // colour meaning.
  std::uint32_t PrimariesIndex = 0;
  std::uint32_t TransferFunctionIndex = 0;
  std::uint32_t MatrixIndex = 0;
  // Everything after byte 18 (the nclx range byte, the rest of an ICC
  // profile), kept so that a write reproduces the box.
  std::vector<std::uint8_t> TrailingBytes;
  // TrailingBytes is not listed because its length varies; TMP4colrBox moves it separately after
  // this fixed part.
  template <class IO> void Fields(IO& io) {
    io.fourcc(ColorParameterType);
    io.u16(PrimariesIndex);
    io.u16(TransferFunctionIndex);
    io.u16(MatrixIndex);
  }
};

class TMP4colrBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4ColorHeader& MP4ColorHeader() const { return FRecord; }
  // The nclx full-range bit (top bit of byte 18); false for other types.
  bool HasFullRangeFlag() const;
  // False also when the flag is missing; HasFullRangeFlag tells the two cases apart.
  bool FullRangeFlag() const;

 private:
  TMP4ColorHeader FRecord;
};

struct TMP4OriginalFormatBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t data_format = 0;  // as stored
  template <class IO> void Fields(IO& io) { io.fourcc(data_format); }
};

// Overrides the load alone; assigning and saving stay with TQTBaseAtom.
class TMP4frmaBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4OriginalFormatBox& MP4OriginalFormatBox() const { return FRecord; }

 private:
  TMP4OriginalFormatBox FRecord;
};

struct TMP4BitRateBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t bufferSizeDB = 0;
  // Kept as stored; the load does not compare it with avgBitrate.
  std::uint32_t maxBitrate = 0;
  std::uint32_t avgBitrate = 0;
  template <class IO> void Fields(IO& io) {
    io.u32(bufferSizeDB);
    io.u32(maxBitrate);
    io.u32(avgBitrate);
  }
};

class TMP4btrtBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4BitRateBox& MP4BitRateBox() const { return FRecord; }

 private:
  TMP4BitRateBox FRecord;
};

struct TMP4CleanApertureBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  // The members form four pairs, N over D, kept as raw unsigned words. Nothing here divides them
  // or tests for zero, so a caller that computes a ratio has to check the D member first.
  std::uint32_t cleanApertureWidthN = 0;
  std::uint32_t cleanApertureWidthD = 0;
  std::uint32_t cleanApertureHeightN = 0;
  std::uint32_t cleanApertureHeightD = 0;
  std::uint32_t horizOffN = 0;
  std::uint32_t horizOffD = 0;
  std::uint32_t vertOffN = 0;
  std::uint32_t vertOffD = 0;
  template <class IO> void Fields(IO& io) {
    io.u32(cleanApertureWidthN);
    io.u32(cleanApertureWidthD);
    io.u32(cleanApertureHeightN);
    io.u32(cleanApertureHeightD);
    io.u32(horizOffN);
    io.u32(horizOffD);
    io.u32(vertOffN);
    io.u32(vertOffD);
  }
};

class TMP4clapBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TMP4CleanApertureBox& MP4CleanApertureBox() const { return FRecord; }

 private:
  TMP4CleanApertureBox FRecord;
};

struct TAudioChannelDescription {
  std::uint32_t mChannelLabel = 0;
  std::uint32_t mChannelFlags = 0;
  // Single-precision values, kept as their 32 bits.
  std::uint32_t mCoordinates[3] = {0, 0, 0};
  // i must be 0 to 2, as it is not checked. The bits are reinterpreted, not converted: 0x3F800000
  // gives 1.0.
  float Coordinate(int i) const { return std::bit_cast<float>(mCoordinates[i]); }
};

struct TAudioChannelLayout {
  // A cap on what is kept, not on what a box may declare; a longer list still loads, without its
  // remainder.
  static constexpr std::size_t kMaxDescriptions = 128;
  std::uint32_t mChannelLayoutTag = 0;
  std::uint32_t mChannelBitmap = 0;
  // The count as stored, which may exceed the size of the vector below.
  std::uint32_t mNumberChannelDescriptions = 0;
  // The first kMaxDescriptions descriptions of the box.
  std::vector<TAudioChannelDescription> mChannelDescriptions;
};

struct TQTAudioChannelLayoutAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  TAudioChannelLayout AudioChannelLayout;
};

class TQTchanAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTAudioChannelLayoutAtom& QTchanAtom() const { return FRecord; }

 private:
  TQTAudioChannelLayoutAtom FRecord;
};

struct TMP4ViewIdentifierRefView {
  std::uint32_t reserved5 = 0;
  std::uint32_t view_id = 0;
};

struct TMP4ViewIdentifierView {
  // References past this limit are read and discarded, so num_ref_views can be larger than
  // ref_views.size().
  static constexpr std::size_t kMaxRefViews = 32;
  std::uint32_t reserved1 = 0;
  std::uint32_t view_id = 0;
  std::uint32_t reserved3 = 0;
  std::uint32_t view_order_index = 0;
  std::uint32_t reserved4 = 0;
  std::uint32_t num_ref_views = 0;
  // At most kMaxRefViews.
  std::vector<TMP4ViewIdentifierRefView> ref_views;
};

struct TMP4ViewIdentifierBox {
  // Views past this limit are not read at all, so num_views can exceed views.size(); a truncated
  // box can also leave fewer.
  static constexpr std::size_t kMaxViews = 32;
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t reserved1 = 0;
  // A 3-bit value, 0 to 7, like the maximum; the load does not compare the two.
  std::uint32_t min_temporal_id = 0;
  std::uint32_t max_temporal_id = 0;
  std::uint32_t num_views = 0;
  // At most kMaxViews.
  std::vector<TMP4ViewIdentifierView> views;
};

class TMP4vwidBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4ViewIdentifierBox& MP4ViewIdentifierBox() const { return FRecord; }

 private:
  TMP4ViewIdentifierBox FRecord;
};

// QuickTime sound extension: frma, esds and whatever else, ended by a
// terminator box of type 0.
class TMP4waveBox : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  // This and Reports return views of static data, so the results stay valid between calls.
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TMP4waveBox"; }
};

}  // namespace tessaly
