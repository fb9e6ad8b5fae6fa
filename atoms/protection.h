/*
 * Declares the records and atom classes for the protection boxes. A leaf class fills one record in
 * LoadFromMemory and shows it through a const accessor. Two abstract bases hold the loading code
 * for boxes with children: one reads a full box header and keeps it, the other starts at
 * HeaderSize() and keeps no record. Classes derived from these two supply only a class name and a
 * table of child types. The sinf class builds on TQTContainerAtom instead and also supplies its
 * report texts.
 */
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "atoms/base_atom.h"

namespace tessaly {

// The children that follow a box's leading fields, from start: as the
// trailing boxes of LoadTrailingBoxes, silently ending at a malformed one.
HRESULT ReadExtraChildAtoms(TQTBaseAtom& owner, const std::uint8_t* data, std::int64_t size, std::int64_t start,
                            std::span<const TChildRow> table, std::string_view where);

// Filled by TMP4schmBox. The fields start at zero, and a box that fails its length check leaves
// the two scheme fields as they were.
struct TMP4SchemeTypeBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  // Bit 0 decides whether scheme_uri is read at all.
  std::uint32_t Flags = 0;
  std::uint32_t scheme_type = 0;  // as stored
  std::uint32_t scheme_version = 0;
  // The URI's bytes up to its terminating NUL, at most kMaxSchemeUriBytes.
  std::string scheme_uri;
  // Longer URIs are cut at this length without a report. It also bounds the search for the NUL.
  static constexpr std::int64_t kMaxSchemeUriBytes = 1023;
};

class TMP4schmBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  // Refers to the member itself, so a later load changes what the caller sees.
  const TMP4SchemeTypeBox& MP4SchemeTypeBox() const { return FMP4SchemeTypeBox; }

 private:
  TMP4SchemeTypeBox FMP4SchemeTypeBox;
};

// Track-wide defaults from the tenc box. The senc reader falls back on the IV size held here when
// no sample group gives one.
struct TTrackEncryptionBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // Stored in the file as 24 bits and widened here.
  std::uint32_t default_IsEncrypted = 0;
  // Stored as one byte, so 0 to 255; TencPerSampleIVSize can therefore use -1 for "no answer".
  std::uint32_t default_IV_size = 0;
  // The 16 bytes in file order, not turned into a number.
  std::uint8_t default_KID[16] = {};
};

class TMP4tencBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TTrackEncryptionBox& TrackEncryptionBox() const { return FTrackEncryptionBox; }

 private:
  TTrackEncryptionBox FTrackEncryptionBox;
};

// The algorithm and key length are reset before each read, so after a failed load KeyLength is 0.
struct TMP4EncryptionInformationBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::string EncryptionAlgorithm;
  // One byte in the file, placed after the string, so it can be found only once the string has
  // been read.
  std::uint32_t KeyLength = 0;
};

class TMP4aeibBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4EncryptionInformationBox& MP4EncryptionInformationBox() const { return FMP4EncryptionInformationBox; }

 private:
  TMP4EncryptionInformationBox FMP4EncryptionInformationBox;
};

// There is no Version or Flags, since the box has a plain header and its string starts at byte 8.
struct TMP4FlashAccessParamsBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::string FmrmsV2Metadata;
};

class TMP4flxsBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4FlashAccessParamsBox& MP4FlashAccessParamsBox() const { return FMP4FlashAccessParamsBox; }

 private:
  TMP4FlashAccessParamsBox FMP4FlashAccessParamsBox;
};

// The last four fields are unpacked from three bytes and widened to 32 bits.
struct TMP4AdobeDRMAccessUnitFormatBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // A single bit, so 0 or 1.
  std::uint32_t SelectiveEncryption = 0;
  // The seven bits that share a byte with SelectiveEncryption, 0 to 127.
  std::uint32_t Reserved1 = 0;
  std::uint32_t Reserved2 = 0;
  std::uint32_t IVLength = 0;
};

class TMP4adafBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4AdobeDRMAccessUnitFormatBox& MP4AdobeDRMAccessUnitFormatBox() const {
    return FMP4AdobeDRMAccessUnitFormatBox;
  }

 private:
  TMP4AdobeDRMAccessUnitFormatBox FMP4AdobeDRMAccessUnitFormatBox;
};

// Version and flags of the access boxes that hold children.
struct TMP4AdobeFullBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
};
using TMP4KeyInformationBox = TMP4AdobeFullBox;
using TMP4StandardEncryptionParamsBox = TMP4AdobeFullBox;
using TMP4AdobeDRMHeaderBox = TMP4AdobeFullBox;
using TMP4AdobeDRMKeyManagementSystemBox = TMP4AdobeFullBox;

