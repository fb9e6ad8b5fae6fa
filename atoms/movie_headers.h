/*
 * Declares the records for movie header atoms and the atom classes that hold them. A record lists
 * its stored fields once, in file order, in a template that works with whatever reader or writer
 * it is given; BodyEnd uses the same list to measure the layout. In versioned records the head has
 * to come first, because Version decides how wide the later time fields are. The atom classes fill
 * their records in LoadFromMemory and hand them out by reference, and variable-length parts such
 * as brands, edits and data references sit in vectors beside the record.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/record_io.h"

namespace tessaly {

// A 16.16 fixed-point value as stored: signed integer half and fraction.
struct TFixed16_16 {
  std::int16_t Integer = 0;
  std::uint16_t Fraction = 0;
  // Joins the halves into one signed 16.16 number. Integer 1 with Fraction 0x8000 gives 98304,
  // which is 1.5 * 65536; Integer -1 with Fraction 0 gives -65536. Integer passes through unsigned
  // types so that its sign bits are not spread and no negative value is shifted.
  std::int32_t Value() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(Integer)) << 16 |
                                     Fraction);
  }
  template <class IO>
  void Fields(IO& io) {
    io.i16(Integer);
    io.u16(Fraction);
  }
};

// The head every full-box record repeats: size field, type read big-endian,
// version and the 24 flag bits.
struct TFullBoxHeader {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // Takes 12 bytes: 4 for the size, 4 for the type, 1 for the version and 3 for the flags. Version
  // and Flags are wider in memory than in the file.
  template <class IO>
  void Head(IO& io) {
    io.u32(AtomSize);
    io.u32(AtomType);
    io.u8(Version);
    io.u24(Flags);
  }
};

struct TQTMovieHeader : TFullBoxHeader {
  // Times and durations are held in 64 bits so that one member serves both the 32-bit and the
  // 64-bit layout.
  std::int64_t CreationTime = 0;
  std::int64_t ModificationTime = 0;
  // Units per second for Duration: with TimeScale 600, a Duration of 3000 lasts 5 seconds.
  std::uint32_t TimeScale = 0;
  std::int64_t Duration = 0;
  TFixed16_16 PreferredRate;
  // The raw 8.8 fixed-point bits, so 256 means a volume of 1.0.
  std::uint16_t PreferredVolume = 0;
  std::uint8_t Reserved1[10] = {};
  // Kept as a plain block of bytes; code that needs the matrix values must decode them itself.
  std::uint8_t Matrix[36] = {};
  std::uint32_t PreviewTime = 0;
  std::uint32_t PreviewDuration = 0;
  std::uint32_t PosterTime = 0;
  std::uint32_t SelectionTime = 0;
  std::uint32_t SelectionDuration = 0;
  std::uint32_t CurrentTime = 0;
  std::uint32_t NextTrackID = 0;

  // Version 1 is the 64-bit layout; every other version reads as version 0.
  template <class IO>
  void Fields(IO& io) {
    Head(io);
    // Must come after Head: during a read, Version is still 0 until the head has been taken in. On
    // a write, the Version already in the record picks the width, so changing it also changes what
    // BodyEnd returns.
    const bool wide = Version == 1;
    io.u32or64(wide, CreationTime);
    io.u32or64(wide, ModificationTime);
    io.u32(TimeScale);
    io.u32or64(wide, Duration);
    PreferredRate.Fields(io);
    io.u16(PreferredVolume);
    io.raw(Reserved1);
    io.raw(Matrix);
    io.u32(PreviewTime);
    io.u32(PreviewDuration);
    io.u32(PosterTime);
    io.u32(SelectionTime);
    io.u32(SelectionDuration);
    io.u32(CurrentTime);
    io.u32(NextTrackID);
  }
  // Where the field list ends, header included.
  std::int64_t BodyEnd() const { return FieldsSize(*this); }
};

struct TQTTrackHeader : TFullBoxHeader {
  std::int64_t CreationTime = 0;
  std::int64_t ModificationTime = 0;
  // The trak atom copies this number when the header is added to it as a child.
  std::uint32_t TrackID = 0;
  std::uint32_t Reserved1 = 0;
  std::int64_t Duration = 0;
  std::uint8_t Reserved2[8] = {};
  std::uint16_t Layer = 0;
  std::uint16_t AlternateGroup = 0;
  std::uint16_t Volume = 0;
  std::uint16_t Reserved3 = 0;
  std::uint8_t Matrix[36] = {};
  TFixed16_16 TrackWidth;
  TFixed16_16 TrackHeight;

  template <class IO>
  void Fields(IO& io) {
    Head(io);
    // Widens the two times and Duration, three fields in all, so version 1 is 12 bytes longer than
    // version 0.
    const bool wide = Version == 1;
    io.u32or64(wide, CreationTime);
    io.u32or64(wide, ModificationTime);
    io.u32(TrackID);
    io.u32(Reserved1);
    io.u32or64(wide, Duration);
    io.raw(Reserved2);
    io.u16(Layer);
    io.u16(AlternateGroup);
    io.u16(Volume);
    io.u16(Reserved3);
    io.raw(Matrix);
    TrackWidth.Fields(io);
    TrackHeight.Fields(io);
  }
  // Where the field list ends, header included.
  std::int64_t BodyEnd() const { return FieldsSize(*this); }
};

struct TQTMediaHeader : TFullBoxHeader {
  std::int64_t CreationTime = 0;
  std::int64_t ModificationTime = 0;
  // Read as 32 bits in both versions, though the member is 64 bits wide.
  std::int64_t TimeScale = 0;
  std::int64_t Duration = 0;
  std::uint16_t Language = 0;
  std::uint16_t Quality = 0;

  template <class IO>
  void Fields(IO& io) {
    Head(io);
    const bool wide = Version == 1;
    io.u32or64(wide, CreationTime);
    io.u32or64(wide, ModificationTime);
    io.u32(TimeScale);
    io.u32or64(wide, Duration);
    io.u16(Language);
    io.u16(Quality);
  }
};

struct TQTHandlerReference : TFullBoxHeader {
  std::uint32_t ComponentType = 0;  // codes as stored
  // For a handler inside mdia this code tells the kind of track, such as "vide" or "soun".
  std::uint32_t ComponentSubType = 0;
  std::uint32_t ComponentManufacturer = 0;
  std::uint32_t ComponentFlags = 0;
  std::uint32_t ComponentFlagsmask = 0;
  // Left out of Fields because its length varies; the loader reads it separately from byte 32. A
  // record passed through Fields alone therefore has no name.
  std::string ComponentName;

  template <class IO>
  void Fields(IO& io) {
    Head(io);
    io.fourcc(ComponentType);
    io.fourcc(ComponentSubType);
    io.fourcc(ComponentManufacturer);
    io.u32(ComponentFlags);
    io.u32(ComponentFlagsmask);
  }
};

struct TQTVideoMediaInformationHeader : TFullBoxHeader {
  // This field and the three colours take 16 bits each in the file, although the members are 32
  // bits wide.
  std::uint32_t GraphicsMode = 0;
  std::uint32_t Opcolor_red = 0;
  std::uint32_t Opcolor_green = 0;
  std::uint32_t Opcolor_blue = 0;

  template <class IO>
  void Fields(IO& io) {
    Head(io);
    io.u16(GraphicsMode);
    io.u16(Opcolor_red);
    io.u16(Opcolor_green);
    io.u16(Opcolor_blue);
  }
};

struct TQTSoundMediaInformationHeader : TFullBoxHeader {
  // Holds the raw 16 bits without sign extension.
  std::uint32_t Balance = 0;
  std::uint32_t Reserved = 0;

  template <class IO>
  void Fields(IO& io) {
    Head(io);
    io.u16(Balance);
    io.u16(Reserved);
  }
};

struct TQTDataReferenceAtom : TFullBoxHeader {
  // The count the file declares. The entries really held are counted by DataReferenceCount, which
  // can be lower after a failed load.
  std::uint32_t NumberOfEntries = 0;
};

struct TDataReferenceEntry {
  // Includes the 12-byte head, so after a load Data holds AtomSize - 12 bytes.
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;  // code as stored
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // The entry's bytes after its 12-byte head.
  std::vector<std::uint8_t> Data;
};

struct TQTEditListAtom : TFullBoxHeader {
  std::uint32_t NumberOfEntries = 0;
};

// Version 1 entries carry 64-bit duration and media time.
struct TEditListEntry {
  std::uint64_t TrackDuration = 0;
  // A negative value marks an empty edit, which shows no media for its duration.
  std::int64_t MediaTime = 0;
  // Takes 4 bytes in both versions, which makes an entry 12 or 20 bytes long.
  TFixed16_16 MediaRate;
};

// This atom has no version or flags, so it does not build on TFullBoxHeader. Its fields fill 16
// bytes, and the compatible brands follow directly.
struct TQTftypAtomRec {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Major_Brand = 0;  // code as stored
  std::uint32_t Minor_Version = 0;

  template <class IO>
  void Fields(IO& io) {
    io.u32(AtomSize);
    io.u32(AtomType);
    io.fourcc(Major_Brand);
    io.u32(Minor_Version);
  }
};

struct TCompatible_Brands {
  std::uint32_t Compatible_Brands = 0;  // code as stored
};

class TQTmvhdAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TQTMovieHeader& QTMovieHeader() const { return FQTMovieHeader; }
  // Changes made through this reference are what SaveToMemory later writes, including the size,
  // type and version fields.
  TQTMovieHeader& QTMovieHeader() { return FQTMovieHeader; }

 private:
  TQTMovieHeader FQTMovieHeader;
};

class TQTtkhdAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TQTTrackHeader& QTTrackHeader() const { return FQTTrackHeader; }
  TQTTrackHeader& QTTrackHeader() { return FQTTrackHeader; }

 private:
  TQTTrackHeader FQTTrackHeader;
};

// Overrides only the loader; copying and saving are left to TQTBaseAtom. The same holds for the
// hdlr, vmhd, smhd, dref and elst classes below.
class TQTmdhdAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTMediaHeader& QTMediaHeader() const { return FQTMediaHeader; }

 private:
  TQTMediaHeader FQTMediaHeader;
};

class TQThdlrAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTHandlerReference& QTHandlerReference() const { return FQTHandlerReference; }

 private:
  TQTHandlerReference FQTHandlerReference;
};

class TQTvmhdAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTVideoMediaInformationHeader& QTVideoMediaInformationHeader() const { return FRecord; }

 private:
  TQTVideoMediaInformationHeader FRecord;
};

class TQTsmhdAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTSoundMediaInformationHeader& QTSoundMediaInformationHeader() const { return FRecord; }

 private:
  TQTSoundMediaInformationHeader FRecord;
};

class TQTdrefAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTDataReferenceAtom& QTDataReferenceAtom() const { return FQTDataReferenceAtom; }
  // nullptr at or past the number of entries held.
  const TDataReferenceEntry* GetDataReferenceEntry(std::int64_t index) const;
  int DataReferenceCount() const { return static_cast<int>(FQTDataReference.size()); }

 private:
  TQTDataReferenceAtom FQTDataReferenceAtom;
  std::vector<TDataReferenceEntry> FQTDataReference;
};

class TQTelstAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTEditListAtom& QTEditListAtom() const { return FQTEditListAtom; }
  // nullptr when index is at or past the end. The pointer leads into the vector, so a new load
  // makes it invalid.
  const TEditListEntry* GetEditListEntry(std::uint32_t index) const;
  int EditListCount() const { return static_cast<int>(FQTEditList.size()); }
  // Sum of the durations of the edits that show media (MediaTime >= 0).
  std::int64_t GetEditDuration() const;

 private:
  // After a failed load this can hold the declared count while FQTEditList is empty.
  TQTEditListAtom FQTEditListAtom;
  std::vector<TEditListEntry> FQTEditList;
};

class TQTftypAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  const TQTftypAtomRec& QTftypAtom() const { return FQTftypAtom; }
  // The brand code, 0 at or past the count.
  std::uint32_t GetCompatible_BrandsEntry(std::int64_t index) const;
  void SetCompatible_BrandsEntry(std::int64_t index, std::uint32_t value);
  int Compatible_Brands_Count() const { return static_cast<int>(FQT_Compatible_Brands.size()); }

 private:
  TQTftypAtomRec FQTftypAtom;
  std::vector<TCompatible_Brands> FQT_Compatible_Brands;
};

}  // namespace tessaly
