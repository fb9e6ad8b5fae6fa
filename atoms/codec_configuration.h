#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "atoms/base_atom.h"
#include "atoms/h264_parameter_sets.h"
#include "atoms/hevc_parameter_sets.h"

// Decoder configuration boxes of H.264 (avcC), multiview H.264 (mvcC) and
// HEVC (hvcC), children of the video sample entries.
namespace tessaly {

struct TAVCDecoderConfigurationRecord {
  std::uint32_t AtomSize;
  std::uint32_t AtomType;
  std::uint32_t configurationVersion;
  std::uint32_t AVCProfileIndication;
  std::uint32_t profile_compatibility;
  std::uint32_t AVCLevelIndication;
  std::uint32_t reserved1;
  std::uint32_t lengthSizeMinusOne;
  std::uint32_t reserved2;
  std::uint32_t numOfSequenceParameterSets;
  std::uint32_t numOfPictureParameterSets;
  std::uint32_t reserved3;
  std::uint32_t chroma_format;
  std::uint32_t reserved4;
  std::uint32_t bit_depth_luma_minus8;
  std::uint32_t reserved5;
  std::uint32_t bit_depth_chroma_minus8;
  std::uint32_t numOfSequenceParameterSetExt;
};

struct TMVCDecoderConfigurationRecord {
  std::uint32_t AtomSize;
  std::uint32_t AtomType;
  std::uint32_t configurationVersion;
  std::uint32_t AVCProfileIndication;
  std::uint32_t profile_compatibility;
  std::uint32_t AVCLevelIndication;
  std::uint32_t complete_representation;
  std::uint32_t explicit_au_track;
  std::uint32_t reserved1;
  std::uint32_t lengthSizeMinusOne;
  std::uint32_t reserved2;
  // Seven bits wide (byte 5, bits 6-0).
  std::uint32_t numOfSequenceParameterSets;
  std::uint32_t numOfPictureParameterSets;
};

// Parameter-set entries: the NAL unit as stored (header byte included), its
// first byte and the parsed payload. The record is made only for a unit
// with a payload after its header, while the file's budget lasts; it is
// null otherwise.
class TSequenceParameter {
 public:
  std::uint32_t sequenceParameterSetLength = 0;
  std::vector<std::uint8_t> sequenceParameterSetNALUnit;
  std::uint8_t NAL_Flags = 0;
  std::unique_ptr<h264::Tseq_parameter_set_rbsp> seq_parameter_set_rbsp;
};

class TPictureParameter {
 public:
  std::uint32_t pictureParameterSetLength = 0;
  std::vector<std::uint8_t> pictureParameterSetNALUnit;
  std::uint8_t NAL_Flags = 0;
  std::unique_ptr<h264::Tpic_parameter_set_rbsp> pic_parameter_set_rbsp;
};

class TSequenceParameterExt {
 public:
  std::uint32_t sequenceParameterSetExtLength = 0;
  std::vector<std::uint8_t> sequenceParameterSetExtNALUnit;
  std::uint8_t NAL_Flags = 0;
  std::unique_ptr<h264::Tseq_parameter_set_extension_rbsp> seq_parameter_set_extension_rbsp;
};

// Profiles whose avcC carries chroma format, bit depths and extension sets
// after the picture parameter sets.
inline bool AvcConfigHasChromaFields(std::uint32_t profile) {
  return profile == 100 || profile == 110 || profile == 122 || profile == 144;
}

// avcC. Writes only its header.
class TMP4avcCBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;

  const TAVCDecoderConfigurationRecord& MP4AVCDecoderConfigurationRecord() const {
    return FAVCDecoderConfigurationRecord;
  }
  int SequenceParametersCount() const { return static_cast<int>(FSequenceParameterList.size()); }
  int PictureParametersCount() const { return static_cast<int>(FPictureParameterList.size()); }
  int SequenceParametersExtCount() const { return static_cast<int>(FSequenceParameterExtList.size()); }
  // Null past the count.
  TSequenceParameter* GetSequenceParameter(int index) const;
  TPictureParameter* GetPictureParameter(int index) const;
  TSequenceParameterExt* GetSequenceParameterExt(int index) const;
  // Copy the length and NAL bytes into an existing entry.
  void SetSequenceParameter(int index, const TSequenceParameter& value);
  void SetPictureParameter(int index, const TPictureParameter& value);
  void SetSequenceParameterExt(int index, const TSequenceParameterExt& value);
  void ClearLists();

 private:
  TAVCDecoderConfigurationRecord FAVCDecoderConfigurationRecord{};
  std::vector<TSequenceParameter> FSequenceParameterList;
  std::vector<TPictureParameter> FPictureParameterList;
  std::vector<TSequenceParameterExt> FSequenceParameterExtList;
};

