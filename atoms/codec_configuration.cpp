#include "atoms/codec_configuration.h"

#include "atoms/record_io.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

namespace {

// The raw payload of a NAL unit: emulation prevention removed, then the
// header (headerBytes) dropped. flags gets the first byte of the result.
std::vector<std::uint8_t> Payload(const std::vector<std::uint8_t>& nal, int headerBytes, std::uint8_t* flags) {
  std::vector<std::uint8_t> raw(nal.size());
  std::int32_t count = 0;
  if (!nal.empty())
    Remove_emulation_prevention_three_bytes(nal.data(), static_cast<std::int32_t>(nal.size()), raw.data(), count);
  raw.resize(static_cast<std::size_t>(count));
  if (flags != nullptr) *flags = raw.empty() ? 0 : raw[0];
  if (raw.size() <= static_cast<std::size_t>(headerBytes)) return {};
  return std::vector<std::uint8_t>(raw.begin() + headerBytes, raw.end());
}

// Runs parse over the payload; a payload too short leaves the record zeroed.
template <typename Parse>
void ParsePayload(const std::vector<std::uint8_t>& payload, Parse&& parse) {
  if (payload.empty()) return;
  TBitStream4 bs;
  if (bs.SetData(payload.data(), static_cast<std::int32_t>(payload.size())) != S_OK) return;
  parse(bs);
}

// Reads one length-prefixed NAL unit; false when the box ends before it does.
bool ReadNal(ByteReader& r, std::uint32_t& length, std::vector<std::uint8_t>& bytes) {
  if (!r.has(2)) return false;
  const std::uint32_t n = r.u16();
  if (!r.has(n)) return false;
  const auto span = r.span(n);
  length = n;
  bytes.assign(span.begin(), span.end());
  return true;
}

std::unique_ptr<TSequenceParameter> ReadSequenceParameter(ByteReader& r) {
  auto e = std::make_unique<TSequenceParameter>();
  if (!ReadNal(r, e->sequenceParameterSetLength, e->sequenceParameterSetNALUnit)) return nullptr;
  const auto payload = Payload(e->sequenceParameterSetNALUnit, 1, &e->NAL_Flags);
  ParsePayload(payload, [&](TBitStream4& bs) { h264::Parse_seq_parameter_set_rbsp(bs, e->seq_parameter_set_rbsp); });
  return e;
}

std::unique_ptr<TPictureParameter> ReadPictureParameter(ByteReader& r, std::uint32_t chroma_format_idc) {
  auto e = std::make_unique<TPictureParameter>();
  if (!ReadNal(r, e->pictureParameterSetLength, e->pictureParameterSetNALUnit)) return nullptr;
  const auto payload = Payload(e->pictureParameterSetNALUnit, 1, &e->NAL_Flags);
  ParsePayload(payload, [&](TBitStream4& bs) {
    h264::Parse_pic_parameter_set_rbsp(bs, e->pic_parameter_set_rbsp, chroma_format_idc);
  });
  return e;
}

std::unique_ptr<TSequenceParameterExt> ReadSequenceParameterExt(ByteReader& r) {
  auto e = std::make_unique<TSequenceParameterExt>();
  if (!ReadNal(r, e->sequenceParameterSetExtLength, e->sequenceParameterSetExtNALUnit)) return nullptr;
  const auto payload = Payload(e->sequenceParameterSetExtNALUnit, 1, &e->NAL_Flags);
  ParsePayload(payload, [&](TBitStream4& bs) {
    h264::Parse_seq_parameter_set_extension_rbsp(bs, e->seq_parameter_set_extension_rbsp);
  });
  return e;
}

// Sequence and picture parameter sets, shared by avcC and mvcC. False when
// the box ended inside them.
template <typename Record>
bool ReadParameterSets(ByteReader& r, Record& rec, std::vector<std::unique_ptr<TSequenceParameter>>& sps,
                       std::vector<std::unique_ptr<TPictureParameter>>& pps) {
  std::uint32_t chroma_format_idc = 0;
  for (std::uint32_t i = 0; i < rec.numOfSequenceParameterSets; ++i) {
    auto e = ReadSequenceParameter(r);
    if (!e) return false;
    chroma_format_idc = e->seq_parameter_set_rbsp.seq_parameter_set_data.chroma_format_idc;
    sps.push_back(std::move(e));
  }
  // A box that ends right after the sequence parameter sets has no picture sets.
  if (r.remaining() == 0) return true;
  rec.numOfPictureParameterSets = r.u8();
  for (std::uint32_t i = 0; i < rec.numOfPictureParameterSets; ++i) {
    auto e = ReadPictureParameter(r, chroma_format_idc);
    if (!e) return false;
    pps.push_back(std::move(e));
  }
  return true;
}

// The first length bytes of value (no more than it holds).
std::vector<std::uint8_t> FirstBytes(const std::vector<std::uint8_t>& value, std::uint32_t length) {
  const std::size_t n = length < value.size() ? length : value.size();
  return std::vector<std::uint8_t>(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
}

template <typename T>
T* EntryAt(const std::vector<std::unique_ptr<T>>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(index)].get();
}

// An entry takes the length and NAL bytes of value (no more bytes than it holds).
void CopyNal(std::vector<std::uint8_t>& unit, std::uint32_t& length, const std::vector<std::uint8_t>& from,
             std::uint32_t fromLength) {
  unit = FirstBytes(from, fromLength);
  length = static_cast<std::uint32_t>(unit.size());
}
void SetEntry(TSequenceParameter& e, const TSequenceParameter& v) {
  CopyNal(e.sequenceParameterSetNALUnit, e.sequenceParameterSetLength, v.sequenceParameterSetNALUnit,
          v.sequenceParameterSetLength);
}
void SetEntry(TPictureParameter& e, const TPictureParameter& v) {
  CopyNal(e.pictureParameterSetNALUnit, e.pictureParameterSetLength, v.pictureParameterSetNALUnit,
          v.pictureParameterSetLength);
}
void SetEntry(TSequenceParameterExt& e, const TSequenceParameterExt& v) {
  CopyNal(e.sequenceParameterSetExtNALUnit, e.sequenceParameterSetExtLength, v.sequenceParameterSetExtNALUnit,
          v.sequenceParameterSetExtLength);
}

// The setters of avcC and mvcC: an index past the list changes nothing.
template <typename T>
void SetEntryAt(const std::vector<std::unique_ptr<T>>& list, int index, const T& value) {
  if (T* e = EntryAt(list, index)) SetEntry(*e, value);
}

// The first six bytes of avcC and mvcC.
template <typename Record>
void ReadAvcHead(ByteReader& r, Record& rec) {
  rec.AtomSize = r.u32();
  rec.AtomType = r.u32();
  rec.configurationVersion = r.u8();
  rec.AVCProfileIndication = r.u8();
  rec.profile_compatibility = r.u8();
  rec.AVCLevelIndication = r.u8();
}

}  // namespace

