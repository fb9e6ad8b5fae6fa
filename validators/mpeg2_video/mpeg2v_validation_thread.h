#pragma once
#include <memory>
#include <string_view>

#include "validators/common/video_validation_thread.h"

namespace tessaly {

class TMPEGVideoESValidator;

// The MPEG-2 video probe's worker: every block of the stream goes through the
// elementary-stream checker and the decoder adapter; each stream ends with
// its GOP and frame counts. In a container, the checker's findings and the
// counts carry the demultiplexer's stream ID, the adapter's findings, the
// stream facts and the header dumps the stream's index.
class TMPEG2VValidationThread final : public TVideoValidationThread {
 public:
  TMPEG2VValidationThread();

 private:
  ~TMPEG2VValidationThread() override;

  void BeginStream(const TVideoStream& Stream) override;
  void AddStreamData(const std::uint8_t* Data, std::int32_t Size) override;
  void ShowInitialInfo(const TInitialParameters& Parameters, const TVideoStream& Stream) override;
  void ShowFinding(const TAdapterFinding& Finding, double FramesPerSecond, const TVideoStream& Stream) override;
  void EndStream(const TVideoStream& Stream, const TStreamCounts& Counts) override;

  // The checker's first headers as header dumps (509 to 513).
  void ReportMPEGHeaders(std::int32_t StreamID);
  // With the type of the check's row.
  void Send(std::int32_t ValidationID, std::string_view Message, std::int32_t StreamID);

  std::unique_ptr<TMPEGVideoESValidator> FMPEGVideoESValidator;
};

}  // namespace tessaly
