/*
 * Checks an MPEG-2 video stream while it arrives and reports what breaks the syntax. AddData feeds
 * the frame separator, which calls back with start codes and with spans of one picture and its
 * leading headers. Each span is parsed in the order sequence, GOP, picture, and the latest headers
 * are kept because the expected slice count and the field or frame decision rest on them. Pictures
 * then go to FGOPFramesNumber, whose total also gives the frame position named in findings. Flush
 * must come last, since the final picture and GOP are closed there.
 */
#include "validators/mpeg2_video/mpeg_video_es_validator.h"

#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <cstring>

#include "platform/debug_log.h"
#include "plugin_framework/bitstream3.h"
#include "validators/mpeg2_video/gop_frames_number.h"
#include "validators/mpeg2_video/mpeg2_report.h"
#include "validators/mpeg2_video/mpeg2_settings_table.h"
#include "validators/mpeg2_video/mpeg_demux_utils.h"

namespace tessaly {
namespace {

// The stream's first header of a kind is kept in First, Found set with it.
template <typename Record>
void KeepFirst(const Record& Header, Record& First, bool& Found) {
  if (Found) return;
  First = Header;
  Found = true;
}

}  // namespace

// Returns the 10 bits after the picture start code: the first byte gives the upper 8, the top of
// the next byte the lower 2. Bytes 01 40 give (1 << 2) | 1 = 5. The search ends at Size - 5 so
// that both bytes can be read.
std::int32_t GetMPEG2VideoESFrameNumber(const std::uint8_t* Data, std::int64_t Size) {
  if (Data == nullptr || Size < 6) return -1;
  for (std::int64_t from = 0; from + 6 <= Size;) {
    const std::int64_t at = FindMPEGStartCodePrefix(Data, from, Size - 5);
    if (at < 0) return -1;
    if (Data[at + 3] == 0x00) return (Data[at + 4] << 2) | (Data[at + 5] >> 6);
    from = at + 1;
  }
  return -1;
}

// Marks the row of each slice in a bit set and counts the marked rows, so several slices in one
// row count once. Null or too short data gives 0 with S_OK.
HRESULT GetMPEG2FrameSlicesCount(const std::uint8_t* Data, std::int64_t Size, std::uint32_t VerticalSize,
                                 std::int32_t& Count) {
  Count = 0;
  if (Data == nullptr || Size < 4) return S_OK;
  // Rows 0 to 1071: slice_vertical_position 1 to 175 under an extension of 0 to 7.
  std::bitset<8 * 128 + 176> rows;
  // Slice codes reach 175, and 175 rows of 16 lines make 2800; taller pictures need the extension
  // bits.
  const bool extended = VerticalSize > 2800;
  for (std::int64_t from = 0; from + 4 <= Size;) {
    const std::int64_t at = FindMPEGStartCodePrefix(Data, from, Size - 3);
    if (at < 0) break;
    const std::uint8_t code = Data[at + 3];
    if (code >= 0x01 && code <= 0xAF) {
      // The extension is the top 3 bits of the byte after the start code, and each step is worth
      // 128 rows: extension 1 with code 5 marks row 133.
      const std::uint32_t extension = extended && at + 4 < Size ? Data[at + 4] >> 5 : 0;
      rows.set((extension << 7) + code);
    }
    from = at + 1;
  }
  Count = static_cast<std::int32_t>(rows.count());
  return S_OK;
}

TMPEGVideoESValidator::TMPEGVideoESValidator() { Reset(); }

TMPEGVideoESValidator::~TMPEGVideoESValidator() = default;

// The helpers are built anew, so the report function, stream ID and clock have to be handed over
// again. The constructor calls this too, as the other methods need the helpers to exist.
bool TMPEGVideoESValidator::Reset() {
  return Guarded("TMPEGVideoESValidator.Reset", false, [&] {
    FSeqEndFound = false;
    FSeqEndFrameOffset = 0;
    FTruncated = false;
    FFrameClock.Reset();
    FGOPFramesNumber = std::make_unique<TGOPFramesNumber>();
    FGOPFramesNumber->SetReportFunction(FReportFunction);
    FGOPFramesNumber->SetStreamID(FStreamID);
    FGOPFramesNumber->SetFrameClock(&FFrameClock);
    FMPEGESVideoFrameSeparator = std::make_unique<TMPEGESVideoFrameSeparator>();
    FMPEGESVideoFrameSeparator->SetMPEGESReceiveFunctionObj(
        TMPEGESReceiveFunctionObj::Bind<&TMPEGVideoESValidator::MPEGESReceiveFunctionObj>(this));
    FMPEGESVideoFrameSeparator->SetMPEGStartCodeCallbackFunctionObj(
        TMPEGStartCodeCallbackFunctionObj::Bind<&TMPEGVideoESValidator::MPEGStartCodeCallbackFunctionObj>(this));
    FBitStream = std::make_unique<TBitStream3>();
    Fsequence_header = {};
    Fsequence_extension = {};
    Fgroup_of_pictures_header = {};
    Fpicture_header = {};
    Fpicture_coding_extension = {};
    return true;
  });
}

HRESULT TMPEGVideoESValidator::SetReportFunction(TReportFunction ReportFunction) {
  FReportFunction = ReportFunction;
  return FGOPFramesNumber->SetReportFunction(ReportFunction);
}

void TMPEGVideoESValidator::SetStreamID(std::int32_t Value) {
  FStreamID = Value;
  FGOPFramesNumber->SetStreamID(Value);
}

std::int64_t TMPEGVideoESValidator::TotalFramesCount() const { return FGOPFramesNumber->TotalFramesCount(); }

std::int64_t TMPEGVideoESValidator::TotalGOPsCount() const { return FGOPFramesNumber->TotalGOPsCount(); }

bool TMPEGVideoESValidator::AddData(const std::uint8_t* Data, std::int64_t Size) {
  FMPEGESVideoFrameSeparator->AddData(Data, Size);
  return true;
}

bool TMPEGVideoESValidator::Flush() {
  return Guarded("TMPEGVideoESValidator.Flush", false, [&] {
    // Set only while the last span is sent, so that ParseAt can tell a header cut off by the
    // stream's end from an incomplete one in the middle.
    FFlushing = true;
    FMPEGESVideoFrameSeparator->Flush();
    FFlushing = false;
    // The pictures a truncated stream lacks are no GOP finding of their own.
    if (FTruncated)
      FGOPFramesNumber->Clear();
    else
      FGOPFramesNumber->StartNewGOP(true);
    return true;
  });
}

HRESULT TMPEGVideoESValidator::Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                                      std::int32_t ValidationID, std::int32_t StreamID) {
  if (!FReportFunction) return E_FAIL;
  return FReportFunction(Module, ReportType, ReportMessage, ValidationID, StreamID);
}

