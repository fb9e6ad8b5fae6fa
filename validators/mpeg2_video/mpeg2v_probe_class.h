#pragma once
#include <string>

#include "validators/common/probe_control.h"

namespace tessaly {

// The MPEG-2 video probe's time-outs.
using TMpeg2VProbeSettings = TProbeTimeouts;

inline constexpr const char* kMpeg2VProbeKey = "SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\Mpeg2VProbe\\";

// The MPEG-2 video probe's control object: it accepts raw MPEG-2 (and MPEG-1)
// video elementary streams and containers that hold an MPEG-2 video stream.
class TMpeg2VProbe final : public TProbeControl {
 public:
  TMpeg2VProbe();

 private:
  ~TMpeg2VProbe() override;
  bool AcceptFile(const std::string& FileName) override;
  TValidationThreadPtr CreateValidationThread() override;
};

}  // namespace tessaly
