/*
 * Holds the records and box classes for track references, track loading settings and aperture
 * dimensions. The fixed-size records list their body fields once, in Fields, so that a reader or
 * writer type can go through them in the same order. The three aperture boxes inherit all their
 * loading, saving and copying from one base and add a name and a report number. The tapt container
 * gives its base class a table of those three children. Mutable accessors on the load and aperture
 * boxes let a caller change values before saving.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/check_numbers.h"

namespace tessaly {

// The header of the box alone; the references themselves are in TMP4trefBox::FtrefSamples.
struct TTrackReferenceBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
};

// One reference type with the track IDs it names.
struct TTrackReferenceTypeBox {
  // The entry's length as read or as given by the caller, its 8-byte header included: 20 for three
  // IDs. It is not kept in step with track_IDs_Count.
  std::uint32_t Size = 0;
  // Copied byte for byte from the box and written back the same way. AtomType goes through
  // FourCCBigEndian instead, so the two forms should not be compared directly.
  std::uint32_t reference_type = 0;  // as stored
  // The first track_IDs_Count IDs (at most kMaxTrackIDs) as read.
  std::vector<std::uint32_t> track_IDs;
  // Must not exceed track_IDs.size(), because the writer indexes the vector up to this count.
  // Loading and copying set both together.
  std::uint32_t track_IDs_Count = 0;
  static constexpr std::uint32_t kMaxTrackIDs = 256;
};

class TMP4trefBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;

  const TTrackReferenceBox& TrackReferenceBox() const { return FTrackReferenceBox; }
  std::uint32_t SamplesCount() const { return static_cast<std::uint32_t>(FtrefSamples.size()); }
  const TTrackReferenceTypeBox* GetSampleEntry(std::uint32_t index) const;
  void SetSampleEntry(std::uint32_t index, const TTrackReferenceTypeBox& value);
  // Appends an entry (for building a box to write).
  void AddSampleEntry(const TTrackReferenceTypeBox& value);
  // The box header in FTrackReferenceBox is left as it is.
  void ClearList() { FtrefSamples.clear(); }
  // Bytes the writer needs.
  std::int64_t RequiredSize() const;

 private:
  TTrackReferenceBox FTrackReferenceBox;
  std::vector<TTrackReferenceTypeBox> FtrefSamples;
};

struct TQTLoadSettingsAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t PreloadStartTime = 0;
  std::uint32_t PreloadDuration = 0;
  std::uint32_t PreloadFlags = 0;
  std::uint32_t DefaultHints = 0;

  // IO may be any type with a u32 that accepts these fields. Their order is the byte order of the
  // box body, so moving a line changes the format. AtomSize and AtomType are left out because the
  // header is read separately.
  template <class IO>
  void Fields(IO& io) {
    io.u32(PreloadStartTime);
    io.u32(PreloadDuration);
    io.u32(PreloadFlags);
    io.u32(DefaultHints);
  }
};

class TQTloadAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;

  const TQTLoadSettingsAtom& QTLoadSettingsAtom() const { return FQTLoadSettingsAtom; }
  // Gives direct access to the stored record, so changes show up in the next SaveToMemory.
  TQTLoadSettingsAtom& QTLoadSettingsAtom() { return FQTLoadSettingsAtom; }

 private:
  TQTLoadSettingsAtom FQTLoadSettingsAtom;
};

// The record shared by the three aperture dimension boxes.
struct TMP4TrackApertureDimensions {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Flags = 0;   // version and flags as one word
  // The upper 16 bits hold the whole part: a width of 1920 is 1920 * 65536 = 125829120, or
  // 0x07800000.
  std::uint32_t Width = 0;   // 16.16
  std::uint32_t Height = 0;  // 16.16

  // Three words, 12 bytes, which with the 8-byte header make the 20 bytes that loading and saving
  // ask for.
  template <class IO>
  void Fields(IO& io) {
    io.u32(Flags);
    io.u32(Width);
    io.u32(Height);
  }
};
using TMP4TrackCleanApertureDimensions = TMP4TrackApertureDimensions;
using TMP4TrackProductionApertureDimensions = TMP4TrackApertureDimensions;
using TMP4TrackEncodedPixelsDimensions = TMP4TrackApertureDimensions;

// clef, prof and enof differ only in their names and report numbers.
class TMP4ApertureDimensionsBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;

  const TMP4TrackApertureDimensions& Dimensions() const { return FDimensions; }
  TMP4TrackApertureDimensions& Dimensions() { return FDimensions; }

 protected:
  // Not just a label for error texts: AssignAtom compares these names to tell the kinds apart, so
  // each derived class must return a different one.
  virtual std::string_view ClassName() const = 0;
  // The number reported when the box is shorter than its fixed 20 bytes.
  virtual std::int32_t IncompleteID() const = 0;
  TMP4TrackApertureDimensions FDimensions;
};

class TMP4clefBox : public TMP4ApertureDimensionsBox {
 public:
  using TMP4ApertureDimensionsBox::TMP4ApertureDimensionsBox;
  // Returns the same record as Dimensions(). The three dimension names are aliases of one type, so
  // no conversion or copy takes place.
  const TMP4TrackCleanApertureDimensions& MP4TrackCleanApertureDimensions() const { return FDimensions; }

 protected:
  std::string_view ClassName() const override { return "TMP4clefBox"; }
  std::int32_t IncompleteID() const override { return QT_CLEF_COMPLETENESS; }
};

class TMP4profBox : public TMP4ApertureDimensionsBox {
 public:
  using TMP4ApertureDimensionsBox::TMP4ApertureDimensionsBox;
  const TMP4TrackProductionApertureDimensions& MP4TrackProductionApertureDimensions() const { return FDimensions; }

 protected:
  std::string_view ClassName() const override { return "TMP4profBox"; }
  std::int32_t IncompleteID() const override { return QT_PROF_COMPLETENESS; }
};

class TMP4enofBox : public TMP4ApertureDimensionsBox {
 public:
  using TMP4ApertureDimensionsBox::TMP4ApertureDimensionsBox;
  const TMP4TrackEncodedPixelsDimensions& MP4TrackEncodedPixelsDimensions() const { return FDimensions; }

 protected:
  std::string_view ClassName() const override { return "TMP4enofBox"; }
  std::int32_t IncompleteID() const override { return QT_ENOF_COMPLETENESS; }
};

// Has no loading code of its own. The base container works from the child table, the reports and
// the class name given here.
class TMP4taptBox : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  // The span views a static array, so it stays valid without the box.
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TMP4taptBox"; }
};

}  // namespace tessaly