// The separator sends the finished picture before this code, so the old GOP has all its pictures
// when the new one starts.
HRESULT TMPEGVideoESValidator::MPEGStartCodeCallbackFunctionObj(std::uint32_t StartCode) {
  if (StartCode == 0x1B8) FGOPFramesNumber->StartNewGOP(false);
  return S_OK;
}

// Sequence headers are handled first because the picture checks need the size and rate they set. A
// span without a picture header and a readable picture coding extension ends early: its slices are
// not checked and it is not counted.
HRESULT TMPEGVideoESValidator::MPEGESReceiveFunctionObj(std::int32_t StreamID, std::int32_t /*SubStreamID*/,
                                                        const std::uint8_t* Data, std::int64_t Size) {
  return Guarded("TMPEGVideoESValidator.MPEGESReceiveFunctionObj", E_FAIL, [&] {
    if (Data == nullptr || Size <= 0) return S_OK;
    const TSpan span{Data, Size};
    if (Size >= TMPEGESVideoFrameSeparator::kMaxSpanSize)
      SendCheck(MP2V_INCORRECT_SLICE_COUNT,
                fmt::format("No picture, sequence or GOP start code for {} bytes at {}; the stream is cut there.",
                            TMPEGESVideoFrameSeparator::kMaxSpanSize, FFrameClock.FrameText(CurrentFrame())));
    FindAndProcessSequenceHeaders(span);
    FindAndProcessGOPHeader(span);
    if (!FindAndProcessPictureHeaders(span)) return S_OK;
    FGOPFramesNumber->SetFieldMPEGStream(FieldPicture());
    if (StreamID == TMPEGESVideoFrameSeparator::kSpanStreamID && Size > 4) {
      const std::int32_t temporalReference = GetMPEG2VideoESFrameNumber(Data, Size);
      // The header holds the low 12 bits of the height and the extension the bits above: 224 with
      // extension 1 gives 4096 + 224 = 4320. The height stays 0 until a sequence header is read,
      // which turns the comparison below off.
      const std::uint32_t v =
          Fsequence_header.vertical_size_value | (std::uint32_t{Fsequence_extension.vertical_size_extension} << 12);
      std::int32_t slices = 0;
      if (Failed(GetMPEG2FrameSlicesCount(Data, Size, v, slices)))
        DebugLog("rqv: Error in TMPEGVideoESValidator.MPEGESReceiveFunctionObj - error calling "
                 "GetMPEG2FrameSlicesCount.");
      const std::int32_t expected = ExpectedSlicesCount();
      if (v != 0 && slices != expected) {
        const std::int64_t frame = CurrentFrame();
        SendCheck(MP2V_INCORRECT_SLICE_COUNT,
                  fmt::format("Incorrect slice count : {}  at frame # {} [{}]. Expected slices count : {} .", slices,
                              frame, FFrameClock.TimeText(frame), expected));
      }
      // Added last: CurrentFrame reads the counter's total, so the finding above has to name its
      // frame before this picture goes in.
      FGOPFramesNumber->AddNumber(static_cast<std::uint32_t>(temporalReference));
    }
    return S_OK;
  });
}

