#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/fourcc.h"
#include "atoms/hint.h"

namespace tessaly {

// Track types as the media containers hand them down: the handler subtype
// read as a big-endian number.
inline constexpr std::uint32_t kTrackTypeVideo = FourCCBigEndian(fourcc("vide"));
inline constexpr std::uint32_t kTrackTypeSound = FourCCBigEndian(fourcc("soun"));
inline constexpr std::uint32_t kTrackTypeTimecode = FourCCBigEndian(fourcc("tmcd"));
inline constexpr std::uint32_t kTrackTypeHint = FourCCBigEndian(fourcc("hint"));
inline constexpr std::uint32_t kTrackTypeClosedCaption = FourCCBigEndian(fourcc("clcp"));
inline constexpr std::uint32_t kTrackTypeText = FourCCBigEndian(fourcc("text"));
inline constexpr std::uint32_t kTrackTypeSubtitle = FourCCBigEndian(fourcc("sbtl"));

// What sample descriptions read into, shared by the description objects:
// their owner (the stsd, for report paths) and their own report callback.
class TQTSampleDescriptionBase {
 public:
  explicit TQTSampleDescriptionBase(TQTBaseAtom* ownerAtom) : FOwnerAtom(ownerAtom) {}
  virtual ~TQTSampleDescriptionBase() = default;
  HRESULT SetReportFunction(TReportFunction reportFunction);
  HRESULT Report(std::int32_t module, std::int32_t reportType, std::int32_t validationID,
                 std::string_view message) const;
  TQTBaseAtom* OwnerAtom() const { return FOwnerAtom; }

 protected:
  // "<text>" + the owner's path, module 32, type Error.
  void ReportIncomplete(std::int32_t validationID, std::string_view text) const;
  TReportFunction FReportFunction;
  TQTBaseAtom* FOwnerAtom = nullptr;
};

class TQTVideoSampleDescription : public TQTSampleDescriptionBase {
 public:
  using TQTSampleDescriptionBase::TQTSampleDescriptionBase;
  // size: the entry's bytes (never more than the stsd holds from data on).
  bool SetData(const std::uint8_t* data, std::int64_t size);
  std::uint32_t DescriptorSize() const { return FDescriptorSize; }

  std::int32_t SampleDescSize = 0;
  std::uint32_t DataFormat = 0;  // as stored
  std::uint32_t DataRefIndex = 0;
  std::uint32_t Version = 0;
  std::uint32_t RevisonLevel = 0;
  std::uint32_t Vendor = 0;  // as stored
  std::uint32_t TemporalQuality = 0;
  std::uint32_t SpatialQuality = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint8_t HorResolution[4] = {0, 0, 0, 0};  // 16.16 as stored
  std::uint8_t VerResolution[4] = {0, 0, 0, 0};
  std::uint32_t DataSize = 0;
  std::uint32_t FrameCount = 0;
  std::string CompressorName;
  std::uint32_t Depth = 0;
  std::int32_t ColorTableID = 0;

 private:
  std::uint32_t FDescriptorSize = 0;
};

struct TQTSoundSampleDescriptionV0 {
  std::uint32_t Version = 0;
  std::uint32_t RevisonLevel = 0;
  std::uint32_t Vendor = 0;  // as stored
  std::uint32_t NumberOfChannels = 0;
  std::uint32_t SampleSize = 0;
  std::int32_t CompressionID = 0;
  std::uint32_t PacketSize = 0;
  // The integer half of the 16.16 rate.
  std::uint32_t SampleRate = 0;
};

struct TQTSoundSampleDescriptionV1 : TQTSoundSampleDescriptionV0 {
  std::uint32_t samplesPerPacket = 0;
  std::uint32_t bytesPerPacket = 0;
  std::uint32_t bytesPerFrame = 0;
  std::uint32_t bytesPerSample = 0;
};

struct TQTSoundSampleDescriptionV2 {
  std::uint32_t Version = 0;
  std::uint32_t RevisonLevel = 0;
  std::uint32_t Vendor = 0;  // as stored
  std::uint32_t Always3 = 0;
  std::uint32_t Always16 = 0;
  std::int32_t AlwaysMinus2 = 0;
  std::uint32_t Always0 = 0;
  std::uint32_t Always65536 = 0;
  std::uint32_t sizeOfStructOnly = 0;
  std::int64_t audioSampleRate = 0;  // the raw bits
  double audioSampleRateD = 0;
  std::uint32_t numAudioChannels = 0;
  std::uint32_t always7F000000 = 0;
  std::uint32_t constBitsPerChannel = 0;
  std::uint32_t formatSpecificFlags = 0;
  std::uint32_t constBytesPerAudioPacket = 0;
  std::uint32_t constLPCMFramesPerAudioPacket = 0;
};

class TQTSoundSampleDescription : public TQTSampleDescriptionBase {
 public:
  using TQTSampleDescriptionBase::TQTSampleDescriptionBase;
  bool SetData(const std::uint8_t* data, std::int64_t size);
  std::uint32_t DescriptorSize() const { return FDescriptorSize; }

