#pragma once
// What the video probes share on top of the worker template: the file check
// (a raw elementary stream of the probe's kind, or a container with a stream
// of its media class), the load step that binds the decoder adapter and opens
// the file or the demultiplexer client, and the play loop that feeds the
// stream in 1 MiB blocks to the probe's own checks and to the adapter and
// turns the adapter's findings into reports. A video probe names its kind in
// a TVideoProbeKind and writes its report lines in the five stream hooks.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stream.h"
#include "validators/common/validation_thread.h"

namespace tessaly {

class TDecoderAdapterBinding;
class TKXDemuxEx;

// Whether an open file is a raw elementary stream of a probe's kind.
using TRawStreamSniffer = bool (*)(const TByteSource& Stream);

enum class TVideoFileKind { Refused, RawStream, Container };

// A file that none of the container sniffers (IsTS, IsPS, IsQT, IsAVIFile,
// IsWAVEFile, IsMXF, in this order) recognises is a raw stream when
// IsRawStream accepts it. Any other file must open in a demultiplexer client
// and hold a stream of MediaClass; the client is handed over in *Client when
// that is given (the worker keeps it), else freed at once. Where names the
// caller in the debug lines ("TMpeg2VProbe.LoadFile").
TVideoFileKind ClassifyVideoFile(const TFileStream& File, TRawStreamSniffer IsRawStream, std::int32_t MediaClass,
                                 std::string_view Where, std::unique_ptr<TKXDemuxEx>* Client);
// A video probe's file check: the file opens and is not refused.
bool AcceptsVideoFile(const std::string& FileName, TRawStreamSniffer IsRawStream, std::int32_t MediaClass,
                      std::string_view Where);


struct TVideoProbeKind {
  std::string_view ThreadClassName;  // names the worker in debug lines
  std::int32_t Module;
  std::int32_t MediaClass;  // of the demultiplexed streams it validates
  TRawStreamSniffer IsRawStream;
  std::string_view CodecName;  // "mp2v" in "cannot initialize mp2v validation class."
  std::unique_ptr<TDecoderAdapterBinding> (*CreateBinding)();
  bool WholeFileReports;  // every report with stream -1
};

// One stream of a play: the raw file (every number -1) or a demultiplexed one.
struct TVideoStream {
  bool Demultiplexed = false;
  std::int32_t Index = -1;
  std::int32_t ProgramID = -1;
  std::int32_t StreamID = -1;
};

struct TInitialParameters {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  double FPS = 0;
  std::int32_t PictureStructure = 0;
  bool TopFieldFirst = false;
};

// One finding of the decoder adapter.
struct TAdapterFinding {
  std::int32_t StreamFrameIndex = 0;
  std::int32_t ReportType = 0;
  std::int32_t Param1 = 0;
  double Param2 = 0;
};

// The time of frame Frame at FramesPerSecond as "hh:mm:ss.hh", or
// "no frame rate" while no rate is known.
std::string FindingTimeText(std::int64_t Frame, double FramesPerSecond);
// "at Frame #n [t]", the tail of most findings' texts.
std::string FindingPlaceText(std::int64_t Frame, double FramesPerSecond);

// Findings 1 to 6 of both decoder adapters: an invalid or changed width,
// height or frame rate, in this order.
inline constexpr std::int32_t kFirstSizeOrRateFinding = 1;
inline constexpr std::int32_t kLastSizeOrRateFinding = 6;
// Their text: "<label> : <value> at Frame #n [t]", the value Param1 for a
// size, Param2 for a rate; empty for any other kind.
std::string SizeOrRateFindingText(const TAdapterFinding& Finding, double FramesPerSecond);
// Their checks, the same in both video probes: 202 to 207 in the findings'
// order; 0 for any other kind.
constexpr std::int32_t SizeOrRateFindingCheck(std::int32_t ReportType) {
  return ReportType >= kFirstSizeOrRateFinding && ReportType <= kLastSizeOrRateFinding ? ReportType + 201 : 0;
}

// A report line of a check.
struct TCheckLine {
  std::int32_t Check;
  std::string Text;
};
// The first lines of the initial parameters in both video probes: the width
// (check 401), the height (402) and the frame rate (403).
std::array<TCheckLine, 3> SizeAndRateInfoLines(const TInitialParameters& Parameters);

// "Top Field", "Bottom Field" or "Frame Picture" for a picture structure of
// 1, 2 or 3; nullptr for any other value.
const char* PictureStructureName(std::int32_t PictureStructure);

struct TStreamCounts {
  bool DecodedKnown = false;  // the adapter answered its decoded count
  std::int32_t Decoded = 0;
  std::int32_t Corrupted = 0;  // findings of kind 0
  bool ReadToEnd = false;      // false when a stop ended the play early
};

class TVideoValidationThread : public TValidationThread {
 public:
  static constexpr std::int32_t kBlockSize = 1048576;

 protected:
  explicit TVideoValidationThread(const TVideoProbeKind& Kind);
  ~TVideoValidationThread() override;

  // The probe's part of a play, on the worker thread. A failing hook drops
  // its own lines only.
  virtual void BeginStream(const TVideoStream& Stream) = 0;
  // Every block of the stream, before the adapter sees it.
  virtual void AddStreamData(const std::uint8_t* Data, std::int32_t Size) = 0;
  // Once per stream, when the adapter first knows the stream's parameters.
  virtual void ShowInitialInfo(const TInitialParameters& Parameters, const TVideoStream& Stream) = 0;
  // FramesPerSecond: the initial parameters' rate, 0 while they are unknown.
  virtual void ShowFinding(const TAdapterFinding& Finding, double FramesPerSecond, const TVideoStream& Stream) = 0;
  // After the stream's last block or a stop.
  virtual void EndStream(const TVideoStream& Stream, const TStreamCounts& Counts) = 0;

 private:
  bool ThrdLoad(const std::string& FileName) final;
  void ThrdUnload() final;
  void ThrdPlay() final;
  void ThrdPlayRaw();
  void ThrdPlayDemux();
  // Reads blocks with Read (bytes into the buffer, setting Last at the
  // stream's end) until the end or a stop; false when it stopped early.
  template <typename Reader>
  bool PlayStream(const TVideoStream& Stream, Reader Read);
  void Release();

  const TVideoProbeKind FKind;
  std::unique_ptr<TDecoderAdapterBinding> FBinding;
  std::unique_ptr<TFileStream> FFileStream;  // raw mode
  std::unique_ptr<TKXDemuxEx> FKXDemuxEx;    // container mode
  std::int64_t FFileSize = 0;
  std::int64_t FTotal = 0;  // bytes fed in this play
  std::vector<std::uint8_t> FTempBuffer;
};

}  // namespace tessaly