// ---- avcC ----

HRESULT TMP4avcCBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4avcCBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearLists();
    FAVCDecoderConfigurationRecord = {};
    if (size < 14) {
      ReportIncompleteBox(0);
      return E_FAIL;
    }
    auto& rec = FAVCDecoderConfigurationRecord;
    ByteReader r(data, size);
    ReadAvcHead(r, rec);
    const std::uint32_t b4 = r.u8();
    rec.reserved1 = b4 >> 2;
    rec.lengthSizeMinusOne = b4 & 3;
    const std::uint32_t b5 = r.u8();
    rec.reserved2 = b5 >> 5;
    rec.numOfSequenceParameterSets = b5 & 31;
    if (!ReadParameterSets(r, rec, FSequenceParameterList, FPictureParameterList)) {
      ReportIncompleteBox(0);
      return E_FAIL;
    }
    if (r.remaining() > 3 && AvcConfigHasChromaFields(rec.AVCProfileIndication)) {
      std::uint32_t b = r.u8();
      rec.reserved3 = b >> 2;
      rec.chroma_format = b & 3;
      b = r.u8();
      rec.reserved4 = b >> 3;
      rec.bit_depth_luma_minus8 = b & 7;
      b = r.u8();
      rec.reserved5 = b >> 3;
      rec.bit_depth_chroma_minus8 = b & 7;
      rec.numOfSequenceParameterSetExt = r.u8();
      for (std::uint32_t i = 0; i < rec.numOfSequenceParameterSetExt; ++i) {
        auto e = ReadSequenceParameterExt(r);
        if (!e) {
          ReportIncompleteBox(0);
          return E_FAIL;
        }
        FSequenceParameterExtList.push_back(std::move(e));
      }
    }
    return S_OK;
  });
}

