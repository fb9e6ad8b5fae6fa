/*
 * Declares the metadata atoms and the records they fill. The editable ones, keys, pdin, pnot and
 * ctab, offer their record by const and non-const reference and can be saved and assigned; the
 * user data text and tag boxes are read-only views of what was loaded. keys, pdin and ctab keep a
 * list of entries beside the record, and changing the list does not update the record. The Fields
 * templates fix the stored order of pdin and ctab entries and of the preview record for reading
 * and writing at once. The tag boxes share one loader and differ in name and report ID.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/check_numbers.h"

namespace tessaly {

// A QuickTime user data text atom (type beginning with the byte 0xA9).
struct TQTUserDataTextAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  // Can count the text alone or the text with the 4 bytes of this field and LanguageCode; the
  // loader copes with both, so the length of Text is the one to use.
  std::uint16_t StringSize = 0;
  std::uint16_t LanguageCode = 0;
  // The text's bytes as stored, at most kMaxUserDataTextBytes.
  std::vector<std::uint8_t> Text;
};
// Limits what is kept, not what is accepted: a longer text is cut and the atom still loads.
inline constexpr std::int64_t kMaxUserDataTextBytes = 1024;

class TQTudtatextAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTUserDataTextAtom& QTUserDataTextAtom() const { return FQTUserDataTextAtom; }

 private:
  TQTUserDataTextAtom FQTUserDataTextAtom;
};

// User data text atoms are the codes whose first byte is 0xA9.
constexpr bool IsUserDataTextCode(std::uint32_t type) { return (type & 0xFFu) == 0xA9u; }

struct TMetadataItemKeysAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // The count read from the box. Adding or clearing entries leaves it alone and saving does not
  // use it; SamplesCount tells how many are held.
  std::uint32_t Entry_count = 0;
};

struct TkeysEntry {
  // Size of the whole entry in the box, header of 8 bytes included. It keeps the original length
  // even when the value was cut.
  std::uint32_t Key_size = 0;
  std::uint32_t Key_namespace = 0;  // as stored
  // The value's bytes as stored, at most 1,024.
  std::vector<std::uint8_t> Key_value;
  // Value bytes the entry carries (Key_size - 8), of which at most 1,024 are kept.
  std::int64_t ValueSize() const { return Key_size >= 8 ? Key_size - 8 : 0; }
  static constexpr std::int64_t kKeptValueBytes = 1024;
};

class TQTkeysAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;

  const TMetadataItemKeysAtom& QTMetadataItemKeysAtom() const { return FMetadataItemKeysAtom; }
  // Gives write access to version and flags, which saving takes from this record.
  TMetadataItemKeysAtom& QTMetadataItemKeysAtom() { return FMetadataItemKeysAtom; }
  std::uint32_t SamplesCount() const { return static_cast<std::uint32_t>(FkeysSamples.size()); }
  const TkeysEntry* GetSampleEntry(std::uint32_t index) const;
  void SetSampleEntry(std::uint32_t index, const TkeysEntry& value);
  // Copies at most 1,024 value bytes, and no more than Key_size - 8. An entry added with Key_size
  // left at 0 therefore loses its value, so set Key_size first.
  void AddSampleEntry(const TkeysEntry& value);
  void ClearList() { FkeysSamples.clear(); }
  // The smallest size SaveToMemory accepts; ask for it after the last change to the list.
  std::int64_t RequiredSize() const;

 private:
  TMetadataItemKeysAtom FMetadataItemKeysAtom;
  // Entries are held by value, so a pointer from GetSampleEntry is good until the list changes.
  // pdin and ctab differ in this.
  std::vector<TkeysEntry> FkeysSamples;
};

// Item list: every item is kept as a header-only atom.
class TQTilstAtom : public TQTContainerAtom {
 public:
  using TQTContainerAtom::TQTContainerAtom;

 protected:
  // The empty table means that no item type gets an atom class of its own.
  std::span<const TChildRow> ChildTable() const override { return {}; }
  const TContainerReports& Reports() const override;
  std::string_view ClassName() const override { return "TQTilstAtom"; }
};

// The record of the four 3GPP tag boxes.
struct TMP4MetadataTagBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  // The single bit above the language letters, so 0 or 1.
  std::uint32_t Pad = 0;
  std::uint8_t Language[3] = {};  // three 5-bit letter codes
  std::string TagString;
};
using TMP4AuthorMetadataTagBox = TMP4MetadataTagBox;
using TMP4TitleMetadataTagBox = TMP4MetadataTagBox;
using TMP4DescriptionMetadataTagBox = TMP4MetadataTagBox;
using TMP4CopyrightMetadataTagBox = TMP4MetadataTagBox;

// A new tag box of this layout needs just a derived class with the two overrides below and an
// accessor.
class TMP4MetadataTagBoxBase : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4MetadataTagBox& TagBox() const { return FTagBox; }

 protected:
  // Returned views must outlive the call; the derived classes return string literals.
  virtual std::string_view ClassName() const = 0;
  virtual std::int32_t IncompleteID() const = 0;
  TMP4MetadataTagBox FTagBox;
};

class TMP4authBox : public TMP4MetadataTagBoxBase {
 public:
  using TMP4MetadataTagBoxBase::TMP4MetadataTagBoxBase;
  const TMP4AuthorMetadataTagBox& MP4AuthorMetadataTagBox() const { return FTagBox; }

 protected:
  std::string_view ClassName() const override { return "TMP4authBox"; }
  std::int32_t IncompleteID() const override { return QT_AUTH_COMPLETENESS; }
};

class TMP4titlBox : public TMP4MetadataTagBoxBase {
 public:
  using TMP4MetadataTagBoxBase::TMP4MetadataTagBoxBase;
  const TMP4TitleMetadataTagBox& MP4TitleMetadataTagBox() const { return FTagBox; }

 protected:
  std::string_view ClassName() const override { return "TMP4titlBox"; }
  std::int32_t IncompleteID() const override { return QT_TITL_COMPLETENESS; }
};

class TMP4dscpBox : public TMP4MetadataTagBoxBase {
 public:
  using TMP4MetadataTagBoxBase::TMP4MetadataTagBoxBase;
  const TMP4DescriptionMetadataTagBox& MP4DescriptionMetadataTagBox() const { return FTagBox; }

 protected:
  std::string_view ClassName() const override { return "TMP4dscpBox"; }
  std::int32_t IncompleteID() const override { return QT_DSCP_COMPLETENESS; }
};

class TMP4cprtBox : public TMP4MetadataTagBoxBase {
 public:
  using TMP4MetadataTagBoxBase::TMP4MetadataTagBoxBase;
  const TMP4CopyrightMetadataTagBox& MP4CopyrightMetadataTagBox() const { return FTagBox; }

 protected:
  std::string_view ClassName() const override { return "TMP4cprtBox"; }
  std::int32_t IncompleteID() const override { return QT_CPRT_COMPLETENESS; }
};

struct TProgressiveDownloadInfoBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
};

// 8 bytes in the box, rate first. The loader derives the number of entries from this size, so a
// further field in Fields changes how existing boxes are divided.
struct TpdinSampleEntry {
  std::uint32_t rate = 0;
  std::uint32_t initial_delay = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u32(rate);
    io.u32(initial_delay);
  }
};

class TMP4pdinBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;

  const TProgressiveDownloadInfoBox& MP4ProgressiveDownloadInfoBox() const { return FProgressiveDownloadInfoBox; }
  TProgressiveDownloadInfoBox& MP4ProgressiveDownloadInfoBox() { return FProgressiveDownloadInfoBox; }
  std::uint32_t SamplesCount() const { return static_cast<std::uint32_t>(FpdinSamples.size()); }
  const TpdinSampleEntry* GetSampleEntry(std::uint32_t index) const;
  void SetSampleEntry(std::uint32_t index, const TpdinSampleEntry& value);
  // Stores a copy, so the caller's entry may go away afterwards.
  void AddSampleEntry(const TpdinSampleEntry& value) { FpdinSamples.push_back(std::make_unique<TpdinSampleEntry>(value)); }
  void ClearList() { FpdinSamples.clear(); }

 private:
  TProgressiveDownloadInfoBox FProgressiveDownloadInfoBox;
  // Held by pointer, so an entry keeps its address when the list grows. Each pointer comes from
  // make_unique and is not null, which SetSampleEntry and SaveToMemory rely on.
  std::vector<std::unique_ptr<TpdinSampleEntry>> FpdinSamples;
};

struct TQTPreviewAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t ModificationDate = 0;
  std::uint16_t VersionNumber = 0;
  // The type of the atom being referred to, not of this one; that is AtomType above.
  std::uint32_t _AtomType = 0;  // big-endian number
  std::uint16_t _AtomIndex = 0;

  // Starts behind size and type, at byte 8. VersionNumber is 16 bits with no flags, unlike the
  // head of the full boxes.
  template <class IO>
  void Fields(IO& io) {
    io.u32(ModificationDate);
    io.u16(VersionNumber);
    io.u32(_AtomType);
    io.u16(_AtomIndex);
  }
};

class TQTpnotAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;

  const TQTPreviewAtom& QTPreviewAtom() const { return FQTPreviewAtom; }
  // Edits made here go out with the next SaveToMemory; there are no derived values to keep in
  // step.
  TQTPreviewAtom& QTPreviewAtom() { return FQTPreviewAtom; }

 private:
  TQTPreviewAtom FQTPreviewAtom;
};

struct TColorTableAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t ColorTableSeed = 0;
  std::uint16_t ColorTableFlags = 0;
  // 0 means one colour and 255 means 256, so an empty table cannot be expressed.
  std::uint16_t ColorTableSize = 0;  // number of colours minus one
};

struct TctabEntry {
  std::uint16_t Alpha = 0;
  std::uint16_t Red = 0;
  std::uint16_t Green = 0;
  std::uint16_t Blue = 0;

  // Alpha comes first in the box. Reordering these calls would swap channels in loading and saving
  // alike, and the mistake would not show in a round trip.
  template <class IO>
  void Fields(IO& io) {
    io.u16(Alpha);
    io.u16(Red);
    io.u16(Green);
    io.u16(Blue);
  }
};

class TQTctabAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;

  const TColorTableAtom& QTColorTableAtom() const { return FColorTableAtom; }
  TColorTableAtom& QTColorTableAtom() { return FColorTableAtom; }
  std::uint32_t SamplesCount() const { return static_cast<std::uint32_t>(FctabSamples.size()); }
  const TctabEntry* GetSampleEntry(std::uint32_t index) const;
  void SetSampleEntry(std::uint32_t index, const TctabEntry& value);
  void AddSampleEntry(const TctabEntry& value) { FctabSamples.push_back(std::make_unique<TctabEntry>(value)); }
  // Drops the colours and leaves ColorTableSize as it was; set it again once the new colours are
  // added.
  void ClearList() { FctabSamples.clear(); }

 private:
  TColorTableAtom FColorTableAtom;
  // Held by pointer as in pdin: adding colours does not move the ones already there, while
  // clearing or loading destroys them.
  std::vector<std::unique_ptr<TctabEntry>> FctabSamples;
};

}  // namespace tessaly
