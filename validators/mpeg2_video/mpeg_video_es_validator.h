#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/callbacks.h"
#include "validators/mpeg2_video/mp2_codes.h"
#include "validators/mpeg2_video/mpeg2_headers.h"

namespace tessaly {

class TBitStream3;
class TGOPFramesNumber;
class TMPEGESVideoFrameSeparator;

// Checks the syntax of an MPEG-2 video elementary stream fed in blocks of any
// size: start codes, header fields, slice counts and GOP numbering. Findings
// go to the report function with module kind 1024 and the stream number.
// One checker serves one stream, from its first byte to Flush, on one thread.
class TMPEGVideoESValidator {
 public:
  TMPEGVideoESValidator();
  ~TMPEGVideoESValidator();
  TMPEGVideoESValidator(const TMPEGVideoESValidator&) = delete;
  TMPEGVideoESValidator& operator=(const TMPEGVideoESValidator&) = delete;

  bool Reset();
  HRESULT SetReportFunction(TReportFunction ReportFunction);
  bool AddData(const std::uint8_t* Data, std::int64_t Size);
  // The last span goes through the checks, then the last GOP is closed.
  bool Flush();
  HRESULT Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                 std::int32_t ValidationID, std::int32_t StreamID);

  std::int64_t TotalFramesCount() const;
  std::int64_t TotalGOPsCount() const;
  std::int32_t StreamID() const { return FStreamID; }
  void SetStreamID(std::int32_t Value);
  bool SeqEndFound() const { return FSeqEndFound; }
  std::int32_t SeqEndFrameOffset() const { return FSeqEndFrameOffset; }

  const Tsequence_header& Init_sequence_header() const { return FInit_sequence_header; }
  bool Init_sequence_header_found() const { return FInit_sequence_header_found; }
  const Tsequence_extension& Init_sequence_extension() const { return FInit_sequence_extension; }
  bool Init_sequence_extension_found() const { return FInit_sequence_extension_found; }
  const Tgroup_of_pictures_header& Init_group_of_pictures_header() const { return FInit_group_of_pictures_header; }
  bool Init_group_of_pictures_header_found() const { return FInit_group_of_pictures_header_found; }
  const Tpicture_header& Init_picture_header() const { return FInit_picture_header; }
  bool Init_picture_header_found() const { return FInit_picture_header_found; }
  const Tpicture_coding_extension& Init_picture_coding_extension() const { return FInit_picture_coding_extension; }
  bool Init_picture_coding_extension_found() const { return FInit_picture_coding_extension_found; }

 private:
  HRESULT MPEGESReceiveFunctionObj(std::int32_t StreamID, std::int32_t SubStreamID, const std::uint8_t* Data,
                                   std::int64_t Size);
  HRESULT MPEGStartCodeCallbackFunctionObj(std::uint32_t StartCode);

  struct TSpan {
    const std::uint8_t* Data;
    std::int64_t Size;
  };
  // Position of the first Code examined from From on, or -1. Every position
  // examined is also tested for a sequence_end_code; PictureStep adds check 221.
  std::int64_t FindStartCode(const TSpan& Span, std::int64_t From, std::uint8_t Code, bool PictureStep);
  void NoteSequenceEnd();
  void FindAndProcessSequenceHeaders(const TSpan& Span);
  void FindAndProcessGOPHeader(const TSpan& Span);
  bool FindAndProcessPictureHeaders(const TSpan& Span);
  // Parses one header at Position into Header; false (with one finding) when
  // it runs past the span's end.
  template <typename Record, typename Parser>
  bool ParseAt(const TSpan& Span, std::int64_t Position, Record& Header, Parser Parse, std::string_view Name);
  void CheckSequenceHeader(const Tsequence_header& Header, bool Mpeg1);
  void CheckSequenceExtension(const Tsequence_extension& Header);
  std::int32_t ExpectedSlicesCount() const;

  bool FieldPicture() const { return Fpicture_coding_extension.picture_structure != 3; }
  // The stream frame the current picture or header belongs to (fields count half).
  std::int64_t CurrentFrame() const;
  void SendCheck(std::int32_t ValidationID, std::string_view Message);

  std::unique_ptr<TMPEGESVideoFrameSeparator> FMPEGESVideoFrameSeparator;
  std::unique_ptr<TGOPFramesNumber> FGOPFramesNumber;
  std::unique_ptr<TBitStream3> FBitStream;
  TReportFunction FReportFunction;
  TFrameClock FFrameClock;
  bool FFlushing = false;
  bool FTruncated = false;

  Tsequence_header Fsequence_header{};
  Tsequence_extension Fsequence_extension{};
  Tgroup_of_pictures_header Fgroup_of_pictures_header{};
  Tpicture_header Fpicture_header{};
  Tpicture_coding_extension Fpicture_coding_extension{};
  std::int32_t FStreamID = 0;
  bool FSeqEndFound = false;
  std::int32_t FSeqEndFrameOffset = 0;

  Tsequence_header FInit_sequence_header{};
  Tsequence_extension FInit_sequence_extension{};
  Tgroup_of_pictures_header FInit_group_of_pictures_header{};
  Tpicture_header FInit_picture_header{};
  Tpicture_coding_extension FInit_picture_coding_extension{};
  bool FInit_sequence_header_found = false;
  bool FInit_sequence_extension_found = false;
  bool FInit_group_of_pictures_header_found = false;
  bool FInit_picture_header_found = false;
  bool FInit_picture_coding_extension_found = false;
};

// temporal_reference of the first picture start code of a span, or -1.
std::int32_t GetMPEG2VideoESFrameNumber(const std::uint8_t* Data, std::int64_t Size);
// Distinct slice rows of a span; VerticalSize above 2800 reads each slice's
// slice_vertical_position_extension.
HRESULT GetMPEG2FrameSlicesCount(const std::uint8_t* Data, std::int64_t Size, std::uint32_t VerticalSize,
                                 std::int32_t& Count);

}  // namespace tessaly