HRESULT TMP4avcCBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4avcCBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    const auto* src = AssignAtomBase<TMP4avcCBox>(*this, source, newOwner, hr);
    if (src == nullptr) return hr;
    ClearLists();
    auto& d = FAVCDecoderConfigurationRecord;
    const auto& s = src->FAVCDecoderConfigurationRecord;
    d.AtomSize = s.AtomSize;
    d.AtomType = s.AtomType;
    d.configurationVersion = s.configurationVersion;
    d.AVCProfileIndication = s.AVCProfileIndication;
    d.profile_compatibility = s.profile_compatibility;
    d.AVCLevelIndication = s.AVCLevelIndication;
    d.reserved1 = s.reserved1;
    d.lengthSizeMinusOne = s.lengthSizeMinusOne;
    d.reserved2 = s.reserved2;
    d.numOfSequenceParameterSets = s.numOfSequenceParameterSets;
    d.numOfPictureParameterSets = s.numOfPictureParameterSets;
    for (const auto& e : src->FSequenceParameterList) {
      auto n = std::make_unique<TSequenceParameter>();
      n->sequenceParameterSetLength = e->sequenceParameterSetLength;
      n->sequenceParameterSetNALUnit = e->sequenceParameterSetNALUnit;
      FSequenceParameterList.push_back(std::move(n));
    }
    for (const auto& e : src->FPictureParameterList) {
      auto n = std::make_unique<TPictureParameter>();
      n->pictureParameterSetLength = e->pictureParameterSetLength;
      n->pictureParameterSetNALUnit = e->pictureParameterSetNALUnit;
      FPictureParameterList.push_back(std::move(n));
    }
    return S_OK;
  });
}

TSequenceParameter* TMP4avcCBox::GetSequenceParameter(int index) const {
  return Guarded("TMP4avcCBox.GetSequenceParameter", static_cast<TSequenceParameter*>(nullptr),
                 [&] { return EntryAt(FSequenceParameterList, index); });
}
TPictureParameter* TMP4avcCBox::GetPictureParameter(int index) const {
  return Guarded("TMP4avcCBox.GetPictureParameter", static_cast<TPictureParameter*>(nullptr),
                 [&] { return EntryAt(FPictureParameterList, index); });
}
TSequenceParameterExt* TMP4avcCBox::GetSequenceParameterExt(int index) const {
  return Guarded("TMP4avcCBox.GetSequenceParameterExt", static_cast<TSequenceParameterExt*>(nullptr),
                 [&] { return EntryAt(FSequenceParameterExtList, index); });
}

void TMP4avcCBox::SetSequenceParameter(int index, const TSequenceParameter& value) {
  Guarded("TMP4avcCBox.SetSequenceParameter", 0, [&] {
    SetEntryAt(FSequenceParameterList, index, value);
    return 0;
  });
}
void TMP4avcCBox::SetPictureParameter(int index, const TPictureParameter& value) {
  Guarded("TMP4avcCBox.SetPictureParameter", 0, [&] {
    SetEntryAt(FPictureParameterList, index, value);
    return 0;
  });
}
void TMP4avcCBox::SetSequenceParameterExt(int index, const TSequenceParameterExt& value) {
  Guarded("TMP4avcCBox.SetSequenceParameterExt", 0, [&] {
    SetEntryAt(FSequenceParameterExtList, index, value);
    return 0;
  });
}

void TMP4avcCBox::ClearLists() {
  Guarded("TMP4avcCBox.ClearLists", 0, [&] {
    FSequenceParameterList.clear();
    FPictureParameterList.clear();
    FSequenceParameterExtList.clear();
    return 0;
  });
}

// ---- mvcC ----

HRESULT TMP4mvcCBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4mvcCBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    ClearLists();
    FMVCDecoderConfigurationRecord = {};
    if (size < 14) {
      ReportIncompleteBox(0);
      return E_FAIL;
    }
    auto& rec = FMVCDecoderConfigurationRecord;
    ByteReader r(data, size);
    ReadAvcHead(r, rec);
    const std::uint32_t b4 = r.u8();
    rec.complete_representation = b4 >> 7;
    rec.explicit_au_track = (b4 >> 6) & 1;
    rec.reserved1 = (b4 >> 2) & 15;
    rec.lengthSizeMinusOne = b4 & 3;
    const std::uint32_t b5 = r.u8();
    rec.reserved2 = b5 >> 7;
    rec.numOfSequenceParameterSets = b5 & 127;
    if (!ReadParameterSets(r, rec, FSequenceParameterList, FPictureParameterList)) {
      ReportIncompleteBox(0);
      return E_FAIL;
    }
    return S_OK;
  });
}