  // By version; 0 for versions other than 0, 1 and 2.
  std::uint32_t Vendor() const;
  std::uint32_t NumberOfChannels() const;
  // 0 for version 2.
  std::uint32_t SampleSize() const;
  // Version 2: the floating-point rate rounded; 0 when it is not a finite
  // number within 0 .. 2^32-1.
  std::uint32_t SampleRate() const;

  std::int32_t SampleDescSize = 0;
  std::uint32_t DataFormat = 0;  // as stored
  std::uint32_t DataRefIndex = 0;
  std::uint32_t Version = 0;
  TQTSoundSampleDescriptionV0 QTSoundSampleDescriptionV0;
  TQTSoundSampleDescriptionV1 QTSoundSampleDescriptionV1;
  TQTSoundSampleDescriptionV2 QTSoundSampleDescriptionV2;

 private:
  std::uint32_t FDescriptorSize = 0;
};

struct T48BitColor {
  std::uint32_t R = 0, G = 0, B = 0;
};
struct T32BitColor {
  std::uint32_t R = 0, G = 0, B = 0, A = 0;
};
struct TQTRect {
  std::uint32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
};

class TQTTextSampleDescription : public TQTSampleDescriptionBase {
 public:
  using TQTSampleDescriptionBase::TQTSampleDescriptionBase;
  bool SetData(const std::uint8_t* data, std::int64_t size);

  std::int32_t SampleDescSize = 0;
  std::uint32_t DataFormat = 0;  // as stored
  std::uint32_t DataRefIndex = 0;
  std::uint32_t DisplayFlags = 0;
  std::int32_t TextJustification = 0;
  T48BitColor BackgroundColor;
  TQTRect DefaultTextBox;
  std::uint64_t Reserved = 0;
  std::uint32_t FontNumber = 0;
  std::uint32_t FontFace = 0;
  std::uint32_t Reserved1 = 0;
  std::uint32_t Reserved2 = 0;
  T48BitColor ForegroundColor;
  // The name's bytes (empty when they run past the entry).
  std::string TextName;
};

struct TQTFontTableAtom {
  std::uint32_t _Size = 0;
  std::uint32_t _Type = 0;  // as stored
  std::uint32_t Count = 0;
  std::uint32_t FontIdentifier = 0;
  std::uint32_t FontNameLength = 0;
  std::string FontName;
};

// The font table of a subtitle entry (only its first font is read).
class TQTftabAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTFontTableAtom& QTFontTableAtom() const { return FRecord; }

 private:
  TQTFontTableAtom FRecord;
};

// An atom so that it can own its font table; never a child of the stsd.
class TQTSubtitleSampleDescription : public TQTBaseAtom {
 public:
  explicit TQTSubtitleSampleDescription(TQTBaseAtom* ownerAtom) : TQTBaseAtom(ownerAtom) {}
  // Set the offset (the entry's file position) before this.
  bool SetData(const std::uint8_t* data, std::int64_t size);
  TQTftabAtom* FontTable() const;

  std::int32_t SampleDescSize = 0;
  std::uint32_t DataFormat = 0;  // as stored
  std::uint32_t DataRefIndex = 0;
  std::uint32_t DisplayFlags = 0;
  std::uint32_t Reserved1 = 0;
  std::uint32_t Reserved2 = 0;
  std::uint32_t Reserved3 = 0;
  TQTRect DefaultTextBox;
  std::uint32_t Reserved4 = 0;
  std::uint32_t FontIdentifier = 0;
  std::uint32_t FontFace = 0;
  std::uint32_t FontSize = 0;
  T32BitColor ForegroundColor;
};

struct TQTTimecodeDescriptorAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;  // as stored
  std::uint32_t DataReferenceIndex = 0;
  std::uint32_t Flags = 0;
  std::uint32_t TimeScale = 0;
  std::uint32_t FrameDuration = 0;
  std::uint32_t NumberOfFrames = 0;
};

// The timecode sample entry (the tmcd inside gmhd is TQTtmcdXAtom).
class TQTtmcdAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTTimecodeDescriptorAtom& QTTimecodeDescriptorAtom() const { return FRecord; }

 private:
  TQTTimecodeDescriptorAtom FRecord;
};

