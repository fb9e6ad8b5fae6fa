#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "atoms/base_atom.h"

// The esds box of MPEG-4 audio and visual sample entries: one ES descriptor
// with its decoder configuration descriptor.
namespace tessaly {

struct TDecSpecificInfo {
  std::uint32_t tag;
  std::uint32_t Size;
  std::uint32_t SizeByteCount;
};

struct TProfileLevelIndicationIndexDescr {
  std::uint32_t tag;
  std::uint32_t Size;
  std::uint32_t SizeByteCount;
  std::uint32_t profileLevelIndicationIndex;
};

struct TDecoderConfigDescriptor {
  std::uint32_t tag;
  std::uint32_t Size;
  std::uint32_t SizeByteCount;
  std::uint32_t objectTypeIndication;
  std::uint32_t streamType;
  std::uint32_t upStream;
  std::uint32_t reserved;
  std::uint32_t bufferSizeDB;
  std::uint32_t maxBitrate;
  std::uint32_t avgBitrate;
  std::int32_t decSpecificInfoCount;
  TDecSpecificInfo decSpecificInfo;
  // At most 256, as many as the box holds.
  std::int32_t profileLevelIndicationIndexDescrCount;
  std::vector<TProfileLevelIndicationIndexDescr> profileLevelIndicationIndexDescr;
};

// Declared with the descriptor; the reader does not fill it.
struct TSLConfigDescriptor {
  std::uint32_t tag;
  std::uint32_t predefined;
  std::uint32_t useAccessUnitStartFlag;
  std::uint32_t useAccessUnitEndFlag;
  std::uint32_t useRandomAccessPointFlag;
  std::uint32_t hasRandomAccessUnitsOnlyFlag;
  std::uint32_t usePaddingFlag;
  std::uint32_t useTimeStampsFlag;
  std::uint32_t useIdleFlag;
  std::uint32_t durationFlag;
  std::uint32_t timeStampResolution;
  std::uint32_t OCRResolution;
  std::uint32_t timeStampLength;
  std::uint32_t OCRLength;
  std::uint32_t AU_Length;
  std::uint32_t instantBitrateLength;
  std::uint32_t degradationPriorityLength;
  std::uint32_t AU_seqNumLength;
  std::uint32_t packetSeqNumLength;
  std::uint32_t reserved;
  std::uint32_t timeScale;
  std::uint32_t accessUnitDuration;
  std::uint32_t compositionUnitDuration;
  std::int64_t startDecodingTimeStamp;
  std::int64_t startCompositionTimeStamp;
};

struct TES_Descriptor {
  std::uint32_t tag;
  std::uint32_t Size;
  std::uint32_t SizeByteCount;
  std::uint32_t ES_ID;
  std::uint32_t streamDependenceFlag;
  std::uint32_t URL_Flag;
  std::uint32_t OCRstreamFlag;
  std::uint32_t streamPriority;
  std::uint32_t dependsOn_ES_ID;
  std::uint32_t URLlength;
  // The URL's URLlength 8-bit characters.
  std::vector<std::uint8_t> URLstring;
  std::uint32_t OCR_ES_Id;
  TDecoderConfigDescriptor decConfigDescr;
  TSLConfigDescriptor slConfigDescr;
};

struct TMP4ElementaryStreamDescriptor {
  std::uint32_t AtomSize;
  std::uint32_t AtomType;
  std::uint32_t Version;
  std::uint32_t Flags;
  TES_Descriptor ES;
};

// esds. Writes only its header.
class TMP4esdsBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  const TMP4ElementaryStreamDescriptor& MP4ElementaryStreamDescriptor() const {
    return FMP4ElementaryStreamDescriptor;
  }

 private:
  TMP4ElementaryStreamDescriptor FMP4ElementaryStreamDescriptor{};
};

// Reads an expandable size field of one to four bytes. False when the data
// ends inside it or a fifth byte would be needed; size is then 0 and
// sizeByteCount the bytes taken.
bool ReadDescriptorSize(const std::uint8_t* data, std::int32_t len, std::uint32_t& size, std::uint32_t& sizeByteCount);

std::string GetDescriptorTagName(std::uint32_t tag);
std::string GetObjectTypeIndicationName(std::uint32_t value);
std::string GetStreamTypeName(std::uint32_t value);

}  // namespace tessaly
