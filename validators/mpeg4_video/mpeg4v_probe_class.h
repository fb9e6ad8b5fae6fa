#pragma once
#include <string>

#include "validators/common/probe_control.h"

namespace tessaly {

// The MPEG-4 video probe's time-outs.
using TMpeg4VProbeSettings = TProbeTimeouts;

inline constexpr const char* kMpeg4VProbeKey = "SOFTWARE\\Orvane Media Solutions\\Kestrix\\Modules\\Mpeg4VProbe\\";

// The MPEG-4 video probe's control object: it accepts raw MPEG-4 Part 2
// video elementary streams and containers that hold an MPEG-4 Part 2 or
// H.263 video stream.
class TMpeg4VProbe final : public TProbeControl {
 public:
  TMpeg4VProbe();

 private:
  ~TMpeg4VProbe() override;
  bool AcceptFile(const std::string& FileName) override;
  TValidationThreadPtr CreateValidationThread() override;
};

}  // namespace tessaly