struct TQTCommonDescriptorAtomRecord {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;  // as stored
  std::uint32_t DataReferenceIndex = 0;
};

// Closed-caption entries and entries of every other kind of track.
class TQTCommonDescriptorAtom : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TQTCommonDescriptorAtomRecord& QTCommonDescriptorAtom() const { return FRecord; }

 private:
  TQTCommonDescriptorAtomRecord FRecord;
};

struct TQTSampleDescriptionAtom {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;  // big-endian
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t NumberOfEntries = 0;
};

class TQTstsdAtom : public TQTBaseAtom {
 public:
  TQTstsdAtom(TQTBaseAtom* owner, std::uint32_t trackType) : TQTBaseAtom(owner), FTrackType(trackType) {}
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  // The boxes behind an entry or behind the last entry become children.
  // relativeOffset is the position of data within the stsd.
  HRESULT ReadExtraAtoms(const std::uint8_t* data, std::int64_t size, std::int64_t relativeOffset);

  std::uint32_t TrackType() const { return FTrackType; }
  const TQTSampleDescriptionAtom& QTSampleDescriptionAtom() const { return FQTSampleDescriptionAtom; }

  template <class T>
  using TList = std::vector<std::unique_ptr<T>>;
  std::int32_t VideoDescriptorsCount() const { return Count(FVideoDescriptors); }
  const TList<TQTVideoSampleDescription>& VideoDescriptors() const { return FVideoDescriptors; }
  std::int32_t SoundDescriptorsCount() const { return Count(FSoundDescriptors); }
  const TList<TQTSoundSampleDescription>& SoundDescriptors() const { return FSoundDescriptors; }
  std::int32_t TimecodeDescriptorsCount() const { return Count(FTimecodeDescriptors); }
  const TList<TQTtmcdAtom>& TimecodeDescriptors() const { return FTimecodeDescriptors; }
  std::int32_t HintDescriptorsCount() const { return Count(FHintDescriptors); }
  const TList<TMP4rtp_Box>& HintDescriptors() const { return FHintDescriptors; }
  std::int32_t ClosedCaptionDescriptorsCount() const { return Count(FClosedCaptionDescriptors); }
  const TList<TQTCommonDescriptorAtom>& ClosedCaptionDescriptors() const { return FClosedCaptionDescriptors; }
  std::int32_t TextDescriptorsCount() const { return Count(FTextDescriptors); }
  const TList<TQTTextSampleDescription>& TextDescriptors() const { return FTextDescriptors; }
  std::int32_t SubtitleDescriptorsCount() const { return Count(FSubtitleDescriptors); }
  const TList<TQTSubtitleSampleDescription>& SubtitleDescriptors() const { return FSubtitleDescriptors; }
  std::int32_t CommonDescriptorsCount() const { return Count(FCommonDescriptors); }
  const TList<TQTCommonDescriptorAtom>& CommonDescriptors() const { return FCommonDescriptors; }

 private:
  template <class T>
  static std::int32_t Count(const TList<T>& list) { return static_cast<std::int32_t>(list.size()); }
  // Reads the entry at position; answers its size, or 0 when the loop ends.
  std::int64_t ReadEntry(const std::uint8_t* data, std::int64_t size, std::int64_t position);
  template <class T>
  std::int64_t ReadDescription(TList<T>& list, const std::uint8_t* data, std::int64_t position, std::int64_t entrySize,
                               bool extensions);
  template <class T, class Base>
  std::int64_t ReadEntryAtom(TList<Base>& list, const std::uint8_t* data, std::int64_t position,
                             std::int64_t entrySize);
  void ClearLists();

  std::uint32_t FTrackType = 0;
  TQTSampleDescriptionAtom FQTSampleDescriptionAtom;
  TList<TQTVideoSampleDescription> FVideoDescriptors;
  TList<TQTSoundSampleDescription> FSoundDescriptors;
  TList<TQTtmcdAtom> FTimecodeDescriptors;
  TList<TMP4rtp_Box> FHintDescriptors;
  TList<TQTCommonDescriptorAtom> FClosedCaptionDescriptors;
  TList<TQTTextSampleDescription> FTextDescriptors;
  TList<TQTSubtitleSampleDescription> FSubtitleDescriptors;
  TList<TQTCommonDescriptorAtom> FCommonDescriptors;
};

// The boxes the extension loop knows.
std::span<const TChildRow> SampleEntryExtensionTable();

}  // namespace tessaly