// mvcC. Writes only its header.
class TMP4mvcCBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;

  const TMVCDecoderConfigurationRecord& MP4MVCDecoderConfigurationRecord() const {
    return FMVCDecoderConfigurationRecord;
  }
  int SequenceParametersCount() const { return static_cast<int>(FSequenceParameterList.size()); }
  int PictureParametersCount() const { return static_cast<int>(FPictureParameterList.size()); }
  TSequenceParameter* GetSequenceParameter(int index) const;
  TPictureParameter* GetPictureParameter(int index) const;
  void SetSequenceParameter(int index, const TSequenceParameter& value);
  void SetPictureParameter(int index, const TPictureParameter& value);
  void ClearLists();

 private:
  TMVCDecoderConfigurationRecord FMVCDecoderConfigurationRecord{};
  std::vector<TSequenceParameter> FSequenceParameterList;
  std::vector<TPictureParameter> FPictureParameterList;
};

// One NAL unit of an hvcC array: the bytes as stored and, for a VPS, SPS or
// PPS, only the record of its own type.
class ThevcNalu {
 public:
  // parse false keeps only the bytes (the box's record budget is spent).
  bool AssignNalu(const std::uint8_t* data, std::uint32_t size, std::uint32_t nalUnitType, bool parse = true);
  // Memory a parsed record of this type takes; 0 for types that get none.
  static std::int64_t RecordBytes(std::uint32_t nalUnitType);

  std::uint32_t nalUnitLength = 0;
  std::vector<std::uint8_t> nalUnit;
  std::uint32_t FNAL_unit_type = 0;
  std::unique_ptr<hevc::Tvideo_parameter_set_rbsp> video_parameter_set_rbsp;
  std::unique_ptr<hevc::Tseq_parameter_set_rbsp> seq_parameter_set_rbsp;
  std::unique_ptr<hevc::Tpic_parameter_set_rbsp> pic_parameter_set_rbsp;
};

class TLoadBudget;

class ThevcArray {
 public:
  // Reads one array from r; false when the bytes ran out (what was read stays).
  // NAL units are kept, and their records made, while the file's budget
  // pays for them, so a box of many tiny parameter sets cannot cost far more
  // memory than its bytes; cut turns true when a unit is not kept.
  bool LoadFromMemory(ByteReader& r, TLoadBudget& budget, bool& cut);
  ThevcNalu* GethevcNalu(int index) const;
  int VPSNaluIndex() const { return NaluIndex(32); }
  int SPSNaluIndex() const { return NaluIndex(33); }
  int PPSNaluIndex() const { return NaluIndex(34); }
  int NaluCount() const { return static_cast<int>(Nalus.size()); }

  std::uint32_t array_completeness = 0;
  std::uint32_t reserved = 0;
  std::uint32_t NAL_unit_type = 0;
  std::uint32_t numNalus = 0;
  std::vector<ThevcNalu> Nalus;

  // The first NAL unit of the type, or -1.
  int NaluIndex(std::uint32_t type) const;
};

class THEVCDecoderConfigurationRecord {
 public:
  ThevcArray* GethevcArray(int index) const;
  int VPSArrayIndex() const { return ArrayIndex(32); }
  int SPSArrayIndex() const { return ArrayIndex(33); }
  int PPSArrayIndex() const { return ArrayIndex(34); }
  int ArrayCount() const { return static_cast<int>(Arrays.size()); }

  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t configurationVersion = 0;
  std::uint32_t general_profile_space = 0;
  std::uint32_t general_tier_flag = 0;
  std::uint32_t general_profile_idc = 0;
  std::uint32_t general_profile_compatibility_flags = 0;
  std::uint64_t general_constraint_indicator_flags = 0;
  std::uint32_t general_level_idc = 0;
  std::uint32_t reserved1 = 0;
  std::uint32_t min_spatial_segmentation_idc = 0;
  std::uint32_t reserved2 = 0;
  std::uint32_t parallelismType = 0;
  std::uint32_t reserved3 = 0;
  std::uint32_t chromaFormat = 0;
  std::uint32_t reserved4 = 0;
  std::uint32_t bitDepthLumaMinus8 = 0;
  std::uint32_t reserved5 = 0;
  std::uint32_t bitDepthChromaMinus8 = 0;
  std::uint32_t avgFrameRate = 0;
  std::uint32_t constantFrameRate = 0;
  std::uint32_t numTemporalLayers = 0;
  std::uint32_t temporalIdNested = 0;
  std::uint32_t lengthSizeMinusOne = 0;
  std::uint32_t numOfArrays = 0;
  std::vector<ThevcArray> Arrays;

 private:
  int ArrayIndex(std::uint32_t type) const;
};

// hvcC. Writes only its header.
class TMP4hvcCBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  const THEVCDecoderConfigurationRecord& MP4HEVCDecoderConfigurationRecord() const {
    return *FHEVCDecoderConfigurationRecord;
  }

 private:
  std::unique_ptr<THEVCDecoderConfigurationRecord> FHEVCDecoderConfigurationRecord =
      std::make_unique<THEVCDecoderConfigurationRecord>();
};

}  // namespace tessaly