// Loading is written once here and calls the two virtuals below for what differs. A new box of
// this kind needs only those two overrides and a row in its parent's table.
class TMP4AdobeContainerBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4AdobeFullBox& FullBox() const { return FFullBox; }

 protected:
  // Goes into the log and guard texts, so it should match the class it names.
  virtual std::string_view ClassName() const = 0;
  // The span is used during the load and owns nothing, so its rows must outlive the call.
  virtual std::span<const TChildRow> ChildTable() const = 0;
  // Protected so that each derived class can show it under its own record name. Those names are
  // aliases of one struct, so they give no type checking between boxes.
  TMP4AdobeFullBox FFullBox;
};

// Holds flxs children.
class TMP4akeyBox : public TMP4AdobeContainerBox {
 public:
  using TMP4AdobeContainerBox::TMP4AdobeContainerBox;
  const TMP4KeyInformationBox& MP4KeyInformationBox() const { return FFullBox; }

 protected:
  std::string_view ClassName() const override { return "TMP4akeyBox"; }
  std::span<const TChildRow> ChildTable() const override;
};

// Holds the aeib and akey children, so the algorithm data and the key data meet at this level.
class TMP4aprmBox : public TMP4AdobeContainerBox {
 public:
  using TMP4AdobeContainerBox::TMP4AdobeContainerBox;
  const TMP4StandardEncryptionParamsBox& MP4StandardEncryptionParamsBox() const { return FFullBox; }

 protected:
  std::string_view ClassName() const override { return "TMP4aprmBox"; }
  std::span<const TChildRow> ChildTable() const override;
};

// Holds aprm children and stands between adkm and the encryption parameters.
class TMP4ahdrBox : public TMP4AdobeContainerBox {
 public:
  using TMP4AdobeContainerBox::TMP4AdobeContainerBox;
  const TMP4AdobeDRMHeaderBox& MP4AdobeDRMHeaderBox() const { return FFullBox; }

 protected:
  std::string_view ClassName() const override { return "TMP4ahdrBox"; }
  std::span<const TChildRow> ChildTable() const override;
};

// The outermost box of this family: found inside schi, it holds ahdr and adaf.
class TMP4adkmBox : public TMP4AdobeContainerBox {
 public:
  using TMP4AdobeContainerBox::TMP4AdobeContainerBox;
  const TMP4AdobeDRMKeyManagementSystemBox& MP4AdobeDRMKeyManagementSystemBox() const { return FFullBox; }

 protected:
  std::string_view ClassName() const override { return "TMP4adkmBox"; }
  std::span<const TChildRow> ChildTable() const override;
};

// The 16-byte usertype is what tells one uuid box from another, because they all share the same
// four-character type.
struct TMP4EscapeBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint8_t usertype[16] = {};
};

class TMP4uuidBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4EscapeBox& MP4EscapeBox() const { return FMP4EscapeBox; }

 private:
  TMP4EscapeBox FMP4EscapeBox;
};

// Has no LoadFromMemory of its own; the inherited one works from the table, reports and name given
// here.
class TMP4sinfBox : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  std::span<const TChildRow> ChildTable() const override;
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TMP4sinfBox"; }
};

// Containers whose cut-off child header is only a debug line.
class TMP4QuietContainerBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  // Returns S_OK even when a child is cut off, so callers must look at the children to learn what
  // was read.
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;

 protected:
  virtual std::string_view ClassName() const = 0;
  virtual std::span<const TChildRow> ChildTable() const = 0;
};

// Accepts adkm and tenc, so both protection families hang below this box.
class TMP4schiBox : public TMP4QuietContainerBox {
 public:
  using TMP4QuietContainerBox::TMP4QuietContainerBox;

 protected:
  std::string_view ClassName() const override { return "TMP4schiBox"; }
  std::span<const TChildRow> ChildTable() const override;
};

// This class and the two after it differ only in name; they share one table, whose sole child type
// is sinf.
class TMP4encvBox : public TMP4QuietContainerBox {
 public:
  using TMP4QuietContainerBox::TMP4QuietContainerBox;

 protected:
  std::string_view ClassName() const override { return "TMP4encvBox"; }
  std::span<const TChildRow> ChildTable() const override;
};

class TMP4encaBox : public TMP4QuietContainerBox {
 public:
  using TMP4QuietContainerBox::TMP4QuietContainerBox;

 protected:
  std::string_view ClassName() const override { return "TMP4encaBox"; }
  std::span<const TChildRow> ChildTable() const override;
};

class TMP4encrBox : public TMP4QuietContainerBox {
 public:
  using TMP4QuietContainerBox::TMP4QuietContainerBox;

 protected:
  std::string_view ClassName() const override { return "TMP4encrBox"; }
  std::span<const TChildRow> ChildTable() const override;
};

}  // namespace tessaly
