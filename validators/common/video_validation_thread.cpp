/*
 * Decides whether a file is raw video or a container with a wanted stream, then validates it
 * through the worker's load, play and unload steps. ClassifyVideoFile serves both the file check
 * and ThrdLoad, which on success leaves either FFileStream or FKXDemuxEx set beside FBinding;
 * ThrdPlay picks its reader by the one it finds. Both readers run through PlayStream, which hands
 * a block to the probe's hook, then to the adapter, and then collects the adapter's news. FTotal
 * counts the fed bytes for the progress and is also the read offset in raw mode.
 */
#include "validators/common/video_validation_thread.h"

#include <fmt/format.h>

#include <stdexcept>

#include "atoms/file_sniffing.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"
#include "platform/modules.h"
#include "plugin_framework/kx_demux.h"
#include "plugin_framework/mcdmx_media_types.h"
#include "plugin_framework/media_sniffers.h"
#include "validators/common/decoder_adapter_binding.h"

namespace tessaly {
namespace {

bool IsContainer(const std::string& name) {
  std::int32_t packetSize = 0, offset = 0;
  return IsTS(name, packetSize, offset) || IsPS(name) || IsQT(name) || IsAVIFile(name) || IsWAVEFile(name) ||
         IsMXF(name);
}

}  // namespace

TVideoFileKind ClassifyVideoFile(const TFileStream& File, TRawStreamSniffer IsRawStream, std::int32_t MediaClass,
                                 std::string_view Where, std::unique_ptr<TKXDemuxEx>* Client) {
  // The container sniffers go first, so a file they recognise is not taken for a raw stream even
  // when IsRawStream would accept its bytes. A file that neither side recognises still gets its
  // chance in the demultiplexer client below.
  if (!IsContainer(File.FileName()) && IsRawStream(File)) return TVideoFileKind::RawStream;
  auto client = std::make_unique<TKXDemuxEx>();
  if (!client->LoadFile(File.FileName())) {
    if (Client != nullptr) DebugLogFmt("rqv: Error in {} - cannot load file in the kx demux class.", Where);
    return TVideoFileKind::Refused;
  }
  std::int32_t count = 0;
  if (!client->GetStreamsCount(count) || count <= 0) {
    DebugLogFmt("rqv: Warning in {} - cannot retrieve the streams count or in the kx demux class.", Where);
    return TVideoFileKind::Refused;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t programID = 0, streamID = 0, mediaType = 0;
    if (!client->GetStreamMediaType(i, programID, streamID, mediaType)) {
      DebugLogFmt("rqv: Error in {} - cannot get streams detals.", Where);
      return TVideoFileKind::Refused;
    }
    if (MatchStreamMediaType(MediaClass, mediaType)) {
      if (Client != nullptr) *Client = std::move(client);
      return TVideoFileKind::Container;
    }
  }
  return TVideoFileKind::Refused;
}

bool AcceptsVideoFile(const std::string& FileName, TRawStreamSniffer IsRawStream, std::int32_t MediaClass,
                      std::string_view Where) {
  TFileStream file;
  if (!file.Open(FileName)) return false;
  return ClassifyVideoFile(file, IsRawStream, MediaClass, Where, nullptr) != TVideoFileKind::Refused;
}

std::string FindingTimeText(std::int64_t Frame, double FramesPerSecond) {
  // The negated comparison turns NaN away together with zero and negative rates. Frame 50 at 25
  // frames per second gives 2 seconds.
  if (!(FramesPerSecond > 0)) return "no frame rate";
  return SecondsToTimecodeText(static_cast<double>(Frame) / FramesPerSecond);
}

std::string FindingPlaceText(std::int64_t Frame, double FramesPerSecond) {
  return fmt::format("at Frame #{} [{}]", Frame, FindingTimeText(Frame, FramesPerSecond));
}

const char* PictureStructureName(std::int32_t PictureStructure) {
  switch (PictureStructure) {
    case 1: return "Top Field";
    case 2: return "Bottom Field";
    case 3: return "Frame Picture";
    default: return nullptr;
  }
}

std::string SizeOrRateFindingText(const TAdapterFinding& Finding, double FramesPerSecond) {
  struct TLabel {
    const char* text;
    bool rate;
  };
  constexpr TLabel kLabels[] = {
      {"Invalid Video Width", false},          {"Invalid Video Height", false},
      {"Changed Video Width", false},          {"Changed Video Height", false},
      {"Invalid Video Frames Per Second", true}, {"Changed Video Frames Per Second", true},
  };
  if (Finding.ReportType < kFirstSizeOrRateFinding || Finding.ReportType > kLastSizeOrRateFinding) return {};
  // The range check above keeps this index inside the table, whose order must follow the report
  // types: type 4 gives entry 3, "Changed Video Height", with Param1 as its value.
  const TLabel& label = kLabels[Finding.ReportType - kFirstSizeOrRateFinding];
  const std::string value = label.rate ? fmt::format("{:.2f}", Finding.Param2) : std::to_string(Finding.Param1);
  return fmt::format("{} : {} {}", label.text, value, FindingPlaceText(Finding.StreamFrameIndex, FramesPerSecond));
}

std::array<TCheckLine, 3> SizeAndRateInfoLines(const TInitialParameters& Parameters) {
  return {{{401, fmt::format("Video Frame Width : {}", Parameters.Width)},
           {402, fmt::format("Video Frame Height : {}", Parameters.Height)},
           {403, fmt::format("Video Frames Per Second : {:.2f}", Parameters.FPS)}}};
}

TVideoValidationThread::TVideoValidationThread(const TVideoProbeKind& Kind)
    : TValidationThread(Kind.ThreadClassName, Kind.Module, Kind.WholeFileReports),
      FKind(Kind),
      FTempBuffer(kBlockSize) {}

TVideoValidationThread::~TVideoValidationThread() {
  Guarded(ClassName() + ".Destroy", false, [&] {
    Release();
    return true;
  });
}

void TVideoValidationThread::Release() {
  if (FBinding != nullptr && FBinding->UninitializeValidator() != 0)
    DebugLogFmt("rqv: Error in {}.Execute - error calling kx_val_{}_class.FUninitializeValidatorFunction.", ClassName(),
                FKind.CodecName);
  FFileSize = 0;
  FBinding.reset();
  FKXDemuxEx.reset();
  FFileStream.reset();
}

// A file that cannot be opened raises an exception. An adapter that does not start, or a refused
// file, returns false with no binding left, which makes ThrdPlay do nothing.
bool TVideoValidationThread::ThrdLoad(const std::string& FileName) {
  SetMediaValues(0, 0, 0);
  FFileStream.reset();
  auto file = std::make_unique<TFileStream>();
  if (!file->Open(FileName)) throw std::runtime_error("cannot open the file");
  FFileSize = file->Size();

  FBinding = FKind.CreateBinding();
  if (FBinding->InitializeLib(ModulesFolder()) != 0 || FBinding->InitializeValidator() != 0) {
    FBinding.reset();
    DebugLogFmt("rqv: Error in {}.ThrdLoad - cannot initialize {} validation class.", ClassName(), FKind.CodecName);
    return false;
  }
  FKXDemuxEx.reset();
  const std::string where = ClassName() + ".ThrdLoad";
  switch (ClassifyVideoFile(*file, FKind.IsRawStream, FKind.MediaClass, where, &FKXDemuxEx)) {
    case TVideoFileKind::RawStream:
      FFileStream = std::move(file);
      return true;
    // The client has loaded the file by its name, so the local file object can go; FFileStream
    // stays empty, which marks container mode.
    case TVideoFileKind::Container:
      return true;
    case TVideoFileKind::Refused:
      break;
  }
  FBinding.reset();
  FKXDemuxEx.reset();
  return false;
}

void TVideoValidationThread::ThrdUnload() {
  Release();
  SetMediaValues(0, 0, 0);
}

void TVideoValidationThread::ThrdPlay() {
  // Raw mode reads at FTotal, so without this a second play would start where the last one ended.
  FTotal = 0;
  if (FBinding == nullptr) return;
  if (FFileStream != nullptr) ThrdPlayRaw();
  else if (FKXDemuxEx != nullptr) ThrdPlayDemux();
}

template <typename Reader>
bool TVideoValidationThread::PlayStream(const TVideoStream& Stream, Reader Read) {
  const auto guarded = [&](const char* step, auto&& body) {
    Guarded(ClassName() + "." + step, false, [&] {
      body();
      return true;
    });
  };
  guarded("ThrdPlay", [&] { BeginStream(Stream); });
  bool infoShown = false;
  double framesPerSecond = 0;
  std::int32_t fetched = 0;
  TStreamCounts counts;
  for (;;) {
    bool last = false;
    const std::int32_t n = Read(FTempBuffer.data(), kBlockSize, last);
    if (n <= 0) {
      // A stream played to its end gives the adapter one end mark: with the final block when Read
      // knows it is the last, otherwise through this empty call. A stopped play gives none.
      FBinding->AddData(nullptr, 0, 1);
      last = true;
    } else {
      guarded("ThrdPlay", [&] { AddStreamData(FTempBuffer.data(), n); });
      FBinding->AddData(FTempBuffer.data(), n, last ? 1 : 0);
      FTotal += n;
    }
    // The adapter's news of this block go out before the progress moves.
    if (!infoShown) {
      TInitialParameters parameters;
      LongBool topFieldFirst = 0;
      // Asked again after each block until the adapter answers 0. It comes before the findings so
      // that those of the same block already have the frame rate for their times.
      if (FBinding->GetInitialParameters(parameters.Width, parameters.Height, parameters.FPS,
                                         parameters.PictureStructure, topFieldFirst) == 0) {
        infoShown = true;
        parameters.TopFieldFirst = topFieldFirst != 0;
        framesPerSecond = parameters.FPS;
        guarded("ThrdPlayInitialInfoShow", [&] { ShowInitialInfo(parameters, Stream); });
      }
    }
    std::int32_t count = 0;
    if (FBinding->GetCorruptedFramesCount(count) == 0) {
      // fetched lives across blocks, so a count that grows from 3 to 5 asks for findings 3 and 4.
      // A finding that cannot be read is skipped for good, as the loop still moves on.
      for (; fetched < count; ++fetched) {
        TAdapterFinding finding;
        if (FBinding->GetCorruptedFramesReport(static_cast<std::uint32_t>(fetched), finding.StreamFrameIndex,
                                               finding.ReportType, finding.Param1, finding.Param2) != 0)
          continue;
        if (finding.ReportType == 0) ++counts.Corrupted;
        guarded("ThrdPlayReportShow", [&] { ShowFinding(finding, framesPerSecond, Stream); });
      }
    }
    if (last) {
      counts.ReadToEnd = true;
      break;
    }
    if (FFileSize > 0) SetProgress(100.0 * static_cast<double>(FTotal) / static_cast<double>(FFileSize));
    // A stop takes effect between blocks, after the findings so far are out; EndStream still runs,
    // with ReadToEnd false.
    if (StopRequested()) break;
  }
  counts.DecodedKnown = FBinding->GetDecodedFramesCount(counts.Decoded) == 0;
  guarded("ThrdPlay", [&] { EndStream(Stream, counts); });
  return counts.ReadToEnd;
}

void TVideoValidationThread::ThrdPlayRaw() {
  const bool ended = PlayStream(TVideoStream{}, [&](std::uint8_t* data, std::int32_t size, bool& last) {
    const std::int64_t n = FFileStream->ReadAt(FTotal, data, size);
    // FTotal does not yet include this block. A file of 2621440 bytes comes as two blocks of
    // 1048576 and one of 524288; the third reaches FFileSize and is marked last, which spares an
    // empty read.
    last = n <= 0 || FTotal + n >= FFileSize;
    return static_cast<std::int32_t>(n);
  });
  if (ended) SetProgress(100);
}

void TVideoValidationThread::ThrdPlayDemux() {
  const std::string where = ClassName() + ".ThrdPlayDemux";
  std::int32_t count = 0;
  if (!FKXDemuxEx->GetStreamsCount(count)) {
    DebugLogFmt("rqv: Error in {} - cannot retrieve streams count.", where);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    TVideoStream stream{true, i, 0, 0};
    std::int32_t mediaType = 0;
    if (!FKXDemuxEx->GetStreamMediaType(i, stream.ProgramID, stream.StreamID, mediaType)) {
      DebugLogFmt("rqv: Error in {} - cannot retrieve stream parameters.", where);
      return;
    }
    if (!MatchStreamMediaType(FKind.MediaClass, mediaType)) continue;
    FKXDemuxEx->StartDemultiplexingStream(i);
    PlayStream(stream, [&](std::uint8_t* data, std::int32_t size, bool& last) {
      const std::int32_t n = FKXDemuxEx->ReadData(data, size);
      // Here the end shows as a read that brings nothing, so the adapter gets its end mark without
      // data.
      last = n <= 0;
      return n;
    });
    // PlayStream starts again at finding 0 for the next stream, so the adapter has to drop this
    // stream's results first; by now PlayStream has fetched them.
    if (FBinding->ResetValidator() != 0) DebugLogFmt("rqv: Error in {} - cannot reset the validator.", where);
    if (StopRequested()) break;
  }
  // FTotal counts bytes of the matching streams but is measured against the whole container's
  // size, so the progress may end short of 100 without this.
  SetProgress(100);
  if (!FKXDemuxEx->StopDemultiplexing()) DebugLogFmt("rqv: Error in {} - cannot stop stream demultiplexing.", where);
}

}  // namespace tessaly
