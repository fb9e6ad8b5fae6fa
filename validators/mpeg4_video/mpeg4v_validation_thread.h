#pragma once
#include <cstdint>
#include <string_view>

#include "validators/common/video_validation_thread.h"

namespace tessaly {

// The MPEG-4 video probe's worker: it has no stream checks of its own; every
// block goes to the decoder adapter, whose findings and first picture
// parameters become the reports. Every report goes out with stream -1.
class TMPEG4VValidationThread final : public TVideoValidationThread {
 public:
  TMPEG4VValidationThread();

 private:
  ~TMPEG4VValidationThread() override;

  void BeginStream(const TVideoStream& Stream) override;
  void AddStreamData(const std::uint8_t* Data, std::int32_t Size) override;
  void ShowInitialInfo(const TInitialParameters& Parameters, const TVideoStream& Stream) override;
  void ShowFinding(const TAdapterFinding& Finding, double FramesPerSecond, const TVideoStream& Stream) override;
  void EndStream(const TVideoStream& Stream, const TStreamCounts& Counts) override;

  // With the type of the check's row.
  void Send(std::int32_t ValidationID, std::string_view Message);
};

}  // namespace tessaly
