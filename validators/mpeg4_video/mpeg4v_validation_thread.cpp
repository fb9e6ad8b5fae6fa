/*
 * Turns what the decoder adapter finds in an MPEG-4 Part 2 or H.263 stream into numbered reports.
 * The shared base class drives it through the overrides: stream identity at the start, picture
 * parameters, single findings, then totals at the end. These overrides build a text and pass it to
 * Send, which adds the report type from the settings table. The object keeps no state of its own
 * between the calls.
 */
#include "validators/mpeg4_video/mpeg4v_validation_thread.h"

#include <fmt/format.h>

#include "atoms/module_kinds.h"
#include "plugin_framework/mcdmx_media_types.h"
#include "validators/common/decoder_adapter_binding.h"
#include "validators/mpeg4_video/mp4v_sniffer.h"
#include "validators/mpeg4_video/mpeg4_settings_table.h"

namespace tessaly {
namespace {

// The initialisers go by position, so their order must follow the fields of TVideoProbeKind. The
// lambda makes a new adapter binding on each call and hands its ownership to the caller.
const TVideoProbeKind kMpeg4VideoKind{
    "TMPEG4VValidationThread",
    MODULE_MPEG4_VIDEO,
    kMediaClassMpeg4Video,
    &IsMP4V,
    "mp4v",
    []() -> std::unique_ptr<TDecoderAdapterBinding> { return std::make_unique<Tkx_val_mp4v_class>(); },
    true,
};

// The shared size, rate and first-parameter lines carry this probe's checks.
static_assert(SizeOrRateFindingCheck(kFirstSizeOrRateFinding) == MP4V_VALID_FRAME_WIDTH &&
              SizeOrRateFindingCheck(kLastSizeOrRateFinding) == MP4V_CHANGING_FRAMES_PER_SECOND &&
              MP4V_FRAME_WIDTH_INFO == 401 && MP4V_FRAME_HEIGHT_INFO == 402 && MP4V_FRAMES_PER_SECOND_INFO == 403);

// These two are report types of the adapter, not check numbers: 0 leads to check 201 and 7 to
// check 208.
constexpr std::int32_t kCorruptedFrameFinding = 0;
constexpr std::int32_t kFieldOrderFinding = 7;

const char* FieldOrderText(bool TopFieldFirst) {
  return TopFieldFirst ? "Top Field First" : "Bottom Field First";
}

}  // namespace

TMPEG4VValidationThread::TMPEG4VValidationThread() : TVideoValidationThread(kMpeg4VideoKind) {}

TMPEG4VValidationThread::~TMPEG4VValidationThread() = default;

void TMPEG4VValidationThread::Send(std::int32_t ValidationID, std::string_view Message) {
  // The type is looked up in the built-in rows by number, so callers never choose a severity
  // themselves.
  Report(Mpeg4VProbeCheckType(ValidationID), Message, ValidationID, -1);
}

void TMPEG4VValidationThread::BeginStream(const TVideoStream& Stream) {
  // The index, program and stream IDs are reported only for a stream taken out of a container; a
  // raw one gets none of these lines.
  if (!Stream.Demultiplexed) return;
  Send(MP4V_STREAM_INDEX_TO_VALIDATE, fmt::format("MPEG-4 Part 2/H.263 Stream Index to Validate : {}", Stream.Index));
  Send(MP4V_PROGRAM_ID_TO_VALIDATE, fmt::format("MPEG-4 Part 2/H.263 Program ID to Validate : {}", Stream.ProgramID));
  Send(MP4V_STREAM_ID_TO_VALIDATE, fmt::format("MPEG-4 Part 2/H.263 Stream ID to Validate : {}", Stream.StreamID));
}

void TMPEG4VValidationThread::AddStreamData(const std::uint8_t*, std::int32_t) {}

void TMPEG4VValidationThread::ShowInitialInfo(const TInitialParameters& Parameters, const TVideoStream&) {
  // Each line carries its own check number, which is why the static_assert above ties 401 to 403
  // to this probe's constants.
  for (const TCheckLine& line : SizeAndRateInfoLines(Parameters)) Send(line.Check, line.Text);
  // A null name means there is nothing to print for this structure, so the line is dropped.
  // Formatting the null pointer would fail.
  if (const char* structure = PictureStructureName(Parameters.PictureStructure))
    Send(MP4V_PICTURE_STRUCTURE_INFO, fmt::format("Video Frame Picture Structure : {}", structure));
  Send(MP4V_FIELD_ORDER_INFO, fmt::format("Video Frame Field Order : {}", FieldOrderText(Parameters.TopFieldFirst)));
}

void TMPEG4VValidationThread::ShowFinding(const TAdapterFinding& Finding, double FramesPerSecond,
                                          const TVideoStream&) {
  // The frame number in the texts is counted within the stream, and the time or place shown beside
  // it is worked out from this number and the frame rate.
  const std::int32_t n = Finding.StreamFrameIndex;
  if (Finding.ReportType == kCorruptedFrameFinding) {
    Send(MP4V_CORRUPTED_FRAME, fmt::format("Corrupted Frame # {} [{}]", n, FindingTimeText(n, FramesPerSecond)));
  } else if (Finding.ReportType == kFieldOrderFinding) {
    // Param1 holds the field order that the text names after "Changed": any non-zero value reads
    // as top field first.
    Send(MP4V_CHANGING_FIELD_ORDER,
         fmt::format("Changed Video Field Order : {} {}", FieldOrderText(Finding.Param1 != 0),
                     FindingPlaceText(n, FramesPerSecond)));
  } else if (const std::int32_t check = SizeOrRateFindingCheck(Finding.ReportType)) {
    // Zero means that the finding is not about size or rate. It then falls through without a
    // report, so a new kind of finding stays silent until it gets a branch here.
    Send(check, SizeOrRateFindingText(Finding, FramesPerSecond));
  }
  // Picture-structure changes (8) and the decoder's other findings have no check here.
}

void TMPEG4VValidationThread::EndStream(const TVideoStream& Stream, const TStreamCounts& Counts) {
  // Without a known decoded count, both the processed and the decoded line are left out, rather
  // than showing a number that means nothing.
  if (Counts.DecodedKnown) {
    // Processed frames are the decoded plus the corrupted ones: 98 decoded and 2 corrupted give
    // 100. The cast comes before the addition so that the sum is formed in 64 bits.
    if (!Stream.Demultiplexed)
      Send(MP4V_PROCESSED_FRAMES_COUNT, fmt::format("Video Processed Frames Count : {}",
                                                    static_cast<std::int64_t>(Counts.Decoded) + Counts.Corrupted));
    Send(MP4V_DECODED_FRAMES_COUNT, fmt::format("Video Decoded Frames Count : {}", Counts.Decoded));
  }
  // Stands outside the condition, so the corrupted total is reported for every stream that reaches
  // this call, even when it is zero.
  Send(MP4V_CORRUPTED_FRAMES_COUNT, fmt::format("Video Corrupted Frames Count : {}", Counts.Corrupted));
}

}  // namespace tessaly
