/*
 * Parses the esds box front to back with one ByteReader and turns the numeric codes found there
 * into display names. TMP4esdsBox::LoadFromMemory fills a single record and takes the
 * variable-length descriptor sizes through ReadSizeField, which wraps ReadDescriptorSize and moves
 * the reader. Optional fields are read in the order they lie in the box, so the flag blocks cannot
 * be swapped. The three name functions keep no state and work on plain numbers, so they need no
 * loaded box.
 */
#include "atoms/es_descriptor.h"

#include <cstring>

#include "atoms/check_numbers.h"
#include "atoms/full_box_header.h"
#include "platform/debug_log.h"

namespace tessaly {

// Each byte gives seven bits, high part first, and its top bit says that another byte follows. The
// bytes 0x81 0x00 give 1 << 7 | 0 = 128 with sizeByteCount 2. The running value stays in a local
// and reaches size only after the last byte, so a failed read leaves size at 0.
bool ReadDescriptorSize(const std::uint8_t* data, std::int32_t len, std::uint32_t& size, std::uint32_t& sizeByteCount) {
  size = 0;
  sizeByteCount = 0;
  return Guarded("ReadDescriptorSize", false, [&] {
    if (data == nullptr || len < 1) return false;
    std::uint32_t value = data[0] & 0x7F;
    sizeByteCount = 1;
    while (data[sizeByteCount - 1] & 0x80) {
      // The field has at most four bytes (28 bits).
      if (sizeByteCount >= 4 || static_cast<std::int32_t>(sizeByteCount) >= len) return false;
      value = value << 7 | (data[sizeByteCount] & 0x7F);
      ++sizeByteCount;
    }
    size = value;
    return true;
  });
}

namespace {

// A size field read through the box reader: the reader moves past the bytes
// counted. False when the field is cut or too long.
bool ReadSizeField(ByteReader& r, std::uint32_t& size, std::uint32_t& count) {
  // The length is passed on as a signed 32-bit number, so a longer remainder is capped. A bare
  // cast of 2^31 bytes would turn negative and be taken for no data.
  const std::int64_t left = r.remaining();
  const bool ok = ReadDescriptorSize(r.current(), static_cast<std::int32_t>(left > INT32_MAX ? INT32_MAX : left), size,
                                     count);
  // Done on failure as well: after four bytes that all have the top bit set, the reader stands
  // behind those four and size is 0.
  r.skip(count);
  return ok;
}

}  // namespace

HRESULT TMP4esdsBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4esdsBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // Cleared before the first check, so a box that fails to load does not keep the values of an
    // earlier load.
    FMP4ElementaryStreamDescriptor = {};
    auto incomplete = [&] {
      ReportIncompleteBox(QT_ESDS_COMPLETENESS);
      return E_FAIL;
    };
    if (size < 18) return incomplete();
    auto& d = FMP4ElementaryStreamDescriptor;
    ByteReader r(data, size);
    ReadFullBoxHeader(r, d);

    auto& es = d.ES;
    es.tag = r.u8();
    ReadSizeField(r, es.Size, es.SizeByteCount);
    if (!r.has(3)) return incomplete();
    es.ES_ID = r.u16();
    // One byte holds three flags and a five-bit priority: 0x50 gives no dependence, a URL, no OCR
    // stream and priority 16.
    const std::uint32_t b = r.u8();
    es.streamDependenceFlag = b >> 7;
    es.URL_Flag = (b >> 6) & 1;
    es.OCRstreamFlag = (b >> 5) & 1;
    es.streamPriority = b & 31;
    if (es.streamDependenceFlag) {
      if (!r.has(2)) return incomplete();
      es.dependsOn_ES_ID = r.u16();
    }
    if (es.URL_Flag) {
      if (!r.has(1)) return incomplete();
      es.URLlength = r.u8();
      if (!r.has(es.URLlength)) return incomplete();
      const auto url = r.span(es.URLlength);
      es.URLstring.assign(url.begin(), url.end());
    }
    if (es.OCRstreamFlag) {
      if (!r.has(2)) return incomplete();
      es.OCR_ES_Id = r.u16();
    }

    auto& dc = es.decConfigDescr;
    if (!r.has(1)) return incomplete();
    dc.tag = r.u8();
    ReadSizeField(r, dc.Size, dc.SizeByteCount);
    // One check covers the fixed part below: 1 + 1 + 3 + 4 + 4 = 13 bytes.
    if (!r.has(13)) return incomplete();
    dc.objectTypeIndication = r.u8();
    // Six bits of type, then two single bits: 0x15 gives streamType 5, upStream 0 and reserved 1.
    const std::uint32_t t = r.u8();
    dc.streamType = t >> 2;
    dc.upStream = (t >> 1) & 1;
    dc.reserved = t & 1;
    dc.bufferSizeDB = r.u24();
    dc.maxBitrate = r.u32();
    dc.avgBitrate = r.u32();

