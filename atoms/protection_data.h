#pragma once
#include <cstdint>
#include <vector>

#include "atoms/base_atom.h"

namespace tessaly {

struct TProtectionSystemSpecificHeaderBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint8_t SystemID[16] = {};
  std::uint32_t KID_count = 0;
  std::uint32_t DataSize = 0;
};

struct TKIDEntry {
  std::uint8_t KID[16] = {};
};

class TMP4psshBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TProtectionSystemSpecificHeaderBox& ProtectionSystemSpecificHeaderBox() const {
    return FProtectionSystemSpecificHeaderBox;
  }
  std::uint32_t KIDCount() const { return static_cast<std::uint32_t>(FKID.size()); }
  const TKIDEntry* GetKIDEntry(std::uint32_t index) const;
  void ClearList() { FKID.clear(); }

 private:
  TProtectionSystemSpecificHeaderBox FProtectionSystemSpecificHeaderBox;
  std::vector<TKIDEntry> FKID;
};

struct Tsample_encryption_sub_sample {
  std::uint32_t BytesOfClearData = 0;
  std::uint32_t BytesOfEncryptedData = 0;
};

struct Tsample_encryption_sample {
  // FIV_size bytes.
  std::vector<std::uint8_t> InitializationVector;
  std::uint32_t subsample_count = 0;
  std::vector<Tsample_encryption_sub_sample> Fsample_encryption_sub_sample;
  std::int32_t FIV_size = 0;
};

struct TSampleEncryptionBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t sample_count = 0;
  std::vector<Tsample_encryption_sample> Fsample_encryption_sample;
};

// Where a senc box took its IV size from.
enum class TIVSizeSource { Inferred, SampleGroup, TrackEncryption };

// Sample encryption box. Its IV size is not in the box: it comes from the
// track fragment's 'seig' sample group, else from the track's 'tenc', else
// from the one size (0, 8 or 16) under which the samples fill the box.
class TMP4sencBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TSampleEncryptionBox& SampleEncryptionBox() const { return FSampleEncryptionBox; }
  std::int32_t IV_size() const { return FIV_size; }
  // A size of 0 or more read before LoadFromMemory is taken as given (from a
  // 'seig' group); a negative size lets the reader work it out.
  void SetIV_size(std::int32_t ivSize) { FIV_size = ivSize; }
  TIVSizeSource IVSizeSource() const { return FIVSizeSource; }
  // Reads the samples again with the IV size of the track's 'tenc' box
  // (known only once the fragment is bound to its track).
  HRESULT ApplyTrackIVSize(std::int32_t ivSize);
  // The same for a 'seig' group met after this box in its track fragment.
  HRESULT ApplyGroupIVSize(std::int32_t ivSize);

 private:
  // Parses the sample table with ivSize; reports when report is set.
  bool ReadSamples(std::int32_t ivSize, bool report);
  HRESULT ApplyIVSize(std::int32_t ivSize, TIVSizeSource source);

  TSampleEncryptionBox FSampleEncryptionBox;
  std::int32_t FIV_size = -1;
  TIVSizeSource FIVSizeSource = TIVSizeSource::Inferred;
  // The sample table's bytes (from byte 16), kept for a later re-read.
  std::vector<std::uint8_t> FSampleBytes;
};

// The default per-sample IV size of the first 'tenc' box below the track,
// or -1 when it has none.
std::int32_t TrackDefaultIVSize(const TQTBaseAtom& trak);
// The default IV size of one 'tenc' atom, -1 when it is not a whole tenc.
std::int32_t TencPerSampleIVSize(const TQTBaseAtom& tenc);

}  // namespace tessaly
