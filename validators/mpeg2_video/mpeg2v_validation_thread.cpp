/*
 * Supplies the MPEG-2 part of a validation whose general course lies in the shared video thread.
 * BeginStream creates an elementary stream validator, AddStreamData feeds it the bytes, and
 * EndStream flushes it, sends the counts and destroys it. That validator reports through the same
 * report function and also keeps the initial headers that ShowInitialInfo dumps. Decoder findings
 * take a second path: ShowFinding translates their kinds into this probe's check numbers.
 */
#include "validators/mpeg2_video/mpeg2v_validation_thread.h"

#include <fmt/format.h>

#include "atoms/module_kinds.h"
#include "plugin_framework/mcdmx_media_types.h"
#include "plugin_framework/media_sniffers.h"
#include "plugin_framework/text_helpers.h"
#include "validators/common/decoder_adapter_binding.h"
#include "validators/mpeg2_video/mpeg2_headers.h"
#include "validators/mpeg2_video/mpeg2_settings_table.h"
#include "validators/mpeg2_video/mpeg_video_es_validator.h"

namespace tessaly {
namespace {

// The lambda makes a new decoder adapter binding at each call and passes its ownership to the
// caller.
const TVideoProbeKind kMpeg2VideoKind{
    "TMPEG2VValidationThread",
    MODULE_MPEG2_VIDEO,
    kMediaClassMpeg2Video,
    &IsMP2V,
    "mp2v",
    []() -> std::unique_ptr<TDecoderAdapterBinding> { return std::make_unique<Tkx_val_mp2v_class>(); },
    false,
};

// The shared size, rate and first-parameter lines carry this probe's checks.
static_assert(SizeOrRateFindingCheck(kFirstSizeOrRateFinding) == MP2V_VALID_FRAME_WIDTH &&
              SizeOrRateFindingCheck(kLastSizeOrRateFinding) == MP2V_CHANGING_FRAMES_PER_SECOND &&
              MP2V_FRAME_WIDTH_INFO == 401 && MP2V_FRAME_HEIGHT_INFO == 402 && MP2V_FRAMES_PER_SECOND_INFO == 403);

// Finding kinds are the adapter's numbering, not check numbers: 0 becomes check 201 and 8 becomes
// check 209.
constexpr std::int32_t kCorruptedFrameFinding = 0;
constexpr std::int32_t kPictureStructureFinding = 8;

}  // namespace

TMPEG2VValidationThread::TMPEG2VValidationThread() : TVideoValidationThread(kMpeg2VideoKind) {}

TMPEG2VValidationThread::~TMPEG2VValidationThread() = default;

// The type comes from the built-in row, so callers choose only the number and cannot send a type
// that disagrees with the table.
void TMPEG2VValidationThread::Send(std::int32_t ValidationID, std::string_view Message, std::int32_t StreamID) {
  Report(Mpeg2VProbeCheckType(ValidationID), Message, ValidationID, StreamID);
}

void TMPEG2VValidationThread::BeginStream(const TVideoStream& Stream) {
  // Each stream gets a fresh validator, so counts and initial headers of an earlier stream do not
  // carry over. The report function and stream ID are set before any data arrives through
  // AddStreamData.
  FMPEGVideoESValidator = std::make_unique<TMPEGVideoESValidator>();
  FMPEGVideoESValidator->SetReportFunction(ReportFunction());
  FMPEGVideoESValidator->SetStreamID(Stream.StreamID);
  if (!Stream.Demultiplexed) return;
  Send(MP2V_STREAM_INDEX_TO_VALIDATE, fmt::format("Stream Index to Validate : {}", Stream.Index), Stream.StreamID);
  Send(MP2V_PROGRAM_ID_TO_VALIDATE, fmt::format("Program ID to Validate : {}", Stream.ProgramID), Stream.StreamID);
  Send(MP2V_STREAM_ID_TO_VALIDATE, fmt::format("Stream ID to Validate : {}", Stream.StreamID), Stream.StreamID);
}

void TMPEG2VValidationThread::AddStreamData(const std::uint8_t* Data, std::int32_t Size) {
  // Data that comes before BeginStream or after EndStream is dropped, as no validator exists then.
  if (FMPEGVideoESValidator != nullptr) FMPEGVideoESValidator->AddData(Data, Size);
}

void TMPEG2VValidationThread::ShowInitialInfo(const TInitialParameters& Parameters, const TVideoStream& Stream) {
  const std::int32_t stream = Stream.Index;
  for (const TCheckLine& line : SizeAndRateInfoLines(Parameters)) Send(line.Check, line.Text, stream);
  // In MPEG-2, 1 and 2 are the top and bottom field and 3 is a whole frame. The reserved value 0
  // matches neither branch and sends nothing.
  if (Parameters.PictureStructure == 1 || Parameters.PictureStructure == 2)
    Send(MP2V_PICTURE_STRUCTURE_INFO, "Video Frame Picture Structure : Field Picture", stream);
  else if (Parameters.PictureStructure == 3)
    Send(MP2V_PICTURE_STRUCTURE_INFO, "Video Frame Picture Structure : Frame Picture", stream);
  ReportMPEGHeaders(stream);
}

// Dumps the initial headers in a fixed order, from sequence down to picture coding extension. A
// header that was not found is skipped without a message, so an MPEG-1 stream, which has no
// extensions, gives no SEQ_EX or PIC_EX lines.
void TMPEG2VValidationThread::ReportMPEGHeaders(std::int32_t StreamID) {
  const TMPEGVideoESValidator* checker = FMPEGVideoESValidator.get();
  if (checker == nullptr) return;
  const auto dump = [&](bool found, std::string_view prefix, std::int32_t id, auto build) {
    if (!found) return;
    THeaderDump tree;
    if (!build(tree)) return;
    // Level is not sent, so the tree arrives as flat lines in pre-order and the prefix alone tells
    // which header a line belongs to.
    for (const THeaderDumpLine& line : tree) Send(id, std::string(prefix) + RemoveMultipleSpaces(line.Text), StreamID);
  };
  dump(checker->Init_sequence_header_found(), "SEQ : ", MP2V_INITIAL_SEQUENCE_HEADER,
       [&](THeaderDump& t) { return Update_TreeView_seq_headers(t, checker->Init_sequence_header()); });
  dump(checker->Init_sequence_extension_found(), "SEQ_EX : ", MP2V_INITIAL_SEQUENCE_EXTENSION,
       [&](THeaderDump& t) { return Update_TreeView_seq_extension(t, checker->Init_sequence_extension()); });
  dump(checker->Init_group_of_pictures_header_found(), "GOP : ", MP2V_INITIAL_GOP_HEADER,
       [&](THeaderDump& t) { return Update_TreeView_gop_header(t, checker->Init_group_of_pictures_header()); });
  dump(checker->Init_picture_header_found(), "PIC : ", MP2V_INITIAL_PICTURE_HEADER,
       [&](THeaderDump& t) { return Update_TreeView_picture_header(t, checker->Init_picture_header()); });
  dump(checker->Init_picture_coding_extension_found(), "PIC_EX : ", MP2V_INITIAL_PICTURE_CODING_EXTENSION,
       [&](THeaderDump& t) {
         return Update_TreeView_picture_coding_extension(t, checker->Init_picture_coding_extension());
       });
}

void TMPEG2VValidationThread::ShowFinding(const TAdapterFinding& Finding, double FramesPerSecond,
                                          const TVideoStream& Stream) {
  // The frame index counts within the stream, and the frame rate turns it into the time shown in
  // the text.
  const std::int32_t n = Finding.StreamFrameIndex;
  if (Finding.ReportType == kCorruptedFrameFinding) {
    Send(MP2V_DECODING_CORRUPTED_FRAME,
         fmt::format("Decoding Corrupted Video Frame # {} [{}]", n, FindingTimeText(n, FramesPerSecond)),
         Stream.Index);
  } else if (Finding.ReportType == kPictureStructureFinding) {
    // The name can be null; the finding is then still sent, with an empty message.
    const char* structure = PictureStructureName(Finding.Param1);
    Send(MP2V_CHANGING_PICTURE_STRUCTURE,
         structure != nullptr ? fmt::format("Changed Video Picture Structure : {} {}", structure,
                                            FindingPlaceText(n, FramesPerSecond))
                              : std::string(),
         Stream.Index);
  } else if (const std::int32_t check = SizeOrRateFindingCheck(Finding.ReportType)) {
    Send(check, SizeOrRateFindingText(Finding, FramesPerSecond), Stream.Index);
  }
  // Findings of other kinds (the field order's 7 among them) have no check here.
}

void TMPEG2VValidationThread::EndStream(const TVideoStream& Stream, const TStreamCounts& Counts) {
  if (FMPEGVideoESValidator == nullptr) return;
  // A stopped play leaves its last GOP unread, which is no finding.
  if (Counts.ReadToEnd) FMPEGVideoESValidator->Flush();
  const std::int32_t stream = Stream.StreamID;
  // The total is read after Flush, which may still handle the last GOP.
  Send(MP2V_GOPS_COUNT, fmt::format("GOPs Count : {}", FMPEGVideoESValidator->TotalGOPsCount()), stream);
  if (Counts.DecodedKnown) {
    // With 3 corrupted and 97 decoded frames this reports 100. Widening one operand first makes
    // the addition 64-bit, so large counts do not overflow.
    if (!Stream.Demultiplexed)
      Send(MP2V_PROCESSED_FRAMES_COUNT,
           fmt::format("Video Processed Frames Count : {}",
                       static_cast<std::int64_t>(Counts.Corrupted) + Counts.Decoded),
           stream);
    Send(MP2V_DECODED_FRAMES_COUNT, fmt::format("Video Decoded Frames Count : {}", Counts.Decoded), stream);
  }
  Send(MP2V_CORRUPTED_FRAMES_COUNT, fmt::format("Video Decoding Corrupted Frames Count : {}", Counts.Corrupted),
       stream);
  // Must come after the last read of the GOP total. A second EndStream then returns at its first
  // test and sends no counts twice.
  FMPEGVideoESValidator.reset();
}

}  // namespace tessaly