TSequenceParameter* TMP4mvcCBox::GetSequenceParameter(int index) const {
  return Guarded("TMP4mvcCBox.GetSequenceParameter", static_cast<TSequenceParameter*>(nullptr),
                 [&] { return EntryAt(FSequenceParameterList, index); });
}
TPictureParameter* TMP4mvcCBox::GetPictureParameter(int index) const {
  return Guarded("TMP4mvcCBox.GetPictureParameter", static_cast<TPictureParameter*>(nullptr),
                 [&] { return EntryAt(FPictureParameterList, index); });
}
void TMP4mvcCBox::SetSequenceParameter(int index, const TSequenceParameter& value) {
  Guarded("TMP4mvcCBox.SetSequenceParameter", 0, [&] {
    SetEntryAt(FSequenceParameterList, index, value);
    return 0;
  });
}
void TMP4mvcCBox::SetPictureParameter(int index, const TPictureParameter& value) {
  Guarded("TMP4mvcCBox.SetPictureParameter", 0, [&] {
    SetEntryAt(FPictureParameterList, index, value);
    return 0;
  });
}
void TMP4mvcCBox::ClearLists() {
  Guarded("TMP4mvcCBox.ClearLists", 0, [&] {
    FSequenceParameterList.clear();
    FPictureParameterList.clear();
    return 0;
  });
}

// ---- hvcC ----

std::int64_t ThevcNalu::RecordBytes(std::uint32_t nalUnitType) {
  switch (nalUnitType) {
    case 32: return static_cast<std::int64_t>(sizeof(hevc::Tvideo_parameter_set_rbsp));
    case 33: return static_cast<std::int64_t>(sizeof(hevc::Tseq_parameter_set_rbsp));
    case 34: return static_cast<std::int64_t>(sizeof(hevc::Tpic_parameter_set_rbsp));
    default: return 0;
  }
}

bool ThevcNalu::AssignNalu(const std::uint8_t* data, std::uint32_t size, std::uint32_t nalUnitType, bool parse) {
  return GuardedLine("Error in ThevcNalu.AssignNalu call...", false, [&] {
    nalUnit.assign(data, data + (data != nullptr ? size : 0));
    nalUnitLength = static_cast<std::uint32_t>(nalUnit.size());
    FNAL_unit_type = nalUnitType;
    video_parameter_set_rbsp.reset();
    seq_parameter_set_rbsp.reset();
    pic_parameter_set_rbsp.reset();
    if (!parse || nalUnitType < 32 || nalUnitType > 34) return true;
    // The two-byte NAL unit header stays in front; emulation prevention is
    // removed from the payload after it.
    std::vector<std::uint8_t> payload;
    if (nalUnit.size() > 2) {
      payload.resize(nalUnit.size() - 2);
      std::int32_t count = 0;
      Remove_emulation_prevention_three_bytes(nalUnit.data() + 2, static_cast<std::int32_t>(payload.size()),
                                              payload.data(), count);
      payload.resize(static_cast<std::size_t>(count));
    }
    switch (nalUnitType) {
      case 32:
        video_parameter_set_rbsp = std::make_unique<hevc::Tvideo_parameter_set_rbsp>();
        ParsePayload(payload, [&](TBitStream4& bs) { hevc::Parse_video_parameter_set_rbsp(bs, *video_parameter_set_rbsp); });
        break;
      case 33:
        seq_parameter_set_rbsp = std::make_unique<hevc::Tseq_parameter_set_rbsp>();
        ParsePayload(payload, [&](TBitStream4& bs) { hevc::Parse_seq_parameter_set_rbsp(bs, *seq_parameter_set_rbsp); });
        break;
      default:
        pic_parameter_set_rbsp = std::make_unique<hevc::Tpic_parameter_set_rbsp>();
        ParsePayload(payload, [&](TBitStream4& bs) { hevc::Parse_pic_parameter_set_rbsp(bs, *pic_parameter_set_rbsp); });
        break;
    }
    return true;
  });
}