// Rounds up to whole rows. A height of 720 gives 45 for a progressive sequence, (720 + 15) / 16;
// 46 for a frame picture of an interlaced one, 2 * (751 / 32); and 23 for a field.
std::int32_t TMPEGVideoESValidator::ExpectedSlicesCount() const {
  const std::int64_t v =
      Fsequence_header.vertical_size_value | (std::int64_t{Fsequence_extension.vertical_size_extension} << 12);
  // One slice row per macroblock row; an interlaced sequence's frame
  // pictures have an even number of rows, a field has half the frame's.
  if (Fpicture_coding_extension.picture_structure != 3) return static_cast<std::int32_t>((v + 31) / 32);
  if (Fsequence_extension.progressive_sequence != 0) return static_cast<std::int32_t>((v + 15) / 16);
  return static_cast<std::int32_t>(2 * ((v + 31) / 32));
}

// Pictures are added one by one, and two fields make a frame: a total of 7 is frame 3 for fields
// and frame 7 otherwise.
std::int64_t TMPEGVideoESValidator::CurrentFrame() const {
  return FGOPFramesNumber->TotalFramesCount() / (FieldPicture() ? 2 : 1);
}

void TMPEGVideoESValidator::SendCheck(std::int32_t ValidationID, std::string_view Message) {
  SendMpeg2Check(FReportFunction, ValidationID, Message, FStreamID);
}

void TMPEGVideoESValidator::NoteSequenceEnd() {
  FSeqEndFound = true;
  FSeqEndFrameOffset = static_cast<std::int32_t>(std::min<std::int64_t>(CurrentFrame(), INT32_MAX));
}

std::int64_t TMPEGVideoESValidator::FindStartCode(const TSpan& Span, std::int64_t From, std::uint8_t Code,
                                                  bool PictureStep) {
  if (From < 0 || From + 4 > Span.Size) return -1;
  const std::uint8_t* d = Span.Data;
  auto examine = [&](std::int64_t q) {
    const bool prefix = d[q] == 0 && d[q + 1] == 0 && d[q + 2] == 1;
    if (prefix && d[q + 3] == 0xB7) NoteSequenceEnd();
    // Only the picture searches report, and clearing the flag keeps later positions from repeating
    // the finding. An end code that closes the stream makes a span of exactly 4 bytes: it sets the
    // flag, but the size test keeps it from being reported.
    if (PictureStep && FSeqEndFound && Span.Size > 4) {
      FSeqEndFound = false;
      SendCheck(MP2V_DATA_AFTER_SEQUENCE_END,
                fmt::format("Data found after sequence_end_code at frame {} [{}] .", FSeqEndFrameOffset,
                            FFrameClock.TimeText(FSeqEndFrameOffset)));
    }
    return prefix && d[q + 3] == Code;
  };
  // The first position, then every one from which more than 4 bytes remain;
  // positions without a prefix change nothing once the first one is done.
  if (examine(From)) return From;
  const std::int64_t end = Span.Size - 4;
  for (std::int64_t q = From + 1; q < end;) {
    const std::int64_t at = FindMPEGStartCodePrefix(d, q, end);
    if (at < 0) break;
    if (examine(at)) return at;
    q = at + 1;
  }
  return -1;
}