    // The tag is only peeked at, so when this descriptor is absent the reader has not moved and
    // the loop below can test the same byte.
    if (r.remaining() > 0 && *r.current() == 5) {
      dc.decSpecificInfoCount = 1;
      dc.decSpecificInfo.tag = r.u8();
      ReadSizeField(r, dc.decSpecificInfo.Size, dc.decSpecificInfo.SizeByteCount);
      // The payload is not kept, but it must lie inside the box.
      if (!r.skip(dc.decSpecificInfo.Size)) return incomplete();
    }
    // The loop ends at the first other tag; whatever follows is left unread and is no error.
    while (r.remaining() > 0 && *r.current() == 20 && dc.profileLevelIndicationIndexDescrCount < 256) {
      auto& e = dc.profileLevelIndicationIndexDescr.emplace_back();
      e.tag = r.u8();
      ReadSizeField(r, e.Size, e.SizeByteCount);
      if (!r.has(1)) return incomplete();
      e.profileLevelIndicationIndex = r.u8();
      ++dc.profileLevelIndicationIndexDescrCount;
    }
    return S_OK;
  });
}

// Both tables are indexed directly, so the order of their entries is the tag value: 67 lands on
// kOci[3], LanguageDescrTag. The tests run upward and each relies on the ones before it to have
// taken the lower tags.
std::string GetDescriptorTagName(std::uint32_t tag) {
  static const char* const kNames[] = {
      "Forbidden", "ObjectDescrTag", "InitialObjectDescrTag", "ES_DescrTag", "DecoderConfigDescrTag",
      "DecSpecificInfoTag", "SLConfigDescrTag", "ContentIdentDescrTag", "SupplContentIdentDescrTag",
      "IPI_DescrPointerTag", "IPMP_DescrPointerTag", "IPMP_DescrTag", "QoS_DescrTag", "RegistrationDescrTag",
      "ES_ID_IncTag", "ES_ID_RefTag", "MP4_IOD_Tag", "MP4_OD_Tag", "IPI_DescrPointerRefTag",
      "ExtendedProfileLevelDescrTag", "profileLevelIndicationIndexDescrTag"};
  static const char* const kOci[] = {
      "ContentClassificationDescrTag", "KeyWordDescrTag", "RatingDescrTag", "LanguageDescrTag",
      "ShortTextualDescrTag", "ExpandedTextualDescrTag", "ContentCreatorNameDescrTag",
      "ContentCreationDateDescrTag", "OCICreatorNameDescrTag", "OCICreationDateDescrTag",
      "SmpteCameraPositionDescrTag"};
  if (tag <= 20) return kNames[tag];
  if (tag <= 63) return "Reserved for ISO use";
  if (tag <= 74) return kOci[tag - 64];
  if (tag <= 95) return "Reserved for ISO use (OCI extensions)";
  if (tag <= 191) return "Reserved for ISO use";
  if (tag <= 254) return "User private";
  if (tag == 255) return "Forbidden";
  return "Unknown";
}

std::string GetObjectTypeIndicationName(std::uint32_t v) {
  switch (v) {
    case 0: return "Forbidden";
    case 1: case 2: return "Systems ISO/IEC 14496-1";
    case 3: return "Interaction Stream";
    case 32: return "Visual ISO/IEC 14496-2";
    case 64: return "Audio ISO/IEC 14496-3";
    case 96: return "Visual ISO/IEC 13818-2 Simple Profile";
    case 97: return "Visual ISO/IEC 13818-2 Main Profile";
    case 98: return "Visual ISO/IEC 13818-2 SNR Profile";
    case 99: return "Visual ISO/IEC 13818-2 Spatial Profile";
    case 100: return "Visual ISO/IEC 13818-2 High Profile";
    case 101: return "Visual ISO/IEC 13818-2 422 Profile";
    case 102: return "Audio ISO/IEC 13818-7 Main Profile";
    case 103: return "Audio ISO/IEC 13818-7 LowComplexity Profile";
    case 104: return "Audio ISO/IEC 13818-7 Scaleable Sampling Rate Profile";
    case 105: return "Audio ISO/IEC 13818-3";
    case 106: return "Visual ISO/IEC 11172-2";
    case 107: return "Audio ISO/IEC 11172-3";
    case 108: return "Visual ISO/IEC 10918-1";
    case 255: return "no object type specified e";
    default: break;
  }
  // These ranges fill the gaps between the cases above. Together with 192 to 254 below they give
  // each value from 0 to 255 a name, and Unknown is left for larger ones.
  if ((v >= 4 && v <= 31) || (v >= 33 && v <= 63) || (v >= 65 && v <= 95) || (v >= 109 && v <= 191))
    return "reserved for ISO use";
  if (v >= 192 && v <= 254) return "user private";
  return "Unknown";
}

std::string GetStreamTypeName(std::uint32_t v) {
  static const char* const kNames[] = {"Forbidden",       "ObjectDescriptorStream", "ClockReferenceStream",
                                       "SceneDescriptionStream", "VisualStream", "AudioStream",
                                       "MPEG7Stream",     "IPMPStream",             "ObjectContentInfoStream",
                                       "MPEGJStream",     "Interaction Stream"};
  // A streamType read from an esds box has six bits, at most 63, and so does not reach Unknown.
  if (v <= 10) return kNames[v];
  if (v <= 31) return "reserved for ISO use";
  if (v <= 63) return "user private";
  return "Unknown";
}

}  // namespace tessaly