bool ThevcArray::LoadFromMemory(ByteReader& r, std::int64_t& recordBudget) {
  return Guarded("ThevcArray.LoadFromMemory", false, [&] {
    if (!r.has(3)) return false;
    const std::uint32_t b = r.u8();
    array_completeness = b >> 7;
    reserved = (b >> 6) & 1;
    NAL_unit_type = b & 63;
    numNalus = r.u16();
    for (std::uint32_t i = 0; i < numNalus; ++i) {
      std::uint32_t length = 0;
      std::vector<std::uint8_t> bytes;
      if (!ReadNal(r, length, bytes)) return false;
      auto nalu = std::make_unique<ThevcNalu>();
      const std::int64_t cost = ThevcNalu::RecordBytes(NAL_unit_type);
      const bool parse = cost <= recordBudget;
      if (parse) recordBudget -= cost;
      nalu->AssignNalu(bytes.data(), length, NAL_unit_type, parse);
      Nalus.push_back(std::move(nalu));
    }
    return true;
  });
}

ThevcNalu* ThevcArray::GethevcNalu(int index) const { return EntryAt(Nalus, index); }

int ThevcArray::NaluIndex(std::uint32_t type) const {
  for (std::size_t i = 0; i < Nalus.size(); ++i)
    if (Nalus[i]->FNAL_unit_type == type) return static_cast<int>(i);
  return -1;
}

ThevcArray* THEVCDecoderConfigurationRecord::GethevcArray(int index) const { return EntryAt(Arrays, index); }

int THEVCDecoderConfigurationRecord::ArrayIndex(std::uint32_t type) const {
  for (std::size_t i = 0; i < Arrays.size(); ++i)
    if (Arrays[i]->NaluIndex(type) >= 0) return static_cast<int>(i);
  return -1;
}

HRESULT TMP4hvcCBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4hvcCBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    FHEVCDecoderConfigurationRecord = std::make_unique<THEVCDecoderConfigurationRecord>();
    if (size < 31) {
      ReportIncompleteBox(0);
      return E_FAIL;
    }
    auto& rec = *FHEVCDecoderConfigurationRecord;
    ByteReader r(data, size);
    rec.AtomSize = r.u32();
    rec.AtomType = r.u32();
    rec.configurationVersion = r.u8();
    std::uint32_t b = r.u8();
    rec.general_profile_space = b >> 6;
    rec.general_tier_flag = (b >> 5) & 1;
    rec.general_profile_idc = b & 31;
    rec.general_profile_compatibility_flags = r.u32();
    rec.general_constraint_indicator_flags = r.take(6);
    rec.general_level_idc = r.u8();
    const std::uint32_t w = r.u16();
    rec.reserved1 = w >> 12;
    rec.min_spatial_segmentation_idc = w & 0xFFF;
    b = r.u8();
    rec.reserved2 = b >> 2;
    rec.parallelismType = b & 3;
    b = r.u8();
    rec.reserved3 = b >> 2;
    rec.chromaFormat = b & 3;
    b = r.u8();
    rec.reserved4 = b >> 3;
    rec.bitDepthLumaMinus8 = b & 7;
    b = r.u8();
    rec.reserved5 = b >> 3;
    rec.bitDepthChromaMinus8 = b & 7;
    rec.avgFrameRate = r.u16();
    b = r.u8();
    rec.constantFrameRate = b >> 6;
    rec.numTemporalLayers = (b >> 3) & 7;
    rec.temporalIdNested = (b >> 2) & 1;
    rec.lengthSizeMinusOne = b & 3;
    rec.numOfArrays = r.u8();
    // Parsed records may take up to 16 times the box's bytes (and 64 KiB).
    std::int64_t recordBudget = 16 * size + 65536;
    for (std::uint32_t i = 0; i < rec.numOfArrays; ++i) {
      auto a = std::make_unique<ThevcArray>();
      const bool complete = a->LoadFromMemory(r, recordBudget);
      // An array cut short keeps the NAL units it holds.
      if (complete || !a->Nalus.empty()) rec.Arrays.push_back(std::move(a));
      if (!complete) {
        ReportIncompleteBox(0);
        return E_FAIL;
      }
    }
    return S_OK;
  });
}

HRESULT TMP4hvcCBox::AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) {
  return Guarded("TMP4hvcCBox.AssignAtom", E_FAIL, [&] {
    HRESULT hr;
    AssignAtomBase<TMP4hvcCBox>(*this, source, newOwner, hr);
    return hr;
  });
}

}  // namespace tessaly