template <typename Record, typename Parser>
bool TMPEGVideoESValidator::ParseAt(const TSpan& Span, std::int64_t Position, Record& Header, Parser Parse,
                                    std::string_view Name) {
  // The reader gets everything from the start code to the span's end. A failed load or parse
  // returns false without a finding.
  if (Failed(FBitStream->SetData(Span.Data + Position, static_cast<std::int32_t>(Span.Size - Position))))
    return false;
  if (!Parse(*FBitStream, Header)) return false;
  if (!FBitStream->EndOfStream()) return true;
  // Fields past the end read as 0: nothing is checked from them.
  const std::string where = FFrameClock.FrameText(CurrentFrame());
  // A cut in the last span also sets FTruncated, which makes Flush drop the open GOP instead of
  // closing it as complete.
  if (FFlushing) {
    FTruncated = true;
    SendCheck(MP2V_INCORRECT_SLICE_COUNT, fmt::format("Stream truncated in the {} at {} .", Name, where));
  } else {
    SendCheck(MP2V_INCORRECT_SLICE_COUNT, fmt::format("Incomplete {} at {} .", Name, where));
  }
  return false;
}

// Handles the first sequence header of the span and the first extension after it. The two are
// parsed apart, so a header that cannot be read does not keep the extension from being used.
void TMPEGVideoESValidator::FindAndProcessSequenceHeaders(const TSpan& Span) {
  const std::int64_t at = FindStartCode(Span, 0, 0xB3, false);
  if (at < 0) return;
  // The MPEG-2 syntax puts a sequence extension after every sequence header.
  const std::int64_t extensionAt = FindStartCode(Span, at, 0xB5, false);
  Tsequence_header header;
  const bool headerRead = ParseAt(Span, at, header, Parse_sequence_header, "sequence_header");
  if (headerRead) {
    Fsequence_header = header;
    KeepFirst(header, FInit_sequence_header, FInit_sequence_header_found);
    // The rate is first set from the code alone, which serves streams without an extension; the
    // extension's factors refine it below.
    FFrameClock.SetFrameRate(CurrentFrame(), MPEG2FrameRate(header.frame_rate_code));
    CheckSequenceHeader(header, extensionAt < 0);
  }
  if (extensionAt < 0) return;
  Tsequence_extension extension;
  if (!ParseAt(Span, extensionAt, extension, Parse_sequence_extension, "sequence_extension")) return;
  Fsequence_extension = extension;
  KeepFirst(extension, FInit_sequence_extension, FInit_sequence_extension_found);
  // The extension only adjusts the rate given by the header's code, so without a parsed header
  // there is nothing to adjust.
  if (headerRead)
    FFrameClock.SetFrameRate(CurrentFrame(), MPEG2FrameRate(header.frame_rate_code, extension.frame_rate_extension_n,
                                                            extension.frame_rate_extension_d));
  CheckSequenceExtension(extension);
}

// Only keeps the header's fields. The GOP itself is started by the start code callback, so an
// unreadable header does not change the GOP count.
void TMPEGVideoESValidator::FindAndProcessGOPHeader(const TSpan& Span) {
  const std::int64_t at = FindStartCode(Span, 0, 0xB8, false);
  if (at < 0) return;
  Tgroup_of_pictures_header header;
  if (!ParseAt(Span, at, header, Parse_GOP_header, "group_of_pictures_header")) return;
  Fgroup_of_pictures_header = header;
  KeepFirst(header, FInit_group_of_pictures_header, FInit_group_of_pictures_header_found);
}

// True only when both the picture header and its coding extension were read, as the caller takes
// the field or frame decision from them. Invalid field values are reported but do not stop the
// picture from being counted.
bool TMPEGVideoESValidator::FindAndProcessPictureHeaders(const TSpan& Span) {
  const std::int64_t at = FindStartCode(Span, 0, 0x00, true);
  if (at < 0) return false;
  // About 2 KiB: kept off the stack of the receiver's callers.
  auto header = std::make_unique<Tpicture_header>();
  if (!ParseAt(Span, at, *header, Parse_picture_header, "picture_header")) return false;
  Fpicture_header = *header;
  KeepFirst(*header, FInit_picture_header, FInit_picture_header_found);
  if (header->picture_coding_type == 0 || header->picture_coding_type > 4)
    SendCheck(MP2V_PICTURE_CODING_TYPE_FIELD,
              fmt::format("Picture Header : Invalid Picture Coding Type Field: {} at {}", header->picture_coding_type,
                          FFrameClock.FrameText(CurrentFrame())));
  // The sequence extension has the same start code, so the search begins at the picture header to
  // pass it by.
  const std::int64_t extensionAt = FindStartCode(Span, at, 0xB5, true);
  if (extensionAt < 0) return false;
  Tpicture_coding_extension extension;
  if (!ParseAt(Span, extensionAt, extension, Parse_picture_coding_extension, "picture_coding_extension"))
    return false;
  Fpicture_coding_extension = extension;
  KeepFirst(extension, FInit_picture_coding_extension, FInit_picture_coding_extension_found);
  if (extension.picture_structure == 0)
    SendCheck(MP2V_PICTURE_STRUCTURE_FIELD,
              fmt::format("Picture Extension : Invalid Picture Structure Field: {} at {}", extension.picture_structure,
                          FFrameClock.FrameText(CurrentFrame())));
  return true;
}

// Mpeg1 is true when no extension followed the header. Aspect code 12 is then valid, while with an
// extension it gives a finding.
void TMPEGVideoESValidator::CheckSequenceHeader(const Tsequence_header& h, bool Mpeg1) {
  const std::string where = FFrameClock.FrameText(CurrentFrame());
  // MPEG-1 codes 1 to 14 are pel aspect ratios, all of them valid.
  const std::uint32_t highestAspect = Mpeg1 ? 14 : 4;
  if (h.aspect_ratio_information == 0 || h.aspect_ratio_information > highestAspect)
    SendCheck(MP2V_ASPECT_RATIO_FIELD, fmt::format("Sequence Header : Invalid Aspect Ratio Information Field: {} at {}",
                                                   h.aspect_ratio_information, where));
  if (h.frame_rate_code == 0 || h.frame_rate_code > 8)
    SendCheck(MP2V_FRAME_RATE_CODE_FIELD,
              fmt::format("Sequence Header : Invalid Frame Rate Code Field: {} at {}", h.frame_rate_code, where));
  if (h.marker_bit != 1)
    SendCheck(MP2V_MARKER_BIT_FIELD,
              fmt::format("Sequence Header : Invalid Marker Bit Field: {} at {}", h.marker_bit, where));
}

// The top bit of the profile and level byte selects its form. When clear, bits 4 to 6 are the
// profile and bits 0 to 3 the level: 0x48 splits into profile 4 and level 8, and both pass.
void TMPEGVideoESValidator::CheckSequenceExtension(const Tsequence_extension& h) {
  const std::string where = FFrameClock.FrameText(CurrentFrame());
  const std::uint32_t pli = h.profile_and_level_indication;
  if (pli & 0x80) {
    // With the top bit set the byte is not split but looked up as a whole; 129 is not listed and
    // gives both findings.
    static constexpr std::uint32_t kEscapes[] = {128, 130, 133, 138, 139, 141, 142};
    if (std::find(std::begin(kEscapes), std::end(kEscapes), pli) == std::end(kEscapes)) {
      SendCheck(MP2V_PROFILE_FIELD, "Sequence Extension : Reserved Profile Field at " + where);
      SendCheck(MP2V_LEVEL_FIELD, "Sequence Extension : Reserved Level Field at " + where);
    }
  } else {
    const std::uint32_t profile = (pli >> 4) & 7;
    const std::uint32_t level = pli & 15;
    if (profile == 0 || profile > 5)
      SendCheck(MP2V_PROFILE_FIELD,
                fmt::format("Sequence Extension : Invalid Profile Field : {} at {}", profile, where));
    if (level != 4 && level != 6 && level != 8 && level != 10)
      SendCheck(MP2V_LEVEL_FIELD, fmt::format("Sequence Extension : Invalid Level Field : {} at {}", level, where));
  }
  if (h.chroma_format == 0)
    SendCheck(MP2V_CHROMA_FORMAT_FIELD, "Sequence Extension : Invalid Chroma Format Field: 0 at " + where);
}

}  // namespace tessaly
